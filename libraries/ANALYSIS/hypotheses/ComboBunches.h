// The blueprints of an event grouped by their "Combo" RF bunch, for the factories that make one
// object per bunch and particle.
#ifndef ANALYSIS_HYPOTHESES_COMBOBUNCHES_H
#define ANALYSIS_HYPOTHESES_COMBOBUNCHES_H

#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <PID/DEventRFBunch.h>

#include <deque>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace combo_bunches {

/// Calls `locMake(bunch, source object, type)` once for each distinct (bunch, source, type) of
/// the detected particles that `locSources(blueprint, list)` gives, in blueprint order.
template <class Source, class GetSources, class Make>
void ForEachParticle(const std::vector<const DParticleComboBlueprint*>& locBlueprints,
                     const std::vector<const DEventRFBunch*>& locBunches, GetSources locSources,
                     Make locMake) {
  std::set<std::tuple<const DEventRFBunch*, const Source*, Particle_t>> made;
  std::deque<std::pair<const Source*, Particle_t>> particles;
  for (const DParticleComboBlueprint* blueprint : locBlueprints) {
    const DEventRFBunch* bunch = nullptr;
    for (const DEventRFBunch* candidate : locBunches) {
      if (candidate->IsAssociated(blueprint)) {
        bunch = candidate;
        break;
      }
    }
    if (bunch == nullptr) continue;
    locSources(blueprint, particles);
    for (const auto& [source, pid] : particles) {
      if (made.insert({bunch, source, pid}).second) locMake(bunch, source, pid);
    }
  }
}

}  // namespace combo_bunches

#endif  // ANALYSIS_HYPOTHESES_COMBOBUNCHES_H
