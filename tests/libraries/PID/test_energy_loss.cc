// Chamber energy loss along a track's path through a straw, its truncated mean, its chi-square
// against the calibrated parametrisations, hit patterns, the particle type of a fit and the
// timing figures.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DKinematicData.h>
#include <DMatrixDSym.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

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

/// Puts back the calibration URL that a test's own calibration directory replaces.
class ShippedCalibration {
 public:
  ShippedCalibration() : had_url_(std::getenv("MOTA_CALIB_URL") != nullptr) {
    if (had_url_) url_ = std::getenv("MOTA_CALIB_URL");
  }
  ~ShippedCalibration() {
    if (had_url_)
      setenv("MOTA_CALIB_URL", url_.c_str(), 1);
    else
      unsetenv("MOTA_CALIB_URL");
  }

 private:
  bool had_url_;
  std::string url_;
};

jerror_t FinderContainer(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  return NOERROR;
}

// The calibrated means and widths are constant in beta gamma here (keV/cm): CDC means 2, 4, 6 for
// protons, kaons and pions with width 0.5; FDC means 3, 5, 7 with width 1. A row of another
// family (PID 9) is ignored. The track measured 3 keV/cm in the CDC and 4 in the FDC.
TEST(EnergyLoss, ChiSquareAgainstTheCalibratedFamilies) {
  const ShippedCalibration shipped;
  hit_test::Calibration calibration;
  const auto rows = [&](const char* table, const char* prefix, std::vector<double> c,
                        double width) {
    const std::string columns =
        std::string("PID ") + prefix + "1 " + prefix + "2 " + prefix + "3 " + prefix + "4";
    const std::vector<std::vector<double>> table_rows = {
        {9, 0, 0, 100, 0}, {14.0, 0, 0, c[0], 0}, {11, 0, 0, c[1], 0}, {8, 0, 0, c[2], 0}};
    calibration.Rows(table, columns, table_rows.size(), [&](size_t k) {
      std::vector<double> row = table_rows[k];
      if (width > 0.0 && k > 0) row[3] = width;
      return row;
    });
  };
  rows("CDC/dEdxMean", "m", {2, 4, 6}, 0.0);
  rows("CDC/dEdxSigma", "s", {0, 0, 0}, 0.5);
  rows("FDC/dEdxMean", "m", {3, 5, 7}, 0.0);
  rows("FDC/dEdxSigma", "s", {0, 0, 0}, 1.0);
  hit_test::Loop loop({FinderContainer});
  loop.source.Supply("DTrackFinder");
  loop.Event();
  const DParticleID_PID1 pid(loop.loop.get());
  EXPECT_EQ(pid.ddEdxMeanParams_CDC_Proton, (std::vector<float>{0, 0, 2, 0}));
  EXPECT_EQ(pid.ddEdxMeanParams_CDC_PiPlus.size(), 4u);

  struct Case {
    Particle_t type;
    unsigned int cdc_hits, fdc_hits;
    double cdc_loss;  ///< keV/cm
    jerror_t status;
    unsigned int ndf;
    double chisq;
  };
  // The widths are those of 14 central and 12 forward samples; 10 and 6 widen them by
  // sqrt(14/10) and sqrt(12/6).
  const double cdc = 10.0 / 14.0;
  const double fdc = 6.0 / 12.0;
  const Case cases[] = {
      {PiPlus, 10, 2, 3, NOERROR, 1, 36.0 * cdc},              // central only: ((3 - 6)/0.5)^2
      {PiPlus, 10, 6, 3, NOERROR, 2, 36.0 * cdc + 9.0 * fdc},  // plus ((4 - 7)/1)^2
      {PiPlus, 10, 6, 5, NOERROR, 2, 4.0 * cdc + 9.0 * fdc},
      {PiPlus, 2, 2, 3, RESOURCE_UNAVAILABLE, 0, 0.0},
      {MuonPlus, 10, 6, 3, NOERROR, 0, 0.0},  // no parametrisation
      {AntiProton, 10, 2, 3, NOERROR, 1, 4.0 * cdc},
      {KMinus, 10, 6, 3, NOERROR, 2, 4.0 * cdc + 1.0 * fdc},
  };
  const auto check = [&pid](const Case& c) {
    SCOPED_TRACE(ParticleType(c.type));
    DTrackTimeBased track;
    track.dNumHitsUsedFordEdx_CDC = c.cdc_hits;
    track.dNumHitsUsedFordEdx_FDC = c.fdc_hits;
    track.ddEdx_CDC = c.cdc_loss * 1.0e-6;
    track.ddEdx_FDC = 4.0e-6;
    DChargedTrackHypothesis hypothesis;
    hypothesis.setPID(c.type);
    hypothesis.setMass(ParticleMass(c.type));
    hypothesis.setMomentum(DVector3(0.0, 0.0, 1.0));
    hypothesis.AddAssociatedObject(&track);
    EXPECT_EQ(pid.CalcDCdEdxChiSq(&hypothesis), c.status);
    EXPECT_EQ(hypothesis.dNDF_DCdEdx, c.ndf);
    EXPECT_NEAR(hypothesis.dChiSq_DCdEdx, c.chisq, 1e-9);
  };
  for (const Case& c : cases)
    check(c);
  // The service takes an answer again for the same inputs alone: asked once more, in the other
  // order, each case, however little it differs from the one before, gets its own.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
    check(*c);
  DChargedTrackHypothesis without_track;
  without_track.setPID(PiPlus);
  EXPECT_EQ(pid.CalcDCdEdxChiSq(&without_track), RESOURCE_UNAVAILABLE);
  EXPECT_EQ(without_track.dNDF_DCdEdx, 0u);
}

// A slow proton loses energy before the chamber: the expected loss is the curve at the momentum
// it has at its samples, not at the vertex; the width grows as fewer samples are used. Mean
// 1/(bg)^2 keV/cm, width 0.5 keV/cm for 14 samples.
TEST(EnergyLoss, ExpectedLossAtTheSamplesMomentum) {
  DParticleID_PID1 pid(nullptr);
  pid.ddEdxMeanParams_CDC_Proton = {1, 0, 0, 0};
  pid.ddEdxSigmaParams_CDC_Proton = {0, 0, 0.5, 0};
  const double m = ParticleMass(Proton);
  const double vertex_p = 0.6;
  const double vertex_beta = vertex_p / std::hypot(vertex_p, m);
  struct Case {
    const char* name;
    double samples_p;  // GeV/c
    unsigned int used;
    double mean;   // keV/cm
    double sigma;  // keV/cm
  };
  const Case cases[] = {
      {"samples", 0.45, 7, std::pow(m / 0.45, 2), 0.5 * std::sqrt(2.0)},
      {"unknown: vertex", std::nan(""), 14, std::pow(m / vertex_p, 2), 0.5},
      {"no samples: vertex", 0.0, 0, std::pow(m / vertex_p, 2), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double mean = 0.0;
    double sigma = 0.0;
    ASSERT_EQ(pid.ExpecteddEdx(c.samples_p, c.used, m, vertex_beta, true, Proton, mean, sigma),
              NOERROR);
    EXPECT_NEAR(mean * 1.0e6, c.mean, 1e-9);
    EXPECT_NEAR(sigma * 1.0e6, c.sigma, 1e-9);
  }
  double mean = 0.0;
  double sigma = 0.0;
  EXPECT_EQ(pid.ExpecteddEdx(0.45, 7, m, vertex_beta, false, Proton, mean, sigma),
            RESOURCE_UNAVAILABLE);  // no forward curves
}

// The first type of the charge whose mass lies within 0.01 GeV; neutral or undefined charges try
// the photon and the neutron.
TEST(ParticleType, FromChargeAndMass) {
  const DParticleID_PID1 pid(nullptr);
  struct Case {
    float charge, mass;
    Particle_t type;
  };
  const Case cases[] = {{+1, 0.9383f, Proton},       {+1, 0.5f, KPlus},
                        {+1, 0.3f, Unknown},         {0, 0.0f, Gamma},
                        {-1, 0.1396f, PiMinus},      {-1, 0.9383f, AntiProton},
                        {std::nanf(""), 0.0f, Gamma}};
  for (const Case& c : cases)
    EXPECT_EQ(pid.IDTrack(c.charge, c.mass), c.type) << c.charge << " " << c.mass;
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
