// summary_counts: what a summary file holds, counted: its events, their charged tracks and the
// events with one, and their forward and barrel showers.
//
//   summary_counts FILE
//
// A track is counted once, whatever the number of its mass hypotheses. The status is non-zero
// when the file cannot be read to its end.
#include <ZOHM/sources/ExtractorSupport.h>
#include <ZOHM/zohm_r.hpp>

#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << "Usage: summary_counts FILE\n";
    return 0;
  }
  if (argc != 2) {
    std::cerr << "Usage: summary_counts FILE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file.is_open()) {
    std::cerr << "summary_counts: cannot open " << argv[1] << "\n";
    return 1;
  }
  long events = 0, with_track = 0, tracks = 0, forward = 0, barrel = 0;
  try {
    zohm_r::istream stream(file);
    while (!file.eof()) {
      zohm_r::ZOHM record;
      try {
        stream >> record;
      } catch (const std::runtime_error& e) {
        if (zohm_sources::IsEndOfInput(e)) break;
        throw;
      }
      for (zohm_r::ReconstructedPhysicsEvent& event : record.getReconstructedPhysicsEvents()) {
        if (event.getEventNo() == 0) continue;  // the marker that opens the file
        ++events;
        std::set<int> candidates;
        for (zohm_r::ChargedTrack& track : event.getChargedTracks())
          candidates.insert(track.getCandidateId());
        tracks += static_cast<long>(candidates.size());
        with_track += !candidates.empty();
        forward += static_cast<long>(event.getFcalShowers().size());
        barrel += static_cast<long>(event.getBcalShowers().size());
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "summary_counts: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << events << " events, " << tracks << " charged tracks ("
            << with_track << " events with one), " << forward << " forward showers, " << barrel
            << " barrel showers\n";
  return 0;
}
