// Hand-made reactions and combinations for the analysis tests: a reaction of steps given by
// their types, and combinations whose particles the test places, each step linked to a
// blueprint step of its own that names the step its initial particle decays from. The kit owns
// every object it makes.
#ifndef TESTS_ANALYSIS_REACTIONKIT_H
#define TESTS_ANALYSIS_REACTIONKIT_H

#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <DKinematicData.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace reaction_kit {

/// Decay-step index of a final particle: detected, missing, or decaying in step n (n >= 0).
constexpr int kDetected = -2;
constexpr int kMissing = -1;

/// A final particle of a reaction step: its type and decay index.
struct Final {
  Particle_t type;
  int decay = kDetected;
};
struct StepTypes {
  Particle_t initial;
  Particle_t target;
  std::vector<Final> finals;
};
/// A final particle of a combination step: the particle (null for missing and decaying ones
/// before the fit) and the track or shower it came from.
struct Filled {
  const DKinematicData* particle = nullptr;
  const mota::JObject* source = nullptr;
};

template <class T>
void SetKinematics(T& particle, Particle_t pid, const DVector3& momentum, const DVector3& position,
                   double time = 0.0) {
  particle.setPID(pid);
  particle.setMass(ParticleMass(pid));
  particle.setCharge(ParticleCharge(pid));
  particle.setMomentum(momentum);
  particle.setPosition(position);
  particle.setTime(time);
}

class ReactionKit {
 public:
  /// A reaction of these steps named `name`.
  DReaction* Reaction(const std::string& name, const std::vector<StepTypes>& steps,
                      DKinFitType fit = d_NoFit) {
    reactions_.push_back(std::make_unique<DReaction>(name));
    DReaction* reaction = reactions_.back().get();
    reaction->Set_KinFitType(fit);
    for (const StepTypes& types : steps) {
      reaction_steps_.push_back(std::make_unique<DReactionStep>());
      DReactionStep& step = *reaction_steps_.back();
      step.Set_InitialParticleID(types.initial);
      step.Set_TargetParticleID(types.target);
      for (const Final& final : types.finals)
        step.Add_FinalParticleID(final.type, final.decay == kMissing);
      reaction->Add_ReactionStep(&step);
    }
    layouts_.push_back({reaction, steps});
    return reaction;
  }
  /// The steps `reaction` (made by Reaction) was made of.
  const std::vector<StepTypes>& StepsOf(const DReaction* reaction) const {
    for (const Layout& layout : layouts_)
      if (layout.reaction == reaction) return layout.steps;
    throw std::logic_error("reaction not made by this kit");
  }

  /// A combination of `reaction`: per step the initial particle (null for a decaying one
  /// before the fit) and the final particles in the reaction's order; `target` in step 0;
  /// every step's vertex is `vertex`.
  DParticleCombo* Combo(const DReaction* reaction,
                        const std::vector<const DKinematicData*>& initial,
                        const DKinematicData* target,
                        const std::vector<std::vector<Filled>>& finals,
                        const DEventRFBunch* bunch = nullptr,
                        const DLorentzVector& vertex = DLorentzVector()) {
    const std::vector<StepTypes>& steps = StepsOf(reaction);
    combos_.push_back(std::make_unique<DParticleCombo>());
    DParticleCombo& combo = *combos_.back();
    combo.Set_Reaction(reaction);
    combo.Set_EventRFBunch(bunch);
    for (size_t s = 0; s < steps.size(); ++s) {
      blueprints_.push_back(std::make_unique<DParticleComboBlueprintStep>());
      DParticleComboBlueprintStep& blueprint = *blueprints_.back();
      blueprint.Set_ReactionStep(reaction->Get_ReactionStep(s));
      blueprint.Set_InitialParticleDecayFromStepIndex(DecayFrom(steps, s));
      steps_.push_back(std::make_unique<DParticleComboStep>());
      DParticleComboStep& step = *steps_.back();
      step.Set_ParticleComboBlueprintStep(&blueprint);
      step.Set_SpacetimeVertex(vertex);
      if (s < initial.size()) step.Set_InitialParticle(initial[s]);
      if (s == 0) step.Set_TargetParticle(target);
      for (size_t i = 0; i < steps[s].finals.size(); ++i) {
        const Filled filled = s < finals.size() && i < finals[s].size() ? finals[s][i] : Filled{};
        blueprint.Add_FinalParticle_SourceObject(filled.source, steps[s].finals[i].decay);
        step.Add_FinalParticle(filled.particle);
      }
      combo.Add_ParticleComboStep(&step);
    }
    return &combo;
  }
  /// The fitted copy of `measured`: same blueprints, steps linked to the measured ones, with
  /// these particles and `results`.
  DParticleCombo* FittedCombo(const DParticleCombo* measured,
                              const std::vector<const DKinematicData*>& initial,
                              const std::vector<std::vector<const DKinematicData*>>& finals,
                              const DKinFitResults* results) {
    combos_.push_back(std::make_unique<DParticleCombo>());
    DParticleCombo& combo = *combos_.back();
    combo.Set_Reaction(measured->Get_Reaction());
    combo.Set_EventRFBunch(measured->Get_EventRFBunch());
    combo.Set_KinFitResults(results);
    for (size_t s = 0; s < measured->Get_NumParticleComboSteps(); ++s) {
      const DParticleComboStep* measured_step = measured->Get_ParticleComboStep(s);
      steps_.push_back(std::make_unique<DParticleComboStep>());
      DParticleComboStep& step = *steps_.back();
      step.Set_ParticleComboBlueprintStep(measured_step->Get_ParticleComboBlueprintStep());
      step.Set_MeasuredParticleComboStep(measured_step);
      step.Set_SpacetimeVertex(measured_step->Get_SpacetimeVertex());
      step.Set_TargetParticle(measured_step->Get_TargetParticle());
      if (s < initial.size()) step.Set_InitialParticle(initial[s]);
      for (const DKinematicData* particle : finals.at(s))
        step.Add_FinalParticle(particle);
      combo.Add_ParticleComboStep(&step);
    }
    return &combo;
  }

  /// A charged hypothesis of its own candidate number with its track (the source object),
  /// which lists it.
  Filled Charged(Particle_t pid, const DVector3& momentum, const DVector3& position,
                 double time = 0.0) {
    auto* hypothesis = Keep<DChargedTrackHypothesis>();
    SetKinematics(*hypothesis, pid, momentum, position, time);
    hypothesis->candidateid = ++candidates_;
    auto* track = Keep<DChargedTrack>();
    track->dChargedTrackHypotheses.push_back(hypothesis);
    hypothesis->AddAssociatedObject(track);
    return {hypothesis, track};
  }
  /// A neutral hypothesis with its shower (the source object).
  Filled Neutral(Particle_t pid, const DVector3& momentum, const DVector3& position,
                 double time = 0.0) {
    auto* hypothesis = Keep<DNeutralParticleHypothesis>();
    SetKinematics(*hypothesis, pid, momentum, position, time);
    auto* shower = Keep<DNeutralShower>();
    hypothesis->AddAssociatedObject(shower);
    return {hypothesis, shower};
  }
  DBeamPhoton* Beam(double energy, const DVector3& position, double time = 0.0) {
    auto* beam = Keep<DBeamPhoton>();
    SetKinematics(*beam, Gamma, DVector3(0.0, 0.0, energy), position, time);
    return beam;
  }
  /// A plain particle (targets, fitted copies, decaying particles).
  DKinematicData* Particle(Particle_t pid, const DVector3& momentum, const DVector3& position,
                           double time = 0.0) {
    auto* particle = Keep<DKinematicData>();
    SetKinematics(*particle, pid, momentum, position, time);
    return particle;
  }

  template <class T>
  T* Keep() {
    objects_.push_back(std::make_unique<T>());
    return static_cast<T*>(objects_.back().get());
  }

 private:
  struct Layout {
    const DReaction* reaction;
    std::vector<StepTypes> steps;
  };
  /// The step whose decaying final particle is step s's initial particle; -1 for none.
  static int DecayFrom(const std::vector<StepTypes>& steps, size_t s) {
    for (size_t j = 0; j < steps.size(); ++j)
      for (const Final& final : steps[j].finals)
        if (final.decay == static_cast<int>(s)) return static_cast<int>(j);
    return -1;
  }

  std::vector<Layout> layouts_;
  std::vector<std::unique_ptr<DReaction>> reactions_;
  std::vector<std::unique_ptr<DReactionStep>> reaction_steps_;
  std::vector<std::unique_ptr<DParticleComboBlueprintStep>> blueprints_;
  std::vector<std::unique_ptr<DParticleComboStep>> steps_;
  std::vector<std::unique_ptr<DParticleCombo>> combos_;
  std::vector<std::unique_ptr<mota::JObject>> objects_;
  mota::oid_t candidates_ = 0;
};

}  // namespace reaction_kit

#endif  // TESTS_ANALYSIS_REACTIONKIT_H
