// Chamber energy loss along a track's path through a straw, its truncated mean, hit patterns and
// the timing figures.
#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DKinematicData.h>
#include <DMatrixDSym.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kStrawRadius = 0.776;  // cm

// A straight line at distance d from an axial wire, in the transverse plane, crosses the straw
// over 2 sqrt(R^2 - d^2); with dip angle lambda the path grows by 1/cos(lambda).
TEST(EnergyLoss, PathThroughAStrawIsTheChordOverTheDip) {
  const DParticleID_PID1 pid(nullptr);
  DCDCWire wire;
  wire.origin.SetXYZ(20.0, 0.0, 100.0);
  wire.udir.SetXYZ(0.0, 0.0, 1.0);
  DCDCTrackHit hit;
  hit.wire = &wire;
  hit.dE = 3.0e-6f;
  struct Case {
    double d, dip;
  };
  for (const Case& c : {Case{0.0, 0.0}, Case{0.5, 0.0}, Case{0.3, 0.6}}) {
    const DVector3 mom(0.0, std::cos(c.dip), std::sin(c.dip));
    const DVector3 pos(20.0 + c.d, 0.0, 100.0);
    std::pair<double, double> dedx;
    ASSERT_EQ(pid.CalcdEdxHit(mom, pos, &hit, dedx), NOERROR);
    const double chord = 2.0 * std::sqrt(0.602176 - c.d * c.d);
    EXPECT_NEAR(dedx.second, chord / std::cos(c.dip), 1e-9) << c.d << " " << c.dip;
    EXPECT_FLOAT_EQ(dedx.first, 3.0e-6f);
  }
  std::pair<double, double> dedx;
  EXPECT_EQ(
      pid.CalcdEdxHit(DVector3(0, 1, 0), DVector3(20.0 + kStrawRadius + 0.01, 0, 100), &hit, dedx),
      VALUE_OUT_OF_RANGE);
  EXPECT_EQ(pid.CalcdEdxHit(DVector3(0, 1, 0), DVector3(20, 0, 100), nullptr, dedx),
            RESOURCE_UNAVAILABLE);
}

// The truncated mean keeps the lower half of the hits (sorted by dE/dx): sum dE / sum dx.
TEST(EnergyLoss, TruncatedMeanOfTheLowerHalf) {
  const DParticleID_PID1 pid(nullptr);
  using dedx_t = DParticleID_PID1::dedx_t;
  const std::vector<dedx_t> cdc{{1.0e-6, 1.0, 1.0},
                                {1.5e-6, 1.0, 1.0},
                                {3.0e-6, 1.2, 1.0},
                                {5.0e-6, 1.0, 1.0},
                                {9.0e-6, 1.0, 1.0}};
  const std::vector<dedx_t> fdc{{2.0e-6, 1.0, 1.0}};
  double dEdx_FDC = -1, dx_FDC = -1, dEdx_CDC = -1, dx_CDC = -1;
  unsigned int n_FDC = 9, n_CDC = 9;
  pid.CalcDCdEdx(nullptr, cdc, fdc, dEdx_FDC, dx_FDC, dEdx_CDC, dx_CDC, n_FDC, n_CDC);
  EXPECT_EQ(n_CDC, 2u);
  EXPECT_NEAR(dx_CDC, 2.0, 1e-12);
  EXPECT_NEAR(dEdx_CDC, 2.5e-6 / 2.0, 1e-15);
  EXPECT_EQ(n_FDC, 0u);
  EXPECT_EQ(dEdx_FDC, 0.0);
  EXPECT_EQ(dx_FDC, 0.0);

  // A track without trajectory has no energy loss.
  EXPECT_NE(pid.CalcDCdEdx(nullptr, dEdx_FDC, dx_FDC, dEdx_CDC, dx_CDC, n_FDC, n_CDC), NOERROR);
  EXPECT_TRUE(std::isnan(dEdx_CDC));
  EXPECT_EQ(n_CDC, 0u);
}

TEST(HitPatterns, RingsAndPlanesPerGroup) {
  const DParticleID_PID1 pid(nullptr);
  // Rings 1, 2, 4, 5, 28 and a bit beyond the chamber.
  const int rings = (1 << 0) | (1 << 1) | (1 << 3) | (1 << 4) | (1 << 27) | (1 << 29);
  std::map<int, int> per_superlayer;
  pid.Get_CDCNumHitRingsPerSuperlayer(rings, per_superlayer);
  EXPECT_EQ(per_superlayer, (std::map<int, int>{{1, 3}, {2, 1}, {7, 1}}));
  std::map<int, int> per_package;
  pid.Get_FDCNumHitPlanesPerPackage((1 << 5) | (1 << 6) | (1 << 23) | (1 << 24), per_package);
  EXPECT_EQ(per_package, (std::map<int, int>{{1, 1}, {2, 1}, {4, 1}}));
}

TEST(Timing, PullAndPropagatedBunchTime) {
  DParticleID_PID1 pid(nullptr);
  pid.dTargetZCenter = 65.0;
  DKinematicData particle;
  unsigned int ndf = 9;
  double pull = 9.0;
  EXPECT_EQ(pid.Calc_TimingChiSq(&particle, ndf, pull), 0.0);
  EXPECT_EQ(ndf, 0u);

  particle.setT0(10.0, 0.3, SYS_START);
  particle.setT1(12.0, 0.1, SYS_TOF);
  particle.setTime(9.5);
  DMatrixDSym matrix(7);
  matrix(6, 6) = 0.16;
  particle.setErrorMatrix(matrix);
  EXPECT_NEAR(pid.Calc_TimingChiSq(&particle, ndf, pull), 1.0, 1e-12);  // 0.5 / sqrt(0.25)
  EXPECT_EQ(ndf, 1u);
  EXPECT_NEAR(pull, 1.0, 1e-12);

  DEventRFBunch bunch;
  bunch.dTime = 4.0;
  particle.setPosition(DVector3(0.0, 0.0, 65.0 + 29.9792));
  EXPECT_NEAR(pid.Calc_PropagatedRFTime(&particle, &bunch), 5.0, 1e-12);
}

// Consecutive tracks of one candidate form a group, best figure of merit first; a candidate
// that comes back later starts a new group.
TEST(Grouping, RunsOfOneCandidateByFigureOfMerit) {
  const DParticleID_PID1 pid(nullptr);
  const struct {
    mota::oid_t candidate;
    double fom;
  } fits[] = {{1, 0.2}, {1, 0.7}, {2, 0.5}, {1, 0.9}};
  std::vector<DTrackTimeBased> tracks(4);
  std::vector<const DTrackTimeBased*> list;
  for (size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].candidateid = fits[i].candidate;
    tracks[i].FOM = fits[i].fom;
    list.push_back(&tracks[i]);
  }
  std::vector<std::vector<const DTrackTimeBased*>> groups;
  ASSERT_EQ(pid.GroupTracks(list, groups), NOERROR);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (std::vector<const DTrackTimeBased*>{&tracks[1], &tracks[0]}));
  EXPECT_EQ(groups[1], (std::vector<const DTrackTimeBased*>{&tracks[2]}));
  EXPECT_EQ(groups[2], (std::vector<const DTrackTimeBased*>{&tracks[3]}));
  std::vector<const DTrackTimeBased*> none;
  EXPECT_EQ(pid.GroupTracks(none, groups), RESOURCE_UNAVAILABLE);
}

}  // namespace
