#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <PID/HypothesisChoice.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Time variances of the timing detectors, ns^2. The time at the vertex, t_hit - t_flight, adds
/// the variance of the flight time that the match carries from the track's momentum error.
/// A wall point carries the error of its bar ends' calibrated resolutions (0.05 ns for one
/// crossing both planes read at both ends, 0.1 ns for a single end); one without it takes the
/// wall's nominal 0.08 ns.
constexpr double kSCTimeVariance = 0.09;
constexpr double kTOFTimeVariance = 0.0064;
constexpr double kFCALTimeVariance = 0.36;
/// Forward-calorimeter time resolution and start-counter start-time resolution, ns.
constexpr double kFCALTimeError = 0.5;
constexpr double kSCStartTimeError = 0.3;

/// Variance of a barrel time carried to the vertex, ns^2: the share of the shower's time
/// variance that its match's flight leaves, and the flight time's. The shower's error follows
/// its energy and depth (0.10 ns for a 3 GeV/c pion, 0.3 ns for a slow kaon) and the flight
/// time's the mass and momentum error of the track; a shower without an error of its own takes
/// the nominal resolution at momentum p, (0.00255 p^-2.52 + 0.22)^2.
double BCALTimeVariance(const DBCALShower& shower, const DBCALShowerMatchParams& match, double p) {
  const double shower_error = shower.tErr;
  if (std::isfinite(shower_error) && shower_error > 0.0)
    return match.dShowerTimeVariance + match.dFlightTimeVariance;
  return std::pow(0.00255 * std::pow(p, -2.52) + 0.22, 2);
}

}  // namespace

bool DChargedTrackHypothesis_SortByEnergy(const DChargedTrackHypothesis* lhs,
                                          const DChargedTrackHypothesis* rhs) {
  return hypothesis_choice::EnergyBelowHundredth(lhs->energy()) <
         hypothesis_choice::EnergyBelowHundredth(rhs->energy());
}

jerror_t DChargedTrackHypothesis_factory::brun(mota::JEventLoop* loop, int32_t) {
  dPIDAlgorithm = DParticleID_PID1::Of(loop, "DChargedTrackHypothesis");
  return NOERROR;
}

jerror_t DChargedTrackHypothesis_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackTimeBased*> tracks;
  std::vector<const DEventRFBunch*> bunches;
  loop->Get(tracks);
  loop->Get(bunches);
  if (bunches.empty()) return NOERROR;
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);

  std::map<mota::oid_t, std::vector<DChargedTrackHypothesis*>> by_candidate;
  for (const DTrackTimeBased* track : tracks)
    by_candidate[track->candidateid].push_back(
        Create_ChargedTrackHypothesis(loop, track, matches, bunches.front()));
  std::vector<DChargedTrackHypothesis*> firsts;
  for (const auto& entry : by_candidate)
    firsts.push_back(entry.second.front());
  std::sort(firsts.begin(), firsts.end(), DChargedTrackHypothesis_SortByEnergy);
  for (const DChargedTrackHypothesis* first : firsts) {
    const auto& list = by_candidate[first->candidateid];
    _data.insert(_data.end(), list.begin(), list.end());
  }
  return NOERROR;
}

DChargedTrackHypothesis* DChargedTrackHypothesis_factory::Create_ChargedTrackHypothesis(
    mota::JEventLoop*, const DTrackTimeBased* track, const DDetectorMatches* matches,
    const DEventRFBunch* bunch) const {
  auto* hypothesis = new DChargedTrackHypothesis;
  hypothesis->AddAssociatedObject(track);
  hypothesis->candidateid = track->candidateid;
  hypothesis->dChiSq_Track = track->chisq;
  hypothesis->dNDF_Track = static_cast<uint32_t>(track->Ndof);
  static_cast<DKinematicData&>(*hypothesis) = *track;
  DMatrixDSym covariance = hypothesis->errorMatrix();

  hypothesis->setTime(track->t0());
  hypothesis->setT0(kNaN, kNaN, SYS_NULL);
  hypothesis->setT1(kNaN, kNaN, SYS_NULL);
  hypothesis->setPathLength(kNaN, 0.0);
  covariance(6, 6) = track->t0_err() * track->t0_err();

  if (bunch->dTimeSource != SYS_NULL)
    hypothesis->setT0(dPIDAlgorithm->Calc_PropagatedRFTime(hypothesis, bunch),
                      std::sqrt(bunch->dTimeVariance), bunch->dTimeSource);

  DSCHitMatchParams sc;
  if (dPIDAlgorithm->Get_BestSCMatchParams(track, matches, sc)) {
    hypothesis->Set_SCHitMatchParams(sc);
    hypothesis->setTime(sc.dHitTime - sc.dFlightTime);
    covariance(6, 6) = kSCTimeVariance + sc.dHitTimeVariance + sc.dFlightTimeVariance;
    if (bunch->dTimeSource == SYS_NULL)
      hypothesis->setT0(sc.dHitTime - sc.dFlightTime, kSCStartTimeError, SYS_START);
    std::vector<DSCHitMatchParams> all;
    matches->Get_SCMatchParams(track, all);
    for (const auto& match : all)
      hypothesis->AddAssociatedObject(match.dSCHit);
  }

  DBCALShowerMatchParams bcal;
  if (dPIDAlgorithm->Get_BestBCALMatchParams(track, matches, bcal)) {
    hypothesis->Set_BCALShowerMatchParams(bcal);
    const DBCALShower* shower = bcal.dBCALShower;
    hypothesis->setTime(shower->t - bcal.dFlightTime);
    hypothesis->setT1(shower->t, shower->tErr, SYS_BCAL);
    hypothesis->setPathLength(bcal.dPathLength, 0.0);
    covariance(6, 6) = BCALTimeVariance(*shower, bcal, hypothesis->momentum().Mag());
    std::vector<DBCALShowerMatchParams> all;
    matches->Get_BCALMatchParams(track, all);
    for (const auto& match : all)
      hypothesis->AddAssociatedObject(match.dBCALShower);
  }

  DTOFHitMatchParams tof;
  if (dPIDAlgorithm->Get_BestTOFMatchParams(track, matches, tof)) {
    hypothesis->Set_TOFHitMatchParams(tof);
    if (hypothesis->t1_detector() == SYS_NULL) {
      hypothesis->setTime(tof.dHitTime - tof.dFlightTime);
      hypothesis->setT1(tof.dHitTime, std::sqrt(tof.dHitTimeVariance), SYS_TOF);
      hypothesis->setPathLength(tof.dPathLength, 0.0);
      const double hit_variance =
          tof.dHitTimeVariance > 0.0 ? tof.dHitTimeVariance : kTOFTimeVariance;
      covariance(6, 6) = hit_variance + tof.dFlightTimeVariance;
    }
    std::vector<DTOFHitMatchParams> all;
    matches->Get_TOFMatchParams(track, all);
    for (const auto& match : all)
      hypothesis->AddAssociatedObject(match.dTOFPoint);
  }

  DFCALShowerMatchParams fcal;
  if (dPIDAlgorithm->Get_BestFCALMatchParams(track, matches, fcal)) {
    hypothesis->Set_FCALShowerMatchParams(fcal);
    if (hypothesis->t1_detector() == SYS_NULL) {
      const double shower_time = fcal.dFCALShower->getTime();
      hypothesis->setTime(shower_time - fcal.dFlightTime);
      hypothesis->setT1(shower_time, kFCALTimeError, SYS_FCAL);
      hypothesis->setPathLength(fcal.dPathLength, 0.0);
      covariance(6, 6) = kFCALTimeVariance + fcal.dFlightTimeVariance;
    }
    std::vector<DFCALShowerMatchParams> all;
    matches->Get_FCALMatchParams(track, all);
    for (const auto& match : all)
      hypothesis->AddAssociatedObject(match.dFCALShower);
  }

  hypothesis->setErrorMatrix(covariance);
  dPIDAlgorithm->Calc_ChargedPIDFOM(hypothesis, bunch);
  return hypothesis;
}
