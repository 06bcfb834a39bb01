#include <BCAL/DBCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_PID1.h>
#include <RF/DRFTime.h>
#include <TMath.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <units.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

using mota::JException;

namespace {

/// Variance of one start-counter time, ns^2 (0.3 ns resolution).
constexpr double kSCTimeVariance = 0.09;
/// Below this momentum (GeV/c) a track with no time-of-flight match does not vote with its
/// barrel time when the bunches are closer than kMinPeriodForSlowTracks (ns).
constexpr double kMinBarrelVoteMomentum = 0.25;
constexpr double kMinPeriodForSlowTracks = 2.005;
/// Largest shift, in periods, that a time may vote for: further off it is no bunch of this
/// event, and the shift would not fit an int.
constexpr double kMaxShift = 1.0e6;
constexpr const char* kPeriodTable = "PHOTON_BEAM/RF/rf_period";

/// Nearest whole number to x, halves away from zero.
int NearestWhole(double x) {
  return static_cast<int>(x > 0.0 ? x + 0.5 : x - 0.5);
}

bool CanShift(double periods) {
  return std::isfinite(periods) && std::fabs(periods) < kMaxShift;
}

/// Adds `voter` to the shift's list; the shifts with the most votes stay in `best`.
void CastVote(int shift, const mota::JObject* voter, DEventRFBunch_factory::ShiftVotes& votes,
              std::set<int>& best, int& highest) {
  auto& voters = votes[shift];
  voters.push_back(voter);
  const int n = static_cast<int>(voters.size());
  if (n > highest) {
    best = {shift};
    highest = n;
  } else if (n == highest) {
    best.insert(shift);
  }
}

}  // namespace

jerror_t DEventRFBunch_factory::init() {
  dMinTrackingFOM = 0.0;
  return NOERROR;
}

double DEventRFBunch_factory::ReadRFBunchPeriod(mota::JEventLoop* loop, int32_t runnumber,
                                                const char* requester) {
  std::vector<double> period;
  if (loop->GetCalib(kPeriodTable, period) || period.empty())
    throw JException(std::string(requester) + ": no RF period in " + kPeriodTable + " for run " +
                     std::to_string(runnumber));
  if (!(period.front() > 0.0) || !std::isfinite(period.front()))
    throw JException(std::string(requester) + ": the RF period in " + kPeriodTable +
                     " is not positive for run " + std::to_string(runnumber));
  return period.front();
}

DVector3 DEventRFBunch_factory::TargetCenter(mota::JEventLoop* loop, int32_t runnumber) {
  double target_z = 0.0;
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication()))
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber)))
      geometry->GetTargetZ(target_z);
  return DVector3(0.0, 0.0, target_z);
}

jerror_t DEventRFBunch_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  dRFBunchPeriod = ReadRFBunchPeriod(loop, runnumber, "DEventRFBunch");
  dTargetCenter = TargetCenter(loop, runnumber);
  dParticleID = DParticleID_PID1::Of(loop, "DEventRFBunch");
  return NOERROR;
}

jerror_t DEventRFBunch_factory::evnt(mota::JEventLoop* loop, int) {
  CandidateFits candidates;
  Select_GoodTracks(loop, candidates);
  std::vector<const DRFTime*> rf_times;
  loop->Get(rf_times);
  if (rf_times.empty()) return Select_RFBunch_NoRFTime(loop, candidates);
  return Select_RFBunch(loop, candidates, rf_times.front());
}

// The fits of each candidate, in candidate order, whose tracking figure of merit reaches the
// minimum, the best first, each with its merit: the tracking and the chambers' energy loss
// together. A fit's times are carried back with its own mass, and of a slow pion the kaon fit can
// have the better tracking figure alone and carry a wall time back four periods early.
void DEventRFBunch_factory::Select_GoodTracks(mota::JEventLoop* loop,
                                              CandidateFits& locCandidates) const {
  locCandidates.clear();
  std::vector<const DTrackTimeBased*> tracks;
  loop->Get(tracks);
  std::map<mota::oid_t, std::vector<RankedFit>> by_candidate;
  for (const DTrackTimeBased* track : tracks) {
    if (!(track->FOM >= dMinTrackingFOM)) continue;
    RankedFit ranked{track, dParticleID->Calc_TrackingAndEnergyLossFOM(track), 0.0, 0};
    dParticleID->Calc_TrackingAndEnergyLossChiSq(track, ranked.chisq, ranked.ndf);
    by_candidate[track->candidateid].push_back(ranked);
  }
  for (auto& entry : by_candidate) {
    auto& fits = entry.second;
    // Of equal merits the first stays first; a NaN merit goes last.
    std::stable_sort(fits.begin(), fits.end(), [](const RankedFit& a, const RankedFit& b) {
      return a.merit > b.merit || (std::isfinite(a.merit) && !std::isfinite(b.merit));
    });
    locCandidates.push_back(std::move(fits));
  }
}

// One time a candidate. A detector is matched to each fit on that fit's own trajectory and start
// time, so the best fit of a slow track can miss the paddle or the wall that another fit of it
// meets: the candidate votes with the fits that have a time. Of those, given an RF time, the one
// whose tracking, energy loss and distance from the nearest bunch together fit best, weighed by
// the chance that its time lies nearest its own bunch: the wall time of a 1 GeV/c pion carried
// back as a proton's lands about 0.8 ns off every bunch, several times its error, while the
// tracking alone favours the heavier fits, whose larger scattering lowers their chi-square.
bool DEventRFBunch_factory::Find_CandidateTimes(const DDetectorMatches* matches,
                                                const CandidateFits& candidates, bool start_counter,
                                                const DRFTime* rf, TimeList& times) const {
  times.clear();
  TimeList one;
  for (const auto& fits : candidates) {
    double best = -1.0;
    std::pair<double, const mota::JObject*> chosen{0.0, nullptr};
    for (const RankedFit& ranked : fits) {
      const std::vector<const DTrackTimeBased*> fit{ranked.fit};
      if (!(start_counter ? Find_TrackTimes_SC(matches, fit, one)
                          : Find_TrackTimes_NonSC(matches, fit, one)))
        continue;
      double figure = ranked.merit;
      const double variance = TimeVariance(matches, ranked.fit, start_counter);
      const double off = OffTheBunch(one.front().first, variance, rf);
      if (std::isfinite(off))
        figure = TMath::Prob(ranked.chisq + off, static_cast<int>(ranked.ndf) + 1) *
                 ChanceOfOwnBunch(variance, rf);
      if (!std::isfinite(figure)) figure = 0.0;
      if (figure > best) {
        best = figure;
        chosen = one.front();
      }
    }
    if (chosen.second) times.push_back(chosen);
  }
  return !times.empty();
}

// Variance of the time a fit votes with: the hit's, its flight's and, for the start counter, the
// counter's own resolution.
double DEventRFBunch_factory::TimeVariance(const DDetectorMatches* matches,
                                           const DTrackTimeBased* fit, bool start_counter) const {
  if (start_counter) {
    DSCHitMatchParams sc;
    if (!dParticleID->Get_BestSCMatchParams(fit, matches, sc)) return NAN;
    return kSCTimeVariance + sc.dHitTimeVariance + sc.dFlightTimeVariance;
  }
  DTOFHitMatchParams tof;
  if (dParticleID->Get_BestTOFMatchParams(fit, matches, tof))
    return tof.dHitTimeVariance + tof.dFlightTimeVariance;
  DBCALShowerMatchParams bcal;
  if (dParticleID->Get_BestBCALMatchParams(fit, matches, bcal) && bcal.dBCALShower)
    return bcal.dShowerTimeVariance + bcal.dFlightTimeVariance;
  return NAN;
}

// Chi-square of a time's distance from its nearest bunch of the RF time; NaN without an RF time
// or a variance to judge by.
double DEventRFBunch_factory::OffTheBunch(double time, double variance, const DRFTime* rf) const {
  if (!rf || !(variance > 0.0) || !CanShift((time - rf->dTime) / dRFBunchPeriod)) return NAN;
  const double off = time - rf->dTime - BunchShift(time, rf->dTime) * dRFBunchPeriod;
  return off * off / (variance + std::max(0.0, rf->dTimeVariance));
}

// A time votes for the bunch nearest to it, which is its own bunch when it lies within half a
// period of it: for a Gaussian error sigma (the time's and the RF time's together) that chance
// is erf(T / (2 sqrt(2) sigma)). A fit whose time is carried back with an error of several
// periods (the wall time of a slow kaon carried back as a proton's, sigma 10-20 ns against 4 ns)
// always lies near some bunch, so that its distance from the nearest one tells nothing; this
// factor keeps such a fit from outvoting one whose time can tell the bunches apart.
double DEventRFBunch_factory::ChanceOfOwnBunch(double variance, const DRFTime* rf) const {
  const double total = variance + (rf ? std::max(0.0, rf->dTimeVariance) : 0.0);
  if (!(total > 0.0)) return 1.0;
  return std::erf(dRFBunchPeriod / (2.0 * std::sqrt(2.0 * total)));
}

/// t_target = departure + (z_target - z_track) / c.
template <class Track>
double DEventRFBunch_factory::AtTargetCentre(double departure, const Track* track) const {
  return departure + (dTargetCenter.Z() - track->z()) / k_c;
}

template <class Track>
bool DEventRFBunch_factory::Find_TrackTimes_SC(const DDetectorMatches* locDetectorMatches,
                                               const std::vector<const Track*>& locTracks,
                                               TimeList& locStartTimes) const {
  locStartTimes.clear();
  for (const Track* track : locTracks) {
    DSCHitMatchParams match;
    if (!dParticleID->Get_BestSCMatchParams(track, locDetectorMatches, match)) continue;
    const double t = AtTargetCentre(match.dHitTime - match.dFlightTime, track);
    if (std::isfinite(t)) locStartTimes.emplace_back(t, track);
  }
  return !locStartTimes.empty();
}

template bool DEventRFBunch_factory::Find_TrackTimes_SC(const DDetectorMatches*,
                                                        const std::vector<const DTrackTimeBased*>&,
                                                        TimeList&) const;
template bool DEventRFBunch_factory::Find_TrackTimes_SC(const DDetectorMatches*,
                                                        const std::vector<const DTrackWireBased*>&,
                                                        TimeList&) const;

bool DEventRFBunch_factory::Find_TrackTimes_NonSC(
    const DDetectorMatches* locDetectorMatches,
    const std::vector<const DTrackTimeBased*>& locTracks, TimeList& locStartTimes) const {
  locStartTimes.clear();
  for (const DTrackTimeBased* track : locTracks) {
    double departure = std::numeric_limits<double>::quiet_NaN();
    DTOFHitMatchParams tof;
    DBCALShowerMatchParams bcal;
    if (dParticleID->Get_BestTOFMatchParams(track, locDetectorMatches, tof)) {
      departure = tof.dHitTime - tof.dFlightTime;
    } else if (track->momentum().Mag() < kMinBarrelVoteMomentum &&
               dRFBunchPeriod < kMinPeriodForSlowTracks) {
      continue;
    } else if (dParticleID->Get_BestBCALMatchParams(track, locDetectorMatches, bcal)) {
      departure = bcal.dBCALShower->t - bcal.dFlightTime;
    } else {
      continue;
    }
    const double t = AtTargetCentre(departure, track);
    if (std::isfinite(t)) locStartTimes.emplace_back(t, track);
  }
  return !locStartTimes.empty();
}

// Showers vote only in pairs at least: one shower alone cannot outvote a wrong bunch.
bool DEventRFBunch_factory::Find_NeutralTimes(mota::JEventLoop* loop, TimeList& locTimes) const {
  locTimes.clear();
  std::vector<const DNeutralShower*> showers;
  loop->Get(showers);
  for (const DNeutralShower* shower : showers) {
    const double path = (shower->dSpacetimeVertex.Vect() - dTargetCenter).Mag();
    if (!(path > 0.0)) continue;
    const double t = shower->dSpacetimeVertex.T() - path / k_c;
    if (std::isfinite(t)) locTimes.emplace_back(t, shower);
  }
  return locTimes.size() >= 2;
}

int DEventRFBunch_factory::BunchShift(double time, double reference) const {
  return NearestWhole((time - reference) / dRFBunchPeriod);
}

int DEventRFBunch_factory::Find_BestRFBunchShifts(double locRFHitTime, const TimeList& locTimes,
                                                  ShiftVotes& locNumRFBucketsShiftedMap,
                                                  std::set<int>& locBestRFBunchShifts) const {
  locNumRFBucketsShiftedMap.clear();
  locBestRFBunchShifts.clear();
  int highest = 0;
  for (const auto& entry : locTimes) {
    if (!CanShift((entry.first - locRFHitTime) / dRFBunchPeriod)) continue;
    CastVote(BunchShift(entry.first, locRFHitTime), entry.second, locNumRFBucketsShiftedMap,
             locBestRFBunchShifts, highest);
  }
  return highest;
}

int DEventRFBunch_factory::Conduct_Vote(mota::JEventLoop* loop, double locRFTime,
                                        const TimeList& locTimes, bool locUsedTracksFlag,
                                        int& locHighestNumVotes) const {
  ShiftVotes votes;
  std::set<int> best;
  locHighestNumVotes = Find_BestRFBunchShifts(locRFTime, locTimes, votes, best);
  if (best.size() == 1) return *best.begin();
  std::vector<const DBeamPhoton*> photons;
  loop->Get(photons);
  if (Break_TieVote_BeamPhotons(photons, locRFTime, votes, best, locHighestNumVotes))
    return *best.begin();
  return locUsedTracksFlag ? Break_TieVote_Tracks(votes, best)
                           : Break_TieVote_Neutrals(votes, best);
}

bool DEventRFBunch_factory::Break_TieVote_BeamPhotons(
    const std::vector<const DBeamPhoton*>& locBeamPhotons, double locRFTime,
    ShiftVotes& locNumRFBucketsShiftedMap, std::set<int>& locBestRFBunchShifts,
    int locHighestNumVotes) const {
  const std::set<int> tied = locBestRFBunchShifts;
  for (const DBeamPhoton* photon : locBeamPhotons) {
    if (!CanShift((photon->time() - locRFTime) / dRFBunchPeriod)) continue;
    const int shift = BunchShift(photon->time(), locRFTime);
    if (!tied.count(shift)) continue;
    CastVote(shift, photon, locNumRFBucketsShiftedMap, locBestRFBunchShifts, locHighestNumVotes);
  }
  return locBestRFBunchShifts.size() == 1;
}

int DEventRFBunch_factory::Break_TieVote_Tracks(const ShiftVotes& locNumRFBucketsShiftedMap,
                                                const std::set<int>& locBestRFBunchShifts) const {
  return FullestTrackingShift<DTrackTimeBased>(locNumRFBucketsShiftedMap, locBestRFBunchShifts);
}

int DEventRFBunch_factory::Break_TieVote_Neutrals(const ShiftVotes& locNumRFBucketsShiftedMap,
                                                  const std::set<int>& locBestRFBunchShifts) const {
  double best_energy = 0.0;
  int result = 0;
  for (int shift : locBestRFBunchShifts) {
    double energy = 0.0;
    const auto found = locNumRFBucketsShiftedMap.find(shift);
    if (found != locNumRFBucketsShiftedMap.end())
      for (const mota::JObject* voter : found->second)
        if (const auto* shower = dynamic_cast<const DNeutralShower*>(voter))
          energy += shower->dEnergy;
    if (energy > best_energy) {
      best_energy = energy;
      result = shift;
    }
  }
  return result;
}

jerror_t DEventRFBunch_factory::Select_RFBunch(mota::JEventLoop* loop,
                                               const CandidateFits& locCandidates,
                                               const DRFTime* locRFTime) {
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  TimeList times;
  int votes = 0;
  int shift = 0;
  if (Find_CandidateTimes(matches, locCandidates, true, locRFTime, times) ||
      Find_CandidateTimes(matches, locCandidates, false, locRFTime, times)) {
    shift = Conduct_Vote(loop, locRFTime->dTime, times, true, votes);
  } else if (Find_NeutralTimes(loop, times)) {
    shift = Conduct_Vote(loop, locRFTime->dTime, times, false, votes);
  } else {
    return Create_NaNRFBunch();
  }
  if (votes == 0) return Create_NaNRFBunch();
  auto* bunch = new DEventRFBunch;
  bunch->dTime = shift * dRFBunchPeriod + locRFTime->dTime;
  bunch->dTimeVariance = locRFTime->dTimeVariance;
  bunch->dNumParticleVotes = static_cast<uint32_t>(votes);
  bunch->dTimeSource = SYS_RF;
  _data.push_back(bunch);
  return NOERROR;
}

jerror_t DEventRFBunch_factory::Select_RFBunch_NoRFTime(mota::JEventLoop* loop,
                                                        const CandidateFits& locCandidates) {
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  TimeList times;
  if (!Find_CandidateTimes(matches, locCandidates, true, nullptr, times))
    return Create_NaNRFBunch();
  double guess = 0.0;
  double variance = 0.0;
  Get_RFTimeGuess(times, guess, variance);
  int votes = 0;
  const int shift = Conduct_Vote(loop, guess, times, true, votes);
  if (votes == 0) return Create_NaNRFBunch();
  auto* bunch = new DEventRFBunch;
  bunch->dTime = shift * dRFBunchPeriod + guess;
  bunch->dTimeVariance = variance;
  bunch->dNumParticleVotes = static_cast<uint32_t>(votes);
  bunch->dTimeSource = SYS_START;
  _data.push_back(bunch);
  return NOERROR;
}

bool DEventRFBunch_factory::Get_RFTimeGuess(mota::JEventLoop* loop, double& locRFTimeGuess,
                                            double& locRFVariance,
                                            DetectorSystem_t& locTimeSource) const {
  CandidateFits candidates;
  Select_GoodTracks(loop, candidates);
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  locTimeSource = SYS_NULL;
  TimeList times;
  if (!Find_CandidateTimes(matches, candidates, true, nullptr, times)) return false;
  locTimeSource = SYS_START;
  Get_RFTimeGuess(times, locRFTimeGuess, locRFVariance);
  return true;
}

void DEventRFBunch_factory::Get_RFTimeGuess(const TimeList& locTimes, double& locRFTimeGuess,
                                            double& locRFVariance) const {
  if (locTimes.empty()) return;
  const double first = locTimes.front().first;
  double sum = first;
  double n = 1.0;
  for (size_t i = 1; i < locTimes.size(); ++i) {
    const double t = locTimes[i].first;
    if (!CanShift((t - first) / dRFBunchPeriod)) continue;
    sum += t - NearestWhole((t - first) / dRFBunchPeriod) * dRFBunchPeriod;
    n += 1.0;
  }
  locRFTimeGuess = sum / n;
  locRFVariance = kSCTimeVariance / n;
}

jerror_t DEventRFBunch_factory::Create_NaNRFBunch() {
  _data.push_back(new DEventRFBunch);
  return NOERROR;
}
