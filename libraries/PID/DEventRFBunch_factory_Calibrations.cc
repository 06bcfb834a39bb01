#include <DAQ/DRFTDCDigiTime.h>
#include <MOTA/JEventLoop.h>
#include <PID/BestFitPerCandidate.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory_Calibrations.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DTrackHitPattern.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TTAB/DTTabUtilities.h>

#include <cmath>
#include <iostream>
#include <string>

jerror_t DEventRFBunch_factory_Calibrations::init() {
  dRFTDCSourceSystem = SYS_TOF;
  dMinTrackingFOM = 0.001;
  dMinHitRingsPerCDCSuperlayer = 2;
  dMinHitPlanesPerFDCPackage = 4;
  return NOERROR;
}

jerror_t DEventRFBunch_factory_Calibrations::brun(mota::JEventLoop* loop, int32_t runnumber) {
  dRFBunchPeriod =
      DEventRFBunch_factory::ReadRFBunchPeriod(loop, runnumber, "DEventRFBunch:Calibrations");
  dVote.dRFBunchPeriod = dRFBunchPeriod;
  dTargetCenter = DEventRFBunch_factory::TargetCenter(loop, runnumber);
  dVote.dTargetCenter = dTargetCenter;
  dParticleID = DParticleID_PID1::Of(loop, "DEventRFBunch:Calibrations");
  dVote.dParticleID = dParticleID;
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
  std::vector<const DTrackWireBased*> passing;
  for (const DTrackWireBased* track : tracks) {
    if (dMinTrackingFOM > track->FOM) continue;
    if (!Check_TrackHitPattern(*dParticleID, track, dMinHitRingsPerCDCSuperlayer,
                               dMinHitPlanesPerFDCPackage))
      continue;
    passing.push_back(track);
  }
  for (const auto& entry : BestFitPerCandidate(passing))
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

bool DEventRFBunch_factory_Calibrations::Find_TrackTimes_SC(
    const DDetectorMatches* locDetectorMatches,
    const std::vector<const DTrackWireBased*>& locTracks, TimeList& locStartTimes) const {
  return dVote.Find_TrackTimes_SC(locDetectorMatches, locTracks, locStartTimes);
}

int DEventRFBunch_factory_Calibrations::Conduct_Vote(double locRFTime, const TimeList& locTimes,
                                                     int& locHighestNumVotes) const {
  ShiftVotes votes;
  std::set<int> best;
  locHighestNumVotes = dVote.Find_BestRFBunchShifts(locRFTime, locTimes, votes, best);
  if (best.size() == 1) return *best.begin();
  return Break_TieVote_Tracks(votes, best);
}

int DEventRFBunch_factory_Calibrations::Break_TieVote_Tracks(
    const ShiftVotes& locNumRFBucketsShiftedMap, const std::set<int>& locBestRFBunchShifts) const {
  return DEventRFBunch_factory::FullestTrackingShift<DTrackWireBased>(locNumRFBucketsShiftedMap,
                                                                      locBestRFBunchShifts);
}

jerror_t DEventRFBunch_factory_Calibrations::Create_NaNRFBunch() {
  _data.push_back(new DEventRFBunch);
  return NOERROR;
}
