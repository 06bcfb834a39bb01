// DParticleCombo: one candidate for a reaction in one event: a combination step per reaction step
// (element i fills step i), the RF bunch it was timed with and, after the kinematic fit, the fit
// results.
//
// Three factories make them: the pre-fit one (tag "PreKinFit"; detected particles are particle
// hypotheses), the fitted one (default tag; each step holds the fitted particles and links to
// its pre-fit step) and the generated one (tag "Thrown").
//
// A caller may rely on:
// - a combination owns nothing it points to; its steps belong to the making factory's pool and
//   may be shared with other combinations of the event; a copy shares the steps;
// - list queries empty their list first and join the steps' lists in step order;
// - index queries past the end give null. `Get_ApplyKinFitMassConstraintOnInitialParticleFlag`
//   and `Get_DecayingParticleSourceObjects` need a valid step index, and the source-object lists
//   need every step to have a blueprint step, as every factory builds them.
#ifndef ANALYSIS_REACTION_DPARTICLECOMBO_H
#define ANALYSIS_REACTION_DPARTICLECOMBO_H

#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <DLorentzVector.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <set>
#include <utility>

class DChargedTrack;
class DEventRFBunch;
class DKinFitResults;
class DKinematicData;
class DNeutralShower;
class DReaction;

class DParticleCombo : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DParticleCombo)

  using Particles = DParticleComboStep::Particles;

  /// Forgets the reaction, fit results, RF bunch and steps.
  void Reset();

  void Set_Reaction(const DReaction* locReaction) { dReaction = locReaction; }
  void Set_KinFitResults(const DKinFitResults* locKinFitResults) {
    dKinFitResults = locKinFitResults;
  }
  void Set_EventRFBunch(const DEventRFBunch* locEventRFBunch) { dEventRFBunch = locEventRFBunch; }
  const DReaction* Get_Reaction() const { return dReaction; }
  const DKinFitResults* Get_KinFitResults() const { return dKinFitResults; }
  const DEventRFBunch* Get_EventRFBunch() const { return dEventRFBunch; }

  void Add_ParticleComboStep(const DParticleComboStep* locParticleComboStep) {
    dParticleComboSteps.push_back(locParticleComboStep);
  }
  /// Replaces the step at the index; nothing past the end.
  void Set_ParticleComboStep(const DParticleComboStep* locParticleComboStep, size_t locStepIndex);
  size_t Get_NumParticleComboSteps() const { return dParticleComboSteps.size(); }
  const DParticleComboStep* Get_ParticleComboStep(size_t locStepIndex) const {
    return locStepIndex < dParticleComboSteps.size() ? dParticleComboSteps[locStepIndex] : nullptr;
  }
  /// The steps that start with `locInitialPID`, in step order.
  void Get_ParticleComboSteps(
      Particle_t locInitialPID,
      std::deque<const DParticleComboStep*>& locParticleComboStepDeque) const;
  /// The reaction step's flag; false without a reaction.
  bool Get_ApplyKinFitMassConstraintOnInitialParticleFlag(size_t locStepIndex) const;

  // Particles, joined over the steps
  void Get_DetectedFinalParticles(Particles& locParticles) const;
  void Get_DetectedFinalChargedParticles(Particles& locParticles) const;
  void Get_DetectedFinalNeutralParticles(Particles& locParticles) const;
  void Get_DetectedFinalParticles_Measured(Particles& locParticles) const;
  void Get_DetectedFinalChargedParticles_Measured(Particles& locParticles) const;
  void Get_DetectedFinalNeutralParticles_Measured(Particles& locParticles) const;
  /// The final particles of type `locPID` of every step.
  void Get_FinalParticles(Particle_t locPID, Particles& locParticles) const;
  /// The measured final particles of type `locPID` of every step starting with
  /// `locStepInitialPID`.
  void Get_FinalParticles_Measured(Particle_t locStepInitialPID, Particle_t locPID,
                                   Particles& locParticles) const;
  /// The object in the missing particle's place of the first step that has a missing particle.
  const DKinematicData* Get_MissingParticle() const;
  /// The vertex of the production step; (0, 0, 0, 0) without steps.
  DLorentzVector Get_EventVertex() const;

  /// The measured particles that identify the particle decaying in step `locStepIndex`: the
  /// step's measured initial particle (when not null), then depth first, in final-particle
  /// order, the detected final particles of its decay chain. Emptied first.
  void Get_DecayChainParticles_Measured(int locStepIndex, Particles& locMeasuredParticles) const;
  /// The (source object, type) pairs of the detected particles of the decay of step
  /// `locStepIndex`, decays expanded.
  std::set<std::pair<const mota::JObject*, Particle_t>> Get_DecayingParticleSourceObjects(
      size_t locStepIndex) const;
  /// Each step's blueprint source objects that are tracks (showers), in step order.
  void Get_DetectedFinalChargedParticles_SourceObjects(
      std::deque<const DChargedTrack*>& locSourceChargedTracks) const;
  void Get_DetectedFinalNeutralParticles_SourceObjects(
      std::deque<const DNeutralShower*>& locSourceNeutralShowers) const;

  /// Same number of steps and, step by step, the same measured initial, target and measured
  /// final objects; blueprints, reactions, bunches and vertices are not compared.
  bool Check_AreMeasuredParticlesIdentical(const DParticleCombo* locParticleCombo) const;

 private:
  using StepQuery = void (DParticleComboStep::*)(Particles&) const;
  /// Each step's list from `collect`, appended in step order; `collect` says whether the step
  /// takes part.
  template <class Collect>
  void JoinSteps(Particles& locParticles, Collect collect) const;
  /// JoinSteps with the step query of the same name.
  void JoinEachStep(Particles& locParticles, StepQuery locQuery) const;
  void Get_DecayChainParticles_Measured_Recursive(int locStepIndex,
                                                  Particles& locMeasuredParticles) const;
  template <class Source>
  void Get_SourceObjects(std::deque<const Source*>& locSources) const;

  const DReaction* dReaction = nullptr;
  const DKinFitResults* dKinFitResults = nullptr;
  const DEventRFBunch* dEventRFBunch = nullptr;
  std::deque<const DParticleComboStep*> dParticleComboSteps;
};

#endif  // ANALYSIS_REACTION_DPARTICLECOMBO_H
