// Single photons of the sample generator come back through the calorimeters' reconstruction as
// showers whose errors describe their scatter about the generator's truth (the pulls of energy,
// place and time one wide), and weak barrel showers keep the energy of their weak points.
#include "SamplePhotons.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace sample_photons;

constexpr int kPhotons = 400;

DApplication& App() {
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  static DApplication app;
  return app;
}

Summary Measure(const Case& c, unsigned seed) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("sample-showers-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".zohm");
  const Summary summary = Summarise(c, Run(App(), c, kPhotons, file.string(), seed));
  std::filesystem::remove(file);
  return summary;
}

// Pulls of E, x, y, z and t, one wide within a fifth; with 400 photons a spread is known to
// some 4 %.
void ExpectUnitPulls(const Summary& s, const char* what) {
  static const char* kNames[5] = {"E", "x", "y", "z", "t"};
  EXPECT_EQ(s.errors_not_positive, 0) << what;
  for (int k = 0; k < 5; ++k) {
    EXPECT_GT(s.pull[k].sigma, 0.8) << what << " " << kNames[k];
    EXPECT_LT(s.pull[k].sigma, 1.2) << what << " " << kNames[k];
  }
}

TEST(SampleShowers, ForwardShowersCarryTheErrorsOfTheirScatter) {
  const Summary s = Measure({false, 1.0, 6.0}, 11);
  EXPECT_GT(s.found, 0.98);
  EXPECT_NEAR(s.to_photon.mean, 0.0, 0.02);
  // The time at the shower, the light's way to the phototubes taken off.
  EXPECT_NEAR(s.residual[4].mean, 0.0, 0.1);
  ExpectUnitPulls(s, "forward");
}

TEST(SampleShowers, BarrelShowersCarryTheErrorsOfTheirScatter) {
  const Summary s = Measure({true, 1.0, 60.0}, 12);
  EXPECT_GT(s.found, 0.98);
  EXPECT_NEAR(s.to_deposit.mean, 0.0, 0.02);
  EXPECT_NEAR(s.residual[4].mean, 0.0, 0.1);
  ExpectUnitPulls(s, "barrel");
}

// A photon of 0.1 GeV leaves points of 10 to 30 MeV, whose z along the module is uncertain by
// more than two Moliere radii; they stay in its shower (without that, a tenth of the energy was
// lost at 90 degrees).
TEST(SampleShowers, WeakBarrelShowersKeepTheirEnergy) {
  const Summary s = Measure({true, 0.1, 90.0}, 13);
  EXPECT_GT(s.found, 0.98);
  EXPECT_GT(s.to_deposit.mean, -0.05);
}

}  // namespace
