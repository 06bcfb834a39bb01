// DTrackTimeBased_factory: the time-based tracks of an event, the fitted charged tracks that
// identification and analysis read. Each wire-based track is refitted with drift times from the
// first of its start-time estimates (start counter, time-of-flight wall, forward and barrel
// calorimeters, its own), under its own mass or every configured mass; clones are removed, the
// missing pion, kaon and proton hypotheses are made from existing ones without refitting, and in
// simulated events every track is matched to the generated particle that made most of its hits.
// Without field the wire-based tracks are copied.
#ifndef TRACKING_FITTING_DTRACKTIMEBASED_FACTORY_H
#define TRACKING_FITTING_DTRACKTIMEBASED_FACTORY_H

#include <DetectorSystem.h>
#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/TrajectoryPool.h>

#include <limits>
#include <unordered_map>
#include <vector>

class DBCALShower;
class DCDCTrackHit;
class DFCALShower;
class DFDCPseudo;
class DGeometry;
class DKinematicData;
class DMCThrown;
class DParticleID;
class DSCHit;
class DTOFPoint;
class DTrackFitter;
class DTrackWireBased;
class TH1F;
class TH2F;
namespace mota {
class JApplication;
}

class DTrackTimeBased_factory : public mota::JFactory<DTrackTimeBased> {
 public:
  void CreateStartTimeList(const DTrackWireBased* track, const std::vector<const DSCHit*>& sc_hits,
                           const std::vector<const DTOFPoint*>& tof_points,
                           const std::vector<const DBCALShower*>& bcal_showers,
                           const std::vector<const DFCALShower*>& fcal_showers,
                           std::vector<DTrackTimeBased::DStartTime_t>& start_times);
  bool DoFit(const DTrackWireBased* track, std::vector<DTrackTimeBased::DStartTime_t>& start_times,
             mota::JEventLoop* loop, double mass);
  void FilterDuplicates();
  bool InsertMissingHypotheses();
  void AddMissingTrackHypothesis(std::vector<DTrackTimeBased*>& tracks_to_add,
                                 const DTrackTimeBased* src_track, double my_mass, double q);
  /// `myid` of the generated particle that made most of the hits of kd, or -1; f receives the
  /// fraction of its hits.
  int GetThrownIndex(std::vector<const DMCThrown*>& locMCThrowns, const DKinematicData* kd,
                     double& f);
  /// As above, of the straws and forward points that kd reaches through its associations.
  int GetThrownIndex(const std::vector<const DMCThrown*>& locMCThrowns,
                     const std::vector<const DCDCTrackHit*>& cdc,
                     const std::vector<const DFDCPseudo*>& fdc, double& f);
  double GetTruthMatchingFOM(int trackIndex, const DTrackTimeBased* track,
                             std::vector<const DMCThrown*> mcthrowns);

 private:
  /// The curvature of the track's tracking parameters from its own charge and momentum.
  static void SetCurvatureOfOwnMomentum(DTrackTimeBased& track);
  /// Sets the track's generated particle and the count of its hits that particle made, from the
  /// straws and forward points it reaches.
  void MatchToThrown(DTrackTimeBased& track, const std::vector<const DCDCTrackHit*>& cdc,
                     const std::vector<const DFDCPseudo*>& fdc,
                     const std::vector<const DMCThrown*>& mcthrowns);
  /// Swims rt from the track's state carrying its covariance, which the fit made from the hits
  /// given: scattering is added beyond the outermost of them, and beyond the forward points of a
  /// fit of those alone the track goes on with the momentum and error smoothed there (`end`).
  static void SwimMeasured(DReferenceTrajectory& rt, const DKinematicData& track,
                           const std::vector<const DCDCTrackHit*>& cdc,
                           const std::vector<const DFDCPseudo*>& fdc,
                           const DTrackFitter::measured_end_t& end);
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override;

  /// A copy of a wire-based track without fitting; the hits of one chamber then the other.
  DTrackTimeBased* CopyWireBased(const DTrackWireBased* track, bool forward_hits_first) const;
  /// dE/dx from identification; the central value unless the forward one has more hits.
  void SetEnergyLoss(DTrackTimeBased* track) const;
  /// Fill a shared debug histogram under the ROOT lock.
  void Fill(TH1F* histogram, double x) const;
  void Fill(TH2F* histogram, double x, double y) const;
  /// What one time-based fit of a wire-based track gives, kept apart from the fitter so that
  /// the fits from both signs of a stiff track's charge, and from a short track's other dips,
  /// can be weighed.
  struct FitResult;
  /// The time-based fit of `track` started with charge q; false when it failed or kept too few
  /// of the track's hits. Starts from, and may change, mStartTime and mStartDetector.
  bool FitFrom(const DTrackWireBased& track, double q, mota::JEventLoop* loop, double mass,
               FitResult& result);
  /// The time-based fit of `straws` alone from `start`, kept as FitFrom keeps its fit.
  bool FitFromState(const DTrackWireBased& track, const DKinematicData& start,
                    const std::vector<const DCDCTrackHit*>& straws, double mass, FitResult& result);
  /// The fit of the straws of a track whose dip is not measured (StereoPathOfAnUnmeasuredDip)
  /// started also from other dips about its stereo straws; `fit` becomes the one that describes
  /// them best.
  void FitOtherDips(const DTrackWireBased& track, mota::JEventLoop* loop, double mass,
                    FitResult& fit);
  /// The straws the hit search offered `fit`, followed by those of the track's candidate that it
  /// did not offer and no wire-based track of another candidate holds (none when the fit takes
  /// the wire-based track's hits alone).
  std::vector<const DCDCTrackHit*> StrawsOfferedAndOfTheCandidate(const DTrackWireBased& track,
                                                                  mota::JEventLoop* loop,
                                                                  const FitResult& fit) const;
  /// Reads mInnerStereoRings, mMiddleAxialRadius and mOuterWireRadius from the run's chamber
  /// description.
  void ReadChamberLayout();
  /// See FitOtherDips: the transverse path length (cm) from the track's position to the mean
  /// radius of `straws`' stereo straws when the track is a short central one or a looper whose
  /// circle lies inside the chamber, whose wire-based dip is not measured; else NaN.
  double StereoPathOfAnUnmeasuredDip(const DTrackWireBased& track,
                                     const std::vector<const DCDCTrackHit*>& straws,
                                     double bz) const;
  /// Whether the circle of radius `rc` (cm) from the track's position lies inside the chamber's
  /// outermost wires.
  bool CurlsInsideTheChamber(const DTrackWireBased& track, double rc) const;
  /// The fitter's time-based fit of `straws` alone from `start` and the start time t0.
  DTrackFitter::fit_status_t FitStraws(const DKinematicData& start,
                                       const std::vector<const DCDCTrackHit*>& straws, double mass,
                                       double t0, DetectorSystem_t t0_detector);
  /// The fit just made from `start` with `status`, refitted as its start time from the
  /// chambers asks, kept as `result`; false when it failed or kept too few of the track's hits.
  bool FinishFit(const DTrackWireBased& track, const DKinematicData& start, double mass,
                 DTrackFitter::fit_status_t status, FitResult& result);
  /// The fit the fitter holds as `result`; false when it kept too few of the track's hits.
  bool KeepFit(const DTrackWireBased& track, FitResult& result) const;
  /// The fit from a chambers' start time made again from the start time it measured where that
  /// one is the more precise or disagrees with the chambers', which the track then counts as a
  /// parameter; the first fit is made again where that one does worse.
  void RefitFromOwnStartTime(const DKinematicData& start, double mass);
  /// Of a looper whose whole circle lies inside the chamber, the other half of its first turn
  /// read from the beam line with the other charge (see FitOfTheBestSenseAndDip): its start
  /// state and the event's straws along it that are not the track's; false when the track does
  /// not turn inside the chamber or that half holds fewer than half as many straws.
  bool OtherHalfOfTheTurn(const DTrackWireBased& track, mota::JEventLoop* loop, double mass,
                          DKinematicData& start, std::vector<const DCDCTrackHit*>& other_half);
  /// Which half of a looper's turn left the beam line first, `other_first` for the other half
  /// (OtherHalfOfTheTurn): decided by where the two readings' vertices lie against the target,
  /// or else by their start times (OtherHalfLeftFirst); false when neither decides.
  bool WhichHalfLeftFirst(const DTrackWireBased& track, double mass,
                          const DKinematicData& other_start,
                          const std::vector<const DCDCTrackHit*>& other_straws, bool& other_first);
  /// Whether z (cm) lies within the target's length and `margin` (cm) beyond either end, or the
  /// run describes no target.
  bool InTarget(double z, double margin) const;
  /// Whether the other half of the turn, read from `other_start` on `other_straws`, left the
  /// beam line before the wire-based track's own straws did, by the start times each measures;
  /// false when either fit failed or measured none.
  bool OtherHalfLeftFirst(const DTrackWireBased& track, double mass,
                          const DKinematicData& other_start,
                          const std::vector<const DCDCTrackHit*>& other_straws, bool& other_first);
  /// The fit of the wire-based track's charge, or of the other where the track does not
  /// measure its sign, and of other dips where the track is short, and of a looper the half of
  /// its turn that leaves the beam line first: the one that stands.
  bool FitOfTheBestSenseAndDip(const DTrackWireBased* track, mota::JEventLoop* loop, double mass,
                               FitResult& fit);
  /// The time-based fit of the wire-based track's mass started from the candidate's time-based
  /// track of the nearest other mass, on its hits, appended to the output; false when there is
  /// none, or the fit failed, kept too few of the track's hits or turned its charge.
  bool FitFromAnotherHypothesis(const DTrackWireBased* track,
                                std::vector<DTrackTimeBased::DStartTime_t>& start_times);
  /// The time-based track of that fit, on a trajectory of the pool, appended to the output;
  /// false when its trajectory cannot be swum.
  bool KeepTimeBasedTrack(const DTrackWireBased* track,
                          std::vector<DTrackTimeBased::DStartTime_t>& start_times, double mass,
                          const FitResult& fit);
  /// The fit again from a chambers' start time moved past a hit of the wire-based track that
  /// the fit was not given; `status` is that of the fit just made, the result that of the fit
  /// that stands.
  DTrackFitter::fit_status_t RefitFromTheEarliestHitGiven(const DTrackWireBased& track,
                                                          const DKinematicData& start, double mass,
                                                          DTrackFitter::fit_status_t status);
  /// The event's timing detector objects, from which the start times are matched.
  struct TimingObjects {
    std::vector<const DSCHit*> sc_hits;
    std::vector<const DTOFPoint*> tof_points;
    std::vector<const DBCALShower*> bcal_showers;
    std::vector<const DFCALShower*> fcal_showers;
  };
  /// Appends the start times of the timing detectors whose objects match the trajectory rt: the
  /// hit time less the flight along rt; t0 is the start time the matches are judged against.
  void AppendDetectorStartTimes(const DReferenceTrajectory* rt, double t0,
                                const std::vector<const DSCHit*>& sc_hits,
                                const std::vector<const DTOFPoint*>& tof_points,
                                const std::vector<const DBCALShower*>& bcal_showers,
                                const std::vector<const DFCALShower*>& fcal_showers,
                                std::vector<DTrackTimeBased::DStartTime_t>& start_times) const;
  /// The start times of a hypothesis made from `source` with another mass or charge, matched
  /// along its own trajectory, and the start time it takes from them.
  void TakeStartTimesOfOwnTrajectory(DTrackTimeBased& track, const DTrackTimeBased& source,
                                     const DTrackWireBased& wirebased) const;
  /// Whether charge q is fitted with the mass hypothesis `mass` (GeV).
  bool IsHypothesis(double mass, double q) const;
  bool HeldByAnOutputTrack(const DReferenceTrajectory* rt,
                           const std::vector<DTrackTimeBased*>& extra) const;

  bool DEBUG_HISTS = false;
  int DEBUG_LEVEL = 0;
  double MOMENTUM_CUT_FOR_DEDX = 0.5;
  double MOMENTUM_CUT_FOR_PROTON_ID = 2.0;
  bool PID_FORCE_TRUTH = false;
  unsigned int MIN_CDC_HITS_FOR_TB_FORWARD_TRACKING = 3;
  bool BYPASS_TB_FOR_FORWARD_TRACKS = false;
  double NUM_CDC_SIGMA_CUT = 3.5;
  bool USE_HITS_FROM_WIREBASED_FIT = false;
  DTrackFitter* fitter = nullptr;
  const DParticleID* pid_algorithm = nullptr;
  TrajectoryPool pool;
  std::vector<double> mass_hypotheses_positive;
  std::vector<double> mass_hypotheses_negative;
  size_t MAX_DReferenceTrajectoryPoolSize = 50;
  TH1F* fom_chi2_trk = nullptr;
  TH1F* fom = nullptr;
  TH1F* hitMatchFOM = nullptr;
  TH2F* chi2_trk_mom = nullptr;
  TH2F* Hstart_time = nullptr;
  const DGeometry* geom = nullptr;
  TimingObjects timing;  ///< this event's, read in evnt
  /// The chamber's layout as short tracks are told by it: the outermost ring of the stereo
  /// super layers inside the middle axial one, and that axial super layer's inner radius (cm);
  /// 0 and infinity without a chamber description, when no track counts as short.
  int mInnerStereoRings = 0;
  double mMiddleAxialRadius = std::numeric_limits<double>::infinity();
  /// cm: the radius of the chamber's outermost wire, 0 without a chamber description.
  double mOuterWireRadius = 0.0;
  /// cm: the target's centre and half length, NaN without a target description.
  double mTargetZ = std::numeric_limits<double>::quiet_NaN();
  double mTargetHalfLength = std::numeric_limits<double>::quiet_NaN();
  double mStartTime = 0.0;
  DetectorSystem_t mStartDetector = SYS_NULL;
  /// The fit the fitter holds also measured its start time (RefitFromOwnStartTime).
  bool mStartTimeFitted = false;
  /// The number of measurements of each of this event's fitted tracks: Ndof plus its fitted
  /// parameters, five or six.
  std::unordered_map<const DTrackTimeBased*, int> mMeasurements;
  /// Per candidate of this event (its id) that turns inside the chamber, whether its fits read
  /// the other half of its turn than the wire-based track's (OtherHalfOfTheTurn).
  std::unordered_map<mota::oid_t, bool> mReadsOtherHalf;
  int mNumHypPlus = 0;
  int mNumHypMinus = 0;
  bool dIsNoFieldFlag = false;
  bool USE_SC_TIME = true;
  bool USE_FCAL_TIME = true;
  bool USE_BCAL_TIME = true;
  bool USE_TOF_TIME = true;
  bool SKIP_MASS_HYPOTHESES_WIRE_BASED = false;
  int myevt = 0;
  mota::JApplication* app = nullptr;
};

bool DTrackTimeBased_T0_cmp(DTrackTimeBased::DStartTime_t a, DTrackTimeBased::DStartTime_t b);
bool DTrackTimeBased_cmp(DTrackTimeBased* a, DTrackTimeBased* b);

#endif  // TRACKING_FITTING_DTRACKTIMEBASED_FACTORY_H
