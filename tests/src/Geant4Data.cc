// Over a real Geant4 the simulation's tests need its data sets: without them Geant4 ends the
// process while it builds its particles. Each data set is named by an environment variable
// holding its folder; where one is missing every test of the program is skipped, and says why.
// Our transport layer needs none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

#ifdef VEXMOOR_WITH_GEANT4
/// The data sets that a run of the simulation's physics reads.
constexpr const char* kGeant4DataSets[] = {"G4ENSDFSTATEDATA", "G4LEDATA", "G4LEVELGAMMADATA",
                                           "G4PARTICLEXSDATA"};
#endif

/// The first data set that is not set up, as a reason to skip; empty when all are.
std::string MissingGeant4Data() {
#ifdef VEXMOOR_WITH_GEANT4
  for (const char* variable : kGeant4DataSets) {
    const char* folder = std::getenv(variable);
    if (folder == nullptr || !std::filesystem::is_directory(folder)) {
      return std::string("Geant4's data set ") + variable +
             " is not installed: set it to its folder (docs/transport.md)";
    }
  }
#endif
  return "";
}

class Geant4Data : public testing::Environment {
 public:
  void SetUp() override {
    const std::string missing = MissingGeant4Data();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

const testing::Environment* const kGeant4Data = testing::AddGlobalTestEnvironment(new Geant4Data);

}  // namespace
