#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <SplitString.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/fitting/DTrackWireBased_factory.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/TrackHits.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>

#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

constexpr double kPionMass = 0.13957;  ///< GeV, the single hypothesis when they are skipped
/// Swims of the factory, cm: the candidate's before the fit, the track's after it.
constexpr double kSwimLength = 2000.0;
constexpr double kCandidateZMin = 0.0;
constexpr double kCandidateZMax = 370.0;
constexpr double kTrackZMin = -100.0;
constexpr double kTrackZMax = 1000.0;

/// The masses of a track's charge.
const std::vector<double>& MassesFor(double charge, const std::vector<double>& positive,
                                     const std::vector<double>& negative) {
  return charge < 0.0 ? negative : positive;
}

}  // namespace

std::string DefaultMassHypotheses(bool positive) {
  std::ostringstream text;
  text << ParticleMass(PiPlus) << "," << ParticleMass(KPlus);
  if (positive) text << "," << ParticleMass(Proton);
  return text.str();
}

jerror_t DTrackWireBased_factory::init() {
  fitter = nullptr;
  MAX_DReferenceTrajectoryPoolSize = 50;
  DEBUG_HISTS = false;
  DEBUG_LEVEL = 0;
  COSMICS = false;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIT:DEBUG_LEVEL", DEBUG_LEVEL);
    gPARMS->SetDefaultParameter("TRKFIND:COSMICS", COSMICS);
  }
  return NOERROR;
}

jerror_t DTrackWireBased_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* dapp = dynamic_cast<DApplication*>(loop->GetJApplication());
  geom = dapp ? dapp->GetDGeometry(runnumber) : nullptr;
  const DMagneticFieldMap* bfield = dapp ? dapp->GetBfield(runnumber) : nullptr;
  dIsNoFieldFlag = dynamic_cast<const DMagneticFieldMapNoField*>(bfield) != nullptr;

  fitter = nullptr;
  std::vector<const DTrackFitter*> fitters;
  loop->Get(fitters);
  if (fitters.empty() || !fitters[0]) {
    TRKFIT_DIAG << "Unable to get a DTrackFitter object! NO Charged track fitting will be done!"
                << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // The fitter is the loop's tool, kept for the loop's life; fitting changes its state.
  fitter = const_cast<DTrackFitter*>(fitters[0]);

  SKIP_MASS_HYPOTHESES_WIRE_BASED = false;
  USE_HITS_FROM_CANDIDATE = false;
  MIN_FIT_P = 0.05;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIT:SKIP_MASS_HYPOTHESES_WIRE_BASED",
                                SKIP_MASS_HYPOTHESES_WIRE_BASED);
    gPARMS->SetDefaultParameter("TRKFIT:USE_HITS_FROM_CANDIDATE", USE_HITS_FROM_CANDIDATE);
    gPARMS->SetDefaultParameter(
        "TRKFIT:MIN_FIT_P", MIN_FIT_P,
        "Minimum fit momentum in GeV/c for fit to be considered successful");
  }
  if (!SKIP_MASS_HYPOTHESES_WIRE_BASED) {
    std::string positive = DefaultMassHypotheses(true);
    std::string negative = DefaultMassHypotheses(false);
    if (gPARMS) {
      gPARMS->SetDefaultParameter("TRKFIT:MASS_HYPOTHESES_POSITIVE", positive);
      gPARMS->SetDefaultParameter("TRKFIT:MASS_HYPOTHESES_NEGATIVE", negative);
    }
    mass_hypotheses_positive.clear();
    mass_hypotheses_negative.clear();
    SplitString<double>(positive, mass_hypotheses_positive, ",");
    SplitString<double>(negative, mass_hypotheses_negative, ",");
    // An empty setting is a massless hypothesis.
    if (mass_hypotheses_positive.empty()) mass_hypotheses_positive.push_back(0.0);
    if (mass_hypotheses_negative.empty()) mass_hypotheses_negative.push_back(0.0);
  }

  dPIDAlgorithm = nullptr;
  loop->GetSingle(dPIDAlgorithm);
  pool.Fill(MAX_DReferenceTrajectoryPoolSize, fitter->GetDMagneticFieldMap());
  return NOERROR;
}

jerror_t DTrackWireBased_factory::fini() {
  pool.Clear();
  return NOERROR;
}

DReferenceTrajectory* DTrackWireBased_factory::TakeTrajectory() {
  DReferenceTrajectory* rt = pool.At(num_used_rts++, fitter->GetDMagneticFieldMap());
  rt->SetDGeometry(geom);
  rt->SetEnergyLoss(fitter->CorrectsForEnergyLoss());
  return rt;
}

jerror_t DTrackWireBased_factory::evnt(mota::JEventLoop* loop, int eventnumber) {
  if (!fitter) return NOERROR;
  pool.Trim(MAX_DReferenceTrajectoryPoolSize);
  num_used_rts = 0;

  std::vector<const DTrackCandidate*> candidates;
  loop->Get(candidates, COSMICS ? "CDCCOSMIC" : "");
  if (candidates.empty()) return NOERROR;

  if (dIsNoFieldFlag) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      const DTrackCandidate* candidate = candidates[i];
      auto* track = new DTrackWireBased;
      static_cast<DKinematicData&>(*track) = *candidate;
      DReferenceTrajectory* rt = TakeTrajectory();
      rt->FastSwim(candidate->position(), candidate->momentum(), candidate->charge(), kSwimLength,
                   kTrackZMin, kTrackZMax);
      track->rt = rt;
      track->candidateid = i + 1;
      track->chisq = candidate->chisq;
      track->Ndof = candidate->Ndof;
      track->FOM = TMath::Prob(track->chisq, track->Ndof);
      track->pulls = candidate->pulls;
      for (const DCDCTrackHit* hit : track_hits::Direct<DCDCTrackHit>(candidate))
        track->AddAssociatedObject(hit);
      for (const DFDCPseudo* hit : track_hits::Direct<DFDCPseudo>(candidate))
        track->AddAssociatedObject(hit);
      _data.push_back(track);
    }
    return NOERROR;
  }

  for (size_t i = 0; i < candidates.size(); ++i) {
    const DTrackCandidate* candidate = candidates[i];
    if (MIN_FIT_P > candidate->momentum().Mag()) continue;
    if (SKIP_MASS_HYPOTHESES_WIRE_BASED) {
      DReferenceTrajectory* rt = TakeTrajectory();
      rt->q = static_cast<float>(candidate->charge());
      DoFit(i, candidate, rt, loop, kPionMass);
      continue;
    }
    if (!std::isfinite(candidate->momentum().Mag()) ||
        !std::isfinite(candidate->position().Mag())) {
      TRKFIT_DIAG << "Invalid seed data for event " << eventnumber << "..." << std::endl;
    }
    for (double mass :
         MassesFor(candidate->charge(), mass_hypotheses_positive, mass_hypotheses_negative)) {
      if (DEBUG_LEVEL > 1) {
        TRKFIT_DIAG << std::endl;
        TRKFIT_DIAG << "---- Starting wire based fit with mass: " << mass << std::endl;
      }
      DReferenceTrajectory* rt = TakeTrajectory();
      rt->q = static_cast<float>(candidate->charge());
      DoFit(i, candidate, rt, loop, mass);
    }
  }

  FilterDuplicates();

  if (dPIDAlgorithm) {
    for (DTrackWireBased* track : _data) {
      auto cdc = track_hits::All<DCDCTrackHit>(track);
      auto fdc = track_hits::All<DFDCPseudo>(track);
      track->dCDCRings = dPIDAlgorithm->Get_CDCRingBitPattern(cdc);
      track->dFDCPlanes = dPIDAlgorithm->Get_FDCPlaneBitPattern(fdc);
    }
  }
  return NOERROR;
}

void DTrackWireBased_factory::DoFit(unsigned int c_id, const DTrackCandidate* candidate,
                                    DReferenceTrajectory* rt, mota::JEventLoop* loop, double mass) {
  // The candidate's own hits, forward points first, fitted from its parameters.
  const auto fit_candidate_hits = [&]() {
    fitter->Reset();
    fitter->SetFitType(DTrackFitter::kWireBased);
    fitter->AddHits(track_hits::Direct<DFDCPseudo>(candidate));
    fitter->AddHits(track_hits::Direct<DCDCTrackHit>(candidate));
    return fitter->FitTrack(candidate->position(), candidate->momentum(), candidate->charge(), mass,
                            0.0, SYS_NULL);
  };

  DTrackFitter::fit_status_t status;
  if (USE_HITS_FROM_CANDIDATE) {
    status = fit_candidate_hits();
  } else {
    fitter->SetFitType(DTrackFitter::kWireBased);
    rt->SetMass(mass);
    rt->FastSwim(candidate->position(), candidate->momentum(), candidate->charge(), kSwimLength,
                 kCandidateZMin, kCandidateZMax);
    status = fitter->FindHitsAndFitTrack(*candidate, rt, loop, mass, candidate->Ndof + 3,
                                         std::nan(""), SYS_NULL);
    if (status == DTrackFitter::kFitNotDone) {
      if (DEBUG_LEVEL > 1) TRKFIT_DIAG << "Using hits from candidate..." << std::endl;
      status = fit_candidate_hits();
    }
  }
  if (status != DTrackFitter::kFitSuccess && status != DTrackFitter::kFitNoImprovement) return;

  const DKinematicData& fitted = fitter->GetFitParameters();
  if (!std::isfinite(fitted.position().X())) return;

  auto* track = new DTrackWireBased;
  static_cast<DKinematicData&>(*track) = fitted;
  if (dPIDAlgorithm)
    track->setPID(dPIDAlgorithm->IDTrack(static_cast<float>(fitted.charge()),
                                         static_cast<float>(fitted.mass())));
  track->setTime(track->t0());

  rt->q = static_cast<float>(candidate->charge());
  rt->SetMass(track->mass());
  rt->FastSwim(fitted.position(), fitted.momentum(), fitted.charge(), kSwimLength, kTrackZMin,
               kTrackZMax);
  if (rt->Nswim_steps <= 1) {
    delete track;
    return;
  }

  track->rt = rt;
  track->chisq = static_cast<float>(fitter->GetChisq());
  track->Ndof = fitter->GetNdof();
  track->FOM = TMath::Prob(track->chisq, track->Ndof);
  track->pulls = fitter->GetPulls();
  track->candidateid = c_id + 1;

  std::vector<const DCDCTrackHit*> cdchits = fitter->GetCDCFitHits();
  std::vector<const DFDCPseudo*> fdchits = fitter->GetFDCFitHits();
  std::stable_sort(cdchits.begin(), cdchits.end(), CDCSortByRincreasing);
  std::sort(fdchits.begin(), fdchits.end(), FDCSortByZincreasing);
  for (const DCDCTrackHit* hit : cdchits)
    track->AddAssociatedObject(hit);
  for (const DFDCPseudo* hit : fdchits)
    track->AddAssociatedObject(hit);
  track->AddAssociatedObject(candidate);
  _data.push_back(track);
}

void DTrackWireBased_factory::FilterDuplicates() {
  if (_data.empty()) return;
  if (DEBUG_LEVEL > 2) TRKFIT_DIAG << "Looking for clones of wire-based tracks ..." << std::endl;

  const auto straws = track_hits::AllOfEach<DCDCTrackHit>(_data);
  const auto points = track_hits::AllOfEach<DFDCPseudo>(_data);
  std::set<size_t> indexes_to_delete;
  for (size_t i = 0; i + 1 < _data.size(); ++i) {
    const auto& cdc1 = straws[i];
    const auto& fdc1 = points[i];
    const mota::oid_t cand1 = _data[i]->candidateid;
    for (size_t j = i + 1; j < _data.size(); ++j) {
      if (_data[j]->candidateid == cand1) continue;
      if (_data[j]->mass() != _data[i]->mass()) continue;
      const auto& cdc2 = straws[j];
      const auto& fdc2 = points[j];
      const size_t Ncdc = track_hits::Shared(cdc1, cdc2);
      const size_t Nfdc = track_hits::Shared(fdc1, fdc2);
      const size_t total = Ncdc + Nfdc;
      const size_t total1 = cdc1.size() + fdc1.size();
      const size_t total2 = cdc2.size() + fdc2.size();
      // Clones share all the hits of the smaller of the two, chamber by chamber.
      if (total == 0) continue;
      if (Ncdc != cdc1.size() && Ncdc != cdc2.size()) continue;
      if (Nfdc != fdc1.size() && Nfdc != fdc2.size()) continue;
      if (total != total1 && total != total2) continue;
      if (total1 < total2) {
        indexes_to_delete.insert(i);
        _data[j]->candidateid = _data[i]->candidateid;
      } else {
        indexes_to_delete.insert(j);
      }
    }
  }

  if (DEBUG_LEVEL > 2)
    TRKFIT_DIAG << "Found " << indexes_to_delete.size() << " wire-based clones" << std::endl;
  if (indexes_to_delete.empty()) return;

  std::vector<DTrackWireBased*> kept;
  for (size_t i = 0; i < _data.size(); ++i) {
    if (!indexes_to_delete.count(i)) {
      kept.push_back(_data[i]);
      continue;
    }
    if (DEBUG_LEVEL > 1) TRKFIT_DIAG << "Deleting clone wire-based track " << i << std::endl;
    delete _data[i];
  }
  _data = kept;
}
