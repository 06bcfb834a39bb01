#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/ThrownSeeding.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

namespace {

/// Expected number of measurements handed to the selector for a generated track.
constexpr int kThrownHitsHint = 20;
/// The fitter whose chi-square is that of a given trajectory.
constexpr const char* kEvaluatorTag = "ALT1";

}  // namespace

jerror_t ThrownSeeding::FindTools(mota::JEventLoop* loop, const Messages& messages) {
  fitter = nullptr;
  hitselector = nullptr;
  dParticleID = nullptr;

  std::vector<const DTrackFitter*> fitters;
  loop->Get(fitters, kEvaluatorTag);
  if (fitters.empty()) {
    TRKFIT_DIAG << "Unable to get a DTrackFitter object! NO Charged track fitting will be done!"
                << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // The tools are the loop's own and outlive every event: the factory may change their state.
  fitter = const_cast<DTrackFitter*>(fitters[0]);
  if (!fitter) {
    TRKFIT_DIAG << messages.no_fitter << std::endl;
    return RESOURCE_UNAVAILABLE;
  }

  std::vector<const DTrackHitSelector*> selectors;
  loop->Get(selectors);
  if (selectors.empty()) {
    TRKFIT_DIAG << messages.no_selector << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  hitselector = selectors[0];

  loop->GetSingle(dParticleID);
  return NOERROR;
}

void ThrownSeeding::SelectHits(const DReferenceTrajectory* rt,
                               const std::vector<const DCDCTrackHit*>& cdc_in,
                               const std::vector<const DFDCPseudo*>& fdc_in,
                               std::vector<const DCDCTrackHit*>& cdc_out,
                               std::vector<const DFDCPseudo*>& fdc_out) const {
  if (!hitselector) return;
  if (!cdc_in.empty())
    hitselector->GetCDCHits(DTrackHitSelector::kHelical, rt, cdc_in, cdc_out, kThrownHitsHint);
  if (!fdc_in.empty())
    hitselector->GetFDCHits(DTrackHitSelector::kHelical, rt, fdc_in, fdc_out, kThrownHitsHint);
}

bool ThrownSeeding::Evaluate(DTrackFitter::fit_type_t fit_type, DReferenceTrajectory* rt,
                             const std::vector<const DCDCTrackHit*>& cdc,
                             const std::vector<const DFDCPseudo*>& fdc, double& chisq, int& Ndof,
                             std::vector<DTrackFitter::pull_t>* pulls) const {
  if (!fitter) return false;
  fitter->Reset();
  fitter->AddHits(cdc);
  fitter->AddHits(fdc);
  fitter->ChiSq(fit_type, rt, &chisq, &Ndof, pulls);
  return true;
}
