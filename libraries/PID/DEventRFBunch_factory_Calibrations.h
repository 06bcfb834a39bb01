// The event's beam bunch for calibrations, which needs neither the calibrated RF time nor the
// time-based tracks: the RF signal's TDC time recorded by the time-of-flight crates, converted
// directly to ns, and the start-counter times of the good wire-based tracks, which vote for the
// whole number of periods by which that time is off as in DEventRFBunch_factory. Good tracks:
// figure of merit at least 0.001 and a hit pattern without gaps (2 rings per central superlayer,
// 4 planes per forward package), then the best passing fit of each candidate. Ties go to the
// larger sum of degrees of freedom, then the smaller chi-square, then the lower shift. Every
// event gets exactly one bunch, NaN when there is no RF TDC time of the time-of-flight system,
// no wire-based detector matches or no start-counter time.
#ifndef PID_DEVENTRFBUNCH_FACTORY_CALIBRATIONS_H
#define PID_DEVENTRFBUNCH_FACTORY_CALIBRATIONS_H

#include <DVector3.h>
#include <DetectorSystem.h>
#include <MOTA/JFactory.h>
#include <PID/DEventRFBunch.h>
#include <PID/DEventRFBunch_factory.h>

#include <set>
#include <vector>

class DDetectorMatches;
class DParticleID_PID1;
class DTrackWireBased;

class DEventRFBunch_factory_Calibrations : public mota::JFactory<DEventRFBunch> {
 public:
  using TimeList = DEventRFBunch_factory::TimeList;
  using ShiftVotes = DEventRFBunch_factory::ShiftVotes;

  const char* Tag() override { return "Calibrations"; }

  double dRFBunchPeriod = 0.0;  ///< ns
  DVector3 dTargetCenter;       ///< cm
  DetectorSystem_t dRFTDCSourceSystem = SYS_TOF;
  double dMinTrackingFOM = 0.001;
  unsigned int dMinHitRingsPerCDCSuperlayer = 2;
  unsigned int dMinHitPlanesPerFDCPackage = 4;

 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  void Select_GoodTracks(mota::JEventLoop* loop,
                         std::vector<const DTrackWireBased*>& locSelectedTracks) const;
  jerror_t Select_RFBunch(mota::JEventLoop* loop,
                          const std::vector<const DTrackWireBased*>& locTracks, double locRFTime);
  bool Find_TrackTimes_SC(const DDetectorMatches* locDetectorMatches,
                          const std::vector<const DTrackWireBased*>& locTracks,
                          TimeList& locStartTimes) const;
  int Conduct_Vote(double locRFTime, const TimeList& locTimes, int& locHighestNumVotes) const;
  int Break_TieVote_Tracks(const ShiftVotes& locNumRFBucketsShiftedMap,
                           const std::set<int>& locBestRFBunchShifts) const;
  jerror_t Create_NaNRFBunch();

  const DParticleID_PID1* dParticleID = nullptr;
  /// The vote itself, shared with the standard bunch: its period is this factory's.
  DEventRFBunch_factory dVote;
};

#endif  // PID_DEVENTRFBUNCH_FACTORY_CALIBRATIONS_H
