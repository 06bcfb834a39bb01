// DParticleComboBlueprint: one assignment of an event's tracks and showers to the detected final
// particles of a reaction, one blueprint step per reaction step.
//
// A caller may rely on:
// - a complete blueprint lists its steps in reaction-step order (element i fills step i); the
//   blueprint search builds it from the last step to the first, so steps are added and removed
//   at the front;
// - it owns neither its steps (they belong to the making factory's pool and may be shared by
//   several blueprints of one event) nor its reaction; a copy shares the steps.
#ifndef ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINT_H
#define ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINT_H

#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <MOTA/JObject.h>

#include <deque>

class DReaction;

class DParticleComboBlueprint : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DParticleComboBlueprint)

  const DReaction* Get_Reaction() const { return dReaction; }
  void Set_Reaction(const DReaction* locReaction) { dReaction = locReaction; }

  size_t Get_NumParticleComboBlueprintSteps() const { return dParticleComboBlueprintSteps.size(); }
  /// Null past the end.
  const DParticleComboBlueprintStep* Get_ParticleComboBlueprintStep(size_t locStepIndex) const {
    return locStepIndex < dParticleComboBlueprintSteps.size()
               ? dParticleComboBlueprintSteps[locStepIndex]
               : nullptr;
  }
  void Prepend_ParticleComboBlueprintStep(
      const DParticleComboBlueprintStep* locParticleComboBlueprintStep) {
    dParticleComboBlueprintSteps.push_front(locParticleComboBlueprintStep);
  }
  /// Removes and returns the first step; null when there is none.
  const DParticleComboBlueprintStep* Pop_ParticleComboBlueprintStep();
  /// Replaces the step at the index; nothing past the end.
  void Set_ParticleComboBlueprintStep(
      const DParticleComboBlueprintStep* locParticleComboBlueprintStep, size_t locStepIndex) {
    if (locStepIndex < dParticleComboBlueprintSteps.size()) {
      dParticleComboBlueprintSteps[locStepIndex] = locParticleComboBlueprintStep;
    }
  }

  /// The steps' lists joined in step order; an object is listed as often as steps hold it.
  void Get_DetectedNeutralShowerSourceObjects(
      std::deque<std::pair<const DNeutralShower*, Particle_t>>& locNeutralShowers) const;
  void Get_DetectedChargedTrackSourceObjects(
      std::deque<std::pair<const DChargedTrack*, Particle_t>>& locChargedTracks) const;

 private:
  const DReaction* dReaction = nullptr;
  std::deque<const DParticleComboBlueprintStep*> dParticleComboBlueprintSteps;
};

#endif  // ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINT_H
