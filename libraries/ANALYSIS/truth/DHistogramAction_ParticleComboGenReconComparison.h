// DHistogramAction_ParticleComboGenReconComparison: for the combinations of one reaction in
// simulated events, each detected particle compared with the generated particle that the truth
// matching pairs with it, per reaction step and particle type (DGenReconHistograms.h); the beam
// photon's momentum and time against the generated beam photon; and, for every combination, its
// RF bunch time against the generated one.
//
// Layout: <reaction>/Hist_ParticleComboGenReconComparison[_<unique>] holds "DeltaT_RFBeamBunch",
// the directory "Beam_Photon" (when the first step starts with a photon) with "DeltaPOverP",
// "DeltaPOverPVsP" and "DeltaT", and one directory per step (by its step name) with one per
// particle type. Without the fit flag a step lists its detected final types; with it every final
// type and the step's initial type (the photon beam excepted), as the fitted flavour carries
// values for all of them.
//
// A caller may rely on:
// - a particle, keyed by (step, type, track or shower), and a beam photon are filled once per
//   event however many combinations share them; the RF difference once per combination;
// - only detected particles are compared: missing and decaying ones have no reconstructed
//   object for the truth matching to pair;
// - Perform_Action always returns true; events without thrown particles or truth matching fill
//   nothing.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_PARTICLECOMBOGENRECONCOMPARISON_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_PARTICLECOMBOGENRECONCOMPARISON_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/truth/DGenReconHistograms.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace mota {
class JObject;
}
class DChargedTrackHypothesis;
class DEventRFBunch;
class DKinematicData;
class DMCThrown;
class DNeutralParticleHypothesis;
class TH1I;
class TH2I;

class DHistogramAction_ParticleComboGenReconComparison : public DAnalysisAction,
                                                         public DGenReconBinning {
 public:
  DHistogramAction_ParticleComboGenReconComparison(const DReaction* locReaction,
                                                   bool locUseKinFitResultsFlag,
                                                   std::string locActionUniqueString = "");
  ~DHistogramAction_ParticleComboGenReconComparison() override = default;

  /// Books the histograms of every step; reads the target centre of the current run. May run
  /// once per run: types already booked are kept.
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

 private:
  /// (step index, (type, track or shower)): a particle already filled in this event.
  using ParticleKey = std::pair<size_t, std::pair<Particle_t, const mota::JObject*>>;

  bool KinFitRequestedWithoutFit() const;
  void Fill_BeamHists(const DKinematicData* locKinematicData, const DKinematicData* locThrownBeam);
  void Fill_ChargedHists(const DChargedTrackHypothesis* locHypothesis, const DMCThrown* locMCThrown,
                         const DEventRFBunch* locThrownRFBunch, size_t locStepIndex);
  void Fill_NeutralHists(const DNeutralParticleHypothesis* locHypothesis,
                         const DMCThrown* locMCThrown, const DEventRFBunch* locThrownRFBunch,
                         size_t locStepIndex);
  void Fill_ParticleHists(const DGenReconComparison& locComparison, Particle_t locPID,
                          size_t locStepIndex) const;

  std::deque<DKinFitPullType> dPullTypes;
  double dTargetZCenter = 0.0;  ///< cm
  TH1I* dRFBeamBunchDeltaT_Hist = nullptr;
  TH1I* dBeamParticleHist_DeltaPOverP = nullptr;
  TH2I* dBeamParticleHist_DeltaPOverPVsP = nullptr;
  TH1I* dBeamParticleHist_DeltaT = nullptr;
  /// Per reaction step, one set per booked type.
  std::deque<std::map<Particle_t, DGenReconHists>> dHistDeque;
  std::set<const mota::JObject*> dPreviouslyHistogrammedBeamParticles;
  std::set<ParticleKey> dPreviouslyHistogrammedParticles;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_PARTICLECOMBOGENRECONCOMPARISON_H
