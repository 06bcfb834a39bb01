#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackHitSelector.h>

#include <algorithm>

bool CDCSortByRincreasing(const DCDCTrackHit* const& hit1, const DCDCTrackHit* const& hit2) {
  if (hit1->wire->ring != hit2->wire->ring) return hit1->wire->ring < hit2->wire->ring;
  return hit1->wire->straw < hit2->wire->straw;
}

bool FDCSortByZincreasing(const DFDCPseudo* const& hit1, const DFDCPseudo* const& hit2) {
  if (hit1->wire->layer != hit2->wire->layer) return hit1->wire->layer < hit2->wire->layer;
  return hit1->wire->wire < hit2->wire->wire;
}

bool DTrackHitSelector_cdchit_cmp(std::pair<double, const DCDCTrackHit*> a,
                                  std::pair<double, const DCDCTrackHit*> b) {
  if (a.second->wire->ring != b.second->wire->ring) {
    return a.second->wire->ring > b.second->wire->ring;
  }
  return a.first > b.first;
}

bool DTrackHitSelector_fdchit_cmp(std::pair<double, const DFDCPseudo*> a,
                                  std::pair<double, const DFDCPseudo*> b) {
  if (a.second->wire->layer != b.second->wire->layer) {
    return a.second->wire->layer > b.second->wire->layer;
  }
  return a.first > b.first;
}

void DTrackHitSelector::GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                   const std::vector<const DCDCTrackHit*>& cdchits_in,
                                   DTrackFitter* fitter, int N) const {
  std::vector<const DCDCTrackHit*> cdchits_out;
  GetCDCHits(fit_type, rt, cdchits_in, cdchits_out, N);
  // Stable: two hits on one straw keep their order on every standard library.
  std::stable_sort(cdchits_out.begin(), cdchits_out.end(), CDCSortByRincreasing);
  for (const DCDCTrackHit* hit : cdchits_out)
    fitter->AddHit(hit);
}

void DTrackHitSelector::GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                   const std::vector<const DFDCPseudo*>& fdchits_in,
                                   DTrackFitter* fitter, int N) const {
  std::vector<const DFDCPseudo*> fdchits_out;
  GetFDCHits(fit_type, rt, fdchits_in, fdchits_out, N);
  std::sort(fdchits_out.begin(), fdchits_out.end(), FDCSortByZincreasing);
  for (const DFDCPseudo* hit : fdchits_out)
    fitter->AddHit(hit);
}

void DTrackHitSelector::GetAllHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                   const std::vector<const DCDCTrackHit*>& cdchits_in,
                                   const std::vector<const DFDCPseudo*>& fdchits_in,
                                   DTrackFitter* fitter, int N) const {
  if (!cdchits_in.empty()) GetCDCHits(fit_type, rt, cdchits_in, fitter, N);
  if (!fdchits_in.empty()) GetFDCHits(fit_type, rt, fdchits_in, fitter, N);
}
