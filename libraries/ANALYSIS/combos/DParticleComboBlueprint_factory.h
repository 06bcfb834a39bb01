// DParticleComboBlueprint_factory: the combination blueprints of every reaction of the event
// loop, one per assignment of the event's pre-selected tracks and showers to a reaction's
// detected final particles.
//
// A caller may rely on:
// - every blueprint lists one step per reaction step, in reaction order; a detected particle's
//   source object is its track (charged type) or shower (neutral type), missing and decaying
//   particles have none;
// - no object fills two particles of one blueprint, and no blueprint is a permutation of
//   another: identical particles of a step take their candidates in list order, and of two
//   identical steps with the same parent step only one order is kept;
// - steps of equal content are one object, shared by every blueprint of the event (of every
//   reaction); the steps belong to the factory's pool and are valid until the next event;
// - reactions of the factory tagged "Thrown" get no blueprints.
// Messages go to standard output at "COMBOBLUEPRINTS:DEBUG_LEVEL": above 0 per-event and
// per-reaction summaries, above 10 the search trace, above 20 rejected candidates, above 50
// the backtracking.
#ifndef ANALYSIS_COMBOS_DPARTICLECOMBOBLUEPRINT_FACTORY_H
#define ANALYSIS_COMBOS_DPARTICLECOMBOBLUEPRINT_FACTORY_H

#include <ANALYSIS/combos/DResourcePool.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DLorentzVector.h>
#include <MOTA/JFactory.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DChargedTrack;
class DChargedTrackHypothesis;
class DDetectorMatches;
class DNeutralShower;
class DTrackTimeBased_factory_Combo;
class DVertex;

class DParticleComboBlueprint_factory : public mota::JFactory<DParticleComboBlueprint> {
 public:
  DParticleComboBlueprint_factory() = default;
  ~DParticleComboBlueprint_factory() override = default;

  /// The reactions of every DReaction factory of the loop but "Thrown", in factory order.
  void Get_Reactions(mota::JEventLoop* locEventLoop,
                     std::vector<const DReaction*>& locReactions) const;

 private:
  /// Per reaction step, per final particle.
  using ParticleTable = std::deque<std::deque<int>>;
  /// Reaction step index to the index of the step that holds its initial particle.
  using StepFromMap = std::map<int, int>;
  /// (step index, final-particle index) of a decaying particle to its decay step index.
  using DecayStepMap = std::map<std::pair<int, int>, int>;

  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override;

  void Reset_Pools() { dParticleComboBlueprintStepPool.Reset(); }
  DParticleComboBlueprintStep* Get_ParticleComboBlueprintStepResource();
  void Recycle_ParticleComboBlueprintStep(DParticleComboBlueprintStep* locStep) {
    dParticleComboBlueprintStepPool.Recycle(locStep);
  }

  // Candidates for one final particle.
  const mota::JObject* Grab_DetectedParticle(const DReaction* locReaction,
                                             Particle_t locAnalysisPID, int& locResumeAtIndex);
  const DChargedTrack* Grab_DetectedTrack(const DReaction* locReaction, Particle_t locAnalysisPID,
                                          const std::vector<const DChargedTrack*>& locTracks,
                                          int& locResumeAtIndex);
  const DNeutralShower* Grab_NeutralShower(
      const std::vector<const DNeutralShower*>& locNeutralShowers, int& locResumeAtIndex);
  const DChargedTrackHypothesis* Get_ChargedHypothesisToUse(const DChargedTrack* locChargedTrack,
                                                            Particle_t locAnalysisPID) const;
  int Grab_DecayingParticle(Particle_t locAnalysisPID, int& locResumeAtIndex,
                            const DReaction* locReaction, int locStepIndex,
                            int locParticleIndex) const;

  // The depth-first search of one reaction.
  void Build_ParticleComboBlueprints(const DReaction* locReaction);
  bool Setup_ComboLoop(const DReaction* locReaction, ParticleTable& locResumeAtIndexDeque,
                       ParticleTable& locNumPossibilitiesDeque,
                       StepFromMap& locInitialParticleStepFromIndexMap,
                       DecayStepMap& locFinalStateDecayStepIndexMap);
  void Find_Combos(const DReaction* locReaction, ParticleTable& locResumeAtIndexDeque,
                   const ParticleTable& locNumPossibilitiesDeque,
                   StepFromMap& locInitialParticleStepFromIndexMap,
                   DecayStepMap& locFinalStateDecayStepIndexMap);
  bool Handle_EndOfReactionStep(const DReaction* locReaction,
                                DParticleComboBlueprint*& locParticleComboBlueprint,
                                DParticleComboBlueprintStep*& locParticleComboBlueprintStep,
                                int& locStepIndex, int& locParticleIndex,
                                ParticleTable& locResumeAtIndexDeque,
                                const ParticleTable& locNumPossibilitiesDeque,
                                StepFromMap& locInitialParticleStepFromIndexMap);
  bool Handle_Decursion(DParticleComboBlueprint* locParticleComboBlueprint,
                        ParticleTable& locResumeAtIndexDeque,
                        const ParticleTable& locNumPossibilitiesDeque, int& locParticleIndex,
                        int& locStepIndex,
                        DParticleComboBlueprintStep*& locParticleComboBlueprintStep);
  bool Check_IfDuplicateStepCombo(const DParticleComboBlueprint* locParticleComboBlueprint,
                                  const DParticleComboBlueprintStep* locCurrentStep,
                                  int locStepIndex, ParticleTable& locResumeAtIndexDeque,
                                  const ParticleTable& locNumPossibilitiesDeque) const;
  bool Check_IfStepsAreIdentical(const DParticleComboBlueprint* locParticleComboBlueprint,
                                 const DParticleComboBlueprintStep* locCurrentStep,
                                 const DParticleComboBlueprintStep* locPreviousStep) const;
  bool Calc_FinalStateP4(size_t locTotalNumSteps,
                         const DParticleComboBlueprint* locParticleComboBlueprint,
                         const DParticleComboBlueprintStep* locNewParticleComboBlueprintStep,
                         int locStepIndexToGrab, DLorentzVector& locFinalStateP4) const;

  /// Removes the last source object of the step under construction from the blueprint's set.
  void Pop_SourceObject(DParticleComboBlueprintStep* locStep);
  /// The working blueprint's step of reaction index `locStepIndex` (null when it holds none).
  static const DParticleComboBlueprintStep* Get_FutureStep(
      const DParticleComboBlueprint* locParticleComboBlueprint, size_t locTotalNumSteps,
      int locStepIndex);
  void Print_Tables(const ParticleTable& locResumeAtIndexDeque,
                    const ParticleTable& locNumPossibilitiesDeque,
                    const StepFromMap& locInitialParticleStepFromIndexMap,
                    const DecayStepMap& locFinalStateDecayStepIndexMap) const;
  void Print_Pointers() const;

  DResourcePool<DParticleComboBlueprintStep> dParticleComboBlueprintStepPool;
  std::set<const mota::JObject*> dCurrentComboSourceObjects;
  std::set<const DParticleComboBlueprintStep*> dSavedBlueprintSteps;
  std::vector<const DChargedTrack*> dChargedTracks;
  std::vector<const DChargedTrack*> dPositiveChargedTracks;
  std::vector<const DChargedTrack*> dNegativeChargedTracks;
  std::vector<const DNeutralShower*> dNeutralShowers;
  unsigned int dDebugLevel = 0;
  size_t MAX_DParticleComboBlueprintStepPoolSize = 100;
  const DVertex* dVertex = nullptr;
  const DDetectorMatches* dDetectorMatches = nullptr;
  std::string dTrackSelectionTag = "PreSelect";
  std::string dShowerSelectionTag = "PreSelect";
  std::pair<bool, double> dMinProtonMomentum{false, 0.0};
  std::pair<bool, size_t> dMaxExtraGoodTracks{false, 0};
  std::set<Particle_t> dAvailablePIDs;
  std::map<DParticleComboBlueprintStep, const DParticleComboBlueprintStep*> dBlueprintStepMap;
  DTrackTimeBased_factory_Combo* dTrackTimeBasedFactory_Combo = nullptr;
};

#endif  // ANALYSIS_COMBOS_DPARTICLECOMBOBLUEPRINT_FACTORY_H
