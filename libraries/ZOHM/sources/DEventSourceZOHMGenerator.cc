#include "DEventSourceZOHMGenerator.h"

#include "DEventSourceREST.h"
#include "DEventSourceZOHM.h"

#include <fstream>

namespace {

constexpr const char* kEnding = ".zohm";

/// Words of a name and the simulated-event reader's likelihood; the first row that matches
/// decides, and the summary reader takes the rest of 1.
struct NameWords {
  const char* first;
  const char* second;
  double simulated;
};
constexpr NameWords kNameWords[] = {
    {"_rest", "rest_", 0.1},
    {"brask", nullptr, 0.9},
    {"_smeared", "smeared_", 0.85},
    {"_events", "events_", 0.75},
};
constexpr double kNoWords = 0.5;

bool Contains(const std::string& name, const char* word) {
  return word && name.find(word) != std::string::npos;
}

/// The simulated-event reader's likelihood, or a negative number when neither reader can
/// open the name.
double SimulatedLikelihood(const std::string& name) {
  const std::string ending = kEnding;
  if (name.size() < ending.size() ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return -1.0;
  }
  std::ifstream file(name);
  if (!file.good()) return -1.0;
  for (const NameWords& row : kNameWords) {
    if (Contains(name, row.first) || Contains(name, row.second)) return row.simulated;
  }
  return kNoWords;
}

}  // namespace

double DEventSourceZOHMGenerator::CheckOpenable(std::string name) {
  const double likelihood = SimulatedLikelihood(name);
  return likelihood < 0 ? 0.0 : likelihood;
}

mota::JEventSource* DEventSourceZOHMGenerator::MakeJEventSource(std::string name) {
  return new DEventSourceZOHM(name.c_str());
}

double DEventSourceRESTGenerator::CheckOpenable(std::string name) {
  const double likelihood = SimulatedLikelihood(name);
  return likelihood < 0 ? 0.0 : 1.0 - likelihood;
}

mota::JEventSource* DEventSourceRESTGenerator::MakeJEventSource(std::string name) {
  return new DEventSourceREST(name.c_str());
}
