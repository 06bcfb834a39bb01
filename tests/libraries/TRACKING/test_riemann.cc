// The Riemann fitter against the analytic helix: central tracks of both charges in both field
// directions, seeded as a track candidate would be, give back momentum, direction and vertex; every
// hit is listed as used; a seed that is not finite and too few hits fail.
#include "TrackHitsKit.h"

#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackFitterRiemann.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace fit_test;

constexpr double kPionMass = 0.13957;
const DVector3 kVertex(0.0, 0.0, 65.0);

struct RiemannCase {
  double q;
  double Bz;
  double theta_deg;
};

/// A candidate-quality seed: 2% high in momentum, 20 mrad off in theta and 2 mrad in phi. The
/// drift side of each axial straw is taken from the seed's circle and refitted once, so the seed
/// must pass within a drift distance of the wires: from seeds 10% and 20 mrad off, 26 of these
/// 40 tracks come back within 3%.
DVector3 CandidateSeed(const DVector3& p) {
  DVector3 seed = p;
  seed.SetMag(1.02 * p.Mag());
  seed.SetTheta(p.Theta() + 0.020);
  seed.SetPhi(p.Phi() + 0.002);
  return seed;
}

class RiemannTest : public ::testing::TestWithParam<RiemannCase> {};

TEST_P(RiemannTest, CentralTrackRecoversHelixFromCandidateSeed) {
  const RiemannCase c = GetParam();
  auto app = MakeApplication(c.Bz, {});
  mota::JEventLoop loop(app.get());
  DTrackFitterRiemann fitter(&loop);

  std::mt19937 rng(99);
  double mean = 0.0, rms = 0.0;
  const int tracks = 10;
  for (int track = 0; track < tracks; ++track) {
    DVector3 p_true;
    p_true.SetMagThetaPhi(1.0, c.theta_deg * M_PI / 180.0, 0.1 + 0.6 * track);
    const HelixTruth helix(kVertex, p_true, c.q, c.Bz);
    CentralHits hits = MakeCentralHits(helix, kPionMass, rng);
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(hits.hits);
    ASSERT_EQ(fitter.FitTrack(kVertex, CandidateSeed(p_true), c.q, kPionMass, 0.0, SYS_NULL),
              DTrackFitter::kFitSuccess);
    const DKinematicData& fit = fitter.GetFitParameters();
    const double d = fit.momentum().Mag() - 1.0;
    mean += d / tracks;
    rms += d * d / tracks;
    EXPECT_NEAR(fit.momentum().DeltaPhi(p_true), 0.0, 0.005) << "track " << track;
    EXPECT_LT(std::fabs(d), 0.03) << "track " << track;
    // The stereo straws' z comes from the side nearer the first line fit: tens of mrad.
    EXPECT_NEAR(fit.momentum().Theta(), p_true.Theta(), 0.06) << "track " << track;
    EXPECT_NEAR(fit.position().Z(), 65.0, 3.0) << "track " << track;
    EXPECT_LT(fit.position().Perp(), 0.2) << "track " << track;
    EXPECT_EQ(fit.charge(), c.q);
    EXPECT_EQ(fitter.GetCDCFitHits().size(), hits.hits.size());
  }
  EXPECT_LT(std::fabs(mean), 0.01);
  EXPECT_LT(std::sqrt(rms), 0.03);
}

INSTANTIATE_TEST_SUITE_P(BothSigns, RiemannTest,
                         ::testing::Values(RiemannCase{+1, 2.0, 90.0}, RiemannCase{-1, 2.0, 60.0},
                                           RiemannCase{+1, -2.0, 60.0},
                                           RiemannCase{-1, -2.0, 90.0}));

TEST(Riemann, FailsOnNonFiniteSeedAndTooFewHits) {
  auto app = MakeApplication(2.0, {});
  mota::JEventLoop loop(app.get());
  DTrackFitterRiemann fitter(&loop);
  std::mt19937 rng(5);
  const DVector3 p_true(0.8, 0.6, 0.0);
  const HelixTruth helix(kVertex, p_true, 1.0, 2.0);
  CentralHits hits = MakeCentralHits(helix, kPionMass, rng);

  fitter.AddHits(hits.hits);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fitter.FitTrack(kVertex, DVector3(nan, 0, 0), 1.0, kPionMass, 0.0, SYS_NULL),
            DTrackFitter::kFitFailed);

  // Rings 1 and 2 are axial: two circle points are not a circle.
  fitter.Reset();
  fitter.AddHits(std::vector<const DCDCTrackHit*>{hits.hits[0], hits.hits[1]});
  EXPECT_EQ(fitter.FitTrack(kVertex, p_true, 1.0, kPionMass, 0.0, SYS_NULL),
            DTrackFitter::kFitFailed);
}

}  // namespace
