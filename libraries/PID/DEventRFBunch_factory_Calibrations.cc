#include <DAQ/DRFTDCDigiTime.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory_Calibrations.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DTrackHitPattern.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TTAB/DTTabUtilities.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>

using mota::JException;

namespace {

constexpr double kSpeedOfLight = 29.9792458;  // cm/ns
constexpr const char* kPeriodTable = "PHOTON_BEAM/RF/rf_period";

}  // namespace

jerror_t DEventRFBunch_factory_Calibrations::init() {
  dRFTDCSourceSystem = SYS_TOF;
  dMinTrackingFOM = 0.001;
  dMinHitRingsPerCDCSuperlayer = 2;
  dMinHitPlanesPerFDCPackage = 4;
  return NOERROR;
}

jerror_t DEventRFBunch_factory_Calibrations::brun(mota::JEventLoop* loop, int32_t runnumber) {
  std::vector<double> period;
  if (loop->GetCalib(kPeriodTable, period) || period.empty())
    throw JException(std::string("DEventRFBunch:Calibrations: no RF period in ") + kPeriodTable +
                     " for run " + std::to_string(runnumber));
  if (!(period.front() > 0.0) || !std::isfinite(period.front()))
    throw JException(std::string("DEventRFBunch:Calibrations: the RF period in ") + kPeriodTable +
                     " is not positive for run " + std::to_string(runnumber));
  dRFBunchPeriod = period.front();
  dVote.dRFBunchPeriod = dRFBunchPeriod;

  double target_z = 0.0;
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication()))
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber)))
      geometry->GetTargetZ(target_z);
  dTargetCenter.SetXYZ(0.0, 0.0, target_z);
  dVote.dTargetCenter = dTargetCenter;

  const DParticleID* service = nullptr;
  loop->GetSingle(service);
  dParticleID = dynamic_cast<const DParticleID_PID1*>(service);
  if (!dParticleID)
    throw JException("DEventRFBunch:Calibrations: the DParticleID service is no DParticleID_PID1");
  return NOERROR;
}

jerror_t DEventRFBunch_factory_Calibrations::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackWireBased*> tracks;
  Select_GoodTracks(loop, tracks);
  std::vector<const DRFTDCDigiTime*> rf_tdc_times;
  loop->Get(rf_tdc_times);
  const DTTabUtilities* converter = nullptr;
  loop->GetSingle(converter);
  for (const DRFTDCDigiTime* rf : rf_tdc_times) {
    if (rf->dSystem != dRFTDCSourceSystem) continue;
    const double t = rf->dIsCAENTDCFlag ? converter->Convert_DigiTimeToNs_CAEN1290TDC(rf)
                                        : converter->Convert_DigiTimeToNs_F1TDC(rf);
    return Select_RFBunch(loop, tracks, t);
  }
  return Create_NaNRFBunch();
}

// The hit-pattern and figure-of-merit tests come first, so that a candidate is represented by the
// best of its passing fits; kept tracks in ascending candidate order.
void DEventRFBunch_factory_Calibrations::Select_GoodTracks(
    mota::JEventLoop* loop, std::vector<const DTrackWireBased*>& locSelectedTracks) const {
  locSelectedTracks.clear();
  std::vector<const DTrackWireBased*> tracks;
  loop->Get(tracks);
  std::map<mota::oid_t, const DTrackWireBased*> best_of_candidate;
  for (const DTrackWireBased* track : tracks) {
    if (dMinTrackingFOM > track->FOM) continue;
    if (!Check_TrackHitPattern(*dParticleID, track, dMinHitRingsPerCDCSuperlayer,
                               dMinHitPlanesPerFDCPackage))
      continue;
    auto found = best_of_candidate.find(track->candidateid);
    if (found == best_of_candidate.end())
      best_of_candidate.emplace(track->candidateid, track);
    else if (track->FOM > found->second->FOM)
      found->second = track;
  }
  for (const auto& entry : best_of_candidate)
    locSelectedTracks.push_back(entry.second);
}

jerror_t DEventRFBunch_factory_Calibrations::Select_RFBunch(
    mota::JEventLoop* loop, const std::vector<const DTrackWireBased*>& locTracks,
    double locRFTime) {
  std::vector<const DDetectorMatches*> matches;
  loop->Get(matches, "WireBased");
  if (matches.empty()) {
    std::cout << "WARNING: WIREBASED TRACKS NOT PRESENT IN DEventRFBunch_factory_Calibrations(). "
                 "RETURNING NaN."
              << std::endl;
    return Create_NaNRFBunch();
  }
  TimeList times;
  if (!Find_TrackTimes_SC(matches.front(), locTracks, times)) return Create_NaNRFBunch();
  int votes = 0;
  const int shift = Conduct_Vote(locRFTime, times, votes);
  if (votes == 0) return Create_NaNRFBunch();
  auto* bunch = new DEventRFBunch;
  bunch->dTime = shift * dRFBunchPeriod + locRFTime;
  bunch->dTimeVariance = 0.0;
  bunch->dNumParticleVotes = static_cast<uint32_t>(votes);
  bunch->dTimeSource = SYS_RF;
  _data.push_back(bunch);
  return NOERROR;
}

/// Each track's start-counter time carried to the target centre: t = t_hit - t_flight +
/// (z_target - z_track) / c.
bool DEventRFBunch_factory_Calibrations::Find_TrackTimes_SC(
    const DDetectorMatches* locDetectorMatches,
    const std::vector<const DTrackWireBased*>& locTracks, TimeList& locStartTimes) const {
  locStartTimes.clear();
  for (const DTrackWireBased* track : locTracks) {
    DSCHitMatchParams match;
    if (!dParticleID->Get_BestSCMatchParams(track, locDetectorMatches, match)) continue;
    const double t =
        match.dHitTime - match.dFlightTime + (dTargetCenter.Z() - track->z()) / kSpeedOfLight;
    if (std::isfinite(t)) locStartTimes.emplace_back(t, track);
  }
  return !locStartTimes.empty();
}

int DEventRFBunch_factory_Calibrations::Conduct_Vote(double locRFTime, const TimeList& locTimes,
                                                     int& locHighestNumVotes) const {
  ShiftVotes votes;
  std::set<int> best;
  locHighestNumVotes = dVote.Find_BestRFBunchShifts(locRFTime, locTimes, votes, best);
  if (best.size() == 1) return *best.begin();
  return Break_TieVote_Tracks(votes, best);
}

// The fullest tracking wins: most degrees of freedom, then the smaller chi-square; the shifts
// are visited in ascending order, so a full tie keeps the lower one.
int DEventRFBunch_factory_Calibrations::Break_TieVote_Tracks(
    const ShiftVotes& locNumRFBucketsShiftedMap, const std::set<int>& locBestRFBunchShifts) const {
  int best_ndf = -1;
  double best_chisq = 9.9e99;
  int result = 0;
  for (int shift : locBestRFBunchShifts) {
    int ndf = 0;
    double chisq = 0.0;
    const auto found = locNumRFBucketsShiftedMap.find(shift);
    if (found != locNumRFBucketsShiftedMap.end()) {
      for (const mota::JObject* voter : found->second) {
        const auto* track = dynamic_cast<const DTrackWireBased*>(voter);
        if (!track) continue;
        ndf += track->Ndof;
        chisq += track->chisq;
      }
    }
    if (ndf > best_ndf || (ndf == best_ndf && chisq < best_chisq)) {
      best_ndf = ndf;
      best_chisq = chisq;
      result = shift;
    }
  }
  return result;
}

jerror_t DEventRFBunch_factory_Calibrations::Create_NaNRFBunch() {
  _data.push_back(new DEventRFBunch);
  return NOERROR;
}
