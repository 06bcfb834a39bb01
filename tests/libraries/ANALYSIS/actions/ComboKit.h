// Hand-made reactions and combinations for the tests of the utilities and the cuts: a reaction
// of steps given by their types, and combinations whose particles the test builds, each step
// linked to its blueprint step. The kit owns every object it makes.
#ifndef TESTS_ANALYSIS_ACTIONS_COMBOKIT_H
#define TESTS_ANALYSIS_ACTIONS_COMBOKIT_H

#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>

#include <memory>
#include <vector>

namespace combo_kit {

/// Decay-step index of a final particle: detected, missing, or decaying in step n (n >= 0).
constexpr int kDetected = -2;
constexpr int kMissing = -1;

struct Final {
  Particle_t type;
  int decay = kDetected;
};
struct StepTypes {
  Particle_t initial;
  Particle_t target;
  std::vector<Final> finals;
};
/// One final particle of a combination step: the particle (null for missing and decaying ones)
/// and the track or shower it came from.
struct Filled {
  const DKinematicData* particle = nullptr;
  const mota::JObject* source = nullptr;
};

template <class T>
void SetKinematics(T& particle, Particle_t pid, const DVector3& momentum,
                   const DVector3& position = DVector3(0.0, 0.0, 65.0)) {
  particle.setPID(pid);
  particle.setMass(ParticleMass(pid));
  particle.setCharge(ParticleCharge(pid));
  particle.setMomentum(momentum);
  particle.setPosition(position);
}

class Kit {
 public:
  /// The reaction of these steps (its name "test"); its blueprint steps follow the decays.
  DReaction* Reaction(const std::vector<StepTypes>& steps, DKinFitType fit = d_NoFit) {
    reaction_ = std::make_unique<DReaction>("test");
    reaction_->Set_KinFitType(fit);
    layout_ = steps;
    for (const StepTypes& types : steps) {
      reaction_steps_.push_back(std::make_unique<DReactionStep>());
      DReactionStep& step = *reaction_steps_.back();
      step.Set_InitialParticleID(types.initial);
      step.Set_TargetParticleID(types.target);
      for (const Final& final : types.finals)
        step.Add_FinalParticleID(final.type, final.decay == kMissing);
      reaction_->Add_ReactionStep(&step);
    }
    return reaction_.get();
  }
  DReaction* reaction() const { return reaction_.get(); }

  /// A combination of the reaction: the beam and target of step 0 and, per step, one entry per
  /// final particle in the reaction's order.
  DParticleCombo* Combo(const DKinematicData* beam, const DKinematicData* target,
                        const std::vector<std::vector<Filled>>& finals) {
    combos_.push_back(std::make_unique<DParticleCombo>());
    DParticleCombo& combo = *combos_.back();
    combo.Set_Reaction(reaction_.get());
    for (size_t s = 0; s < layout_.size(); ++s) {
      blueprints_.push_back(std::make_unique<DParticleComboBlueprintStep>());
      DParticleComboBlueprintStep& blueprint = *blueprints_.back();
      blueprint.Set_ReactionStep(reaction_->Get_ReactionStep(s));
      blueprint.Set_InitialParticleDecayFromStepIndex(DecayFrom(s));
      steps_.push_back(std::make_unique<DParticleComboStep>());
      DParticleComboStep& step = *steps_.back();
      step.Set_ParticleComboBlueprintStep(&blueprint);
      if (s == 0) {
        step.Set_InitialParticle(beam);
        step.Set_TargetParticle(target);
      }
      for (size_t i = 0; i < layout_[s].finals.size(); ++i) {
        const Filled filled = s < finals.size() && i < finals[s].size() ? finals[s][i] : Filled{};
        blueprint.Add_FinalParticle_SourceObject(filled.source, layout_[s].finals[i].decay);
        step.Add_FinalParticle(filled.particle);
      }
      combo.Add_ParticleComboStep(&step);
    }
    return &combo;
  }

  /// A charged hypothesis with its track (the source object), which lists it.
  Filled Charged(Particle_t pid, const DVector3& momentum,
                 const DVector3& position = DVector3(0.0, 0.0, 65.0)) {
    auto* hypothesis = Keep<DChargedTrackHypothesis>();
    SetKinematics(*hypothesis, pid, momentum, position);
    hypothesis->candidateid = ++candidates_;
    auto* track = Keep<DChargedTrack>();
    track->dChargedTrackHypotheses.push_back(hypothesis);
    hypothesis->AddAssociatedObject(track);
    return {hypothesis, track};
  }
  /// A photon hypothesis with its shower (the source object).
  Filled Photon(const DVector3& momentum) {
    auto* hypothesis = Keep<DNeutralParticleHypothesis>();
    SetKinematics(*hypothesis, Gamma, momentum);
    auto* shower = Keep<DNeutralShower>();
    hypothesis->AddAssociatedObject(shower);
    return {hypothesis, shower};
  }
  DBeamPhoton* Beam(double energy) {
    auto* beam = Keep<DBeamPhoton>();
    SetKinematics(*beam, Gamma, DVector3(0.0, 0.0, energy));
    return beam;
  }
  DKinematicData* Target() {
    auto* target = Keep<DKinematicData>();
    SetKinematics(*target, Proton, DVector3(0.0, 0.0, 0.0));
    return target;
  }

  template <class T>
  T* Keep() {
    objects_.push_back(std::make_unique<T>());
    return static_cast<T*>(objects_.back().get());
  }

 private:
  /// The step whose decaying final particle is this step's initial particle; -1 for step 0.
  int DecayFrom(size_t s) const {
    for (size_t j = 0; j < layout_.size(); ++j)
      for (const Final& final : layout_[j].finals)
        if (final.decay == static_cast<int>(s)) return static_cast<int>(j);
    return -1;
  }

  std::unique_ptr<DReaction> reaction_;
  std::vector<StepTypes> layout_;
  std::vector<std::unique_ptr<DReactionStep>> reaction_steps_;
  std::vector<std::unique_ptr<DParticleComboBlueprintStep>> blueprints_;
  std::vector<std::unique_ptr<DParticleComboStep>> steps_;
  std::vector<std::unique_ptr<DParticleCombo>> combos_;
  std::vector<std::unique_ptr<mota::JObject>> objects_;
  mota::oid_t candidates_ = 0;
};

}  // namespace combo_kit

#endif  // TESTS_ANALYSIS_ACTIONS_COMBOKIT_H
