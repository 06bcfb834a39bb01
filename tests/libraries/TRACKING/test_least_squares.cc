// The least-squares fitter against the analytic helix: time-based fits of central tracks from
// seeds 10% and 20 mrad off give back the momentum at a minimum of the chi-square (the truth
// scores no better), and an unknown material model ends the process.
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include "TrackHitsKit.h"

#include <CDC/DCDCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackFitterALT1.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace fit_test;

constexpr double kPionMass = 0.13957;
const DVector3 kVertex(0.0, 0.0, 65.0);

struct FitCase {
  double q;
  double Bz;
  double theta_deg;
  double p;
};

class LeastSquaresTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(LeastSquaresTest, TimeBasedFitRecoversMomentumFromOffsetSeed) {
  const FitCase c = GetParam();
  auto app = MakeApplication(c.Bz, {"-PTRKFIT:MATERIAL_MAP_MODEL=NONE"});
  mota::JEventLoop loop(app.get());
  DTrackFitterALT1 fitter(&loop);

  std::mt19937 rng(1234);
  std::vector<double> dp_over_p;
  for (int track = 0; track < 10; ++track) {
    DVector3 p_true;
    p_true.SetMagThetaPhi(c.p, c.theta_deg * M_PI / 180.0, 0.6 * track);
    const HelixTruth helix(kVertex, p_true, c.q, c.Bz);
    CentralHits hits = MakeCentralHits(helix, kPionMass, rng);
    ASSERT_GE(hits.hits.size(), 20u);

    // As the track factories do: wire positions first, then drift times from that fit.
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kWireBased);
    fitter.AddHits(hits.hits);
    auto status = fitter.FitTrack(kVertex, OffsetSeed(p_true), c.q, kPionMass, 0.0, SYS_NULL);
    ASSERT_TRUE(status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement)
        << "track " << track << " status " << status;
    const DKinematicData wire_based = fitter.GetFitParameters();
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(hits.hits);
    status = fitter.FitTrack(wire_based.position(), wire_based.momentum(), c.q, kPionMass, 0.0,
                             SYS_NULL);
    ASSERT_TRUE(status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement)
        << "track " << track << " status " << status;
    const DVector3 p_fit = fitter.GetFitParameters().momentum();
    dp_over_p.push_back(p_fit.Mag() / c.p - 1.0);
    EXPECT_NEAR(fitter.GetFitParameters().position().Z(), 65.0, 1.0);
    EXPECT_NEAR(p_fit.Theta(), p_true.Theta(), 0.02);

    // The fit found a minimum: the truth's chi-square is not below the fitted one.
    const double fitted_chisq = fitter.GetChisq();
    DReferenceTrajectory truth_rt(app->GetBfield(1));
    truth_rt.Swim(kVertex, p_true, c.q);
    double truth_chisq = 0.0;
    int truth_dof = 0;
    fitter.ChiSq(DTrackFitter::kTimeBased, &truth_rt, &truth_chisq, &truth_dof);
    EXPECT_EQ(truth_dof, fitter.GetNdof());
    EXPECT_LE(fitted_chisq, truth_chisq * 1.001);
    EXPECT_EQ(fitter.GetFitParameters().charge(), c.q);
    EXPECT_EQ(fitter.GetCDCFitHits().size(), hits.hits.size());
  }
  double mean = 0.0, rms = 0.0;
  for (double d : dp_over_p) {
    mean += d / dp_over_p.size();
    rms += d * d / dp_over_p.size();
  }
  EXPECT_LT(std::fabs(mean), 0.004);
  EXPECT_LT(std::sqrt(rms), 0.01);
}

// A trial state beyond the swim's range has no residuals: a line search would otherwise score it
// with the chi-square of the swim before.
TEST(LeastSquares, StateOutOfRangeLeavesNoResiduals) {
  auto app = MakeApplication(2.0, {"-PTRKFIT:MATERIAL_MAP_MODEL=NONE"});
  mota::JEventLoop loop(app.get());
  DTrackFitterALT1 fitter(&loop);
  std::mt19937 rng(99);
  DVector3 p_true;
  p_true.SetMagThetaPhi(1.0, M_PI / 2.0, 0.3);
  const HelixTruth helix(kVertex, p_true, +1, 2.0);
  CentralHits hits = MakeCentralHits(helix, kPionMass, rng);
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kWireBased);
  fitter.AddHits(hits.hits);

  DReferenceTrajectory rt(app->GetBfield(1));
  rt.Swim(kVertex, p_true, +1);
  ASSERT_GT(rt.Nswim_steps, 0);
  DTrackFitterALT1::hitsInfo hinfo;
  fitter.GetHits(DTrackFitter::kWireBased, &rt, hinfo);
  std::vector<DTrackFitterALT1::resiInfo> residuals;
  fitter.GetResiInfo(&rt, hinfo, residuals);
  ASSERT_FALSE(residuals.empty());

  DReferenceTrajectory trial(app->GetBfield(1));
  DMatrix state(5, 1);
  state[DTrackFitterALT1::state_px][0] = 1.0;
  state[DTrackFitterALT1::state_x][0] = 150.0;  // cm, beyond any shift a step may take
  const std::vector<bool> good =
      fitter.GetResiInfo(state, &rt.swim_steps[0], &trial, hinfo, residuals);
  EXPECT_TRUE(std::none_of(good.begin(), good.end(), [](bool g) { return g; }));
  EXPECT_TRUE(residuals.empty());
  EXPECT_EQ(fitter.ChiSq(residuals), 1.0e6);
}

INSTANTIATE_TEST_SUITE_P(BothSigns, LeastSquaresTest,
                         ::testing::Values(FitCase{+1, 2.0, 90.0, 1.0}, FitCase{-1, 2.0, 60.0, 1.0},
                                           FitCase{+1, -2.0, 60.0, 0.5},
                                           FitCase{-1, -2.0, 90.0, 0.5}));

}  // namespace

namespace {

TEST(LeastSquares, UnknownMaterialModelEndsTheRun) {
  EXPECT_THAT(
      [] {
        auto app = fit_test::MakeApplication(2.0, {"-PTRKFIT:MATERIAL_MAP_MODEL=Plasticine"});
        mota::JEventLoop loop(app.get());
        DTrackFitterALT1 fitter(&loop);
      },
      testing::ThrowsMessage<mota::JFatalError>(
          testing::HasSubstr("Invalid value for TRKFIT:MATERIAL_MAP_MODEL (=\"Plasticine\")")));
}

}  // namespace
