// The event's RF bunch: particle times carried to the target centre vote for the whole number of
// periods by which the RF time is off; ties go to beam photons, then to the fullest tracking.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory.h>
#include <PID/DEventRFBunch_factory_Thrown.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_factory.h>
#include <PID/DVertex_factory_THROWN.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr double kPeriod = 4.008016;  // ns, the shipped period table
constexpr double kC = 29.9792458;

jerror_t BunchLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new mota::JFactory<DRFTime>());
  loop->AddFactory(new mota::JFactory<DBeamPhoton>());
  loop->AddFactory(new mota::JFactory<DNeutralShower>());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DEventRFBunch_factory());
  return NOERROR;
}

/// A good track leaving z with a start-counter time that puts the beam at the target centre at
/// `t_target`.
struct Voter {
  double t_target;
  double z = 50.0;
  int ndof = 10;
  float chisq = 10.0f;
  unsigned candidate = 0;  ///< 0: a candidate of its own
  double fom = 0.5;
  bool matched = true;           ///< met a start-counter paddle
  double flight_variance = 0.0;  ///< ns^2, of the flight time carried back
};

class RFBunch : public ::testing::Test {
 protected:
  RFBunch() : loop({BunchLoop}) {
    loop.app->GetDGeometry(1)->GetTargetZ(target_z_);
    for (const char* key : {"DTrackFinder", "DBeamPhoton", "DNeutralShower", "DRFTime"})
      loop.source.Supply(key);
  }

  /// One event with these voters and, when given, an RF time; returns its bunch.
  /// A neutral shower 100 cm from the target centre whose time puts the beam there at
  /// `t_target`.
  struct Shower {
    double t_target;
    double energy;
  };

  const DEventRFBunch* Bunch(const std::vector<Voter>& voters, const double* rf_time,
                             const std::vector<double>& photon_times = {},
                             const std::vector<Shower>& showers = {}) {
    loop.source.Clear();
    for (const char* key : {"DTrackFinder", "DNeutralShower"})
      loop.source.Supply(key);
    const double shower_z = target_z_;
    for (const Shower& shower : showers)
      loop.source.Add("DNeutralShower", [shower, shower_z] {
        auto* neutral = new DNeutralShower;
        neutral->dSpacetimeVertex.SetXYZT(0.0, 100.0, shower_z, shower.t_target + 100.0 / kC);
        neutral->dEnergy = shower.energy;
        return neutral;
      });
    loop.source.Supply("DRFTime");
    if (rf_time) {
      const double t = *rf_time;
      loop.source.Add("DRFTime", [t] {
        auto* rf = new DRFTime;
        rf->dTime = t;
        rf->dTimeVariance = 0.01;
        return rf;
      });
    }
    loop.source.Supply("DBeamPhoton");
    for (double t : photon_times)
      loop.source.Add("DBeamPhoton", [t] {
        auto* photon = new DBeamPhoton;
        photon->setTime(t);
        return photon;
      });
    loop.source.Supply("DTrackTimeBased");
    for (size_t i = 0; i < voters.size(); ++i) {
      const Voter v = voters[i];
      loop.source.Add("DTrackTimeBased", [v, i] {
        auto* track = new DTrackTimeBased;
        track->setPosition(DVector3(0.0, 0.0, v.z));
        track->candidateid = v.candidate ? v.candidate : i + 1;
        track->FOM = v.fom;
        track->Ndof = v.ndof;
        track->chisq = v.chisq;
        return track;
      });
    }
    mota::JEventLoop* event_loop = loop.loop.get();
    const double target_z = target_z_;
    loop.source.Add("DDetectorMatches", [event_loop, voters, target_z] {
      auto* matches = new DDetectorMatches;
      std::vector<const DTrackTimeBased*> tracks;
      event_loop->Get(tracks);
      for (size_t i = 0; i < tracks.size(); ++i) {
        if (!voters[i].matched) continue;
        DSCHitMatchParams match;
        match.dTrack = tracks[i];
        match.dFlightTime = 1.5;
        match.dFlightTimeVariance = voters[i].flight_variance;
        // t_target = hit - flight + (z_target - z)/c
        match.dHitTime = voters[i].t_target + match.dFlightTime - (target_z - voters[i].z) / kC;
        matches->Add_Match(tracks[i], static_cast<const DSCHit*>(nullptr), match);
      }
      return matches;
    });
    loop.Event(1, ++event_);
    const auto bunches = loop.Get<DEventRFBunch>();
    EXPECT_EQ(bunches.size(), 1u);
    return bunches.empty() ? nullptr : bunches[0];
  }

  hit_test::Loop loop;
  uint64_t event_ = 0;
  double target_z_ = 65.0;
};

// A bunch displaced by k periods from the RF time is recovered, with halves going away from 0.
TEST_F(RFBunch, TrackTimesRecoverTheDisplacedBunch) {
  const double rf = 0.0;
  struct Case {
    double periods_off;
    int shift;
  };
  for (const Case& c :
       {Case{2.4, 2}, Case{2.5, 3}, Case{-2.5, -3}, Case{-0.4, 0}, Case{-7.1, -7}}) {
    SCOPED_TRACE(c.periods_off);
    // Leaving the target centre: the time needs no carrying, and halves stay exact.
    const DEventRFBunch* bunch = Bunch({{rf + c.periods_off * kPeriod, target_z_}}, &rf);
    ASSERT_NE(bunch, nullptr);
    EXPECT_NEAR(bunch->dTime, rf + c.shift * kPeriod, 1e-9);
    EXPECT_EQ(bunch->dTimeSource, SYS_RF);
    EXPECT_EQ(bunch->dNumParticleVotes, 1u);
    EXPECT_DOUBLE_EQ(bunch->dTimeVariance, 0.01);
  }
}

// A tie of shifts 0 and 1 goes to a beam photon in one of them (a photon elsewhere is ignored),
// else to the track with more degrees of freedom.
TEST_F(RFBunch, TiesGoToBeamPhotonsThenToTheFullestTracking) {
  const double rf = 0.0;
  const std::vector<Voter> tied{{0.1, 50.0, 10}, {kPeriod + 0.1, 50.0, 14}};
  struct Case {
    std::vector<double> photons;
    double expected_shift;
  };
  const Case cases[] = {
      {{}, 1},
      {{0.2}, 0},
      {{0.2, kPeriod}, 1},
      {{5 * kPeriod}, 1},
  };
  for (const Case& c : cases) {
    const DEventRFBunch* bunch = Bunch(tied, &rf, c.photons);
    ASSERT_NE(bunch, nullptr);
    EXPECT_NEAR(bunch->dTime, c.expected_shift * kPeriod, 1e-9) << c.photons.size();
    EXPECT_EQ(bunch->dNumParticleVotes, 1u);
  }
}

// Without an RF time the start-counter times make their own estimate: t and t + P + 0.1 give
// t + 0.05 with variance 0.09/2. Without any time the bunch is NaN.
TEST_F(RFBunch, WithoutRFTimeTheStartCounterEstimates) {
  const double t = 3.0;
  const DEventRFBunch* bunch = Bunch({{t, 50.0, 10}, {t + kPeriod + 0.1, 50.0, 8}}, nullptr);
  ASSERT_NE(bunch, nullptr);
  EXPECT_EQ(bunch->dTimeSource, SYS_START);
  EXPECT_NEAR(bunch->dTime, t + 0.05, 1e-9);
  EXPECT_NEAR(bunch->dTimeVariance, 0.045, 1e-12);

  // A time millions of periods away belongs to no bunch of the event: it neither moves the
  // estimate nor counts towards its variance.
  const DEventRFBunch* stray = Bunch({{t, 50.0, 10}, {t + 1e7 * kPeriod, 50.0, 8}}, nullptr);
  ASSERT_NE(stray, nullptr);
  EXPECT_NEAR(stray->dTime, t, 1e-9);
  EXPECT_NEAR(stray->dTimeVariance, 0.09, 1e-12);

  const double rf = 1.0;
  const DEventRFBunch* none = Bunch({}, &rf);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(std::isnan(none->dTime));
  EXPECT_EQ(none->dTimeSource, SYS_NULL);
  EXPECT_EQ(none->dNumParticleVotes, 0u);
}

// Without a track time the neutral showers vote, two at least; a tie goes to the larger energy.
TEST_F(RFBunch, NeutralShowersVoteInPairs) {
  const double rf = 0.0;
  const DEventRFBunch* lone = Bunch({}, &rf, {}, {{2.0 * kPeriod, 1.0}});
  ASSERT_NE(lone, nullptr);
  EXPECT_TRUE(std::isnan(lone->dTime));
  EXPECT_EQ(lone->dTimeSource, SYS_NULL);

  const DEventRFBunch* pair = Bunch({}, &rf, {}, {{2.0 * kPeriod, 1.0}, {2.1 * kPeriod, 0.5}});
  ASSERT_NE(pair, nullptr);
  EXPECT_NEAR(pair->dTime, 2.0 * kPeriod, 1e-9);
  EXPECT_EQ(pair->dNumParticleVotes, 2u);
  EXPECT_EQ(pair->dTimeSource, SYS_RF);

  struct Case {
    double energy_at_0, energy_at_1;
    int shift;
  };
  for (const Case& c : {Case{0.3, 0.8, 1}, Case{0.8, 0.3, 0}}) {
    const DEventRFBunch* tie =
        Bunch({}, &rf, {}, {{0.0, c.energy_at_0}, {kPeriod + 0.2, c.energy_at_1}});
    ASSERT_NE(tie, nullptr);
    EXPECT_NEAR(tie->dTime, c.shift * kPeriod, 1e-9) << c.energy_at_0;
    EXPECT_EQ(tie->dNumParticleVotes, 1u);
  }
}

// A candidate votes once, with its best fit that met a timing detector: its better fit without
// a match does not leave the event without a bunch, and of two matched fits the better one's time
// counts unless it falls between bunches, where a time of the right mass does not (0.8 ns off is
// 2.7 times the counter's 0.3 ns).
TEST_F(RFBunch, ACandidateVotesWithItsBestFitThatHasATime) {
  const double rf = 0.0;
  Voter best{0.0}, next{2.0 * kPeriod}, last{-3.0 * kPeriod};
  best.candidate = next.candidate = last.candidate = 1;
  best.fom = 0.9, next.fom = 0.2, last.fom = 0.1;
  best.chisq = 8.0f, next.chisq = 12.0f, last.chisq = 14.0f;
  best.matched = false;
  const DEventRFBunch* bunch = Bunch({best, next, last}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, 2.0 * kPeriod, 1e-9);
  EXPECT_EQ(bunch->dNumParticleVotes, 1u);

  best.matched = true;
  bunch = Bunch({last, best, next}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, 0.0, 1e-9);
  EXPECT_EQ(bunch->dNumParticleVotes, 1u);

  best.t_target = 0.8;
  next.t_target = 2.0 * kPeriod + 0.05;
  bunch = Bunch({best, next}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, 2.0 * kPeriod, 1e-9);

  // Without an RF time there is no bunch to judge by: the better fit's time stands.
  bunch = Bunch({best, next}, nullptr);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, 0.8, 1e-9);
}

// A fit whose time is carried back with an error of several periods lies near some bunch
// whatever its bunch is: the wall time of a slow kaon carried back as a proton's (sigma 13 ns
// against the 4 ns period) with the better tracking chi-square does not outvote the kaon fit,
// whose time of sigma 1.4 ns lies 0.45 ns from its bunch. Without that error the better fit
// votes.
TEST_F(RFBunch, ATimeThatCannotTellTheBunchesApartDoesNotOutvoteOneThatCan) {
  const double rf = 0.0;
  Voter kaon{0.45}, proton{-6.0 * kPeriod - 0.05};
  kaon.candidate = proton.candidate = 1;
  kaon.ndof = proton.ndof = 19;
  kaon.chisq = 22.0f, proton.chisq = 13.6f;
  kaon.fom = 0.21, proton.fom = 0.38;
  kaon.flight_variance = 2.0;
  proton.flight_variance = 180.0;
  const DEventRFBunch* bunch = Bunch({proton, kaon}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, 0.0, 1e-9);
  EXPECT_EQ(bunch->dNumParticleVotes, 1u);

  proton.flight_variance = kaon.flight_variance;
  bunch = Bunch({proton, kaon}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, -6.0 * kPeriod, 1e-9);
}

// A time that cannot be shifted (NaN) never votes.
TEST_F(RFBunch, NaNTimesDoNotVote) {
  const double rf = 2.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DEventRFBunch* bunch = Bunch({{nan}, {rf + 3 * kPeriod}}, &rf);
  ASSERT_NE(bunch, nullptr);
  EXPECT_NEAR(bunch->dTime, rf + 3 * kPeriod, 1e-9);
  EXPECT_EQ(bunch->dNumParticleVotes, 1u);
}

// A missing or non-positive period stops the run with the table's name.
TEST(RFBunchPeriod, MissingOrNonPositivePeriodIsAnError) {
  const char* shipped = std::getenv("MOTA_CALIB_URL");
  const std::string restore = shipped ? shipped : "";
  for (const char* period : {"", "0.0\n", "-4.0\n"}) {
    hit_test::Calibration calibration;
    if (*period)
      calibration.Write("PHOTON_BEAM/RF/rf_period", std::string("%columns rf_period\n") + period);
    hit_test::Loop loop({BunchLoop});
    for (const char* key : {"DTrackFinder", "DBeamPhoton", "DNeutralShower", "DRFTime",
                            "DTrackTimeBased", "DDetectorMatches"})
      loop.source.Supply(key);
    loop.Event();
    try {
      loop.Get<DEventRFBunch>();
      ADD_FAILURE() << "no error for period '" << period << "'";
    } catch (const mota::JException& error) {
      EXPECT_NE(std::string(error.what()).find("PHOTON_BEAM/RF/rf_period"), std::string::npos);
    }
  }
  if (shipped)
    setenv("MOTA_CALIB_URL", restore.c_str(), 1);
  else
    unsetenv("MOTA_CALIB_URL");
}

// The true bunch of a simulated event is its generated RF time (NaN without one) and its true
// vertex that of its first generated particle; an event without generated particles has neither.
TEST(RFBunchThrown, CopiesTheGeneratedRFTime) {
  const auto thrown_loop = [](mota::JEventLoop* loop) {
    loop->AddFactory(new mota::JFactory<DMCThrown>());
    loop->AddFactory(new mota::JFactory<DRFTime>("TRUTH"));
    loop->AddFactory(new DEventRFBunch_factory_Thrown());
    loop->AddFactory(new DVertex_factory_THROWN());
    return NOERROR;
  };
  struct Case {
    bool generated, rf;
  };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    hit_test::Loop loop({thrown_loop});
    loop.source.Supply("DMCThrown");
    loop.source.Supply("DRFTime:TRUTH");
    if (c.generated)
      loop.source.Add("DMCThrown", [] {
        auto* particle = new DMCThrown;
        particle->setPosition(DVector3(0.1, 0.2, 60.0));
        particle->setTime(1.25);
        return particle;
      });
    if (c.rf)
      loop.source.Add("DRFTime:TRUTH", [] {
        auto* rf = new DRFTime;
        rf->dTime = 7.5;
        return rf;
      });
    loop.Event();
    const auto bunches = loop.Get<DEventRFBunch>("Thrown");
    const auto vertices = loop.Get<DVertex>("THROWN");
    if (!c.generated) {
      EXPECT_TRUE(bunches.empty());
      EXPECT_TRUE(vertices.empty());
      continue;
    }
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0]->dSpacetimeVertex.Z(), 60.0);
    EXPECT_EQ(vertices[0]->dSpacetimeVertex.T(), 1.25);
    ASSERT_EQ(bunches.size(), 1u);
    if (c.rf) {
      EXPECT_EQ(bunches[0]->dTime, 7.5);
      EXPECT_EQ(bunches[0]->dTimeSource, SYS_RF);
    } else {
      EXPECT_TRUE(std::isnan(bunches[0]->dTime));
      EXPECT_EQ(bunches[0]->dTimeSource, SYS_NULL);
    }
  }
}

}  // namespace
