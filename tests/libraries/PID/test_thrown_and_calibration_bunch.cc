// The views of the generated decay chain, the hit-pattern test, the calibration RF bunch from the
// RF TDC time and wire-based tracks, and the time row of a hypothesis's error matrix.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory_Calibrations.h>
#include <PID/DMCThrown_factory_Selections.h>
#include <PID/DParticleID_factory.h>
#include <PID/DTrackHitPattern.h>
#include <TMatrixD.h>
#include <TOF/DTOFGeometry_factory.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

jerror_t ThrownLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DMCThrown>());
  loop->AddFactory(new DMCThrown_factory_Primary());
  loop->AddFactory(new DMCThrown_factory_Decaying());
  loop->AddFactory(new DMCThrown_factory_FinalState());
  return NOERROR;
}

std::vector<int> IdsOf(const std::vector<const DMCThrown*>& thrown) {
  std::vector<int> ids;
  for (const DMCThrown* particle : thrown)
    ids.push_back(particle->myid);
  return ids;
}

// Steps (production; proton, pi0), (pi0; gamma, gamma): the pi0 is primary and decaying, not
// final; the photons are final. Without generated particles all three lists are empty.
TEST(ThrownSelections, ViewsOfTheDecayChain) {
  hit_test::Loop loop({ThrownLoop});
  struct Generated {
    int myid;
    Particle_t type;
    int parentid;
  };
  loop.source.Supply("DMCThrown");
  for (const Generated g : {Generated{1, Proton, 0}, Generated{2, Pi0, 0}, Generated{3, Gamma, 2},
                            Generated{4, Gamma, 2}}) {
    loop.source.Add("DMCThrown", [g] {
      auto* thrown = new DMCThrown;
      thrown->setPID(g.type);
      thrown->type = g.type;
      thrown->myid = g.myid;
      thrown->parentid = g.parentid;
      return thrown;
    });
  }
  for (uint64_t event : {1, 2}) {
    loop.Event(1, event);
    EXPECT_EQ(IdsOf(loop.Get<DMCThrown>("Primary")), (std::vector<int>{1, 2}));
    EXPECT_EQ(IdsOf(loop.Get<DMCThrown>("Decaying")), (std::vector<int>{2}));
    EXPECT_EQ(IdsOf(loop.Get<DMCThrown>("FinalState")), (std::vector<int>{1, 3, 4}));
    // The views hand out the event's own objects.
    EXPECT_EQ(loop.Get<DMCThrown>("Primary")[0], loop.Get<DMCThrown>()[0]);
  }
  loop.source.Clear();
  loop.source.Supply("DMCThrown");
  loop.Event(1, 3);
  for (const char* tag : {"Primary", "Decaying", "FinalState"})
    EXPECT_TRUE(loop.Get<DMCThrown>(tag).empty()) << tag;
}

jerror_t ServiceLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackWireBased>());
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  loop->AddFactory(new mota::JFactory<DRFTDCDigiTime>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>("WireBased"));
  loop->AddFactory(new DFCALGeometry_factory());
  loop->AddFactory(new DTOFGeometry_factory());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DEventRFBunch_factory_Calibrations());
  return NOERROR;
}

class CalibrationBunch : public ::testing::Test {
 protected:
  CalibrationBunch() : loop({ServiceLoop}) {
    mota::JEventLoop* event_loop = loop.loop.get();
    loop.source.Add("DTrackFinder", [event_loop] { return new DTrackFinder(event_loop); });
    loop.app->GetDGeometry(1)->GetTargetZ(target_z_);
  }

  /// A wire-based track at the target centre whose start-counter time puts the beam there at
  /// `t_target`.
  struct Voter {
    double t_target;
    mota::oid_t candidate;
    double fom = 0.5;
    unsigned int rings = 0xFFFF;  // superlayers 1 to 4 full
    int ndof = 10;
  };
  /// An RF TDC time of a system at CAEN count `count`.
  struct RFTime {
    DetectorSystem_t system;
    uint32_t count;
    bool convertible = true;  // without its module hit the time cannot be converted
  };
  const DEventRFBunch* Bunch(const std::vector<Voter>& voters, const std::vector<RFTime>& rf,
                             bool with_matches = true) {
    loop.source.Supply("DTrackWireBased");
    for (const Voter& v : voters) {
      const double z = target_z_;
      loop.source.Add("DTrackWireBased", [v, z] {
        auto* track = new DTrackWireBased;
        track->setPosition(DVector3(0, 0, z));
        track->candidateid = v.candidate;
        track->FOM = v.fom;
        track->dCDCRings = v.rings;
        track->Ndof = v.ndof;
        return track;
      });
    }
    loop.source.Supply("DRFTDCDigiTime");
    for (const RFTime& time : rf) {
      const auto* module_hit = loop.source.Keep<DCAEN1290TDCHit>(hit_test::Source::kCrate, 3, 0, 0,
                                                                 0, 0, 0, 0, time.count);
      module_hits_.push_back(module_hit);
      loop.source.Add("DRFTDCDigiTime", [time, module_hit] {
        auto* digi = new DRFTDCDigiTime;
        digi->dSystem = time.system;
        digi->dIsCAENTDCFlag = true;
        digi->time = time.count;
        if (time.convertible) digi->AddAssociatedObject(module_hit);
        return digi;
      });
    }
    loop.source.Supply("DDetectorMatches:WireBased");
    if (with_matches) {
      mota::JEventLoop* event_loop = loop.loop.get();
      loop.source.Add("DDetectorMatches:WireBased", [event_loop, voters] {
        auto* matches = new DDetectorMatches;
        std::vector<const DTrackWireBased*> tracks;
        event_loop->Get(tracks);
        for (size_t i = 0; i < tracks.size(); ++i) {
          DSCHitMatchParams match;
          match.dTrack = tracks[i];
          match.dFlightTime = 1.5;
          match.dHitTime = voters[i].t_target + match.dFlightTime;
          matches->Add_Match(tracks[i], static_cast<const DSCHit*>(nullptr), match);
        }
        return matches;
      });
    }
    loop.Event(1, ++event_);
    const auto bunches = loop.Get<DEventRFBunch>("Calibrations");
    EXPECT_EQ(bunches.size(), 1u);
    loop.source.Clear();
    mota::JEventLoop* event_loop = loop.loop.get();
    loop.source.Add("DTrackFinder", [event_loop] { return new DTrackFinder(event_loop); });
    return bunches.empty() ? nullptr : bunches[0];
  }
  /// The RF time in ns of the k-th module hit made so far.
  double RFTimeOf(size_t k) {
    return loop.Get<DTTabUtilities>()[0]->Convert_DigiTimeToNs_CAEN1290TDC(module_hits_[k]);
  }
  double Period() const { return 4.008016; }  // ns, the shipped period table

  hit_test::Loop loop;
  std::vector<const DCAEN1290TDCHit*> module_hits_;
  double target_z_ = 65.0;
  uint64_t event_ = 0;
};

// The printable rows of the generated records: their own columns after the kinematic ones.
TEST(ThrownSelections, GeneratedRecordsPrintTheirColumns) {
  DMCReaction reaction;
  reaction.type = 7;
  reaction.weight = 1.25;
  reaction.target.setMass(0.938272046);
  mota::JObject::Row row;
  reaction.toStrings(row);
  const mota::JObject::Row expected = {
      {"type", " 7"}, {"weight", "1.2"}, {"mass target(GeV)", "0.9"}, {"mass beam(GeV)", "0.0"}};
  EXPECT_EQ(row, expected);

  DMCThrown thrown;
  thrown.pdgtype = 211;
  thrown.myid = 3;
  thrown.parentid = 1;
  mota::JObject::Row thrown_row;
  thrown.toStrings(thrown_row);
  ASSERT_GE(thrown_row.size(), 4u);
  const mota::JObject::Row tail(thrown_row.end() - 4, thrown_row.end());
  const mota::JObject::Row expected_tail = {
      {"pdgtype", "211"}, {"myid", "3"}, {"parentid", "1"}, {"mech", "0"}};
  EXPECT_EQ(tail, expected_tail);
  mota::JObject::Row kinematic_row;
  thrown.DKinematicData::toStrings(kinematic_row);
  EXPECT_EQ(thrown_row.size(), kinematic_row.size() + 4);  // the type is not printed again

  DBeamPhoton photon;
  photon.setMomentum(DVector3(0.0, 0.0, 8.5));
  photon.setTime(12.3);
  mota::JObject::Row photon_row;
  photon.toStrings(photon_row);
  const mota::JObject::Row expected_photon = {
      {"E(GeV)", "8.500"}, {"theta(deg)", "0.000"}, {"phi(deg)", "0.0"}, {"t(ns)", "12.3"}};
  EXPECT_EQ(photon_row, expected_photon);
}

TEST_F(CalibrationBunch, TheTimeOfFlightRFTimeAndGoodWireBasedTracksVote) {
  // Only an RF time of another system: NaN.
  const DEventRFBunch* other = Bunch({{10.0, 1}}, {{SYS_BCAL, 4000}});
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(std::isnan(other->dTime));
  EXPECT_EQ(other->dTimeSource, SYS_NULL);

  // Two time-of-flight RF times: the first decides (a track at 0 ns picks the bunch nearest 0).
  const DEventRFBunch* two = Bunch({{0.0, 1}}, {{SYS_TOF, 4000}, {SYS_TOF, 4100}});
  ASSERT_NE(two, nullptr);
  const double rf = RFTimeOf(module_hits_.size() - 2);
  const double second_rf = RFTimeOf(module_hits_.size() - 1);
  ASSERT_GT(std::fabs(std::remainder(rf - second_rf, Period())), 0.5);
  EXPECT_NEAR(two->dTime, rf + std::round(-rf / Period()) * Period(), 1e-9);

  // A track 3 periods (and 0.2 ns) after the RF time shifts the bunch by 3 periods.
  const DEventRFBunch* shifted = Bunch({{rf + 3 * Period() + 0.2, 1}}, {{SYS_TOF, 4000}});
  ASSERT_NE(shifted, nullptr);
  EXPECT_NEAR(shifted->dTime, rf + 3 * Period(), 1e-9);
  EXPECT_EQ(shifted->dTimeSource, SYS_RF);
  EXPECT_EQ(shifted->dTimeVariance, 0.0);
  EXPECT_EQ(shifted->dNumParticleVotes, 1u);

  // A figure of merit of 0.0005 does not vote, 0.001 does.
  EXPECT_TRUE(std::isnan(Bunch({{rf + Period(), 1, 0.0005}}, {{SYS_TOF, 4000}})->dTime));
  EXPECT_NEAR(Bunch({{rf + Period(), 1, 0.001}}, {{SYS_TOF, 4000}})->dTime, rf + Period(), 1e-9);

  // Of one candidate's fits the one without a gap votes, though the other has the higher FOM.
  const DEventRFBunch* pattern =
      Bunch({{rf + 5 * Period(), 1, 0.9, 0xF00F}, {rf + 2 * Period(), 1, 0.1}}, {{SYS_TOF, 4000}});
  EXPECT_NEAR(pattern->dTime, rf + 2 * Period(), 1e-9);

  // A tie of two candidates goes to the larger sum of degrees of freedom.
  const DEventRFBunch* tie = Bunch(
      {{rf + Period(), 1, 0.5, 0xFFFF, 8}, {rf - Period(), 2, 0.5, 0xFFFF, 12}}, {{SYS_TOF, 4000}});
  EXPECT_NEAR(tie->dTime, rf - Period(), 1e-9);

  // An RF time that cannot be converted is NaN and never shifts: the NaN bunch.
  EXPECT_TRUE(std::isnan(Bunch({{rf, 1}}, {{SYS_TOF, 4000, false}})->dTime));

  // Without wire-based matches the bunch is NaN.
  EXPECT_TRUE(std::isnan(Bunch({{rf, 1}}, {{SYS_TOF, 4000}}, false)->dTime));
}

// The hit-pattern test on bit patterns of central rings (bit ring - 1, four rings a superlayer)
// and forward planes (bit plane - 1, six planes a package), minimum 2 rings and 4 planes.
TEST_F(CalibrationBunch, HitPatternsWithoutGaps) {
  Bunch({}, {});
  const auto services = loop.Get<DParticleID>();
  ASSERT_EQ(services.size(), 1u);
  const auto& pid = dynamic_cast<const DParticleID_PID1&>(*services[0]);
  struct Case {
    const char* name;
    unsigned int rings;
    unsigned int planes;
    bool passes;
  };
  const Case cases[] = {
      {"no hits", 0, 0, true},
      {"one superlayer, however thin", 0x1, 0, true},
      {"superlayers 1 and 3, 2 between with two rings", 0x0F3F, 0, true},
      {"superlayer 2 between with one ring", 0x0F1F, 0, false},
      {"superlayer 2 empty between 1 and 3", 0x0F0F, 0, false},
      {"one ring in each of four superlayers", 0x1111, 0, false},
      {"superlayers 1 and 2 only", 0x0011, 0, true},
      {"forward package 1 alone with one plane", 0, 0x1, true},
      {"package 1 with four planes before 2", 0, 0x0FCF, true},
      {"package 1 with three planes before 2", 0, 0x0FC7, false},
      {"package 1 empty before 3", 0, 0x3F000 | 0x3F, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Check_TrackHitPattern(pid, c.rings, c.planes, 2, 4), c.passes) << c.name;
  DTrackWireBased track;
  track.dCDCRings = 0x0F1F;
  EXPECT_FALSE(Check_TrackHitPattern(pid, &track, 2, 4));
  track.dCDCRings = 0x0F3F;
  EXPECT_TRUE(Check_TrackHitPattern(pid, &track, 2, 4));
  const DMCThrown not_a_track;
  EXPECT_FALSE(Check_TrackHitPattern(pid, &not_a_track, 2, 4));
}

// The time row written against the products of the two Jacobians of the derivation, done here
// with general matrices.
TEST(ChargedHypotheses, TimeRowFromHitAndFlightTimes) {
  DChargedTrackHypothesis hypothesis;
  hypothesis.setMomentum(DVector3(0.3, -0.4, 1.2));
  DMatrixDSym errors(7);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j <= i; ++j)
      errors(i, j) = errors(j, i) = i == j ? 0.01 * (i + 1) : 0.001;
  hypothesis.setErrorMatrix(errors);
  const double var_f = 0.04;
  const double var_h = 0.09;
  const double rho = 0.6;
  DChargedTrackHypothesis_factory factory;
  factory.Add_TimeToTrackingMatrix(&hypothesis, var_f, var_h, rho);

  const double px = 0.3, py = -0.4, pz = 1.2;
  const double p = std::sqrt(px * px + py * py + pz * pz);
  const double pt = std::hypot(px, py);
  const double theta = std::acos(pz / p);
  TMatrixD j_cs(3, 3);  // (p, theta, phi) from (px, py, pz)
  const double rows_cs[9] = {px / p,
                             py / p,
                             pz / p,
                             px * pz / (pt * p * p),
                             py * pz / (pt * p * p),
                             -pt / (p * p),
                             -py / (pt * pt),
                             px / (pt * pt),
                             0};
  j_cs.SetMatrixArray(rows_cs);
  TMatrixD c_p(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c_p(i, j) = errors(i, j);
  TMatrixD spherical = j_cs * c_p * TMatrixD(TMatrixD::kTransposed, j_cs);
  const double sigma_p2 = spherical(0, 0);
  TMatrixD c5(5, 5);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c5(i, j) = spherical(i, j);
  const double sf = std::sqrt(var_f), sh = std::sqrt(var_h);
  c5(0, 3) = c5(3, 0) = rho * sigma_p2 * sf;
  c5(0, 4) = c5(4, 0) = rho * sigma_p2 * sh;
  c5(3, 3) = var_f;
  c5(4, 4) = var_h;
  c5(3, 4) = c5(4, 3) = std::sqrt(var_f * var_h);
  TMatrixD k(4, 5);  // (px, py, pz, t) from (p, theta, phi, t_flight, t_hit)
  const double rows_k[20] = {px / p,
                             px / std::tan(theta),
                             -py,
                             0,
                             0,
                             py / p,
                             py / std::tan(theta),
                             px,
                             0,
                             0,
                             pz / p,
                             -p * std::sin(theta),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             -1,
                             1};
  k.SetMatrixArray(rows_k);
  const TMatrixD cartesian = k * c5 * TMatrixD(TMatrixD::kTransposed, k);
  const DMatrixDSym& result = hypothesis.errorMatrix();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(result(i, 6), cartesian(i, 3), 1e-12) << i;
    EXPECT_NEAR(result(6, i), cartesian(i, 3), 1e-12) << i;
    EXPECT_EQ(result(i + 3, 6), 0.0);
  }
  EXPECT_NEAR(result(6, 6), cartesian(3, 3), 1e-12);
  EXPECT_EQ(result(1, 4), errors(1, 4));

  // Equal, uncorrelated variances cancel: no momentum-time terms and no time variance.
  factory.Add_TimeToTrackingMatrix(&hypothesis, 0.05, 0.05, 0.0);
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(hypothesis.errorMatrix()(i, 6), 0.0, 1e-15) << i;
}

}  // namespace
