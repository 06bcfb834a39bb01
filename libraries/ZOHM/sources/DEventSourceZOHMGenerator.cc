#include "DEventSourceZOHMGenerator.h"

#include "DEventSourceREST.h"
#include "DEventSourceZOHM.h"

#include <fstream>
#include <string>

namespace {

constexpr const char* kEnding = ".zohm";

/// The likelihoods of the two readers for one name; they add up to 1.
struct Likelihoods {
  double simulated;
  double summary;
};

/// Words of a name and what they say of it; the first row that matches decides.
struct NameWords {
  const char* first;
  const char* second;
  Likelihoods likelihoods;
};
constexpr NameWords kNameWords[] = {
    {"_rest", "rest_", {0.1, 0.9}},
    {"brask", nullptr, {0.9, 0.1}},
    {"_smeared", "smeared_", {0.85, 0.15}},
    {"_events", "events_", {0.75, 0.25}},
};
constexpr Likelihoods kNoWords = {0.5, 0.5};
constexpr Likelihoods kUnreadable = {0.0, 0.0};

/// What the file's header says it holds: the schema class of its first line.
struct HeaderClass {
  const char* attribute;
  Likelihoods likelihoods;
};
constexpr HeaderClass kHeaderClasses[] = {
    {"class=\"s\"", {1.0, 0.0}},
    {"class=\"r\"", {0.0, 1.0}},
};

bool Contains(const std::string& name, const char* word) {
  return word && name.find(word) != std::string::npos;
}

/// Both readers' likelihoods for `name`: none for a name that does not end ".zohm" or does not
/// open. The header's schema class decides; a header that names neither schema leaves it to the
/// words of the name.
Likelihoods LikelihoodsOf(const std::string& name) {
  const std::string ending = kEnding;
  if (name.size() < ending.size() ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return kUnreadable;
  }
  std::ifstream file(name);
  if (!file.good()) return kUnreadable;
  std::string first_line;
  std::getline(file, first_line);
  if (first_line.rfind("<ZOHM ", 0) == 0) {
    for (const HeaderClass& row : kHeaderClasses) {
      if (first_line.find(row.attribute) != std::string::npos) return row.likelihoods;
    }
  }
  for (const NameWords& row : kNameWords) {
    if (Contains(name, row.first) || Contains(name, row.second)) return row.likelihoods;
  }
  return kNoWords;
}

}  // namespace

double DEventSourceZOHMGenerator::CheckOpenable(std::string name) {
  return LikelihoodsOf(name).simulated;
}

mota::JEventSource* DEventSourceZOHMGenerator::MakeJEventSource(std::string name) {
  return new DEventSourceZOHM(name.c_str());
}

double DEventSourceRESTGenerator::CheckOpenable(std::string name) {
  return LikelihoodsOf(name).summary;
}

mota::JEventSource* DEventSourceRESTGenerator::MakeJEventSource(std::string name) {
  return new DEventSourceREST(name.c_str());
}
