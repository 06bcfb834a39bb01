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
// some 4 %. `positions` says which of x, y and z are held to it.
void ExpectUnitPulls(const Summary& s, const char* what, const std::string& positions = "xyz") {
  static const char* kNames[5] = {"E", "x", "y", "z", "t"};
  EXPECT_EQ(s.errors_not_positive, 0) << what;
  for (int k = 0; k < 5; ++k) {
    if (k >= 1 && k <= 3 && positions.find(kNames[k][0]) == std::string::npos) continue;
    EXPECT_GT(s.pull[k].sigma, 0.8) << what << " " << kNames[k];
    EXPECT_LT(s.pull[k].sigma, 1.2) << what << " " << kNames[k];
  }
  EXPECT_NEAR(s.across_pull.sigma, 1.0, 0.2) << what << " across the photon's line";
}

TEST(SampleShowers, ForwardShowersCarryTheErrorsOfTheirScatter) {
  const Summary s = Measure({false, 1.0, 6.0}, 11);
  EXPECT_GT(s.found, 0.98);
  EXPECT_NEAR(s.to_photon.mean, 0.0, 0.02);
  // The time at the shower, the light's way to the phototubes taken off.
  EXPECT_NEAR(s.residual[4].mean, 0.0, 0.1);
  // The shower lies at the photon's maximum along its line, ln(E / 15.5 MeV) + 1/2 radiation
  // lengths of lead glass into the blocks, known here to 0.02 cm.
  EXPECT_NEAR(s.depth.mean, 0.0, 0.2);
  ExpectUnitPulls(s, "forward");
}

// The barrel's shower lies at its energy's centroid along the photon's line, the outer layer's
// share included (with the E^2-weighted radius of layers 1 to 3 it lay 1 to 3 cm short, an
// offset that x and y carried with the azimuth). Its errors are held in x, y and z, across the
// line, where the photon's direction lies, and along the radius, which moves only as the cells'
// sampling moves the layers' shares (0.05 to 0.5 cm, against a layer's thickness / sqrt(12) of
// 0.6 to 1.7 cm).
TEST(SampleShowers, BarrelShowersCarryTheErrorsOfTheirScatter) {
  unsigned seed = 12;
  for (const Case& c : {Case{true, 1.0, 60.0}, Case{true, 5.0, 30.0}, Case{true, 0.3, 90.0}}) {
    const std::string what = "barrel " + std::to_string(c.E) + " GeV " + std::to_string(c.theta);
    const Summary s = Measure(c, seed++);
    EXPECT_GT(s.found, 0.98) << what;
    EXPECT_NEAR(s.to_photon.mean, 0.0, 0.02) << what;
    EXPECT_NEAR(s.residual[4].mean, 0.0, 0.1) << what;
    EXPECT_NEAR(s.depth.mean, 0.0, 0.3) << what;
    ExpectUnitPulls(s, what.c_str());
    EXPECT_NEAR(s.radial_pull.sigma, 1.0, 0.2) << what << " along the radius";
  }
}

// The barrel's energy is the photon's: at 90 degrees its 15 radiation lengths let 7 % of a
// 5 GeV shower and 3 % of a 1 GeV one out of the back, and at its forward end, 15 degrees, the
// line holds the whole shower. With 400 photons the mean is known to 0.2 % at 5 GeV and 0.3 % at
// 1 GeV.
TEST(SampleShowers, BarrelShowersCarryThePhotonsEnergy) {
  unsigned seed = 14;
  for (const Case& c : {Case{true, 5.0, 90.0}, Case{true, 1.0, 90.0}, Case{true, 1.0, 15.0}}) {
    const std::string what = "barrel " + std::to_string(c.E) + " GeV " + std::to_string(c.theta);
    const Summary s = Measure(c, seed++);
    EXPECT_GT(s.found, 0.98) << what;
    EXPECT_NEAR(s.to_photon.mean, 0.0, 0.012) << what;
  }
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
