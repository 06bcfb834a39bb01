// DParticleComboBlueprintStep: which event objects fill the final particles of one reaction step,
// before any beam photon, RF bunch or particle hypothesis is chosen. Per final particle (in the
// reaction step's order) it holds the source object and the decay-step index:
//   -2   detected: the source object is the DChargedTrack or DNeutralShower assigned to it
//   -1   missing
//   0..  decaying in the step of that index (whose initial particle it is)
//
// A caller may rely on:
// - a plain value type; the two lists always have the same length;
// - step indices are stored in 8 signed bits, so a reaction has at most 128 steps;
// - the step owns neither its reaction step nor its source objects;
// - `operator<` is a strict weak order on the contents (addresses first), so that one event's
//   identical steps are stored once and shared.
#ifndef ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINTSTEP_H
#define ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINTSTEP_H

#include <ANALYSIS/reaction/DReactionStep.h>
#include <particleType.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace mota {
class JObject;
}
class DChargedTrack;
class DNeutralShower;

class DParticleComboBlueprintStep {
 public:
  DParticleComboBlueprintStep() = default;

  /// No reaction step, decay-from index -1, no final particles.
  void Reset();

  const DReactionStep* Get_ReactionStep() const { return dReactionStep; }
  void Set_ReactionStep(const DReactionStep* locReactionStep) { dReactionStep = locReactionStep; }

  /// Appends a final particle: its source object (may be null) and decay-step index.
  void Add_FinalParticle_SourceObject(const mota::JObject* locObject, int locDecayStepIndex);
  /// Removes the last final particle and returns its source object; null when there is none.
  const mota::JObject* Pop_FinalParticle_SourceObject();
  size_t Get_NumFinalParticleSourceObjects() const { return dFinalParticleSourceObjects.size(); }
  /// Null past the end.
  const mota::JObject* Get_FinalParticle_SourceObject(size_t locFinalParticleIndex) const;

  // Types, from the reaction step; `Unknown` without one.
  Particle_t Get_InitialParticleID() const;
  Particle_t Get_TargetParticleID() const;
  Particle_t Get_FinalParticleID(size_t locFinalParticleIndex) const;
  /// Leaves the list untouched without a reaction step.
  void Get_FinalParticleIDs(std::deque<Particle_t>& locFinalParticleIDs) const;

  int Get_InitialParticleDecayFromStepIndex() const { return dInitialParticleDecayFromStepIndex; }
  void Set_InitialParticleDecayFromStepIndex(int locInitialParticleDecayFromStepIndex) {
    dInitialParticleDecayFromStepIndex = static_cast<int8_t>(locInitialParticleDecayFromStepIndex);
  }
  size_t Get_NumDecayStepIndices() const { return dDecayStepIndices.size(); }
  /// -1 (missing) past the end.
  int Get_DecayStepIndex(size_t locFinalParticleIndex) const;
  /// The first final particle whose index is -1; -1 when there is none.
  int Get_MissingParticleIndex() const;

  bool Is_FinalParticleDetected(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) == -2;
  }
  bool Is_FinalParticleDecaying(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) >= 0;
  }
  bool Is_FinalParticleMissing(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) == -1;
  }
  /// False past the end of the source objects.
  bool Is_FinalParticleCharged(size_t locFinalParticleIndex) const;
  bool Is_FinalParticleNeutral(size_t locFinalParticleIndex) const;

  /// The (shower, type) of every final particle with a source object and a neutral type
  /// (`Unknown` counts as neutral), in order. Emptied first.
  void Get_DetectedNeutralShowerSourceObjects(
      std::deque<std::pair<const DNeutralShower*, Particle_t>>& locNeutralShowers) const;
  /// The (track, type) of every final particle with a source object and a charged type.
  void Get_DetectedChargedTrackSourceObjects(
      std::deque<std::pair<const DChargedTrack*, Particle_t>>& locChargedTracks) const;

  /// Lexicographic: reaction step (address), decay-from index, number of source objects, the
  /// source objects (addresses), number of decay indices, the decay indices.
  bool operator<(const DParticleComboBlueprintStep& locParticleComboBlueprintStep) const;
  bool operator==(const DParticleComboBlueprintStep& locParticleComboBlueprintStep) const;
  bool operator!=(const DParticleComboBlueprintStep& locParticleComboBlueprintStep) const {
    return !(*this == locParticleComboBlueprintStep);
  }

 private:
  const DReactionStep* dReactionStep = nullptr;
  std::deque<const mota::JObject*> dFinalParticleSourceObjects;
  int8_t dInitialParticleDecayFromStepIndex = -1;
  std::deque<int8_t> dDecayStepIndices;
};

#endif  // ANALYSIS_REACTION_DPARTICLECOMBOBLUEPRINTSTEP_H
