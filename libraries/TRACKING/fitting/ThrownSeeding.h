// What the truth-seeded factories share: the event loop's tools, a pool of trajectories that
// grows to the largest number of charged generated particles of an event, the hits the default
// selector finds along a trajectory swum from a generated particle, and their chi-square.
//
// The chi-square and pulls are those of the hits against the given trajectory, so they come
// from the least-squares fitter (tag "ALT1"), whose ChiSq evaluates a trajectory handed to it;
// the Kalman fitters answer with their last fit instead.
#ifndef TRACKING_FITTING_THROWNSEEDING_H
#define TRACKING_FITTING_THROWNSEEDING_H

#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/TrajectoryPool.h>

#include <string>
#include <vector>

class DCDCTrackHit;
class DFDCPseudo;
class DGeometry;
class DMagneticFieldMap;
class DMCThrown;
class DReferenceTrajectory;
class DTrackHitSelector;

class ThrownSeeding {
 public:
  ThrownSeeding() = default;
  ThrownSeeding(const ThrownSeeding&) = delete;
  ThrownSeeding& operator=(const ThrownSeeding&) = delete;

  /// The messages of a product for a missing fitter and a missing selector.
  struct Messages {
    const char* no_fitter;
    const char* no_selector;
  };
  /// Finds the tools of the loop for a run. Every pointer is cleared first, so a tool that is
  /// missing stays null for the run. RESOURCE_UNAVAILABLE when the fitter or the selector is.
  jerror_t FindTools(mota::JEventLoop* loop, const Messages& messages);

  /// Trajectory k of the pool, reset when it existed, built on `bfield` when it did not. The
  /// pool is never trimmed: it keeps the largest number an event needed.
  DReferenceTrajectory* Trajectory(size_t k, const DMagneticFieldMap* bfield) {
    return rt_pool.At(k, bfield);
  }

  /// The selector's hits along rt (kHelical, N = 20); an empty list is not handed on.
  void SelectHits(const DReferenceTrajectory* rt, const std::vector<const DCDCTrackHit*>& cdc_in,
                  const std::vector<const DFDCPseudo*>& fdc_in,
                  std::vector<const DCDCTrackHit*>& cdc_out,
                  std::vector<const DFDCPseudo*>& fdc_out) const;

  /// The same, the hits then associated with `object`: central ones first.
  template <class T>
  void SelectAndAttach(T* object, const DReferenceTrajectory* rt,
                       const std::vector<const DCDCTrackHit*>& cdc_in,
                       const std::vector<const DFDCPseudo*>& fdc_in,
                       std::vector<const DCDCTrackHit*>& cdc_out,
                       std::vector<const DFDCPseudo*>& fdc_out) const {
    SelectHits(rt, cdc_in, fdc_in, cdc_out, fdc_out);
    for (const DCDCTrackHit* hit : cdc_out)
      object->AddAssociatedObject(hit);
    for (const DFDCPseudo* hit : fdc_out)
      object->AddAssociatedObject(hit);
  }

  /// Chi-square and degrees of freedom of these hits against rt, with the pulls when asked for.
  /// False, outputs untouched, without a fitter.
  bool Evaluate(DTrackFitter::fit_type_t fit_type, DReferenceTrajectory* rt,
                const std::vector<const DCDCTrackHit*>& cdc,
                const std::vector<const DFDCPseudo*>& fdc, double& chisq, int& Ndof,
                std::vector<DTrackFitter::pull_t>* pulls) const;

  /// Seeds `object` from a generated particle: its kinematics and the particle as associated
  /// object, `rt` (given its charge and materials by the caller) swum from the vertex, the hits
  /// found along it associated, and their chi-square against it in `chisq` and `Ndof` (left at
  /// 0 without a fitter). Returns whether a fitter evaluated them.
  template <class T>
  bool Seed(T* object, const DMCThrown* thrown, DReferenceTrajectory* rt,
            const std::vector<const DCDCTrackHit*>& cdc_in,
            const std::vector<const DFDCPseudo*>& fdc_in, DTrackFitter::fit_type_t fit_type,
            std::vector<DTrackFitter::pull_t>* pulls) const;

  /// Sets dCDCRings and dFDCPlanes of an object from every hit reachable through its
  /// associations (left as they are without the identification object).
  template <class Track>
  void SetBitPatterns(Track* track) const;

  DTrackFitter* fitter = nullptr;
  const DTrackHitSelector* hitselector = nullptr;
  const DParticleID* dParticleID = nullptr;
  TrajectoryPool rt_pool;
};

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

template <class T>
bool ThrownSeeding::Seed(T* object, const DMCThrown* thrown, DReferenceTrajectory* rt,
                         const std::vector<const DCDCTrackHit*>& cdc_in,
                         const std::vector<const DFDCPseudo*>& fdc_in,
                         DTrackFitter::fit_type_t fit_type,
                         std::vector<DTrackFitter::pull_t>* pulls) const {
  static_cast<DKinematicData&>(*object) = *thrown;
  object->AddAssociatedObject(thrown);
  object->rt = rt;
  object->chisq = 0.0f;
  object->Ndof = 0;
  rt->Swim(thrown->position(), thrown->momentum(), thrown->charge(), nullptr, 2000.0, nullptr);
  std::vector<const DCDCTrackHit*> cdc;
  std::vector<const DFDCPseudo*> fdc;
  SelectAndAttach(object, rt, cdc_in, fdc_in, cdc, fdc);
  double chisq = 0.0;
  int Ndof = 0;
  if (!Evaluate(fit_type, rt, cdc, fdc, chisq, Ndof, pulls)) return false;
  object->chisq = static_cast<float>(chisq);
  object->Ndof = Ndof;
  return true;
}

template <class Track>
void ThrownSeeding::SetBitPatterns(Track* track) const {
  if (!dParticleID) return;
  std::vector<const DCDCTrackHit*> cdc;
  std::vector<const DFDCPseudo*> fdc;
  track->Get(cdc);
  track->Get(fdc);
  track->dCDCRings = dParticleID->Get_CDCRingBitPattern(cdc);
  track->dFDCPlanes = dParticleID->Get_FDCPlaneBitPattern(fdc);
}

#endif  // TRACKING_FITTING_THROWNSEEDING_H
