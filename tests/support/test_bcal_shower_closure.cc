// Barrel showers of the sample generator's single photons against its truth: the energy that the
// cells saw comes back whole, and the shower's covariance follows the scatter of its position
// about its mean, across the radius and across the photon's line.
#include "SamplePhotons.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace sample_photons;

constexpr int kPhotons = 300;

/// A residual (cm) and its error from the shower's covariance, along one direction.
struct Projected {
  std::vector<double> residual, error;

  void Add(const double d[3], const TMatrixD& covariance, const double n[3]) {
    double along = 0, variance = 0;
    for (int i = 0; i < 3; ++i) {
      along += d[i] * n[i];
      for (int j = 0; j < 3; ++j)
        variance += n[i] * covariance(i, j) * n[j];
    }
    residual.push_back(along);
    error.push_back(std::sqrt(variance));
  }
  /// The spread of the pulls about the mean residual: the text's centroid lies shallower than the
  /// energy's by a depth of its own, which is no error of the measurement.
  double CentredPullSpread() const {
    const double mean = SpreadOf(residual).mean;
    std::vector<double> pulls;
    for (size_t k = 0; k < residual.size(); ++k)
      pulls.push_back((residual[k] - mean) / error[k]);
    return SpreadOf(pulls, kPullTail).sigma;
  }
};

TEST(BarrelShowerClosure, EnergyComesBackAndErrorsFollowTheScatterAcrossAndAlongTheRadius) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("barrel-closure-" + std::to_string(getpid()) + ".zohm"))
                               .string();
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;
  struct Expect {
    Case photons;
    double radial_spread;  ///< cm, of the radius about its mean, as the generator shows it
  };
  // The radius's scatter, from the cells' sampling through the weights of the layers alone,
  // is 0.05 to 0.5 cm; a layer's thickness / sqrt(12) is 0.6 to 1.7 cm.
  for (const Expect& expect : {Expect{{true, 1.0, 30.0}, 0.20}, Expect{{true, 0.3, 90.0}, 0.52},
                               Expect{{true, 5.0, 60.0}, 0.07}}) {
    const Case& c = expect.photons;
    SCOPED_TRACE(std::to_string(c.E) + " GeV at " + std::to_string(c.theta) + " degrees");
    const auto truth = Write(app, c, kPhotons, file, 7);
    DEventSourceZOHM source(file.c_str());
    mota::JEventLoop loop(&app);
    for (auto init : {DAQ_init, TTAB_init, BCAL_init})
      init(&loop);
    std::vector<double> to_deposit;
    Projected radial, across_line;
    for (size_t n = 0; n < truth.size(); ++n) {
      mota::JEvent event;
      ASSERT_EQ(source.GetEvent(event), NOERROR);
      mota::test_support::LoadEvent(loop, source, event);
      const sample::TruthPoint& t = truth[n].first;
      std::vector<const DBCALShower*> showers;
      loop.Get(showers);
      const auto best = std::max_element(showers.begin(), showers.end(),
                                         [](auto* a, auto* b) { return a->E < b->E; });
      if (t.E > 0 && best != showers.end()) {
        const DBCALShower& s = **best;
        const double d[3] = {s.x - t.x, s.y - t.y, s.z - t.z};
        if (std::hypot(d[0], d[1], d[2]) < kMatchDistance) {
          to_deposit.push_back(s.E_raw / truth[n].second - 1.0);
          const double phi = std::atan2(t.y, t.x), theta = std::atan2(std::hypot(t.px, t.py), t.pz);
          const double out[3] = {std::cos(phi), std::sin(phi), 0.0};
          const double across[3] = {std::cos(theta) * std::cos(phi),
                                    std::cos(theta) * std::sin(phi), -std::sin(theta)};
          radial.Add(d, s.xyzCovariance, out);
          across_line.Add(d, s.xyzCovariance, across);
        }
      }
      loop.PrepareForEvent();
      source.FreeEvent(loop.GetJEvent());
    }
    ASSERT_GT(to_deposit.size(), 0.95 * kPhotons);
    // The cells' own sampling leaves the mean to within its statistics.
    const Spread energy = SpreadOf(to_deposit);
    EXPECT_NEAR(energy.mean, 0.0, 3.0 * energy.sigma / std::sqrt(energy.n));
    EXPECT_NEAR(SpreadOf(radial.residual).sigma, expect.radial_spread, 0.25 * expect.radial_spread);
    EXPECT_NEAR(radial.CentredPullSpread(), 1.0, 0.2);
    EXPECT_NEAR(across_line.CentredPullSpread(), 1.0, 0.2);
  }
  std::filesystem::remove(file);
}

}  // namespace
