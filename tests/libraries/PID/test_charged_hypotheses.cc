// Charged hypotheses: the time at the vertex from the timing detectors against the start time of
// the bunch decides between the particle types a track was fitted with.
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kC = 29.9792458;
constexpr double kPath = 600.0;  // cm, target to the time-of-flight wall

double FlightTime(double p, double mass) {
  return kPath * std::hypot(p, mass) / (p * kC);
}

// A 1 GeV/c pion and proton over 600 cm fly 20.21 and 27.44 ns; a wall time of either particle
// picks that particle's fit. The wrong one is off by its time against the bunch's and the wall
// point's variances: the point's own, or the wall's nominal 0.0064 ns^2 for a point without one.
TEST(ChargedHypotheses, TheTrueTypeWinsOnTime) {
  EXPECT_NEAR(FlightTime(1.0, ParticleMass(PiPlus)), 20.21, 0.005);
  EXPECT_NEAR(FlightTime(1.0, ParticleMass(Proton)), 27.44, 0.005);
  DParticleID_PID1 pid(nullptr);
  pid.dTargetZCenter = 65.0;
  DChargedTrackHypothesis_factory factory;
  factory.dPIDAlgorithm = &pid;
  DEventRFBunch bunch;
  bunch.dTime = 0.0;
  bunch.dTimeVariance = 0.0001;
  bunch.dTimeSource = SYS_RF;

  struct Case {
    Particle_t truth;
    double hit_variance, expected_variance;  // ns^2
  };
  for (const Case& test :
       {Case{PiPlus, 0.01, 0.0101}, Case{Proton, 0.01, 0.0101}, Case{PiPlus, 0.0, 0.0065}}) {
    const Particle_t truth = test.truth;
    SCOPED_TRACE(ParticleType(truth));
    SCOPED_TRACE(test.hit_variance);
    const double wall_time = FlightTime(1.0, ParticleMass(truth));
    DTOFPoint point;
    std::vector<std::unique_ptr<DTrackTimeBased>> fits;
    DDetectorMatches matches;
    for (Particle_t type : {PiPlus, Proton}) {
      auto track = std::make_unique<DTrackTimeBased>();
      track->candidateid = 1;
      track->setPID(type);
      track->setMass(ParticleMass(type));
      track->setCharge(1.0);
      track->setMomentum(DVector3(0.0, 0.0, 1.0));
      track->setPosition(DVector3(0.0, 0.0, 65.0));
      DMatrixDSym errors(7);
      errors(6, 6) = 1.0;
      track->setErrorMatrix(errors);
      DTOFHitMatchParams tof;
      tof.dTrack = track.get();
      tof.dTOFPoint = &point;
      tof.dHitTime = wall_time;
      tof.dHitTimeVariance = test.hit_variance;
      tof.dFlightTime = FlightTime(1.0, ParticleMass(type));
      tof.dPathLength = kPath;
      matches.Add_Match(track.get(), &point, tof);
      fits.push_back(std::move(track));
    }
    std::vector<std::unique_ptr<DChargedTrackHypothesis>> hypotheses;
    for (const auto& fit : fits)
      hypotheses.emplace_back(
          factory.Create_ChargedTrackHypothesis(nullptr, fit.get(), &matches, &bunch));
    const auto& right = truth == PiPlus ? hypotheses[0] : hypotheses[1];
    const auto& wrong = truth == PiPlus ? hypotheses[1] : hypotheses[0];
    EXPECT_EQ(right->t1_detector(), SYS_TOF);
    EXPECT_NEAR(right->time(), 0.0, 1e-9);
    EXPECT_EQ(right->dNDF_Timing, 1u);
    EXPECT_NEAR(right->dChiSq_Timing, 0.0, 1e-9);
    EXPECT_NEAR(right->dFOM, 1.0, 1e-9);
    EXPECT_NEAR(std::sqrt(wrong->dChiSq_Timing), 7.23 / std::sqrt(test.expected_variance), 0.2);
    EXPECT_LT(wrong->dFOM, 1e-9);
    EXPECT_EQ(right->Get_TOFHitMatchParams()->dTOFPoint, &point);
  }
}

// Without any match the time stays the track's start time, and no figure of merit is made.
TEST(ChargedHypotheses, UnmatchedTracksHaveNoTiming) {
  DParticleID_PID1 pid(nullptr);
  DChargedTrackHypothesis_factory factory;
  factory.dPIDAlgorithm = &pid;
  DEventRFBunch bunch;
  DDetectorMatches matches;
  DTrackTimeBased track;
  track.setPID(PiMinus);
  track.setMomentum(DVector3(0.1, 0.2, 0.9));
  track.setT0(3.0, 0.5, SYS_CDC);
  std::unique_ptr<DChargedTrackHypothesis> hypothesis(
      factory.Create_ChargedTrackHypothesis(nullptr, &track, &matches, &bunch));
  EXPECT_DOUBLE_EQ(hypothesis->time(), 3.0);
  EXPECT_EQ(hypothesis->t0_detector(), SYS_NULL);
  EXPECT_EQ(hypothesis->dNDF, 0u);
  EXPECT_TRUE(std::isnan(hypothesis->dFOM));
  EXPECT_EQ(hypothesis->Get_SCHitMatchParams(), nullptr);
  EXPECT_NEAR(hypothesis->errorMatrix()(6, 6), 0.25, 1e-12);
}

}  // namespace
