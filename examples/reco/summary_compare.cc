// summary_compare: whether two summary (REST) files hold the same events, as the runs of the
// summary plugin on one and on several threads must.
//
//   summary_compare FILE_A FILE_B
//
// Every record is decoded and encoded again without compression or integrity word, so that the
// comparison is of the content, value by value to the last bit, whatever the files' compression.
// Records are matched by run and event number, since threads change the order in which they are
// written; the marker records that open a file (run and event 0) are not compared. Prints what
// it compared; the status is non-zero on the first difference, and when a file cannot be read to
// its end or holds one event twice.
#include <ZOHM/sources/ExtractorSupport.h>
#include <ZOHM/zohm_r.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using EventKey = std::pair<int, int>;  ///< run, event
using Events = std::map<EventKey, std::string>;

/// Every event record of `name` as its encoded bytes; false, after a message, when the file
/// cannot be opened or read to its end, or repeats an event.
bool ReadEvents(const char* name, Events& events) {
  std::ifstream file(name, std::ios::binary);
  if (!file.is_open()) {
    std::cerr << "summary_compare: cannot open " << name << "\n";
    return false;
  }
  try {
    zohm_r::istream stream(file);
    zohm::RecordEncoder encoded;
    while (!file.eof()) {
      zohm_r::ZOHM record;
      try {
        stream >> record;
      } catch (const std::runtime_error& e) {
        if (zohm_sources::IsEndOfInput(e)) break;
        throw;
      }
      zohm_r::ReconstructedPhysicsEventList list = record.getReconstructedPhysicsEvents();
      if (list.empty()) continue;
      const EventKey key{list.front().getRunNo(), list.front().getEventNo()};
      if (key == EventKey{0, 0}) continue;
      encoded.encode(record, 0);
      const auto* bytes = reinterpret_cast<const char*>(encoded.data());
      if (!events.emplace(key, std::string(bytes, encoded.size())).second) {
        std::cerr << "summary_compare: " << name << " holds run " << key.first << " event "
                  << key.second << " twice\n";
        return false;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "summary_compare: " << name << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

constexpr const char* kUsage =
    "Usage: summary_compare FILE_A FILE_B\n"
    "Tells whether two summary files hold the same events: status 0 when they do.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  Events a, b;
  if (!ReadEvents(argv[1], a) || !ReadEvents(argv[2], b)) return 1;
  for (const auto& [key, bytes] : a) {
    const auto other = b.find(key);
    if (other == b.end()) {
      std::cerr << "summary_compare: run " << key.first << " event " << key.second
                << " is missing from " << argv[2] << "\n";
      return 1;
    }
    if (other->second != bytes) {
      std::cerr << "summary_compare: run " << key.first << " event " << key.second << " differs\n";
      return 1;
    }
  }
  if (b.size() != a.size()) {
    std::cerr << "summary_compare: " << argv[2] << " holds " << b.size() - a.size()
              << " events more than " << argv[1] << "\n";
    return 1;
  }
  std::cout << "summary_compare: " << a.size() << " events the same\n";
  return 0;
}
