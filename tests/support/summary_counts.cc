// summary_counts: what a summary file holds, counted: its events, their charged tracks, the
// events with one and the tracks with forward-chamber hits, their forward and barrel showers,
// time-of-flight points and start-counter hits, and the beam photons tagged by the microscope
// and by the hodoscope.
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
  long events = 0, with_track = 0, tracks = 0, forward_tracks = 0, forward = 0, barrel = 0;
  long tof_points = 0, start_hits = 0, microscope_photons = 0, hodoscope_photons = 0;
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
        std::set<int> candidates, forward_candidates;
        for (zohm_r::ChargedTrack& track : event.getChargedTracks()) {
          candidates.insert(track.getCandidateId());
          if (track.getHitlayers().getFDCplanes() != 0) {
            forward_candidates.insert(track.getCandidateId());
          }
        }
        tracks += static_cast<long>(candidates.size());
        forward_tracks += static_cast<long>(forward_candidates.size());
        with_track += !candidates.empty();
        forward += static_cast<long>(event.getFcalShowers().size());
        barrel += static_cast<long>(event.getBcalShowers().size());
        tof_points += static_cast<long>(event.getTofPoints().size());
        start_hits += static_cast<long>(event.getStartHits().size());
        microscope_photons += static_cast<long>(event.getTagmBeamPhotons().size());
        hodoscope_photons += static_cast<long>(event.getTaghBeamPhotons().size());
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "summary_counts: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << events << " events, " << tracks << " charged tracks ("
            << with_track << " events with one, " << forward_tracks
            << " tracks with forward-chamber hits), " << forward << " forward showers, " << barrel
            << " barrel showers, " << tof_points << " time-of-flight points, " << start_hits
            << " start-counter hits, " << microscope_photons + hodoscope_photons
            << " beam photons (" << microscope_photons << " from the microscope, "
            << hodoscope_photons << " from the hodoscope)\n";
  return 0;
}
