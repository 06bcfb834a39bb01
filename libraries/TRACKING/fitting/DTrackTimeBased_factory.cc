// The time-based track factory's set-up, event loop, start times and single fit. The clone
// filter, the filling of hypotheses and the truth matching are in
// DTrackTimeBased_factory_hypotheses.cc.
#include <BCAL/DBCALShower.h>
#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <START_COUNTER/DSCHit.h>
#include <SplitString.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/fitting/DTrackTimeBased_factory.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/DTrackWireBased_factory.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/TrackHits.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <units.h>

#include <TH1F.h>
#include <TH2F.h>
#include <TMath.h>
#include <TROOT.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSwimLength = 2000.0;   ///< cm
constexpr double kProtonLikeMass = 0.9;  ///< GeV: heavier hypotheses have a momentum cut
/// Parameters of a track fit from a given start time: q/pt, phi, tan(lambda), D and z.
constexpr int kTrackParameters = 5;
/// Widths of the start-time estimates, ns: the track's own, start counter, time-of-flight,
/// calorimeters.
constexpr double kOwnT0Sigma = 5.0;
constexpr double kSCT0Sigma = 0.3;
constexpr double kTOFT0Sigma = 0.1;
constexpr double kCalorimeterT0Sigma = 0.5;
/// The chambers' start time and the one a fit from it measured disagree when they lie more than
/// this many of their combined errors apart.
constexpr double kStartTimesDisagree = 3.0;
/// Steps of tan(lambda) about the wire-based track's dip from which a track of unmeasured dip (a
/// short central track, a looper inside the chamber) is fitted as well, and their number on
/// either side.
constexpr double kDipStep = 0.5;
constexpr int kDipSteps = 2;
/// (GeV/c)^-1: below this |q/pt| the wire-based track's sign is not measured (see DoFit).
constexpr double kUnmeasuredSignQOverPt = 0.4;
/// A hit of the wire-based track this far before every hit of the time-based fit cannot have
/// come from its track.
constexpr double kEarliestHitLead = DTrackFitter::kEarliestHitLead;
constexpr double kMassMatch = 0.01;  ///< GeV: fits of masses closer than this are of one mass
/// Steps of tan(lambda) about a looper's wire-based dip from which the other half of its turn is
/// read, and their number on either side: the wire-based dip of a track near 90 degrees is
/// measured to about 0.15.
constexpr double kTurnDipStep = 0.05;
constexpr int kTurnDipSteps = 4;

bool Usable(DTrackFitter::fit_status_t status) {
  return status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement;
}

/// Whether the fit kept at least half of the hits of the wire-based track it refits, and of the
/// candidate that track was fitted from in the chambers the track reached. The fitter judges
/// only the hits the hit selector gave it, which can be a few of the track's; and a wire-based
/// fit that settled on a wrong track (a wrong turn of a slow looper, a wrong dip) keeps a few of
/// its candidate's hits, which the time-based fit then describes well enough. A fit of those few
/// is no measurement of the track. A slow track that curls on through the end plate into the
/// forward chambers leaves its candidate the forward hits of later turns, which a fit from the
/// target describing its central arms does not follow: the wire-based fit takes none or a few of
/// them, the time-based fit none. They are not the fit's to keep. A chamber's hits of the
/// candidate count where the time-based fit kept hits of that chamber, or the wire-based fit
/// took at least half of them; the wire-based track's own hits always count.
bool KeepsHalfOfTrackHits(const DTrackFitter& fitter, const DTrackWireBased& track) {
  const size_t wire_based[2] = {track_hits::Direct<DCDCTrackHit>(&track).size(),
                                track_hits::Direct<DFDCPseudo>(&track).size()};
  const size_t kept_in[2] = {fitter.GetCDCFitHits().size(), fitter.GetFDCFitHits().size()};
  size_t offered = wire_based[0] + wire_based[1];
  for (const DTrackCandidate* candidate : track_hits::Direct<DTrackCandidate>(&track)) {
    const size_t held[2] = {track_hits::Direct<DCDCTrackHit>(candidate).size(),
                            track_hits::Direct<DFDCPseudo>(candidate).size()};
    size_t counted = 0;
    for (int chamber = 0; chamber < 2; ++chamber) {
      const bool reached = wire_based[chamber] > 0 &&
                           (kept_in[chamber] > 0 || 2 * wire_based[chamber] >= held[chamber]);
      if (reached) counted += held[chamber];
    }
    offered = std::max(offered, counted);
  }
  return 2 * (kept_in[0] + kept_in[1]) >= offered;
}

template <class H>
H* FindOrBook(const char* name, const char* title, int nx, double x0, double x1) {
  if (auto* found = dynamic_cast<H*>(gROOT->FindObject(name))) return found;
  return new H(name, title, nx, x0, x1);
}

TH2F* FindOrBook2(const char* name, const char* title, int nx, double x0, double x1, int ny,
                  double y0, double y1) {
  if (auto* found = dynamic_cast<TH2F*>(gROOT->FindObject(name))) return found;
  return new TH2F(name, title, nx, x0, x1, ny, y0, y1);
}

/// The row of the start-time histogram for a detector.
bool FromChambers(DetectorSystem_t system) {
  return system == SYS_CDC || system == SYS_FDC;
}

/// Whether a fit's own start time measurement `fitted` stands against the chambers' start time
/// `given` (ns), known to kOwnT0Sigma: where it is the more precise, or where the two disagree.
bool RefinesOrContradicts(const DKinematicData& fitted, double given) {
  if (!FromChambers(fitted.t0_detector()) || !std::isfinite(fitted.t0()) ||
      !(fitted.t0_err() > 0.0))
    return false;
  if (fitted.t0_err() < kOwnT0Sigma) return true;
  return std::fabs(fitted.t0() - given) >
         kStartTimesDisagree * std::hypot(fitted.t0_err(), kOwnT0Sigma);
}

int StartTimeCode(DetectorSystem_t system) {
  switch (system) {
    case SYS_CDC:
      return 1;
    case SYS_FDC:
      return 2;
    case SYS_BCAL:
      return 3;
    case SYS_FCAL:
      return 4;
    case SYS_TOF:
      return 5;
    default:
      return 0;
  }
}

}  // namespace

bool DTrackTimeBased_T0_cmp(DTrackTimeBased::DStartTime_t a, DTrackTimeBased::DStartTime_t b) {
  return static_cast<int>(a.system) > static_cast<int>(b.system);
}

bool DTrackTimeBased_cmp(DTrackTimeBased* a, DTrackTimeBased* b) {
  if (a->candidateid != b->candidateid) return a->candidateid < b->candidateid;
  return a->mass() < b->mass();
}

void DTrackTimeBased_factory::Fill(TH1F* histogram, double x) const {
  if (!histogram) return;
  if (app) app->RootWriteLock();
  histogram->Fill(x);
  if (app) app->RootUnLock();
}

void DTrackTimeBased_factory::Fill(TH2F* histogram, double x, double y) const {
  if (!histogram) return;
  if (app) app->RootWriteLock();
  histogram->Fill(x, y);
  if (app) app->RootUnLock();
}

jerror_t DTrackTimeBased_factory::init() {
  MOMENTUM_CUT_FOR_DEDX = 0.5;
  fitter = nullptr;
  MAX_DReferenceTrajectoryPoolSize = 50;
  DEBUG_HISTS = false;
  DEBUG_LEVEL = 0;
  MOMENTUM_CUT_FOR_PROTON_ID = 2.0;
  MIN_CDC_HITS_FOR_TB_FORWARD_TRACKING = 3;
  BYPASS_TB_FOR_FORWARD_TRACKS = false;
  USE_HITS_FROM_WIREBASED_FIT = false;
  NUM_CDC_SIGMA_CUT = 3.5;
  std::string positive = DefaultMassHypotheses(true);
  std::string negative = DefaultMassHypotheses(false);
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIT:USE_HITS_FROM_WIREBASED_FIT", USE_HITS_FROM_WIREBASED_FIT);
    gPARMS->SetDefaultParameter("TRKFIT:BYPASS_TB_FOR_FORWARD_TRACKS",
                                BYPASS_TB_FOR_FORWARD_TRACKS);
    gPARMS->SetDefaultParameter("TRKFIT:MIN_CDC_HITS_FOR_TB_FORWARD_TRACKING",
                                MIN_CDC_HITS_FOR_TB_FORWARD_TRACKING);
    gPARMS->SetDefaultParameter("TRKFIT:DEBUG_HISTS", DEBUG_HISTS);
    gPARMS->SetDefaultParameter("TRKFIT:DEBUG_LEVEL", DEBUG_LEVEL);
    gPARMS->SetDefaultParameter("TRKFIT:MOMENTUM_CUT_FOR_DEDX", MOMENTUM_CUT_FOR_DEDX);
    gPARMS->SetDefaultParameter("TRKFIT:MOMENTUM_CUT_FOR_PROTON_ID", MOMENTUM_CUT_FOR_PROTON_ID);
    gPARMS->SetDefaultParameter("TRKFIT:SKIP_MASS_HYPOTHESES_WIRE_BASED",
                                SKIP_MASS_HYPOTHESES_WIRE_BASED);
    gPARMS->SetDefaultParameter("TRKFIT:MASS_HYPOTHESES_POSITIVE", positive);
    gPARMS->SetDefaultParameter("TRKFIT:MASS_HYPOTHESES_NEGATIVE", negative);
    gPARMS->SetDefaultParameter("TRKFIT:PID_FORCE_TRUTH", PID_FORCE_TRUTH);
    gPARMS->SetDefaultParameter("TRKFIT:USE_SC_TIME", USE_SC_TIME);
    gPARMS->SetDefaultParameter("TRKFIT:USE_TOF_TIME", USE_TOF_TIME);
    gPARMS->SetDefaultParameter("TRKFIT:USE_FCAL_TIME", USE_FCAL_TIME);
    gPARMS->SetDefaultParameter("TRKFIT:USE_BCAL_TIME", USE_BCAL_TIME);
    // The fitter's outlier cut: a straw it leaves out counts at it where fits of other dips
    // are weighed (FitOtherDips).
    gPARMS->SetDefaultParameter("KALMAN:NUM_CDC_SIGMA_CUT", NUM_CDC_SIGMA_CUT);
  }
  SplitString<double>(positive, mass_hypotheses_positive, ",");
  SplitString<double>(negative, mass_hypotheses_negative, ",");
  if (mass_hypotheses_positive.empty()) mass_hypotheses_positive.push_back(0.0);
  if (mass_hypotheses_negative.empty()) mass_hypotheses_negative.push_back(0.0);
  mNumHypPlus = static_cast<int>(mass_hypotheses_positive.size());
  mNumHypMinus = static_cast<int>(mass_hypotheses_negative.size());
  return NOERROR;
}

jerror_t DTrackTimeBased_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  // A run whose tools are missing produces nothing: neither pointer is left from a former run.
  fitter = nullptr;
  pid_algorithm = nullptr;
  app = loop->GetJApplication();
  auto* dapp = dynamic_cast<DApplication*>(app);
  geom = dapp ? dapp->GetDGeometry(runnumber) : nullptr;
  const DMagneticFieldMap* bfield = dapp ? dapp->GetBfield(runnumber) : nullptr;
  dIsNoFieldFlag = dynamic_cast<const DMagneticFieldMapNoField*>(bfield) != nullptr;

  std::vector<const DTrackFitter*> fitters;
  loop->Get(fitters);
  if (fitters.empty() || !fitters[0]) {
    TRKFIT_DIAG << "Unable to get a DTrackFitter object! NO Charged track fitting will be done!"
                << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  std::vector<const DParticleID*> pids;
  loop->Get(pids);
  if (pids.empty() || !pids[0]) {
    TRKFIT_DIAG << "Unable to get a DParticleID object! NO PID will be done!" << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // The fitter is the loop's tool, kept for the loop's life; fitting changes its state.
  fitter = const_cast<DTrackFitter*>(fitters[0]);
  pid_algorithm = pids[0];

  if (DEBUG_HISTS && app) {
    app->Lock();
    fom_chi2_trk =
        FindOrBook<TH1F>("fom_chi2_trk", "PID FOM: #chi^{2}/Ndf from tracking", 1000, 0.0, 100.0);
    fom = FindOrBook<TH1F>("fom", "Combined PID FOM", 1000, 0.0, 1.01);
    hitMatchFOM = FindOrBook<TH1F>("hitMatchFOM", "Total Fraction of Hit Matches", 101, 0.0, 1.01);
    chi2_trk_mom = FindOrBook2("chi2_trk_mom", "Track #chi^{2}/Ndf versus Kinematic #chi^{2}/Ndf",
                               1000, 0.0, 100.0, 1000, 0.0, 100.0);
    Hstart_time =
        FindOrBook2("Hstart_time", "vertex time source vs. time", 300, -50.0, 50.0, 9, -0.5, 8.5);
    app->Unlock("app");
  }
  ReadChamberLayout();
  mTargetZ = std::numeric_limits<double>::quiet_NaN();
  mTargetHalfLength = std::numeric_limits<double>::quiet_NaN();
  double target_length = 0.0;
  if (geom && geom->GetTargetZ(mTargetZ) && geom->GetTargetLength(target_length))
    mTargetHalfLength = 0.5 * target_length;
  pool.Fill(MAX_DReferenceTrajectoryPoolSize, fitter->GetDMagneticFieldMap());
  return NOERROR;
}

jerror_t DTrackTimeBased_factory::fini() {
  pool.Clear();
  return NOERROR;
}

DTrackTimeBased* DTrackTimeBased_factory::CopyWireBased(const DTrackWireBased* track,
                                                        bool forward_hits_first) const {
  auto* copy = new DTrackTimeBased;
  static_cast<DKinematicData&>(*copy) = *track;
  copy->rt = track->rt;
  copy->chisq = track->chisq;
  copy->Ndof = track->Ndof;
  copy->FOM = TMath::Prob(copy->chisq, copy->Ndof);
  copy->pulls = track->pulls;
  copy->trackid = track->id;
  copy->candidateid = track->candidateid;
  const auto cdc = track_hits::Direct<DCDCTrackHit>(track);
  const auto fdc = track_hits::Direct<DFDCPseudo>(track);
  if (forward_hits_first) {
    for (const DFDCPseudo* hit : fdc)
      copy->AddAssociatedObject(hit);
  }
  for (const DCDCTrackHit* hit : cdc)
    copy->AddAssociatedObject(hit);
  if (!forward_hits_first) {
    for (const DFDCPseudo* hit : fdc)
      copy->AddAssociatedObject(hit);
  }
  return copy;
}

jerror_t DTrackTimeBased_factory::evnt(mota::JEventLoop* loop, int eventnumber) {
  myevt = eventnumber;
  mMeasurements.clear();
  mReadsOtherHalf.clear();
  if (!fitter || !pid_algorithm) return NOERROR;
  pool.Trim(MAX_DReferenceTrajectoryPoolSize);

  std::vector<const DTrackWireBased*> tracks;
  loop->Get(tracks);
  if (tracks.empty()) return NOERROR;

  if (dIsNoFieldFlag) {
    for (const DTrackWireBased* track : tracks)
      _data.push_back(CopyWireBased(track, false));
    return NOERROR;
  }

  timing = TimingObjects();
  if (USE_SC_TIME) loop->Get(timing.sc_hits);
  if (USE_TOF_TIME) loop->Get(timing.tof_points);
  if (USE_BCAL_TIME) loop->Get(timing.bcal_showers);
  if (USE_FCAL_TIME) loop->Get(timing.fcal_showers);
  const auto& [sc_hits, tof_points, bcal_showers, fcal_showers] = timing;
  std::vector<const DMCThrown*> mcthrowns;
  loop->Get(mcthrowns, "FinalState");

  std::vector<size_t> unfitted;  // wire-based tracks whose own time-based fit did not stand
  for (size_t i = 0; i < tracks.size(); ++i) {
    const DTrackWireBased* track = tracks[i];
    if (SKIP_MASS_HYPOTHESES_WIRE_BASED) {
      const auto& masses =
          track->charge() < 0.0 ? mass_hypotheses_negative : mass_hypotheses_positive;
      for (double mass : masses) {
        if (mass > kProtonLikeMass && track->momentum().Mag() > MOMENTUM_CUT_FOR_PROTON_ID)
          continue;
        std::vector<DTrackTimeBased::DStartTime_t> start_times;
        CreateStartTimeList(track, sc_hits, tof_points, bcal_showers, fcal_showers, start_times);
        DoFit(track, start_times, loop, mass);
      }
      continue;
    }
    if (BYPASS_TB_FOR_FORWARD_TRACKS) {
      // Forward tracks with few central hits keep their wire-based fit; all others are fitted.
      const auto cdc = track_hits::Direct<DCDCTrackHit>(track);
      const auto fdc = track_hits::Direct<DFDCPseudo>(track);
      if (!fdc.empty() && cdc.size() < MIN_CDC_HITS_FOR_TB_FORWARD_TRACKING) {
        DTrackTimeBased* copy = CopyWireBased(track, true);
        copy->setTime(copy->t0());
        _data.push_back(copy);
        continue;
      }
    }
    const size_t before = _data.size();
    std::vector<DTrackTimeBased::DStartTime_t> start_times;
    CreateStartTimeList(track, sc_hits, tof_points, bcal_showers, fcal_showers, start_times);
    if (!DoFit(track, start_times, loop, track->mass())) unfitted.push_back(i);
    if (PID_FORCE_TRUTH && _data.size() > before)
      _data.back()->FOM = GetTruthMatchingFOM(static_cast<int>(i), _data.back(), mcthrowns);
  }
  // Once every hypothesis had its own fit, those whose fit did not stand start from another's.
  for (size_t i : unfitted) {
    const DTrackWireBased* track = tracks[i];
    const size_t before = _data.size();
    std::vector<DTrackTimeBased::DStartTime_t> start_times;
    CreateStartTimeList(track, sc_hits, tof_points, bcal_showers, fcal_showers, start_times);
    FitFromAnotherHypothesis(track, start_times);
    if (PID_FORCE_TRUTH && _data.size() > before)
      _data.back()->FOM = GetTruthMatchingFOM(static_cast<int>(i), _data.back(), mcthrowns);
  }

  FilterDuplicates();
  InsertMissingHypotheses();

  for (DTrackTimeBased* track : _data) {
    auto cdc = track_hits::All<DCDCTrackHit>(track);
    auto fdc = track_hits::All<DFDCPseudo>(track);
    MatchToThrown(*track, cdc, fdc, mcthrowns);
    track->dCDCRings = pid_algorithm->Get_CDCRingBitPattern(cdc);
    track->dFDCPlanes = pid_algorithm->Get_FDCPlaneBitPattern(fdc);
  }
  return NOERROR;
}

void DTrackTimeBased_factory::MatchToThrown(DTrackTimeBased& track,
                                            const std::vector<const DCDCTrackHit*>& cdc,
                                            const std::vector<const DFDCPseudo*>& fdc,
                                            const std::vector<const DMCThrown*>& mcthrowns) {
  if (mcthrowns.empty()) {
    track.dMCThrownMatchMyID = -1;
    track.dNumHitsMatchedToThrown = 0;
    return;
  }
  double f = 0.0;
  track.dMCThrownMatchMyID = GetThrownIndex(mcthrowns, cdc, fdc, f);
  // Every measurement of the fit, whether or not the fit also measured its start time.
  const auto measured = mMeasurements.find(&track);
  const int measurements = measured != mMeasurements.end() ? measured->second : track.Ndof + 5;
  track.dNumHitsMatchedToThrown = static_cast<int>(static_cast<float>(measurements) * f + 0.01);
}

void DTrackTimeBased_factory::CreateStartTimeList(
    const DTrackWireBased* track, const std::vector<const DSCHit*>& sc_hits,
    const std::vector<const DTOFPoint*>& tof_points,
    const std::vector<const DBCALShower*>& bcal_showers,
    const std::vector<const DFCALShower*>& fcal_showers,
    std::vector<DTrackTimeBased::DStartTime_t>& start_times) {
  start_times.push_back({track->t0(), kOwnT0Sigma, track->t0_detector()});
  AppendDetectorStartTimes(track->rt, track->t0(), sc_hits, tof_points, bcal_showers, fcal_showers,
                           start_times);
  std::stable_sort(start_times.begin(), start_times.end(), DTrackTimeBased_T0_cmp);
  mStartTime = start_times.front().t0;
  mStartDetector = start_times.front().system;
}

void DTrackTimeBased_factory::AppendDetectorStartTimes(
    const DReferenceTrajectory* rt, double t0_in, const std::vector<const DSCHit*>& sc_hits,
    const std::vector<const DTOFPoint*>& tof_points,
    const std::vector<const DBCALShower*>& bcal_showers,
    const std::vector<const DFCALShower*>& fcal_showers,
    std::vector<DTrackTimeBased::DStartTime_t>& start_times) const {
  double variance = 0.0;
  double t0 = t0_in;
  if (pid_algorithm->MatchToSC(rt, sc_hits, t0, variance, false))
    start_times.push_back({t0, kSCT0Sigma, SYS_START});
  t0 = t0_in;
  if (pid_algorithm->MatchToTOF(rt, tof_points, t0, variance))
    start_times.push_back({t0, kTOFT0Sigma, SYS_TOF});
  t0 = t0_in;
  if (pid_algorithm->MatchToBCAL(rt, bcal_showers, t0, variance))
    start_times.push_back({t0, kCalorimeterT0Sigma, SYS_BCAL});
  t0 = t0_in;
  if (pid_algorithm->MatchToFCAL(rt, fcal_showers, t0, variance))
    start_times.push_back({t0, kCalorimeterT0Sigma, SYS_FCAL});
}

// A detector's start time is its hit time less the flight along the track, which depends on
// the mass and the charge that the track is swum with: a hypothesis copied from a fit of
// another mass takes the start times its own trajectory's matches give. (A kaon's start time
// from the wall is a pion's late by the difference of their flights, 16 ns for 0.3 GeV/c at 20
// degrees, and puts the pion out of time with every detector.) A detector the source matched
// and the copy's trajectory does not meet keeps the source's time, late or early by only the
// flight's difference, which a start from the chambers would exceed many times over.
void DTrackTimeBased_factory::TakeStartTimesOfOwnTrajectory(
    DTrackTimeBased& track, const DTrackTimeBased& source, const DTrackWireBased& wirebased) const {
  std::vector<DTrackTimeBased::DStartTime_t> start_times = {
      {wirebased.t0(), kOwnT0Sigma, wirebased.t0_detector()}};
  AppendDetectorStartTimes(track.rt, wirebased.t0(), timing.sc_hits, timing.tof_points,
                           timing.bcal_showers, timing.fcal_showers, start_times);
  const auto matched = [&start_times](DetectorSystem_t system) {
    return std::any_of(start_times.begin(), start_times.end(),
                       [system](const auto& s) { return s.system == system; });
  };
  for (const DTrackTimeBased::DStartTime_t& s : source.start_times) {
    const bool detector = s.system == SYS_START || s.system == SYS_TOF || s.system == SYS_BCAL ||
                          s.system == SYS_FCAL;
    if (detector && !matched(s.system)) start_times.push_back(s);
  }
  std::stable_sort(start_times.begin(), start_times.end(), DTrackTimeBased_T0_cmp);
  DTrackTimeBased::DStartTime_t start = start_times.front();
  // As a fit does: without a detector's time, the chambers' time the source's fit measured,
  // and none later than the source's, which its hits allowed.
  if (FromChambers(start.system) && FromChambers(source.t0_detector()) &&
      std::isfinite(source.t0()) && source.t0_err() > 0.0 && source.t0_err() < start.t0_sigma) {
    start = {source.t0(), source.t0_err(), source.t0_detector()};
  }
  if (FromChambers(start.system) && FromChambers(source.t0_detector()))
    start.t0 = std::min(start.t0, source.t0());
  track.setTime(start.t0);
  track.setT0(start.t0, start.t0_sigma, start.system);
  track.start_times = std::move(start_times);
}

void DTrackTimeBased_factory::SetEnergyLoss(DTrackTimeBased* track) const {
  pid_algorithm->CalcDCdEdx(track, track->ddEdx_FDC, track->ddx_FDC, track->ddEdx_CDC,
                            track->ddx_CDC, track->dNumHitsUsedFordEdx_FDC,
                            track->dNumHitsUsedFordEdx_CDC);
  const bool central = track->dNumHitsUsedFordEdx_CDC >= track->dNumHitsUsedFordEdx_FDC;
  track->setdEdx(central ? track->ddEdx_CDC : track->ddEdx_FDC);
}

// The start time of the chambers alone comes from the earliest hit, late by that hit's drift
// time, and the drift distances of the fit from it come out short. The fit measures the start
// time again from its hits' distances; the same hits fitted once more from that time give the
// distances, and so the track and its start time, without the earliest hit's lateness. That
// start time is then one more parameter the hits determine: the refit takes it with the error
// the fit measured it to, and the track counts a degree of freedom fewer. Should the refit fail
// or keep fewer hits than the first (the measured start time was then far off), the first is
// made again. The two fits' probabilities are no fair comparison: the first took its start time
// as known only to the chambers' few ns, which lowers every straw's chi-square, and keeping the
// refit only where its probability came out higher would favour fits of small chi-square.
//
// The fit's measurement replaces the chambers' where it is the more precise, and also where the
// two disagree: the chambers' time then came from one hit that the track's other hits
// contradict, a noise pulse before the track or a straw that the track passed far from its
// wire, tens of ns early or late.
void DTrackTimeBased_factory::RefitFromOwnStartTime(const DKinematicData& track, double mass) {
  const DKinematicData& fitted = fitter->GetFitParameters();
  if (!RefinesOrContradicts(fitted, mStartTime)) return;
  const double first_t0 = mStartTime;
  const DetectorSystem_t first_detector = mStartDetector;
  const int first_ndof = fitter->GetNdof();
  DKinematicData from = track;
  from.setMass(mass);
  from.setT0(fitted.t0(), fitted.t0_err(), fitted.t0_detector());
  mStartTime = fitted.t0();
  mStartDetector = fitted.t0_detector();
  const auto status = fitter->FitTrack(from);
  const bool fitted_again =
      status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement;
  if (fitted_again && fitter->GetNdof() >= first_ndof) {
    mStartTimeFitted = true;
    return;
  }
  mStartTime = first_t0;
  mStartDetector = first_detector;
  fitter->FitTrack(track.position(), track.momentum(), track.charge(), mass, mStartTime,
                   mStartDetector);
}

// The chambers' own start time is the wire-based fit's earliest hit less that hit's flight and
// drift times. That fit measures no drift time, and it takes a noise pulse on a straw along the
// track, even one from long before the track, as one of its hits; the hit selector of the
// time-based fit, which weighs drift distances, leaves it out. The start time then stands that
// pulse's lead before all the hits the fit is given: every drift distance comes out long, and
// the fit keeps half of the straws on a track far off. When the earliest hit given comes more
// than kEarliestHitLead after the wire-based fit's earliest, the start time moves along by the
// difference, as it does when the fitter itself sets such a hit aside, and the fit from it
// stands if it keeps as many hits and describes them at least as well (or the first failed).
DTrackFitter::fit_status_t DTrackTimeBased_factory::RefitFromTheEarliestHitGiven(
    const DTrackWireBased& track, const DKinematicData& start, double mass,
    DTrackFitter::fit_status_t status) {
  if (!FromChambers(mStartDetector)) return status;
  const double lead =
      track_hits::EarliestTime(fitter->GetCDCInputHits(), fitter->GetFDCInputHits()) -
      track_hits::EarliestTime(track_hits::Direct<DCDCTrackHit>(&track),
                               track_hits::Direct<DFDCPseudo>(&track));
  if (!std::isfinite(lead) || !(lead > kEarliestHitLead)) return status;
  const bool first_usable = Usable(status);
  const int first_ndof = fitter->GetNdof();
  const double first_probability = TMath::Prob(fitter->GetChisq(), first_ndof);
  const double first_t0 = mStartTime;
  mStartTime += lead;
  const auto refit = fitter->FitTrack(start.position(), start.momentum(), start.charge(), mass,
                                      mStartTime, mStartDetector);
  const bool no_worse = fitter->GetNdof() >= first_ndof &&
                        TMath::Prob(fitter->GetChisq(), fitter->GetNdof()) >= first_probability;
  if (Usable(refit) && (!first_usable || no_worse)) return refit;
  mStartTime = first_t0;
  if (!first_usable) return status;
  return fitter->FitTrack(start.position(), start.momentum(), start.charge(), mass, mStartTime,
                          mStartDetector);
}

struct DTrackTimeBased_factory::FitResult {
  DKinematicData params;
  double chisq = 0.0;
  int ndf = 0;
  std::vector<DTrackFitter::pull_t> pulls;
  std::vector<const DCDCTrackHit*> cdc;
  std::vector<const DFDCPseudo*> fdc;
  unsigned int potential_cdc = 0, potential_fdc = 0;
  std::vector<const DCDCTrackHit*> offered_cdc;
  double start_time = 0.0;
  DetectorSystem_t start_detector = SYS_NULL;
  bool start_time_fitted = false;  ///< the fit also measured its start time (see above)
  /// ns: the latest start time the fitted hits allow (DTrackFitter::GetLatestStartTime)
  double latest_start_time = std::numeric_limits<double>::infinity();
  DTrackFitter::measured_end_t measured_end;
};

bool DTrackTimeBased_factory::FitFrom(const DTrackWireBased& track, double q,
                                      mota::JEventLoop* loop, double mass, FitResult& result) {
  DKinematicData start = track;
  start.setCharge(q);
  const auto fit_wire_based_hits = [&]() {
    fitter->AddHits(track_hits::Direct<DFDCPseudo>(&track));
    fitter->AddHits(track_hits::Direct<DCDCTrackHit>(&track));
    return fitter->FitTrack(start.position(), start.momentum(), start.charge(), mass, mStartTime,
                            mStartDetector);
  };
  DTrackFitter::fit_status_t status;
  if (USE_HITS_FROM_WIREBASED_FIT) {
    fitter->Reset();
    fitter->SetFitType(DTrackFitter::kTimeBased);
    status = fit_wire_based_hits();
  } else {
    fitter->SetFitType(DTrackFitter::kTimeBased);
    status = fitter->FindHitsAndFitTrack(start, track.rt, loop, mass, track.Ndof + 5, mStartTime,
                                         mStartDetector);
    if (status == DTrackFitter::kFitNotDone) status = fit_wire_based_hits();
  }
  return FinishFit(track, start, mass, status, result);
}

bool DTrackTimeBased_factory::FitFromState(const DTrackWireBased& track,
                                           const DKinematicData& start,
                                           const std::vector<const DCDCTrackHit*>& straws,
                                           double mass, FitResult& result) {
  return FinishFit(track, start, mass, FitStraws(start, straws, mass, mStartTime, mStartDetector),
                   result);
}

DTrackFitter::fit_status_t DTrackTimeBased_factory::FitStraws(
    const DKinematicData& start, const std::vector<const DCDCTrackHit*>& straws, double mass,
    double t0, DetectorSystem_t t0_detector) {
  fitter->Reset();
  fitter->SetFitType(DTrackFitter::kTimeBased);
  fitter->AddHits(straws);
  return fitter->FitTrack(start.position(), start.momentum(), start.charge(), mass, t0,
                          t0_detector);
}

bool DTrackTimeBased_factory::FinishFit(const DTrackWireBased& track, const DKinematicData& start,
                                        double mass, DTrackFitter::fit_status_t status,
                                        FitResult& result) {
  if (status != DTrackFitter::kFitNotDone)
    status = RefitFromTheEarliestHitGiven(track, start, mass, status);
  if (!Usable(status)) return false;
  mStartTimeFitted = false;
  if (FromChambers(mStartDetector)) RefitFromOwnStartTime(start, mass);
  return KeepFit(track, result);
}

bool DTrackTimeBased_factory::KeepFit(const DTrackWireBased& track, FitResult& result) const {
  if (!KeepsHalfOfTrackHits(*fitter, track)) {
    if (DEBUG_LEVEL > 1) TRKFIT_DIAG << "Fit kept fewer than half of the track's hits" << std::endl;
    return false;
  }
  result.params = fitter->GetFitParameters();
  result.chisq = fitter->GetChisq();
  result.ndf = fitter->GetNdof();
  result.start_time_fitted = mStartTimeFitted;
  result.pulls = fitter->GetPulls();
  result.cdc = fitter->GetCDCFitHits();
  result.fdc = fitter->GetFDCFitHits();
  result.potential_cdc = fitter->GetNumPotentialCDCHits();
  result.potential_fdc = fitter->GetNumPotentialFDCHits();
  result.offered_cdc = fitter->GetCDCInputHits();
  result.start_time = mStartTime;
  result.start_detector = mStartDetector;
  result.latest_start_time = fitter->GetLatestStartTime();
  result.measured_end = fitter->GetMeasuredEnd();
  return true;
}

// A short central track has no forward points, its stereo straws all lie inside the middle
// axial super layer, and its circle would carry it through that super layer: it stops before it
// by its range, or leaves through the end plate. A track that turns back inside the stereo
// super layers (2 rc below the middle axial one's radius) is no such track: its candidate's
// circle is itself in doubt, and the path length below holds on the way out alone. On a circle
// of radius rc = pt / (k |Bz|) through the beam line, s = 2 rc asin(R / 2rc) at radius R.
//
// A looper whose whole circle lies inside the chamber loses energy along its turns in the
// chamber's matter (a pion of 0.15 GeV/c 5-9% of its pt each half turn), and its later turns lie
// on smaller circles than its first: the finder's one circle through them misses the stereo
// straws by centimetres, tens of centimetres in z, and the dip of such pions at 60 degrees comes
// out more than 0.3 off in tan(lambda) for two in five of them. Its path to the stereo straws is
// taken on the way out as well.
double DTrackTimeBased_factory::StereoPathOfAnUnmeasuredDip(
    const DTrackWireBased& track, const std::vector<const DCDCTrackHit*>& straws, double bz) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double pt = track.momentum().Perp();
  if (!(pt > 0.0) || !(std::fabs(bz) > 0.0) || !track_hits::Direct<DFDCPseudo>(&track).empty())
    return kNaN;
  const double rc = pt / (k_pt_per_tesla_cm * std::fabs(bz));
  const bool curls = CurlsInsideTheChamber(track, rc);
  if (!(2.0 * rc > mMiddleAxialRadius) && !curls) return kNaN;
  double radius = 0.0;
  int stereo = 0;
  for (const DCDCTrackHit* hit : straws) {
    if (!hit->wire || hit->wire->stereo == 0.0f) continue;
    if (hit->wire->ring > mInnerStereoRings && !curls) return kNaN;
    radius += hit->wire->origin.Perp();
    ++stereo;
  }
  if (stereo == 0) return kNaN;
  radius /= stereo;
  return 2.0 * rc * std::asin(std::min(1.0, radius / (2.0 * rc)));
}

bool DTrackTimeBased_factory::CurlsInsideTheChamber(const DTrackWireBased& track, double rc) const {
  return track.position().Perp() + 2.0 * rc < mOuterWireRadius;
}

void DTrackTimeBased_factory::ReadChamberLayout() {
  mInnerStereoRings = 0;
  mMiddleAxialRadius = std::numeric_limits<double>::infinity();
  std::vector<std::vector<DCDCWire*>> rings;
  if (geom) geom->GetCDCWires(rings);
  bool stereo_seen = false;
  for (size_t i = 0; i < rings.size() && mInnerStereoRings == 0; ++i) {
    if (rings[i].empty()) continue;
    const bool stereo = rings[i].front()->stereo != 0.0f;
    if (stereo_seen && !stereo) {
      mInnerStereoRings = static_cast<int>(i);
      mMiddleAxialRadius = rings[i].front()->origin.Perp();
    }
    stereo_seen = stereo_seen || stereo;
  }
  mOuterWireRadius = 0.0;
  for (const std::vector<DCDCWire*>& ring : rings) {
    for (DCDCWire* wire : ring) {
      mOuterWireRadius = std::max(mOuterWireRadius, static_cast<double>(wire->origin.Perp()));
      delete wire;
    }
  }
}

// The stereo straws of a track that stops before the middle axial super layer lie within a few
// centimetres of path, and the circle through the wires misses them by a few millimetres, which
// their stereo angle turns into centimetres of z: the wire-based dip is hardly measured, and the
// time-based fit settles in the minimum of the drift distances nearest to it. The same straws,
// with the candidate's (StrawsOfferedAndOfTheCandidate), fitted from dips about it, each turned
// about the stereo straws' mean path length so that the track still passes them at the z it had
// there, find the other minima; the fit that describes the straws best stands. So are a looper's
// straws, whose dip the finder's circle does not measure either (StereoPathOfAnUnmeasuredDip). Any
// other track is fitted once.
void DTrackTimeBased_factory::FitOtherDips(const DTrackWireBased& track, mota::JEventLoop* loop,
                                           double mass, FitResult& fit) {
  const DVector3 position = track.position();
  const DVector3 momentum = track.momentum();
  const double pt = momentum.Perp();
  const double bz = fitter->GetDMagneticFieldMap()->GetBz(position.X(), position.Y(), position.Z());
  const double s = StereoPathOfAnUnmeasuredDip(track, track_hits::Direct<DCDCTrackHit>(&track), bz);
  if (!std::isfinite(s)) return;
  const DKinematicData& fitted = fit.params;
  const double tanl = momentum.Z() / pt;
  const std::vector<const DCDCTrackHit*> straws = StrawsOfferedAndOfTheCandidate(track, loop, fit);
  // The candidate's straws that the hit search did not offer are fitted from the wire-based
  // track's own dip as well.
  const bool candidate_adds = straws.size() > fit.offered_cdc.size();
  // The fitter's description of all the straws: its chi-square, and each straw it left out at
  // its outlier cut.
  const double cut_sq = NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT;
  const auto of_all = [&straws, cut_sq](double chisq, size_t used) {
    return chisq + cut_sq * static_cast<double>(straws.size() - std::min(used, straws.size()));
  };
  // Each dip is fitted once from the start time the first fit began with; the one that
  // describes the straws best is fitted as the first was, its start time measured again.
  const double start_time = mStartTime;
  const DetectorSystem_t start_detector = mStartDetector;
  // When the best is the last dip fitted, the fitter still holds that fit, which fitting the
  // same straws from the same state again would only repeat.
  DKinematicData best = track;
  double best_of_all = std::numeric_limits<double>::infinity();
  DTrackFitter::fit_status_t best_status = DTrackFitter::kFitNotDone;
  bool fitter_holds_best = false;
  for (int step = -kDipSteps; step <= kDipSteps; ++step) {
    if (step == 0 && !candidate_adds) continue;
    const double turn = step * kDipStep;
    DKinematicData start = track;
    start.setCharge(fitted.charge());
    start.setPosition(DVector3(position.X(), position.Y(), position.Z() - s * turn));
    start.setMomentum(DVector3(momentum.X(), momentum.Y(), pt * (tanl + turn)));
    const auto status = FitStraws(start, straws, mass, start_time, start_detector);
    fitter_holds_best = false;
    if (!Usable(status)) continue;
    const double described = of_all(fitter->GetChisq(), fitter->GetCDCFitHits().size());
    if (described < best_of_all) {
      best_of_all = described;
      best = start;
      best_status = status;
      fitter_holds_best = true;
    }
  }
  if (!std::isfinite(best_of_all)) return;
  FitResult other;
  const bool finished = fitter_holds_best ? FinishFit(track, best, mass, best_status, other)
                                          : FitFromState(track, best, straws, mass, other);
  if (finished && of_all(other.chisq, other.cdc.size()) < of_all(fit.chisq, fit.cdc.size())) {
    fit = std::move(other);
  }
}

// The hit search of the first time-based fit offers the straws near the wire-based track, and a
// wire-based fit that settled in a wrong dip's minimum lies away from the candidate's other
// straws of the same track (a proton of 0.3 GeV/c at 60 degrees that stops in the stereo rings
// keeps 8 of its candidate's 15): fits from other dips judged on those alone cannot find the dip
// that describes all of them. The candidate's straws join the offered ones, each once, unless
// the time-based fit is to take the wire-based track's hits alone (USE_HITS_FROM_WIREBASED_FIT).
// Near the vertex of several tracks a candidate holds straws of the others, which their own
// wire-based fits describe: those are not this track's to claim.
std::vector<const DCDCTrackHit*> DTrackTimeBased_factory::StrawsOfferedAndOfTheCandidate(
    const DTrackWireBased& track, mota::JEventLoop* loop, const FitResult& fit) const {
  std::vector<const DCDCTrackHit*> straws = fit.offered_cdc;
  if (USE_HITS_FROM_WIREBASED_FIT) return straws;
  std::vector<const DTrackWireBased*> wire_based;
  loop->Get(wire_based);
  const auto of_another_track = [&wire_based, &track](const DCDCTrackHit* straw) {
    return std::any_of(wire_based.begin(), wire_based.end(), [&](const DTrackWireBased* other) {
      if (other->candidateid == track.candidateid) return false;
      const auto held = track_hits::Direct<DCDCTrackHit>(other);
      return std::find(held.begin(), held.end(), straw) != held.end();
    });
  };
  for (const DTrackCandidate* candidate : track_hits::Direct<DTrackCandidate>(&track)) {
    for (const DCDCTrackHit* straw : track_hits::Direct<DCDCTrackHit>(candidate)) {
      if (std::find(straws.begin(), straws.end(), straw) == straws.end() &&
          !of_another_track(straw))
        straws.push_back(straw);
    }
  }
  return straws;
}

// The finder's circle through the wires measures a track's curvature to about 0.13 (GeV/c)^-1
// in q/pt, and the wire-based fit keeps the sign it is given: of a track stiffer than three of
// those widths the sign is not measured until the straws' drift distances enter. The time-based
// fit, started on the wrong side of q/pt = 0, can settle on a track of that sign through a part
// of the straws, dropping the others as outliers; started from both signs, the fit that
// describes more of the hits is the track, the lower chi-square telling two fits of as many
// apart. A track without straws gains no such measurement: its sign stays the one it was given.
bool DTrackTimeBased_factory::DoFit(const DTrackWireBased* track,
                                    std::vector<DTrackTimeBased::DStartTime_t>& start_times,
                                    mota::JEventLoop* loop, double mass) {
  if (DEBUG_LEVEL > 1) {
    std::cerr << __FILE__ << ":" << __LINE__ << std::endl;
    TRKFIT_DIAG << "---- Starting time based fit with mass: " << mass << std::endl;
  }
  FitResult fit;
  if (!FitOfTheBestSenseAndDip(track, loop, mass, fit)) return false;
  mStartTime = fit.start_time;
  mStartDetector = fit.start_detector;
  return KeepTimeBasedTrack(track, start_times, mass, fit);
}

// The finder's circle gives a slowing proton the momentum its straws show on average, well
// below the one it left the target with: its wire-based fit, swum from there with a proton's
// loss, ranges out among the straws and takes only the inner ones, and the time-based fit from
// it keeps fewer than half of the track's hits, while the pion's and kaon's fits describe them
// all. Filled in from one of those, the proton would report a lighter mass's fit, chi-square and
// covariance as its own. Instead it is fitted from the time-based track of the candidate's
// nearest other mass, on that track's hits, with the momentum its own mass needs to arrive at
// them as that track does; the fit stands on the terms of any other (kept hits, start time), and
// where it keeps the charge of the track it started from, which that track's fit measured.
bool DTrackTimeBased_factory::FitFromAnotherHypothesis(
    const DTrackWireBased* track, std::vector<DTrackTimeBased::DStartTime_t>& start_times) {
  const double mass = track->mass();
  const DTrackTimeBased* source = nullptr;
  for (const DTrackTimeBased* fitted : _data) {
    if (fitted->candidateid != track->candidateid || fitted->charge() != track->charge() ||
        std::fabs(fitted->mass() - mass) < kMassMatch)
      continue;
    if (!source || std::fabs(fitted->mass() - mass) < std::fabs(source->mass() - mass))
      source = fitted;
  }
  if (!source) return false;
  DKinematicData start = *source;
  start.setMass(mass);
  DReferenceTrajectory* rt = pool.At(_data.size(), fitter->GetDMagneticFieldMap());
  const double p = fitter->MomentumForMass(*source, source->mass(), rt, mass);
  rt->Reset();
  if (p > 0.0 && std::isfinite(p)) start.setMomentum(p * source->momentum().Unit());
  mStartTime = start_times.front().t0;
  mStartDetector = start_times.front().system;
  fitter->Reset();
  fitter->SetFitType(DTrackFitter::kTimeBased);
  fitter->AddHits(track_hits::Direct<DFDCPseudo>(source));
  fitter->AddHits(track_hits::Direct<DCDCTrackHit>(source));
  const auto status = fitter->FitTrack(start.position(), start.momentum(), start.charge(), mass,
                                       mStartTime, mStartDetector);
  FitResult fit;
  if (!FinishFit(*track, start, mass, status, fit)) return false;
  if (fit.params.charge() != start.charge()) return false;
  mStartTime = fit.start_time;
  mStartDetector = fit.start_detector;
  return KeepTimeBasedTrack(track, start_times, mass, fit);
}

bool DTrackTimeBased_factory::FitOfTheBestSenseAndDip(const DTrackWireBased* track,
                                                      mota::JEventLoop* loop, double mass,
                                                      FitResult& fit) {
  const double start_time = mStartTime;
  const DetectorSystem_t start_detector = mStartDetector;
  bool have_fit = FitFrom(*track, track->charge(), loop, mass, fit);
  const double q_over_pt = track->charge() / track->momentum().Perp();
  if (std::fabs(q_over_pt) < kUnmeasuredSignQOverPt &&
      !track_hits::Direct<DCDCTrackHit>(track).empty()) {
    mStartTime = start_time;
    mStartDetector = start_detector;
    FitResult other;
    if (FitFrom(*track, -track->charge(), loop, mass, other) &&
        (!have_fit || other.ndf > fit.ndf || (other.ndf == fit.ndf && other.chisq < fit.chisq))) {
      fit = std::move(other);
      have_fit = true;
    }
  }
  if (!have_fit) return false;
  if (!fit.offered_cdc.empty()) {
    mStartTime = start_time;
    mStartDetector = start_detector;
    FitOtherDips(*track, loop, mass, fit);
  }
  // One reading of a looper's turn for all of its candidate's hypotheses, that of the first
  // fitted: a candidate's fits of both charges would publish each hypothesis twice.
  const auto decided = mReadsOtherHalf.find(track->candidateid);
  if (decided != mReadsOtherHalf.end() && !decided->second) return true;
  DKinematicData other_start;
  std::vector<const DCDCTrackHit*> other_straws;
  if (!OtherHalfOfTheTurn(*track, loop, mass, other_start, other_straws))
    return decided == mReadsOtherHalf.end();
  if (decided == mReadsOtherHalf.end()) {
    bool other_first = false;
    if (!WhichHalfLeftFirst(*track, mass, other_start, other_straws, other_first)) return true;
    mReadsOtherHalf[track->candidateid] = other_first;
    if (!other_first) return true;
  }
  mStartTime = start_time;
  mStartDetector = start_detector;
  FitResult other_half;
  if (!FitFromState(*track, other_start, other_straws, mass, other_half)) return false;
  fit = std::move(other_half);
  return true;
}

// A track that turns inside the chamber comes back to the beam line a turn later, 2 pi R
// tan(lambda) = 2 pi pz / (k_pt_per_tesla_cm |Bz|) along it in z, and each half of that turn, read
// from the beam line outward, is a track of its own: the outgoing half with the track's charge, the
// returning half, from the point where the track came back and with its momentum reversed, with
// the other. Straws cannot tell the two apart, nor, where both vertices lie near the target, the
// finder, which keeps one of them. The times do: the outgoing half leaves the beam line at the
// track's start time, while the returning half read outward puts its hits half a turn later
// along a path that runs against their order of flight, and its fitted start time comes out
// later by about half a turn's flight time (3.6 ns for a pion of 0.15 GeV/c in 2 T). Of the two
// readings, each with the start time its own drift distances measure, the one that started the
// earlier is the track.
//
// Near 90 degrees the wire-based dip is measured to about 0.15 only, which moves the far vertex
// by 2 pi R times that, tens of centimetres, and the stereo straws of the other half by more
// than a straw's radius: the other half is read from the dips about the track's in steps of
// kTurnDipStep, and the reading that collects the most straws is fitted.
bool DTrackTimeBased_factory::OtherHalfOfTheTurn(const DTrackWireBased& track,
                                                 mota::JEventLoop* loop, double mass,
                                                 DKinematicData& start,
                                                 std::vector<const DCDCTrackHit*>& other_half) {
  if (!track_hits::Direct<DFDCPseudo>(&track).empty()) return false;
  const std::vector<const DCDCTrackHit*> own = track_hits::Direct<DCDCTrackHit>(&track);
  if (own.empty() || !(mOuterWireRadius > 0.0)) return false;
  const DVector3 vertex = track.position(), momentum = track.momentum();
  const double bz =
      std::fabs(fitter->GetDMagneticFieldMap()->GetBz(vertex.X(), vertex.Y(), vertex.Z()));
  const double pt = momentum.Perp();
  if (!(bz > 0.0) || !(pt > 0.0)) return false;
  const double radius = pt / (k_pt_per_tesla_cm * bz);
  if (!CurlsInsideTheChamber(track, radius)) return false;
  std::vector<const DTrackHitSelector*> selectors;
  loop->Get(selectors);
  if (selectors.empty()) return false;
  std::vector<const DCDCTrackHit*> event_straws, others;
  other_half.clear();
  loop->Get(event_straws);
  for (const DCDCTrackHit* hit : event_straws) {
    if (std::find(own.begin(), own.end(), hit) == own.end()) others.push_back(hit);
  }
  DReferenceTrajectory* rt = pool.At(_data.size(), fitter->GetDMagneticFieldMap());
  start = track;
  start.setMass(mass);
  start.setCharge(-track.charge());
  for (int step = -kTurnDipSteps; step <= kTurnDipSteps; ++step) {
    const double tanl = momentum.Z() / pt + step * kTurnDipStep;
    const DVector3 far_vertex = vertex + DVector3(0.0, 0.0, 2.0 * M_PI * radius * tanl);
    const DVector3 reversed(-momentum.X(), -momentum.Y(), -pt * tanl);
    rt->Reset();
    rt->SetMass(mass);
    rt->SetDGeometry(geom);
    rt->q = static_cast<float>(-track.charge());
    rt->Swim(far_vertex, reversed, -track.charge(), nullptr, kSwimLength, nullptr);
    if (rt->Nswim_steps <= 1) continue;
    std::vector<const DCDCTrackHit*> collected;
    selectors.front()->GetCDCHits(DTrackHitSelector::kWireBased, rt, others, collected,
                                  static_cast<int>(own.size()) + kTrackParameters);
    if (collected.size() > other_half.size()) {
      other_half = std::move(collected);
      start.setPosition(far_vertex);
      start.setMomentum(reversed);
    }
  }
  rt->Reset();
  return 2 * other_half.size() >= own.size();
}

// A vertex in the target and one farther from it than the dip's uncertainty can move a turn's
// vertex tell the readings apart: the track came from the target. Otherwise the start times
// decide.
bool DTrackTimeBased_factory::WhichHalfLeftFirst(
    const DTrackWireBased& track, double mass, const DKinematicData& other_start,
    const std::vector<const DCDCTrackHit*>& other_straws, bool& other_first) {
  const DVector3 vertex = track.position();
  const double own_z = vertex.Z(), other_z = other_start.position().Z();
  const double bz = fitter->GetDMagneticFieldMap()->GetBz(vertex.X(), vertex.Y(), own_z);
  const double turn = 2.0 * M_PI * track.momentum().Perp() / (k_pt_per_tesla_cm * std::fabs(bz));
  const double reach = turn * kTurnDipSteps * kTurnDipStep;
  other_first = false;
  if (InTarget(other_z, 0.0) && !InTarget(own_z, reach)) {
    other_first = true;
    return true;
  }
  if (InTarget(own_z, 0.0) && !InTarget(other_z, reach)) return true;
  return OtherHalfLeftFirst(track, mass, other_start, other_straws, other_first);
}

bool DTrackTimeBased_factory::InTarget(double z, double margin) const {
  return !(std::fabs(z - mTargetZ) > mTargetHalfLength + margin);
}

// Each reading fitted from the chambers' own start time, which its straws then measure: a start
// counter's time, taken where the track crossed it near the beam line, would give both the same.
bool DTrackTimeBased_factory::OtherHalfLeftFirst(
    const DTrackWireBased& track, double mass, const DKinematicData& other_start,
    const std::vector<const DCDCTrackHit*>& other_straws, bool& other_first) {
  DKinematicData own_start = track;
  own_start.setMass(mass);
  const std::pair<const DKinematicData*, const std::vector<const DCDCTrackHit*>*> readings[2] = {
      {&own_start, nullptr}, {&other_start, &other_straws}};
  const std::vector<const DCDCTrackHit*> own_straws = track_hits::Direct<DCDCTrackHit>(&track);
  double start_times[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k) {
    mStartTime = track.t0();
    mStartDetector = SYS_CDC;
    FitResult reading;
    const auto& straws = readings[k].second ? *readings[k].second : own_straws;
    if (!FitFromState(track, *readings[k].first, straws, mass, reading) ||
        !reading.start_time_fitted)
      return false;
    start_times[k] = reading.start_time;
  }
  other_first = start_times[1] < start_times[0];
  return true;
}

bool DTrackTimeBased_factory::KeepTimeBasedTrack(
    const DTrackWireBased* track, std::vector<DTrackTimeBased::DStartTime_t>& start_times,
    double mass, const FitResult& fit) {
  // The entry after the event's tracks: a fit whose track is not kept leaves it to the next.
  DReferenceTrajectory* rt = pool.At(_data.size(), fitter->GetDMagneticFieldMap());
  const DKinematicData& fitted = fit.params;
  auto* timebased = new DTrackTimeBased;
  static_cast<DKinematicData&>(*timebased) = fitted;
  rt->SetMass(mass);
  rt->SetDGeometry(geom);
  rt->SetEnergyLoss(fitter->CorrectsForEnergyLoss());
  rt->q = static_cast<float>(fitted.charge());
  SwimMeasured(*rt, fitted, fit.cdc, fit.fdc, fit.measured_end);
  if (rt->Nswim_steps <= 1) {
    delete timebased;
    return false;
  }

  timebased->setPID(pid_algorithm->IDTrack(static_cast<float>(fitted.charge()),
                                           static_cast<float>(fitted.mass())));
  // A start time of the chambers alone is the one the fit measured from its hits' distances,
  // when it did: the earliest hit's estimate is late by that hit's own drift time. Neither is
  // later than the fitted hits allow. The wire-based track's came from its own earliest hit, and
  // the time-based fit can take earlier ones (a slow track's straws that the wire-based fit did
  // not have): the fit itself then starts no later than its earliest hit, and where its hits
  // measure its start time only to more than the chambers' 5 ns, the wire-based track's time
  // would stand up to tens of ns after straws that the fit describes. A fit made again from its
  // own start time (one that disagreed with the chambers') keeps that time at any error.
  DTrackTimeBased::DStartTime_t start = start_times.front();
  if (FromChambers(mStartDetector) && FromChambers(fitted.t0_detector()) &&
      std::isfinite(fitted.t0()) && fitted.t0_err() > 0.0 &&
      (fitted.t0_err() < start.t0_sigma || fit.start_time_fitted)) {
    start = {fitted.t0(), fitted.t0_err(), fitted.t0_detector()};
  }
  if (FromChambers(start.system)) start.t0 = std::min(start.t0, fit.latest_start_time);
  timebased->setTime(start.t0);
  timebased->rt = rt;
  timebased->chisq = static_cast<float>(fit.chisq);
  timebased->Ndof = fit.ndf - (fit.start_time_fitted ? 1 : 0);
  mMeasurements[timebased] = fit.ndf + kTrackParameters;
  timebased->pulls = fit.pulls;
  timebased->measured_end = fit.measured_end;
  timebased->trackid = track->id;
  timebased->candidateid = track->candidateid;
  timebased->setT0(start.t0, start.t0_sigma, start.system);
  timebased->start_times = start_times;
  if (DEBUG_HISTS) Fill(Hstart_time, start_times.front().t0, StartTimeCode(mStartDetector));

  const auto& cdc_used = fit.cdc;
  const auto& fdc_used = fit.fdc;
  if (!cdc_used.empty()) {
    timebased->cdc_hit_usage.inner_layer = cdc_used.front()->wire->ring;
    timebased->cdc_hit_usage.outer_layer = cdc_used.back()->wire->ring;
  }
  timebased->cdc_hit_usage.total_hits = fit.potential_cdc;
  if (!fdc_used.empty()) {
    timebased->fdc_hit_usage.inner_layer = fdc_used.front()->wire->layer;
    timebased->fdc_hit_usage.outer_layer = fdc_used.back()->wire->layer;
  }
  timebased->fdc_hit_usage.total_hits = fit.potential_fdc;
  for (const DCDCTrackHit* hit : cdc_used)
    timebased->AddAssociatedObject(hit);
  for (const DFDCPseudo* hit : fdc_used)
    timebased->AddAssociatedObject(hit);
  SetEnergyLoss(timebased);
  timebased->AddAssociatedObject(track);
  timebased->FOM = TMath::Prob(timebased->chisq, timebased->Ndof);
  _data.push_back(timebased);
  return true;
}

// The fit's covariance goes along, so that matching knows how far the track may miss a
// detector. A fit of forward points alone measures the momentum with which the track flies on
// where they end, and its smoothed error there is the generator's scatter (0.0118 against 0.0116
// GeV/c for kaons of 0.3 GeV/c at 6 degrees, 0.0196 against 0.0199 for protons of 0.5 GeV/c):
// beyond them the track goes on with that momentum and error. A fit that also holds straws
// measures its path before the chambers' end plate with them, and the flight over it does not
// follow from the momentum at the forward points (with that error alone the flight to them of
// kaons of 0.3 GeV/c at 20 degrees scatters twice as wide): up to its last forward point the
// trajectory is the swim from the beam line, with the time and its error flown on it. From that
// point on, for either fit, it goes on from the fit's smoothed state and covariance there: the
// swim from the beam line drifts off the measured track (by 0.5 to 2.8 cm on that plane for
// slow kaons and protons at 20 degrees, where the smoothed state misses by 0.03 to 0.06 cm).
void DTrackTimeBased_factory::SwimMeasured(DReferenceTrajectory& rt, const DKinematicData& track,
                                           const std::vector<const DCDCTrackHit*>& cdc,
                                           const std::vector<const DFDCPseudo*>& fdc,
                                           const DTrackFitter::measured_end_t& end) {
  double radius = 0.0;
  for (const DCDCTrackHit* hit : cdc) {
    if (hit->wire) radius = std::max(radius, hit->wire->origin.Perp());
  }
  double z = -std::numeric_limits<double>::infinity();
  for (const DFDCPseudo* hit : fdc) {
    if (hit->wire) z = std::max(z, hit->wire->origin.Z());
  }
  if (cdc.empty()) {
    rt.SetMeasuredUpTo(radius, z, end.p, end.p_variance);
  } else {
    rt.SetMeasuredUpTo(radius, z);
  }
  rt.SetMeasuredState(end.state);
  rt.Swim(track.position(), track.momentum(), track.charge(),
          track.hasErrorMatrix() ? &track.errorMatrix() : nullptr, kSwimLength, nullptr);
}
