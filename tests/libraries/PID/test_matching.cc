// Track-to-detector matching of straight tracks (no field) against a start counter, a
// time-of-flight wall and the calorimeters whose expected crossings follow from line geometry,
// and of a track that curls in a uniform field against the start counter.
#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALShower.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DSwimExtent.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kC = 29.9792458;  // cm/ns
constexpr double kTargetZ = 65.0;
constexpr int kSectors = 30;
constexpr double kSectorWidth = 2.0 * M_PI / kSectors;

// Paddle outline in (r, z), cm: straight 38.75 -> 78 at r 7.7, bend down to (5, 88) over ten
// planar segments on one line, nose to (2, 90).
constexpr double kR0 = 7.7, kZ0 = 38.75, kZ1 = 78.0;
constexpr double kRBend = 5.0, kZBend = 88.0;
constexpr double kRNose = 2.0, kZNose = 90.0;

DVector3 Cylindrical(double r, double phi, double z) {
  return DVector3(r * std::cos(phi), r * std::sin(phi), z);
}

/// The point of a paddle plane at (r, z) of the sector's half plane azimuth `phi`, moved
/// across the paddle to the azimuth phi + offset.
DVector3 OnPaddle(double r, double phi, double offset, double z) {
  return Cylindrical(r / std::cos(offset), phi + offset, z);
}

/// Normal in the (r, z) half plane at azimuth phi, rotated from radial towards +z.
DVector3 Normal(double nr, double nz, double phi) {
  return DVector3(nr * std::cos(phi), nr * std::sin(phi), nz).Unit();
}

struct Calibration {
  double yint[3] = {0.5, 1.0, 1.5};      // ns
  double slope[3] = {0.06, 0.07, 0.08};  // ns/cm
  double attn_A[2] = {1.0, 0.9};
  double attn_B[2] = {0.01, 0.02};  // 1/cm
  double attn_C[2] = {0.0, 0.1};
};

class Matching : public ::testing::Test {
 protected:
  Matching() : pid(nullptr) {
    pid.OUT_OF_TIME_CUT = 200.0;
    pid.SC_DPHI_CUT = 0.105;
    pid.SC_DPHI_CUT_WB = 0.21;
    pid.BCAL_Z_CUT = 20.0;
    pid.BCAL_PHI_CUT_PAR1 = 0.016;
    pid.BCAL_PHI_CUT_PAR2 = 0.01;
    pid.FCAL_CUT_PAR1 = 3.3;
    pid.FCAL_CUT_PAR2 = 0.88;
    pid.dSCdphi = kSectorWidth;
    pid.dSCphi0 = 0.0;
    pid.sc_angle_cor = 1.25;
    const double bend_len = std::hypot(kR0 - kRBend, kZBend - kZ1);
    const double nose_len = std::hypot(kRBend - kRNose, kZNose - kZBend);
    for (int s = 0; s < kSectors; ++s) {
      const double phi = s * kSectorWidth;
      std::vector<DVector3> points{Cylindrical(kR0, phi, kZ0)};
      std::vector<DVector3> normals{Normal(1.0, 0.0, phi)};
      for (int k = 1; k <= 11; ++k) {
        const double f = (k - 1) / 10.0;
        points.push_back(Cylindrical(kR0 + f * (kRBend - kR0), phi, kZ1 + f * (kZBend - kZ1)));
        normals.push_back(Normal((kZBend - kZ1) / bend_len, (kR0 - kRBend) / bend_len, phi));
      }
      normals.back() = Normal((kZNose - kZBend) / nose_len, (kRBend - kRNose) / nose_len, phi);
      points.push_back(Cylindrical(kRNose, phi, kZNose));
      normals.push_back(normals.back());
      pid.sc_pos.push_back(points);
      pid.sc_norm.push_back(normals);
      for (int r = 0; r < 3; ++r) {
        pid.sc_pt_yint[r].push_back(calib.yint[r]);
        pid.sc_pt_slope[r].push_back(calib.slope[r]);
      }
      for (int r = 0; r < 2; ++r) {
        pid.sc_attn_A[r].push_back(calib.attn_A[r]);
        pid.sc_attn_B[r].push_back(calib.attn_B[r]);
        pid.sc_attn_C[r].push_back(calib.attn_C[r]);
      }
    }
  }

  /// A straight track from the target centre towards `target`, momentum p, carrying cov.
  std::unique_ptr<DReferenceTrajectory> Track(const DVector3& target, double p = 1.0,
                                              DVector3 origin = DVector3(0, 0, kTargetZ),
                                              const DMatrixDSym* cov = nullptr) {
    auto rt = std::make_unique<DReferenceTrajectory>(&field);
    rt->SetMass(0.13957);
    rt->Swim(origin, (target - origin).Unit() * p, 1.0, cov, 1500.0);
    return rt;
  }

  /// A 7x7 covariance of the given position (cm) and momentum (GeV/c) errors.
  static DMatrixDSym Covariance(double sigma_x, double sigma_p) {
    DMatrixDSym cov(7);
    for (int i = 0; i < 3; ++i) {
      cov(i, i) = sigma_p * sigma_p;
      cov(3 + i, 3 + i) = sigma_x * sigma_x;
    }
    return cov;
  }

  DSCHit Hit(int sector, float t = 10.0f, float dE = 0.002f) {
    DSCHit hit;
    hit.sector = sector;
    hit.t = t;
    hit.dE = dE;
    return hit;
  }

  DMagneticFieldMapNoField field;
  Calibration calib;
  DParticleID_PID1 pid;
};

/// Flight time of a 1 GeV/c pion from `origin` to x, ns.
double PionTime(const DVector3& x, const DVector3& origin = DVector3(0, 0, kTargetZ)) {
  const double beta = 1.0 / std::hypot(1.0, 0.13957);
  return (x - origin).Mag() / (beta * kC);
}

/// Vertex upstream in the target: the trajectory's plane crossings lie ahead of its start.
const DVector3 kUpstreamVertex(0.0, 0.0, 30.0);

// A track aimed at a point of the straight section, the bend or the nose matches that paddle
// with the crossing at the aimed point, and the hit time is corrected for the light's path
// along the paddle: L = z - z0 on the straight, (z1 - z0) + (z - z1) c_angle beyond it.
TEST_F(Matching, StartCounterRegionsCorrectTimeAndEnergyAlongThePaddle) {
  struct Case {
    const char* region;
    double r, z;
    int time_region;
    int attn_region;
  };
  const double f_bend = 0.45;
  const double f_nose = 0.5;
  const Case cases[] = {
      {"straight", kR0, 60.0, 0, 0},
      {"bend", kR0 + f_bend * (kRBend - kR0), kZ1 + f_bend * (kZBend - kZ1), 1, 1},
      {"nose", kRBend + f_nose * (kRNose - kRBend), kZBend + f_nose * (kZNose - kZBend), 2, 1},
  };
  const int sector = 7;
  const double phi = (sector - 1) * kSectorWidth;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    const DVector3 aim = OnPaddle(c.r, phi, 0.03, c.z);
    auto rt = Track(aim, 1.0, kUpstreamVertex);
    const DSCHit hit = Hit(sector);
    DSCHitMatchParams match;
    DVector3 crossing;
    ASSERT_TRUE(pid.MatchToSC(nullptr, rt.get(), &hit, 0.0, match, true, &crossing));
    EXPECT_LT((crossing - aim).Mag(), 1e-3);
    EXPECT_NEAR(match.dDeltaPhiToHit, -0.03, 1e-6);
    EXPECT_NEAR(match.dFlightTime, PionTime(aim, kUpstreamVertex), 1e-4);
    const double L = c.time_region == 0 ? c.z - kZ0 : (kZ1 - kZ0) + (c.z - kZ1) * 1.25;
    const double t = 10.0 - (L * calib.slope[c.time_region] + calib.yint[c.time_region]);
    EXPECT_NEAR(match.dHitTime, t, 1e-4);
    const double E = c.attn_region == 0
                         ? 0.002 / std::exp(L * calib.attn_B[0])
                         : 0.002 * calib.attn_A[0] /
                               (calib.attn_A[1] * std::exp(L * calib.attn_B[1]) + calib.attn_C[1]);
    EXPECT_NEAR(match.dHitEnergy, E, 1e-7);
  }
}

// The neighbouring paddle within the wide cut also matches, but the start time comes from the
// paddle the track points at, on either side: candidates rank by |delta phi|.
TEST_F(Matching, StartTimeComesFromThePaddleTheTrackPointsAt) {
  const int sector = 12;
  const double phi = (sector - 1) * kSectorWidth;
  for (double offset : {-0.05, 0.05}) {
    SCOPED_TRACE(offset);
    const DVector3 aim = OnPaddle(kR0, phi, offset, 55.0);
    auto rt = Track(aim, 1.0, kUpstreamVertex);
    const DSCHit below = Hit(sector - 1, 40.0f);
    const DSCHit right = Hit(sector, 20.0f);
    const DSCHit above = Hit(sector + 1, 40.0f);
    const DSCHit far = Hit(sector + 5, 20.0f);
    double t0 = 0.0;
    double variance = 0.0;
    ASSERT_TRUE(pid.MatchToSC(rt.get(), {&below, &right, &above, &far}, t0, variance, false));
    const double L = 55.0 - kZ0;
    EXPECT_NEAR(t0, 20.0 - (L * calib.slope[0] + calib.yint[0]) - PionTime(aim, kUpstreamVertex),
                1e-4);
    EXPECT_DOUBLE_EQ(variance, 0.09);
    EXPECT_EQ(pid.PredictSCSector(rt.get(), 999.9), static_cast<unsigned int>(sector));
  }
}

// A swim's extent refuses a plane only where the trajectory's own search of its steps finds no
// crossing: every paddle plane of every sector, for curling and stiff tracks of both charges in
// a solenoid's field, upstream and downstream, and it refuses the planes of the sectors away from
// the track, which is what spares their search.
TEST_F(Matching, SwimExtentRefusesOnlyPlanesTheSwimDoesNotCross) {
  const DMagneticFieldMapConst solenoid(0.0, 0.0, 2.0);
  struct Case {
    double p, theta_deg, phi, q, z;
  };
  const Case cases[] = {{0.3, 90.0, 0.4, 1.0, kTargetZ},  {0.3, 60.0, 2.0, -1.0, kTargetZ},
                        {1.0, 20.0, -1.0, 1.0, kTargetZ}, {4.0, 5.0, 3.0, -1.0, kTargetZ},
                        {0.15, 90.0, 1.0, 1.0, kTargetZ}, {1.0, 120.0, 0.0, 1.0, kTargetZ},
                        {0.5, 45.0, -2.5, -1.0, 30.0}};
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    SCOPED_TRACE(c.theta_deg);
    DReferenceTrajectory rt(&solenoid);
    rt.SetMass(0.13957);
    const double theta = c.theta_deg * M_PI / 180.0;
    const DVector3 mom(c.p * std::sin(theta) * std::cos(c.phi),
                       c.p * std::sin(theta) * std::sin(c.phi), c.p * std::cos(theta));
    rt.Swim(DVector3(0.0, 0.0, c.z), mom, c.q, nullptr, 1500.0);
    ASSERT_GT(rt.Nswim_steps, 1);
    // The paddle planes, and planes across the swim's last step a few millimetres either side
    // of it, which only the swim's very end crosses or misses.
    std::vector<std::pair<DVector3, DVector3>> planes;
    for (size_t sector = 0; sector < pid.sc_pos.size(); ++sector) {
      for (size_t k = 0; k < pid.sc_norm[sector].size(); ++k)
        planes.emplace_back(pid.sc_pos[sector][k], pid.sc_norm[sector][k]);
    }
    const DReferenceTrajectory::swim_step_t& last = rt.swim_steps[rt.Nswim_steps - 1];
    for (double along : {-0.3, 0.3})
      planes.emplace_back(last.origin + along * last.mom.Unit(), last.mom.Unit());
    const DSwimExtent extent(rt);
    for (const auto& [origin, normal] : planes) {
      if (!extent.Misses(origin, normal)) continue;
      ++refused;
      DVector3 crossing;
      EXPECT_NE(rt.GetIntersectionWithPlane(origin, normal, crossing), NOERROR)
          << "plane through (" << origin.X() << ", " << origin.Y() << ", " << origin.Z() << ")";
    }
  }
  EXPECT_GT(refused, 0);
  DReferenceTrajectory unswum(&field);
  EXPECT_FALSE(DSwimExtent(unswum).Misses(DVector3(0, 0, 500), DVector3(0, 0, 1)));
}

// Cuts and refusals: out-of-time hits, the time-based delta-phi cut, sectors outside the
// geometry, a missing propagation table and a null trajectory.
TEST_F(Matching, StartCounterRefusesWhatItCannotCorrect) {
  const int sector = 3;
  const double phi = (sector - 1) * kSectorWidth;
  auto rt = Track(OnPaddle(kR0, phi, 0.15, 50.0), 1.0, kUpstreamVertex);
  DSCHitMatchParams match;
  const DSCHit hit = Hit(sector, 10.0f);
  EXPECT_TRUE(pid.MatchToSC(nullptr, rt.get(), &hit, 0.0, match, false));
  EXPECT_FALSE(pid.MatchToSC(nullptr, rt.get(), &hit, 0.0, match, true));
  EXPECT_TRUE(pid.MatchToSC(nullptr, rt.get(), &hit, 210.0, match, false));
  EXPECT_FALSE(pid.MatchToSC(nullptr, rt.get(), &hit, 210.5, match, false));
  EXPECT_FALSE(pid.MatchToSC(nullptr, nullptr, &hit, 0.0, match, false));
  for (int bad_sector : {0, 31, -4}) {
    const DSCHit bad = Hit(bad_sector);
    EXPECT_FALSE(pid.MatchToSC(nullptr, rt.get(), &bad, 0.0, match, false)) << bad_sector;
  }
  EXPECT_EQ(pid.PredictSCSector(rt.get(), 0.0), 0u);

  pid.sc_pt_slope[0].clear();
  DSCHitMatchParams untouched;
  EXPECT_FALSE(pid.MatchToSC(nullptr, rt.get(), &hit, 0.0, untouched, false));
  EXPECT_EQ(untouched.dSCHit, nullptr);
}

// A track whose carried covariance expects a larger miss than the fixed cut matches a paddle
// within half its width plus 3 sigma of the crossing's azimuth, and only then: 0.6 cm at the
// nose (r near 3.5 cm) is 0.17 rad, a cut of 0.105 + 0.51 rad.
TEST_F(Matching, StartCounterAllowsTheScatterTheTrackCarries) {
  const int sector = 7;
  const double phi = (sector - 1) * kSectorWidth;
  const double r = kRBend + 0.5 * (kRNose - kRBend), z = kZBend + 0.5 * (kZNose - kZBend);
  const DVector3 aim = OnPaddle(r, phi, 0.4, z);
  const DMatrixDSym scattered = Covariance(0.6, 0.0);
  const DSCHit own = Hit(sector), three_away = Hit(sector - 3);
  DSCHitMatchParams match;
  auto fixed = Track(aim, 1.0, kUpstreamVertex);
  EXPECT_FALSE(pid.MatchToSC(nullptr, fixed.get(), &own, 0.0, match, false));
  auto carried = Track(aim, 1.0, kUpstreamVertex, &scattered);
  ASSERT_TRUE(pid.MatchToSC(nullptr, carried.get(), &own, 0.0, match, false));
  EXPECT_NEAR(match.dDeltaPhiToHit, -0.4, 0.01);
  EXPECT_FALSE(pid.MatchToSC(nullptr, carried.get(), &three_away, 0.0, match, false));
  // A small expected miss keeps the fixed cut.
  const DMatrixDSym precise = Covariance(0.01, 0.0);
  auto measured = Track(aim, 1.0, kUpstreamVertex, &precise);
  EXPECT_FALSE(pid.MatchToSC(nullptr, measured.get(), &own, 0.0, match, false));
}

// A slow pion from the target curls in a 2 T field: it crosses the straight section's plane of
// its paddle, curls back across it and, a turn later, meets the plane again far downstream. The
// match of a swim that goes on just past that third crossing is the match of the same track
// swum through half a turn, which crosses the plane once: the crossing, its flight time, the
// flight time's and the light path's variances and the azimuth cut all come from the first
// crossing, and a paddle two sectors away stays refused.
TEST_F(Matching, StartCounterMatchesACurlingTrackAtItsFirstCrossing) {
  constexpr double kBz = 2.0;                   // T
  constexpr double kCurvature = 0.00299792458;  // GeV/c per (T cm)
  constexpr double kBeyondThirdCrossing = 1.0;  // cm of path
  const DMagneticFieldMapConst curling_field(0.0, 0.0, kBz);
  const DMatrixDSym cov = Covariance(0.05, 0.002);
  const DVector3 origin(0.0, 0.0, kTargetZ);
  DVector3 mom;
  mom.SetMagThetaPhi(0.2, 1.0, 0.3);
  const double radius = mom.Perp() / (kCurvature * kBz);
  const double turn = 2.0 * M_PI * radius * mom.Mag() / mom.Perp();
  const auto swim = [&](double path) {
    auto rt = std::make_unique<DReferenceTrajectory>(&curling_field);
    rt->SetMass(0.13957);
    rt->Swim(origin, mom, 1.0, &cov, path);
    return rt;
  };
  const auto half_turn = swim(0.5 * turn);
  // The paddle the track meets on its way out, and the path to it.
  int sector = 0;
  double s_first = 0.0;
  for (int s = 1; s <= kSectors && sector == 0; ++s) {
    DVector3 at;
    double path = 0.0;
    if (half_turn->GetIntersectionWithPlane(pid.sc_pos[s - 1][0], pid.sc_norm[s - 1][0], at,
                                            &path) != NOERROR)
      continue;
    const double dphi = std::remainder(at.Phi() - (s - 1) * kSectorWidth, 2.0 * M_PI);
    if (std::fabs(dphi) < 0.5 * kSectorWidth) {
      sector = s;
      s_first = path;
    }
  }
  ASSERT_GT(sector, 0);
  const auto long_swim = swim(turn + s_first + kBeyondThirdCrossing);
  const DSCHit own = Hit(sector), two_away = Hit((sector + 1) % kSectors + 1);
  DSCHitMatchParams once, after_a_turn;
  DVector3 at_once, at_after_a_turn;
  ASSERT_TRUE(pid.MatchToSC(nullptr, half_turn.get(), &own, 0.0, once, true, &at_once));
  ASSERT_TRUE(
      pid.MatchToSC(nullptr, long_swim.get(), &own, 0.0, after_a_turn, true, &at_after_a_turn));
  EXPECT_LT(at_once.Z(), kZ1);
  EXPECT_LT((at_after_a_turn - at_once).Mag(), 1e-9);
  EXPECT_DOUBLE_EQ(after_a_turn.dPathLength, once.dPathLength);
  EXPECT_DOUBLE_EQ(after_a_turn.dFlightTime, once.dFlightTime);
  EXPECT_GT(once.dFlightTimeVariance, 0.0);
  EXPECT_NEAR(after_a_turn.dFlightTimeVariance, once.dFlightTimeVariance,
              1e-9 * once.dFlightTimeVariance);
  EXPECT_NEAR(after_a_turn.dHitTimeVariance, once.dHitTimeVariance,
              1e-9 + 1e-9 * once.dHitTimeVariance);
  EXPECT_DOUBLE_EQ(after_a_turn.dDeltaPhiToHit, once.dDeltaPhiToHit);
  DSCHitMatchParams refused;
  EXPECT_FALSE(pid.MatchToSC(nullptr, half_turn.get(), &two_away, 0.0, refused, true));
  EXPECT_FALSE(pid.MatchToSC(nullptr, long_swim.get(), &two_away, 0.0, refused, true));
}

// A forward track meets the nose near its tip. Its swim need not reach the straight section's
// plane at all (it ends short of r = 7.7 cm): the nose's plane alone judges it. A crossing beyond
// the tip is the track's when it lies within 3 sigma of the crossing along the nose, and then
// the light leaves from the tip; without a covariance, or farther out, the tip is the edge.
TEST_F(Matching, StartCounterNoseMatchesUpToItsTipWithinTheProjectionsError) {
  const int sector = 7;
  const double phi = (sector - 1) * kSectorWidth;
  const double nose_len = std::hypot(kRBend - kRNose, kZNose - kZBend);
  const double along_r = (kRNose - kRBend) / nose_len, along_z = (kZNose - kZBend) / nose_len;
  const auto beyond_tip = [&](double b) {
    return Cylindrical(kRNose + b * along_r, phi, kZNose + b * along_z);
  };
  const DMatrixDSym scattered = Covariance(0.3, 0.0);
  struct Case {
    const char* what;
    double beyond;  ///< cm along the nose past its tip; negative: short of it
    const DMatrixDSym* cov;
    double path;  ///< of the swim, cm
    bool matched;
  };
  const Case cases[] = {
      {"short of the tip, swum short of the straight plane", -0.5, nullptr, 100.0, true},
      {"past the tip within its error", 0.3, &scattered, 1500.0, true},
      {"past the tip without an error", 0.3, nullptr, 1500.0, false},
      {"far past the tip", 3.0, &scattered, 1500.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DVector3 aim = beyond_tip(c.beyond);
    auto rt = std::make_unique<DReferenceTrajectory>(&field);
    rt->SetMass(0.13957);
    rt->Swim(kUpstreamVertex, (aim - kUpstreamVertex).Unit(), 1.0, c.cov, c.path);
    const DSCHit hit = Hit(sector);
    DSCHitMatchParams match;
    DVector3 crossing;
    ASSERT_EQ(pid.MatchToSC(nullptr, rt.get(), &hit, 0.0, match, false, &crossing), c.matched);
    if (!c.matched) continue;
    EXPECT_LT((crossing - aim).Mag(), 1e-3);
    EXPECT_NEAR(match.dFlightTime, PionTime(aim, kUpstreamVertex), 1e-4);
    const double z = std::min(aim.Z(), kZNose);
    const double L = (kZ1 - kZ0) + (z - kZ1) * 1.25;
    EXPECT_NEAR(match.dHitTime, 10.0 - (L * calib.slope[2] + calib.yint[2]), 1e-4);
  }
}

class TOFMatching : public Matching {
 protected:
  TOFMatching() {
    wall.LONGBARLENGTH = 252.0f;
    wall.SHORTBARLENGTH = 120.0f;
    wall.FirstShortBar = 22;
    wall.LastShortBar = 23;
    pid.dTOFGeometry = &wall;
    pid.ONESIDED_PADDLE_MIDPOINT_MAG = 252.0 / 2 - 120.0 / 2;
    pid.TOF_ATTEN_LENGTH = 400.0;
    pid.propagation_speed.assign(88, 15.0);
    pid.propagation_speed[44 + 30 - 1] = 16.0;
  }
  DTOFPoint Point(double x, double y, int vbar, int hbar, int vstatus, int hstatus) {
    DTOFPoint point;
    point.pos.SetXYZ(x, y, kWallZ);
    point.t = 25.0f;
    point.dE = 0.01f;
    point.tErr = 0.1f;
    point.dVerticalBar = vbar;
    point.dHorizontalBar = hbar;
    point.dVerticalBarStatus = vstatus;
    point.dHorizontalBarStatus = hstatus;
    return point;
  }
  static constexpr double kWallZ = 600.0;
  DTOFGeometry wall;
};

// Both bars: a 2D cut at 6.15 cm and no correction. One horizontal bar read at its north end:
// x unmeasured (999), cut on |dy|, and light run back along x to the read end.
TEST_F(TOFMatching, PointsAreCutOnWhatTheyMeasureAndOneEndedBarsAreCorrected) {
  const DVector3 aim(40.0, -30.0, kWallZ);
  auto rt = Track(aim);
  DTOFHitMatchParams match;
  const DTOFPoint near = Point(44.0, -26.0, 27, 30, 3, 3);
  ASSERT_TRUE(pid.MatchToTOF(nullptr, rt.get(), &near, 0.0, match));
  EXPECT_NEAR(match.dDeltaXToHit, 4.0, 1e-4);
  EXPECT_NEAR(match.dDeltaYToHit, 4.0, 1e-4);
  EXPECT_FLOAT_EQ(match.dHitTime, 25.0f);
  EXPECT_NEAR(match.dFlightTime, PionTime(aim), 1e-4);
  EXPECT_NEAR(match.dHitTimeVariance, 0.01, 1e-7);
  const DTOFPoint beyond = Point(45.0, -25.0, 27, 30, 3, 3);  // 7.07 cm away
  EXPECT_FALSE(pid.MatchToTOF(nullptr, rt.get(), &beyond, 0.0, match));

  const DTOFPoint one_ended = Point(0.0, -25.0, 0, 30, 0, 1);
  DTOFHitMatchParams corrected;
  ASSERT_TRUE(pid.MatchToTOF(nullptr, rt.get(), &one_ended, 0.0, corrected));
  EXPECT_DOUBLE_EQ(corrected.dDeltaXToHit, 999.0);
  const double d = 0.0 - 40.0;  // midpoint minus the crossing along the bar, north end read
  EXPECT_NEAR(corrected.dHitTime, 25.0 - d / 16.0, 1e-4);
  EXPECT_NEAR(corrected.dHitEnergy, 0.01 * std::exp(d / 400.0), 1e-7);
  const DTOFPoint one_ended_far = Point(0.0, -23.0, 0, 30, 0, 1);
  EXPECT_FALSE(pid.MatchToTOF(nullptr, rt.get(), &one_ended_far, 0.0, match));

  // Without an attenuation length the correction cannot be made: no match.
  pid.TOF_ATTEN_LENGTH = 0.0;
  EXPECT_FALSE(pid.MatchToTOF(nullptr, rt.get(), &one_ended, 0.0, match));
  EXPECT_TRUE(pid.MatchToTOF(nullptr, rt.get(), &near, 0.0, match));
}

// A slow track scattered on its way to the wall may miss its point by more than 6.15 cm: with
// the crossing's covariance (10 cm a coordinate, from 0.0187 rad of direction over 535 cm) a
// point 12.7 cm away matches (chi^2 1.6, below 11.83), one 50 cm away does not (chi^2 25), and
// without a covariance the fixed cut holds. One coordinate alone is cut at chi^2 9. Beyond the
// fixed cut the point must also be in time with the track (3 sigma of 0.1 ns and the track's
// 0.3 ns start time; the crossing moves little along this track), and a track is needed.
TEST_F(TOFMatching, AScatteredTrackMatchesWithinTheMissItsCovarianceExpects) {
  const DVector3 aim(40.0, -30.0, kWallZ);
  const double sigma_angle = 10.0 / (aim - DVector3(0, 0, kTargetZ)).Mag();
  const DMatrixDSym scattered = Covariance(0.0, sigma_angle);
  auto carried = Track(aim, 1.0, DVector3(0, 0, kTargetZ), &scattered);
  auto fixed = Track(aim);
  DTrackTimeBased track;
  const double flight = PionTime(aim);
  track.setT0(25.0 - flight, 0.3, SYS_START);
  const double t0 = track.t0();
  DTOFHitMatchParams match;
  const DTOFPoint near = Point(49.0, -21.0, 28, 31, 3, 3);
  const DTOFPoint far = Point(75.0, 5.0, 33, 35, 3, 3);
  EXPECT_TRUE(pid.MatchToTOF(&track, carried.get(), &near, t0, match));
  EXPECT_NEAR(match.dDeltaXToHit, 9.0, 1e-3);
  EXPECT_FALSE(pid.MatchToTOF(&track, fixed.get(), &near, t0, match));
  EXPECT_FALSE(pid.MatchToTOF(&track, carried.get(), &far, t0, match));
  EXPECT_FALSE(pid.MatchToTOF(nullptr, carried.get(), &near, t0, match));
  EXPECT_FALSE(pid.MatchToTOF(&track, carried.get(), &near, t0 - 1.5, match));
  EXPECT_TRUE(pid.MatchToTOF(&track, carried.get(), &near, t0 - 0.5, match));
  const DTOFPoint only_y_near = Point(0.0, -2.0, 0, 30, 0, 1);  // dy 28: chi^2 7.8
  const DTOFPoint only_y_far = Point(0.0, 2.0, 0, 30, 0, 1);    // dy 32: chi^2 10.2
  // Light along the one-ended bar: the point's corrected time is the one compared.
  const double along = (0.0 - 40.0) / 16.0;
  EXPECT_TRUE(pid.MatchToTOF(&track, carried.get(), &only_y_near, t0 - along, match));
  EXPECT_FALSE(pid.MatchToTOF(&track, carried.get(), &only_y_far, t0 - along, match));
}

// A slow proton (4.3 MeV, at rest as far as its swim goes) whose swim ends 0.8 cm inside the
// wall's upstream bars (front face at 598.73 cm) never crosses the plane of its point at 600 cm:
// it is projected where it stopped, and matched there when in time with it. One that stops
// 0.5 cm short of the front face is not, nor one out of time, nor one without a track.
TEST_F(TOFMatching, ATrackAtRestInsideTheWallMatchesWhereItStopped) {
  wall.CenterVPlane = 600.0f;
  wall.CenterHPlane = 602.58f;
  const DVector3 origin(0.0, 0.0, kTargetZ), aim(40.0, -30.0, kWallZ);
  const DVector3 direction = (aim - origin).Unit();
  const double p = 0.09, mass = 0.938272;
  // Steps of 0.5 cm: the swim's last step lies within 0.5 cm before z_end.
  const auto stopping_at = [&](double z_end) {
    auto rt = std::make_unique<DReferenceTrajectory>(&field, 1.0, nullptr, 0, 0.5);
    rt->SetMass(mass);
    rt->Swim(origin, direction * p, 1.0, nullptr, (z_end - kTargetZ) / direction.Z());
    return rt;
  };
  auto in_wall = stopping_at(599.8);
  auto short_of_wall = stopping_at(598.2);
  const DReferenceTrajectory::swim_step_t& end = in_wall->swim_steps[in_wall->Nswim_steps - 1];
  ASSERT_GT(end.origin.Z(), 598.73);
  ASSERT_LT(end.origin.Z(), kWallZ);
  DTrackTimeBased track;
  track.setT0(25.0 - end.t, 0.3, SYS_START);
  const DTOFPoint near = Point(end.origin.X() + 3.0, end.origin.Y() + 3.0, 27, 30, 3, 3);
  DTOFHitMatchParams match;
  ASSERT_TRUE(pid.MatchToTOF(&track, in_wall.get(), &near, track.t0(), match));
  EXPECT_NEAR(match.dDeltaXToHit, 3.0, 1e-6);
  EXPECT_NEAR(match.dDeltaYToHit, 3.0, 1e-6);
  EXPECT_DOUBLE_EQ(match.dFlightTime, end.t);
  EXPECT_DOUBLE_EQ(match.dPathLength, end.s);
  EXPECT_FALSE(pid.MatchToTOF(&track, short_of_wall.get(), &near, track.t0(), match));
  EXPECT_FALSE(pid.MatchToTOF(&track, in_wall.get(), &near, track.t0() - 1.5, match));
  EXPECT_FALSE(pid.MatchToTOF(nullptr, in_wall.get(), &near, track.t0(), match));
  double dx = 0.0, dy = 0.0;
  ASSERT_TRUE(pid.Distance_ToTrack(&near, in_wall.get(), track.t0(), dx, dy));
  EXPECT_NEAR(dx, 3.0, 1e-6);
  // Without the planes' places in the geometry no track is taken to stop in the wall.
  wall.CenterVPlane = wall.CenterHPlane = 0.0f;
  EXPECT_FALSE(pid.MatchToTOF(&track, in_wall.get(), &near, track.t0(), match));
}

TEST_F(TOFMatching, StartTimeFromTheNearestPoint) {
  const DVector3 aim(-80.0, 10.0, kWallZ);
  auto rt = Track(aim);
  const DTOFPoint off = Point(-84.0, 12.0, 14, 24, 3, 3);
  const DTOFPoint on = Point(-80.5, 10.5, 14, 24, 3, 3);
  double t0 = 0.0;
  double variance = 0.0;
  ASSERT_TRUE(pid.MatchToTOF(rt.get(), {&off, &on}, t0, variance));
  EXPECT_NEAR(t0, 25.0 - PionTime(aim), 1e-4);
  EXPECT_DOUBLE_EQ(variance, 0.01);
  double untouched = 3.0;
  EXPECT_FALSE(pid.MatchToTOF(rt.get(), {}, untouched, variance));
  EXPECT_DOUBLE_EQ(untouched, 3.0);
}

// Bars 1 to 44 centred every 6 cm about the beam line: a track crossing the middle plane at
// (40, -29) reaches vertical bar 29 (centre 39) and horizontal bar 18 (centre -27). The nearest
// point is taken by its distance, a point measuring one coordinate only lying 999 cm away; a
// track without a trajectory has no nearest point or paddle.
TEST_F(TOFMatching, PaddlesAndPointsNearestTheTrack) {
  for (int bar = 1; bar <= 44; ++bar)
    wall.YPOS[bar] = static_cast<float>((bar - 22.5) * 6.0);
  wall.CenterMPlane = static_cast<float>(kWallZ);
  const DVector3 aim(40.0, -29.0, kWallZ);
  auto rt = Track(aim);
  unsigned int hbar = 0;
  unsigned int vbar = 0;
  DVector3 crossing;
  ASSERT_TRUE(pid.PredictTOFPaddles(rt.get(), hbar, vbar, &crossing));
  EXPECT_EQ(vbar, 29u);
  EXPECT_EQ(hbar, 18u);
  EXPECT_NEAR((crossing - aim).Mag(), 0.0, 1e-4);

  DTrackTimeBased track;
  track.rt = rt.get();
  track.setT0(0.0, 0.1, SYS_START);
  const DTOFPoint one_coordinate = Point(0.0, -29.0, 0, 18, 0, 1);
  const DTOFPoint near = Point(41.0, -27.5, 29, 18, 3, 3);
  const DTOFPoint far = Point(44.0, -25.0, 29, 19, 3, 3);
  double dx = 0.0;
  double dy = 0.0;
  EXPECT_EQ(pid.Get_ClosestToTrack_TOFPoint(&track, {&one_coordinate, &near, &far}, dx, dy), &near);
  EXPECT_NEAR(dx, 1.0, 1e-4);
  EXPECT_NEAR(dy, 1.5, 1e-4);

  DTOFPaddleHit v28, v29, h18, h20;
  v28.orientation = v29.orientation = 0;
  h18.orientation = h20.orientation = 1;
  v28.bar = 28;
  v29.bar = 29;
  h18.bar = 18;
  h20.bar = 20;
  const auto paddles = pid.Get_ClosestToTrack_TOFPaddles(&track, {&v28, &h20, &v29, &h18}, dx, dy);
  EXPECT_EQ(paddles.first, &v29);
  EXPECT_EQ(paddles.second, &h18);
  EXPECT_NEAR(dx, 1.0, 1e-4);
  EXPECT_NEAR(dy, 2.0, 1e-4);

  DKinematicData no_track;
  EXPECT_EQ(pid.Get_ClosestToTrack_TOFPoint(&no_track, {&near}, dx, dy), nullptr);
  const auto none = pid.Get_ClosestToTrack_TOFPaddles(&no_track, {&v29}, dx, dy);
  EXPECT_EQ(none.first, nullptr);
  EXPECT_EQ(none.second, nullptr);
  EXPECT_DOUBLE_EQ(dx, 999.9);
}

// The block a track reaches on the forward face: its row from y, its column from x, and whether
// it is an active block (not one of the beam hole, whose row and column are still given).
TEST_F(Matching, ForwardBlockOnTheFace) {
  const DFCALGeometry geometry;
  pid.dFCALGeometry = &geometry;
  pid.dFCALz = 625.0;
  struct Case {
    double x, y;
    bool active;
  };
  for (const Case& c : {Case{30.0, 20.0, true}, Case{-50.0, 10.0, true}, Case{1.0, 1.0, false}}) {
    SCOPED_TRACE(c.x);
    auto rt = Track(DVector3(c.x, c.y, pid.dFCALz));
    unsigned int row = 99;
    unsigned int column = 99;
    DVector3 crossing;
    EXPECT_EQ(pid.PredictFCALHit(rt.get(), row, column, &crossing), c.active);
    EXPECT_EQ(row, static_cast<unsigned int>(geometry.row(static_cast<float>(c.y))));
    EXPECT_EQ(column, static_cast<unsigned int>(geometry.column(static_cast<float>(c.x))));
    EXPECT_NEAR(crossing.Z(), pid.dFCALz, 1e-6);
  }
}

// Forward calorimeter: the cut is 3.3 + 0.88/p cm, 4.18 cm at 1 GeV/c.
TEST_F(Matching, ForwardShowerCutFallsWithMomentum) {
  const DVector3 aim(30.0, 20.0, 625.0);
  auto rt = Track(aim);
  struct Case {
    double offset;
    bool matches;
  };
  for (const Case& c : {Case{4.17, true}, Case{4.19, false}, Case{0.5, true}}) {
    DFCALShower shower;
    shower.setPosition(aim + DVector3(c.offset, 0.0, 0.0));
    shower.setTime(PionTime(aim) + 2.0);
    DFCALShowerMatchParams match;
    EXPECT_EQ(pid.MatchToFCAL(nullptr, rt.get(), &shower, 0.0, match), c.matches) << c.offset;
    if (c.matches) {
      EXPECT_NEAR(match.dDOCAToShower, c.offset, 1e-4);
      EXPECT_NEAR(match.dx, 45.0 / (aim - DVector3(0, 0, kTargetZ)).Unit().z(), 1e-6);
    }
  }
  DFCALShower near;
  near.setPosition(aim + DVector3(0.0, 1.0, 0.0));
  near.setTime(PionTime(aim) + 2.0);
  DFCALShower nearer;
  nearer.setPosition(aim + DVector3(0.0, 0.2, 0.0));
  nearer.setTime(PionTime(aim) + 3.0);
  double t0 = 0.0;
  double variance = 0.0;
  ASSERT_TRUE(pid.MatchToFCAL(rt.get(), {&near, &nearer}, t0, variance));
  EXPECT_NEAR(t0, 3.0, 1e-4);
  EXPECT_DOUBLE_EQ(variance, 0.25);
}

// Barrel calorimeter: a shower matches only through its cluster points, within
// 0.016 + 0.01/p^2 rad of the track's crossing of each point's radius.
TEST_F(Matching, BarrelShowerMatchesThroughItsClusterPoints) {
  DBCALHit cell;
  cell.module = 5;
  cell.layer = 2;
  cell.sector = 3;
  cell.t = 10.0f;
  cell.E = 0.2f;
  const DBCALPoint point(cell, 20.0f, static_cast<float>(kTargetZ));
  const double r = point.r();
  const double phi = point.phi();
  const double z = kTargetZ + 20.0;

  struct Case {
    double dphi;
    bool matches;
  };
  for (const Case& c : {Case{0.0, true}, Case{0.025, true}, Case{0.027, false}}) {
    SCOPED_TRACE(c.dphi);
    auto rt = Track(Cylindrical(r, phi - c.dphi, z));
    DBCALCluster cluster(&point, kTargetZ);
    DBCALShower shower;
    const DVector3 centre = Cylindrical(r, phi, z + 3.0);
    shower.x = static_cast<float>(centre.x());
    shower.y = static_cast<float>(centre.y());
    shower.z = static_cast<float>(centre.z());
    shower.t = static_cast<float>(PionTime(centre));
    DBCALShowerMatchParams match;
    EXPECT_FALSE(pid.MatchToBCAL(nullptr, rt.get(), &shower, 0.0, match)) << "no clusters";
    shower.AddAssociatedObject(&cluster);
    EXPECT_EQ(pid.MatchToBCAL(nullptr, rt.get(), &shower, 0.0, match), c.matches);
    if (c.matches) {
      EXPECT_NEAR(match.dDeltaPhiToShower, c.dphi, 1e-4);
    }
  }
}

TEST_F(Matching, BarrelWedgeFromTheAzimuthAtTheInnerRadius) {
  struct Case {
    double phi_deg;
    unsigned int module, sector;
  };
  for (const Case& c : {Case{359.0, 1, 2}, Case{1.0, 1, 3}, Case{3.8, 2, 1}, Case{180.0, 25, 3}}) {
    auto rt = Track(Cylindrical(65.0, c.phi_deg * M_PI / 180.0, kTargetZ + 30.0));
    unsigned int module = 0;
    unsigned int sector = 0;
    ASSERT_TRUE(pid.PredictBCALWedge(rt.get(), module, sector)) << c.phi_deg;
    EXPECT_EQ(module, c.module) << c.phi_deg;
    EXPECT_EQ(sector, c.sector) << c.phi_deg;
  }
}

}  // namespace
