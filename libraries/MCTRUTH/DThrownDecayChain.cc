#include <MCTRUTH/DThrownDecayChain.h>

#include <particleType.h>

#include <unordered_map>

namespace {

Particle_t TypeOf(const DMCThrown* particle) {
  return particle->PID();
}

/// A particle that carries no step of its own: its products belong to its ancestor.
bool IsTransparent(const DMCThrown* particle) {
  const Particle_t type = TypeOf(particle);
  return type == Unknown || IsResonance(type);
}

bool IsProductOfAnyStep(const DThrownSteps& steps, const DMCThrown* particle) {
  for (const DThrownStep& step : steps) {
    for (const DMCThrown* product : step.second) {
      if (product == particle) return true;
    }
  }
  return false;
}

/// The later step (not the production step) whose parent has this `myid`; null when none.
DThrownStep* StepOfParent(DThrownSteps& steps, int parent_myid) {
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].first->myid == parent_myid) return &steps[i];
  }
  return nullptr;
}

}  // namespace

void Build_ThrownDecayChain(const std::vector<const DMCThrown*>& thrown, DThrownSteps& steps) {
  steps.clear();
  if (thrown.empty()) return;

  std::unordered_map<int, const DMCThrown*> by_myid;
  for (const DMCThrown* particle : thrown)
    by_myid.emplace(particle->myid, particle);

  steps.emplace_back(nullptr, std::deque<const DMCThrown*>());
  for (const DMCThrown* particle : thrown) {
    if (IsTransparent(particle)) continue;
    if (particle->parentid == 0) {
      steps.front().second.push_back(particle);
      continue;
    }
    // The nearest ancestor that is neither a resonance nor Unknown is the parent.
    const DMCThrown* parent = nullptr;
    bool from_production = false;
    int ancestor_id = particle->parentid;
    // A corrupt record may loop; no true ancestry is longer than the list.
    for (size_t depth = 0; depth <= thrown.size(); ++depth) {
      const auto found = by_myid.find(ancestor_id);
      if (found == by_myid.end()) break;
      const DMCThrown* ancestor = found->second;
      if (!IsTransparent(ancestor)) {
        parent = ancestor;
        break;
      }
      if (ancestor->parentid == 0) {
        from_production = true;
        break;
      }
      ancestor_id = ancestor->parentid;
    }
    if (from_production) {
      steps.front().second.push_back(particle);
      continue;
    }
    if (!parent) continue;
    if (Is_FinalStateParticle(TypeOf(parent))) continue;
    if (DThrownStep* step = StepOfParent(steps, parent->myid)) {
      step->second.push_back(particle);
    } else if (IsProductOfAnyStep(steps, parent)) {
      steps.emplace_back(parent, std::deque<const DMCThrown*>{particle});
    }
  }
}
