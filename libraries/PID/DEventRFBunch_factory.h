// The event's beam bunch. Every particle time carried back to the target centre votes for the
// whole number of RF periods by which the RF time must be shifted; ties go to the tagged beam
// photons, then to the fullest tracking (or, for neutral showers, the larger energy). Start-
// counter times vote when any good track has one; else time-of-flight and barrel times; else,
// when at least two exist, neutral showers. Without an RF time the bunch time is estimated from
// the start-counter times alone. A track votes once, with the fit (mass hypothesis) whose
// tracking, energy loss and place on the bunch grid agree best among those that met the detector.
// Every event gets exactly one DEventRFBunch, NaN when nothing could vote.
#ifndef PID_DEVENTRFBUNCH_FACTORY_H
#define PID_DEVENTRFBUNCH_FACTORY_H

#include <DVector3.h>
#include <MOTA/JFactory.h>
#include <PID/DEventRFBunch.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

class DBeamPhoton;
class DDetectorMatches;
class DParticleID_PID1;
class DRFTime;
class DTrackTimeBased;

class DEventRFBunch_factory : public mota::JFactory<DEventRFBunch> {
 public:
  /// (time at the target centre, voter): a DTrackTimeBased or a DNeutralShower.
  using TimeList = std::vector<std::pair<double, const mota::JObject*>>;
  using ShiftVotes = std::map<int, std::vector<const mota::JObject*>>;

  /// Start time of the event from its good tracks' start-counter times; false, outputs
  /// untouched, when there are none.
  bool Get_RFTimeGuess(mota::JEventLoop* loop, double& locRFTimeGuess, double& locRFVariance,
                       DetectorSystem_t& locTimeSource) const;
  /// Mean of the times, each first moved by whole periods next to the first; variance 0.09/N.
  /// A time too many periods from the first to be shifted is no bunch of the event: left out.
  void Get_RFTimeGuess(const TimeList& locTimes, double& locRFTimeGuess,
                       double& locRFVariance) const;

  /// Nearest whole number of periods from `reference` to `time`, halves away from zero.
  int BunchShift(double time, double reference) const;
  int Find_BestRFBunchShifts(double locRFHitTime, const TimeList& locTimes,
                             ShiftVotes& locNumRFBucketsShiftedMap,
                             std::set<int>& locBestRFBunchShifts) const;
  bool Break_TieVote_BeamPhotons(const std::vector<const DBeamPhoton*>& locBeamPhotons,
                                 double locRFTime, ShiftVotes& locNumRFBucketsShiftedMap,
                                 std::set<int>& locBestRFBunchShifts, int locHighestNumVotes) const;
  int Break_TieVote_Tracks(const ShiftVotes& locNumRFBucketsShiftedMap,
                           const std::set<int>& locBestRFBunchShifts) const;
  int Break_TieVote_Neutrals(const ShiftVotes& locNumRFBucketsShiftedMap,
                             const std::set<int>& locBestRFBunchShifts) const;

  /// The shift with the most votes of `locTimes` from `locRFTime`, ties broken as above.
  int Conduct_Vote(mota::JEventLoop* loop, double locRFTime, const TimeList& locTimes,
                   bool locUsedTracksFlag, int& locHighestNumVotes) const;
  /// The tracks' start-counter (else time-of-flight and barrel) times at the target centre;
  /// false when there are none.
  /// For time-based and wire-based tracks (the calibration bunch votes with the latter).
  template <class Track>
  bool Find_TrackTimes_SC(const DDetectorMatches* locDetectorMatches,
                          const std::vector<const Track*>& locTracks,
                          TimeList& locStartTimes) const;
  bool Find_TrackTimes_NonSC(const DDetectorMatches* locDetectorMatches,
                             const std::vector<const DTrackTimeBased*>& locTracks,
                             TimeList& locStartTimes) const;

  /// The run's RF period (ns), the first value of "PHOTON_BEAM/RF/rf_period"; throws, naming
  /// `requester` and the table, when the table is missing or its period is not positive.
  static double ReadRFBunchPeriod(mota::JEventLoop* loop, int32_t runnumber, const char* requester);
  /// (0, 0, target z) of the run's geometry, cm; the origin without the collaboration's
  /// application.
  static DVector3 TargetCenter(mota::JEventLoop* loop, int32_t runnumber);
  /// The fullest tracking among the tied shifts: the largest sum of Ndof over the voters that are
  /// tracks of class Track (other voters add nothing), then the smaller chi-square sum; shifts are
  /// visited in ascending order, so a full tie keeps the lower one.
  template <class Track>
  static int FullestTrackingShift(const ShiftVotes& locNumRFBucketsShiftedMap,
                                  const std::set<int>& locBestRFBunchShifts);

  /// Period, ns, and the target centre, cm: set at run start (public for tests of the vote).
  double dRFBunchPeriod = 0.0;
  DVector3 dTargetCenter;
  double dMinTrackingFOM = 0.0;
  const DParticleID_PID1* dParticleID = nullptr;

 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  /// A fit of a candidate: its merit and the chi-square and degrees of freedom it comes from.
  struct RankedFit {
    const DTrackTimeBased* fit;
    double merit;
    double chisq;
    unsigned int ndf;
  };
  /// Each candidate's fits that reach the minimum figure of merit, the best first.
  using CandidateFits = std::vector<std::vector<RankedFit>>;

  void Select_GoodTracks(mota::JEventLoop* loop, CandidateFits& locCandidates) const;
  /// One time a candidate, from its start-counter matches or else its other detectors', chosen
  /// among its fits by merit or, given an RF time, by merit and distance from the nearest bunch.
  bool Find_CandidateTimes(const DDetectorMatches* matches, const CandidateFits& candidates,
                           bool start_counter, const DRFTime* rf, TimeList& times) const;
  double TimeVariance(const DDetectorMatches* matches, const DTrackTimeBased* fit,
                      bool start_counter) const;
  double OffTheBunch(double time, double variance, const DRFTime* rf) const;
  /// Chance that a time of `variance` (ns^2) lies within half a period of its own bunch.
  double ChanceOfOwnBunch(double variance, const DRFTime* rf) const;
  jerror_t Select_RFBunch(mota::JEventLoop* loop, const CandidateFits& locCandidates,
                          const DRFTime* locRFTime);
  jerror_t Select_RFBunch_NoRFTime(mota::JEventLoop* loop, const CandidateFits& locCandidates);
  bool Find_NeutralTimes(mota::JEventLoop* loop, TimeList& locTimes) const;
  /// Time at which the beam passed the target centre for a track that left its reference
  /// point at `departure`.
  template <class Track>
  double AtTargetCentre(double departure, const Track* track) const;
  jerror_t Create_NaNRFBunch();
};

template <class Track>
int DEventRFBunch_factory::FullestTrackingShift(const ShiftVotes& locNumRFBucketsShiftedMap,
                                                const std::set<int>& locBestRFBunchShifts) {
  int best_ndf = -1;
  double best_chisq = 9.9e99;
  int result = 0;
  for (int shift : locBestRFBunchShifts) {
    int ndf = 0;
    double chisq = 0.0;
    const auto found = locNumRFBucketsShiftedMap.find(shift);
    if (found != locNumRFBucketsShiftedMap.end()) {
      for (const mota::JObject* voter : found->second) {
        const auto* track = dynamic_cast<const Track*>(voter);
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

#endif  // PID_DEVENTRFBUNCH_FACTORY_H
