// Swimming through the detector's material maps (default calibration, shipped description):
// the momentum lost along a swim, the retrace that gains it back, and the light trajectory's
// low-momentum rate; and a stopping proton in a map of one material against its Bethe range.
#include <MOTA/JCalibrationFile.h>
#include <MOTA/JGeometryXML.h>
#include <TRACKING/swimming/DEnergyLoss.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <TRACKING/swimming/DTrajectory.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>

#include <gtest/gtest.h>

#include "../ZTGEOMETRY/ServicesTestKit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace {

class MaterialTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    calib_ = new mota::JCalibrationFile(std::string("file://") + VEXMOOR_CALIB_DIR, 1);
    jgeom_ = new mota::JGeometryXML(
        std::string("xmlfile://") + VEXMOOR_SOURCE_DIR + "/data/detector/main.xml", 1);
    geom_ = new DGeometry(jgeom_, calib_, 1);
  }
  static void TearDownTestSuite() {
    delete geom_;
    delete jgeom_;
    delete calib_;
  }
  static mota::JCalibrationFile* calib_;
  static mota::JGeometryXML* jgeom_;
  static DGeometry* geom_;
};
mota::JCalibrationFile* MaterialTest::calib_ = nullptr;
mota::JGeometryXML* MaterialTest::jgeom_ = nullptr;
DGeometry* MaterialTest::geom_ = nullptr;

}  // namespace

// Every step loses, over its length, the rate of the material at its start at the momentum of
// its middle (the midpoint rule); the scattering sums only grow; swimming back from the end with
// the loss reversed returns the start momentum. Material is sampled where each step starts, so the
// two directions see thin walls (target cell, start counter, chamber walls) over different lengths,
// by up to a step each: with 0.5 cm steps the retrace agrees to a few per cent of the loss, and
// ends within a step of the start.
TEST_F(MaterialTest, SwimLosesAndRetraceRegainsMomentum) {
  constexpr double kStep = 0.5;  // cm
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  const double mass = 0.938272046;
  DReferenceTrajectory rt(&field);
  rt.SetDGeometry(geom_);
  rt.SetMass(mass);
  rt.SetStepSize(kStep);
  DVector3 p0;
  p0.SetMagThetaPhi(0.5, 1.2, 0.4);
  rt.Swim(DVector3(0, 0, 65), p0, 1.0, nullptr, 60.0);
  ASSERT_GT(rt.Nswim_steps, 5);
  for (int i = 0; i + 1 < rt.Nswim_steps; i++) {
    const auto& step = rt.swim_steps[i];
    const auto& next = rt.swim_steps[i + 1];
    double K, rhoZ_overA, LnI, X0;
    ASSERT_EQ(geom_->FindMatALT1(step.origin, step.mom, K, rhoZ_overA, LnI, X0), NOERROR);
    const double ds = next.s - step.s;
    const double p_middle =
        step.mom.Mag() - 0.5 * ds * BetheBlochDPdx(step.mom.Mag(), mass, K, rhoZ_overA, LnI);
    const double loss = BetheBlochDPdx(p_middle, mass, K, rhoZ_overA, LnI) * ds;
    EXPECT_NEAR(step.mom.Mag() - next.mom.Mag(), loss, 1e-9 + 1e-6 * loss) << "step " << i;
    EXPECT_GE(next.itheta02, step.itheta02);
  }
  const auto& last = rt.swim_steps[rt.Nswim_steps - 1];
  ASSERT_LT(last.mom.Mag(), p0.Mag());

  DReferenceTrajectory back(&field);
  back.SetDGeometry(geom_);
  back.SetMass(mass);
  back.SetStepSize(kStep);
  back.SetPLossDirection(DReferenceTrajectory::kBackward);
  back.Swim(last.origin, -last.mom, -1.0, nullptr, last.s);
  const auto& home = back.swim_steps[back.Nswim_steps - 1];
  EXPECT_NEAR(home.mom.Mag(), p0.Mag(), 0.05 * (p0.Mag() - last.mom.Mag()));
  EXPECT_LT((home.origin - DVector3(0, 0, 65)).Mag(), kStep);
}

// A swim told that the track does not slow down (a fit that takes no energy loss searches its
// hits along one) keeps its momentum through the same material, and still sums its scattering;
// a copy keeps the setting, and a reset restores the loss.
TEST_F(MaterialTest, SwimWithoutEnergyLossKeepsItsMomentumAndScattering) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.SetDGeometry(geom_);
  rt.SetMass(0.938272046);
  rt.SetEnergyLoss(false);
  DVector3 p0;
  p0.SetMagThetaPhi(0.3, 2.1, 0.4);
  rt.Swim(DVector3(0, 0, 65), p0, 1.0, nullptr, 80.0);
  ASSERT_GT(rt.Nswim_steps, 5);
  for (int i = 0; i < rt.Nswim_steps; i++)
    EXPECT_NEAR(rt.swim_steps[i].mom.Mag(), p0.Mag(), 1e-7) << "step " << i;
  EXPECT_GT(rt.swim_steps[rt.Nswim_steps - 1].itheta02, 0.0);
  EXPECT_FALSE(DReferenceTrajectory(rt).GetEnergyLoss());
  rt.Reset();
  EXPECT_TRUE(rt.GetEnergyLoss());
}

// A slow kaon reaches the barrel calorimeter and stops in its inner plate or first fibres: the
// swim says it ranged out, and a copy says so too; a pion of 1 GeV/c passes through the modules
// and leaves the barrel region without stopping.
TEST_F(MaterialTest, SwimTellsWhetherTheTrackRangedOut) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DVector3 p0;
  p0.SetMagThetaPhi(0.3, 60.0 * M_PI / 180.0, 0.4);
  DReferenceTrajectory kaon(&field);
  kaon.SetDGeometry(geom_);
  kaon.SetMass(0.493677);
  kaon.Swim(DVector3(0, 0, 65), p0, 1.0, nullptr, 2000.0);
  ASSERT_GT(kaon.Nswim_steps, 5);
  EXPECT_TRUE(kaon.GetRangedOut());
  const double stop_radius = kaon.swim_steps[kaon.Nswim_steps - 1].origin.Perp();
  EXPECT_GT(stop_radius, 64.2);
  EXPECT_LT(stop_radius, 66.0);
  EXPECT_TRUE(DReferenceTrajectory(kaon).GetRangedOut());

  DReferenceTrajectory pion(&field);
  pion.SetDGeometry(geom_);
  pion.SetMass(0.13957);
  pion.Swim(DVector3(0, 0, 65), 1.0 / 0.3 * p0, 1.0, nullptr, 2000.0);
  ASSERT_GT(pion.Nswim_steps, 5);
  EXPECT_GT(pion.swim_steps[pion.Nswim_steps - 1].origin.Perp(), 88.0);
  EXPECT_FALSE(pion.GetRangedOut());
  kaon = pion;
  EXPECT_FALSE(kaon.GetRangedOut());
}

// A slow track loses the more momentum the slower it is, so that an error of its momentum grows
// through the matter it slows in as the loss rate does: a kaon of 0.3 GeV/c at 20 degrees that
// slows through the target, the start counter and the central chamber. The flight time's
// variance that a swim carries from an error of the start momentum to a plane near the chamber's
// end plate (the swim's own scattering and straggling, carried alone by a swim without that
// error, taken off) is that of the crossing times of two swims started that error apart; where
// each step's energy loss was taken as independent of its momentum, its root was 12% short.
TEST_F(MaterialTest, CarriedMomentumErrorGrowsAsTheTrackSlows) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  constexpr double kKaonMass = 0.493677;
  constexpr double kDp = 1e-3;  // GeV/c
  const DVector3 start(0.0, 0.0, 65.0);
  const DVector3 plane(0.0, 0.0, 160.0), normal(0.0, 0.0, 1.0);
  DVector3 p0;
  p0.SetMagThetaPhi(0.3, 20.0 * M_PI / 180.0, 0.4);
  const DVector3 u = p0.Unit();
  const auto swim = [&](const DVector3& p, const DMatrixDSym& cov, DReferenceTrajectory& rt) {
    rt.SetDGeometry(geom_);
    rt.SetMass(kKaonMass);
    rt.Swim(start, p, 1.0, &cov, 600.0);
  };
  const auto crossing_time = [&](double dp) {
    DReferenceTrajectory rt(&field);
    swim(p0 + dp * u, DMatrixDSym(7), rt);
    DVector3 pos, mom;
    double s = 0.0, t = 0.0;
    EXPECT_EQ(rt.GetIntersectionWithPlane(plane, normal, pos, mom, &s, &t), NOERROR);
    return t;
  };
  const double dt = 0.5 * (crossing_time(kDp) - crossing_time(-kDp));

  DMatrixDSym start_error(7);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      start_error(i, j) = kDp * kDp * u[i] * u[j];
  }
  DReferenceTrajectory with_error(&field), noise_only(&field);
  swim(p0, start_error, with_error);
  swim(p0, DMatrixDSym(7), noise_only);
  double variance = 0.0, noise = 0.0;
  ASSERT_TRUE(with_error.GetPlaneCrossingTimeVariance(plane, normal, variance));
  ASSERT_TRUE(noise_only.GetPlaneCrossingTimeVariance(plane, normal, noise));
  ASSERT_GT(variance, noise);
  EXPECT_NEAR(std::sqrt(variance - noise) / std::fabs(dt), 1.0, 0.05) << "dt " << dt << " ns";
}

// The light swim towards a wire ends at the point of the track nearest it.
// The adaptive step is long in the gas, and the material at a step's start sets its loss: a
// step that began in the gas used to run through the target wall, the start counter and the
// chamber's inner wall at the gas's rate, and a proton of 0.5 GeV/c reached the middle of the
// chamber with a third of its loss missing. The loss integral of very short fixed steps, which
// every layer's thickness sets, is the judge. A slow kaon at 20 degrees leaves the target's
// vacuum and the gas before the chamber's inner wall in 3 cm steps, whose ends must be found at
// the counter's and the wall's faces 2 to 3 cm ahead as well as nearer ones.
TEST_F(MaterialTest, AdaptiveStepsLoseWhatTheLayersHold) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  struct Case {
    double mass, p, theta_degrees, phi, z;  // GeV, GeV/c, degrees, rad, cm
    double radius;                          // cm, where the momenta are compared
  };
  const Case cases[] = {
      {0.938272046, 0.5, 60.0, 0.4, 65.0, 12.0}, {0.938272046, 0.5, 60.0, 0.4, 65.0, 33.0},
      {0.493677, 0.3, 20.0, -2.2, 49.5, 12.0},   {0.493677, 0.3, 20.0, 0.7, 49.5, 12.0},
      {0.493677, 0.3, 20.0, 2.5, 58.0, 12.0},    {0.493677, 0.3, 20.0, -0.9, 66.0, 16.0}};
  for (const Case& c : cases) {
    DVector3 p0;
    p0.SetMagThetaPhi(c.p, c.theta_degrees * M_PI / 180.0, c.phi);
    const auto momentum_at = [&](double step_size) {
      DReferenceTrajectory rt(&field);
      rt.SetDGeometry(geom_);
      rt.SetMass(c.mass);
      rt.SetStepSize(step_size);
      rt.Swim(DVector3(0, 0, c.z), p0, 1.0, nullptr, 120.0);
      DVector3 crossing, momentum;
      EXPECT_EQ(rt.GetIntersectionWithRadius(c.radius, crossing, nullptr, nullptr, &momentum),
                NOERROR);
      return momentum.Mag();
    };
    const double fine = momentum_at(0.025);
    const double adaptive = momentum_at(-1.0);
    ASSERT_LT(fine, c.p - 0.005) << c.mass << " GeV at " << c.radius << " cm";
    EXPECT_NEAR(c.p - adaptive, c.p - fine, 0.05 * (c.p - fine))
        << c.mass << " GeV at " << c.theta_degrees << " degrees, phi " << c.phi << ", z " << c.z
        << ": at " << c.radius << " cm";
  }
}

// A proton of 0.3 GeV/c stops in plastic scintillator (1.032 g/cm^3, Z/A 0.54141, I = 64.7 eV,
// X0 = 42.54 cm), which the one map gives everywhere. The continuous-slowing-down path of the same
// Bethe rate, integrated here on a fine grid of momenta,
//   s(p) = integral from p to p0 of dp' / (dp/dx)(p'),
// is the judge: every recorded step down to 0.1 GeV/c (5 MeV of kinetic energy, 0.4 mm from
// rest) holds the momentum that its path leaves, and the swim ranges out where the path to 1 MeV
// ends. The midpoint rule over steps that lose a hundredth of the momentum each runs 0.2% high
// at 0.1 GeV/c and 3 um long to rest; steps of 1 mm taken whatever they lose would run 1.6% high
// at 0.14 GeV/c and stop 0.14 mm short, holding 0.096 GeV/c where 0.078 is left.
TEST(UniformMaterial, ASlowProtonRangesOutWhereItsBetheRangeEnds) {
  constexpr double kMass = 0.938272046;  // GeV
  constexpr double kP0 = 0.3;            // GeV/c
  constexpr double kJudgedFrom = 0.1;    // GeV/c: the smallest momentum whose step is judged
  constexpr double kRestEnergy = 1e-3;   // GeV of kinetic energy where the range ends
  const double rhoZ_overA = 1.032 * 0.54141, KrhoZ_overA = 0.1535e-3 * rhoZ_overA;
  const double LnI = std::log(64.7e-9);
  std::ostringstream map;
  map << "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor chi2a_corr\n";
  for (const char* cell : {"0.5 0.5", "0.5 1.5", "1.5 0.5", "1.5 1.5"})
    map << cell << " " << KrhoZ_overA << " " << rhoZ_overA << " " << LnI << " 42.54 1 1 1\n";
  const services_test::TempDir dir;
  dir.Write("Material/material_maps", "%columns namepath\nMaterial/scintillator\n");
  dir.Write("Material/scintillator", map.str());
  dir.Write("main.xml", "<NERIS><composition name='everything'/></NERIS>");
  mota::JCalibrationFile calib("file://" + dir.path().string(), 1);
  mota::JGeometryXML jgeom("xmlfile://" + (dir.path() / "main.xml").string(), 1);
  const DGeometry geom(&jgeom, &calib, 1);

  const auto rate = [&](double p) {
    return BetheBlochDPdx(p, kMass, KrhoZ_overA, rhoZ_overA, LnI);
  };
  // The slowing path on a fine grid of momenta from kP0 down to rest, by the trapezoidal rule;
  // the momentum after a path s, interpolated on it (0 beyond the range).
  constexpr int kIntervals = 100000;
  const double p_rest = std::sqrt(kRestEnergy * (kRestEnergy + 2.0 * kMass));
  const double dp = (kP0 - p_rest) / kIntervals;
  std::vector<double> path(kIntervals + 1, 0.0);
  for (int k = 1; k <= kIntervals; k++)
    path[k] = path[k - 1] + 0.5 * dp * (1.0 / rate(kP0 - (k - 1) * dp) + 1.0 / rate(kP0 - k * dp));
  const double range = path.back();
  const auto momentum_after = [&](double s) {
    const auto k = std::upper_bound(path.begin(), path.end(), s) - path.begin();
    if (k > kIntervals) return 0.0;
    return kP0 - (k - 1 + (s - path[k - 1]) / (path[k] - path[k - 1])) * dp;
  };

  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.SetDGeometry(&geom);
  rt.SetMass(kMass);
  DVector3 p0;
  p0.SetMagThetaPhi(kP0, 6.0 * M_PI / 180.0, 0.4);
  rt.Swim(DVector3(0, 0, 65), p0, 1.0, nullptr, 100.0);
  ASSERT_GT(rt.Nswim_steps, 1);
  EXPECT_TRUE(rt.GetRangedOut());
  double worst_excess = 0.0;  // of a step's momentum over the slowing path's at its path
  int judged = 0;
  for (; judged < rt.Nswim_steps; judged++) {
    const DReferenceTrajectory::swim_step_t& step = rt.swim_steps[judged];
    const double slowed = momentum_after(step.s);
    if (slowed < kJudgedFrom) break;
    const double excess = step.mom.Mag() / slowed - 1.0;
    if (std::fabs(excess) > std::fabs(worst_excess)) worst_excess = excess;
  }
  ASSERT_GT(judged, 1);
  EXPECT_NEAR(worst_excess, 0.0, 5e-3) << "over " << judged << " steps";
  const double stop = rt.swim_steps[rt.Nswim_steps - 1].s;
  EXPECT_NEAR(stop, range, 1e-3 * range);
}

TEST_F(MaterialTest, FastSwimToAWireStopsAtItsClosestApproach) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.SetDGeometry(geom_);
  rt.SetMass(0.0);
  DCoordinateSystem wire;
  wire.origin.SetXYZ(0.0, 0.0, 65.0);
  wire.udir.SetXYZ(0.0, 0.0, 1.0);
  wire.L = 30.0;
  DVector3 last_pos, last_mom;
  // From 30 cm out along a track that passes the axis at 0.2 cm, swum back towards it.
  rt.FastSwim(DVector3(25.0, 0.2, 100.0), DVector3(-0.5, 0.0, 0.3), last_pos, last_mom, -1.0, 100.0,
              &wire);
  ASSERT_GT(last_mom.Mag(), 0.0);
  const DVector3 along = last_mom.Unit();
  // Nearest within half the default step of 0.5 cm along the track.
  const DVector3 to_axis(last_pos.X(), last_pos.Y(), 0.0);
  EXPECT_LT(std::fabs(to_axis.Dot(DVector3(along.X(), along.Y(), 0.0).Unit())), 0.26);
}

TEST_F(MaterialTest, LightTrajectoryRaisesTheRateOfSlowTracks) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  const DTrajectory trajectory(&field, geom_);
  const DVector3 pos(30.0, 5.0, 100.0), mom(0.1, 0.0, 0.2);
  double K, rhoZ_overA, LnI, X0;
  ASSERT_EQ(geom_->FindMatALT1(pos, mom, K, rhoZ_overA, LnI, X0), NOERROR);
  for (double P : {0.3, 0.45, 1.0}) {
    double dP_dx = 0, x0 = 0, s_to_boundary = -1;
    ASSERT_EQ(trajectory.GetMaterialInfo(P, pos, mom, dP_dx, x0, s_to_boundary), 0);
    const double plain = BetheBlochDPdx(P, 0.1396, K, rhoZ_overA, LnI);
    const double factor = P < 0.45 ? 1.0 + std::exp(-std::pow(P / 0.31663529, 2)) : 1.0;
    EXPECT_NEAR(dP_dx, plain * factor, 1e-12 * plain) << "P=" << P;
    EXPECT_EQ(x0, X0);
    EXPECT_GE(s_to_boundary, 0.0);
  }
}
