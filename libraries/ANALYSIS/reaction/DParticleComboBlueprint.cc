#include <ANALYSIS/reaction/DParticleComboBlueprint.h>

namespace {

/// Each step's list, from `collect`, appended in step order.
template <class Entry, class Collect>
void JoinSteps(const std::deque<const DParticleComboBlueprintStep*>& locSteps,
               std::deque<Entry>& locJoined, Collect collect) {
  locJoined.clear();
  std::deque<Entry> locOfStep;
  for (const DParticleComboBlueprintStep* locStep : locSteps) {
    collect(*locStep, locOfStep);
    locJoined.insert(locJoined.end(), locOfStep.begin(), locOfStep.end());
  }
}

}  // namespace

const DParticleComboBlueprintStep* DParticleComboBlueprint::Pop_ParticleComboBlueprintStep() {
  if (dParticleComboBlueprintSteps.empty()) return nullptr;
  const DParticleComboBlueprintStep* locStep = dParticleComboBlueprintSteps.front();
  dParticleComboBlueprintSteps.pop_front();
  return locStep;
}

void DParticleComboBlueprint::Get_DetectedNeutralShowerSourceObjects(
    std::deque<std::pair<const DNeutralShower*, Particle_t>>& locNeutralShowers) const {
  JoinSteps(dParticleComboBlueprintSteps, locNeutralShowers,
            [](const DParticleComboBlueprintStep& locStep, auto& locList) {
              locStep.Get_DetectedNeutralShowerSourceObjects(locList);
            });
}

void DParticleComboBlueprint::Get_DetectedChargedTrackSourceObjects(
    std::deque<std::pair<const DChargedTrack*, Particle_t>>& locChargedTracks) const {
  JoinSteps(dParticleComboBlueprintSteps, locChargedTracks,
            [](const DParticleComboBlueprintStep& locStep, auto& locList) {
              locStep.Get_DetectedChargedTrackSourceObjects(locList);
            });
}
