// The reaction kit as the tests of the utilities and the cuts use it: one reaction at a time,
// its particles at the target centre unless the test places them.
#ifndef TESTS_ANALYSIS_ACTIONS_COMBOKIT_H
#define TESTS_ANALYSIS_ACTIONS_COMBOKIT_H

#include "../ReactionKit.h"

#include <memory>
#include <vector>

namespace combo_kit {

using reaction_kit::Filled;
using reaction_kit::Final;
using reaction_kit::kDetected;
using reaction_kit::kMissing;
using reaction_kit::StepTypes;

/// The target centre of these tests, cm.
inline const DVector3 kTargetCentre{0.0, 0.0, 65.0};

template <class T>
void SetKinematics(T& particle, Particle_t pid, const DVector3& momentum,
                   const DVector3& position = kTargetCentre) {
  reaction_kit::SetKinematics(particle, pid, momentum, position);
}

/// One reaction at a time, named "test".
class Kit {
 public:
  /// The reaction of these steps; its blueprint steps follow the decays.
  DReaction* Reaction(const std::vector<StepTypes>& steps, DKinFitType fit = d_NoFit) {
    reaction_ = kit_.Reaction("test", steps, fit);
    return reaction_;
  }
  DReaction* reaction() const { return reaction_; }

  /// A combination of the reaction: the beam and target of step 0 and, per step, one entry per
  /// final particle in the reaction's order.
  DParticleCombo* Combo(const DKinematicData* beam, const DKinematicData* target,
                        const std::vector<std::vector<Filled>>& finals) {
    return kit_.Combo(reaction_, {beam}, target, finals);
  }

  /// A charged hypothesis with its track (the source object), which lists it.
  Filled Charged(Particle_t pid, const DVector3& momentum,
                 const DVector3& position = kTargetCentre) {
    return kit_.Charged(pid, momentum, position);
  }
  /// A photon hypothesis with its shower (the source object).
  Filled Photon(const DVector3& momentum) { return kit_.Neutral(Gamma, momentum, kTargetCentre); }
  DBeamPhoton* Beam(double energy) { return kit_.Beam(energy, kTargetCentre); }
  DKinematicData* Target() { return kit_.Particle(Proton, DVector3(0.0, 0.0, 0.0), kTargetCentre); }

  template <class T>
  T* Keep() {
    return kit_.Keep<T>();
  }

 private:
  reaction_kit::ReactionKit kit_;
  DReaction* reaction_ = nullptr;
};

}  // namespace combo_kit

#endif  // TESTS_ANALYSIS_ACTIONS_COMBOKIT_H
