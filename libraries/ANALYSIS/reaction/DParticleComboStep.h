// DParticleComboStep: the particles chosen for one reaction step of a combination, seen through
// their common base DKinematicData: the initial particle (beam photon, fitted decaying particle,
// or generated parent; null for a decaying particle before the fit), the target, one final
// particle per final type of the reaction step (null for missing and decaying particles without
// an object), the step's vertex (cm, ns) and the blueprint step that says which final particles
// are detected, missing or decaying and which event objects they came from.
//
// A caller may rely on:
// - a plain value type that owns nothing it points to; steps belong to the making factory's
//   pool and may be shared by several combinations of one event;
// - in a fitted combination a step links to the pre-fit step it was made from, its measured
//   step; the `_Measured` queries answer from the end of that link (for a pre-fit step, from the
//   step itself), the plain ones from this step;
// - without a blueprint step every type is `Unknown`, the decay-step index is -3 and the missing
//   and decay-from indices are -2, so no final particle counts as detected, missing or decaying;
// - list queries empty their list first; index queries past the end give null.
#ifndef ANALYSIS_REACTION_DPARTICLECOMBOSTEP_H
#define ANALYSIS_REACTION_DPARTICLECOMBOSTEP_H

#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <DLorentzVector.h>
#include <DVector3.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <string>

class DKinematicData;
namespace mota {
class JObject;
}

class DParticleComboStep {
 public:
  using Particles = std::deque<const DKinematicData*>;

  DParticleComboStep() = default;

  /// Clears the four links and the final particles; the vertex is left (every builder sets it).
  void Reset();

  // Building
  void Set_InitialParticle(const DKinematicData* locInitialParticle) {
    dInitialParticle = locInitialParticle;
  }
  void Set_TargetParticle(const DKinematicData* locTargetParticle) {
    dTargetParticle = locTargetParticle;
  }
  void Set_ParticleComboBlueprintStep(
      const DParticleComboBlueprintStep* locParticleComboBlueprintStep) {
    dParticleComboBlueprintStep = locParticleComboBlueprintStep;
  }
  void Set_MeasuredParticleComboStep(const DParticleComboStep* locMeasuredParticleComboStep) {
    dMeasuredStep = locMeasuredParticleComboStep;
  }
  void Add_FinalParticle(const DKinematicData* locFinalParticle) {
    dFinalParticles.push_back(locFinalParticle);
  }
  /// cm.
  void Set_Position(const DVector3& locPosition) { dSpacetimeVertex.SetVect(locPosition); }
  /// ns.
  void Set_Time(double locTime) { dSpacetimeVertex.SetT(locTime); }
  void Set_SpacetimeVertex(const DLorentzVector& locSpacetimeVertex) {
    dSpacetimeVertex = locSpacetimeVertex;
  }

  // Vertex and links
  DVector3 Get_Position() const { return dSpacetimeVertex.Vect(); }
  double Get_Time() const { return dSpacetimeVertex.T(); }
  DLorentzVector Get_SpacetimeVertex() const { return dSpacetimeVertex; }
  const DParticleComboBlueprintStep* Get_ParticleComboBlueprintStep() const {
    return dParticleComboBlueprintStep;
  }
  const DParticleComboStep* Get_MeasuredParticleComboStep() const { return dMeasuredStep; }

  // Types and decay indices, from the blueprint step
  Particle_t Get_InitialParticleID() const;
  Particle_t Get_TargetParticleID() const;
  Particle_t Get_FinalParticleID(size_t locFinalParticleIndex) const;
  int Get_DecayStepIndex(size_t locFinalParticleIndex) const;
  int Get_MissingParticleIndex() const;
  int Get_InitialParticleDecayFromStepIndex() const;
  bool Is_FinalParticleDetected(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) == -2;
  }
  bool Is_FinalParticleDecaying(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) >= 0;
  }
  bool Is_FinalParticleMissing(size_t locFinalParticleIndex) const {
    return Get_DecayStepIndex(locFinalParticleIndex) == -1;
  }
  /// False past the end of the final particles.
  bool Is_FinalParticleCharged(size_t locFinalParticleIndex) const;
  bool Is_FinalParticleNeutral(size_t locFinalParticleIndex) const;
  /// The initial particle is a beam photon.
  bool Is_InitialParticleDetected() const { return Get_InitialParticleID() == Gamma; }
  bool Is_InitialParticleDecaying() const { return Get_InitialParticleDecayFromStepIndex() >= 0; }
  bool Is_TargetPresent() const { return Get_TargetParticleID() != Unknown; }

  // Particles
  const DKinematicData* Get_InitialParticle() const { return dInitialParticle; }
  const DKinematicData* Get_TargetParticle() const { return dTargetParticle; }
  /// The measured step's initial particle when there is a measured step.
  const DKinematicData* Get_InitialParticle_Measured() const;
  size_t Get_NumFinalParticles() const { return dFinalParticles.size(); }
  const DKinematicData* Get_FinalParticle(size_t locFinalParticleIndex) const;
  const DKinematicData* Get_FinalParticle_Measured(size_t locFinalParticleIndex) const;
  /// The blueprint step's source object; null without one or past the end.
  const mota::JObject* Get_FinalParticle_SourceObject(size_t locFinalParticleIndex) const;
  /// The object in the missing particle's place (a fitted one after the fit); null when none.
  const DKinematicData* Get_MissingParticle() const;

  void Get_FinalParticles(Particles& locParticles) const { locParticles = dFinalParticles; }
  /// The final particles whose type is `locPID`.
  void Get_FinalParticles(Particle_t locPID, Particles& locParticles) const;
  void Get_FinalParticles_Measured(Particles& locParticles) const;
  void Get_FinalParticles_Measured(Particle_t locPID, Particles& locParticles) const;
  /// Final particles of decay-step index -2; the charged and neutral forms select by type.
  void Get_DetectedFinalParticles(Particles& locParticles) const;
  void Get_DetectedFinalChargedParticles(Particles& locParticles) const;
  void Get_DetectedFinalNeutralParticles(Particles& locParticles) const;
  void Get_DetectedFinalParticles_Measured(Particles& locParticles) const;
  void Get_DetectedFinalChargedParticles_Measured(Particles& locParticles) const;
  void Get_DetectedFinalNeutralParticles_Measured(Particles& locParticles) const;

  /// Same blueprint step, equal measured steps (recursively; both or neither must have one),
  /// same initial and target objects and the same final objects in order. The vertex is not
  /// compared.
  bool operator==(const DParticleComboStep& locParticleComboStep) const;
  bool operator!=(const DParticleComboStep& locParticleComboStep) const {
    return !(*this == locParticleComboStep);
  }

  // Labels, from the blueprint step's reaction step
  std::string Get_StepName() const;
  std::string Get_StepROOTName() const;
  std::string Get_InitialParticlesROOTName() const;
  /// Symbols of the non-missing final types, decaying ones included.
  std::string Get_FinalDetectedParticlesROOTName() const;
  std::string Get_FinalParticlesROOTName() const;
  void Get_FinalParticlesROOTName(std::deque<std::string>& locParticleNames) const;

 private:
  /// The step at the end of the measured links (this step for a pre-fit step).
  const DParticleComboStep& MeasuredEnd() const;
  /// The final particles of decay-step index -2 whose type's charge passes `keep`.
  template <class Keep>
  void Get_DetectedFinalParticles(Particles& locParticles, Keep keep) const;
  /// The final types and the missing position that the labels read.
  void Get_LabelTypes(std::deque<Particle_t>& locFinalPIDs, int& locMissingIndex) const;

  const DParticleComboStep* dMeasuredStep = nullptr;
  const DParticleComboBlueprintStep* dParticleComboBlueprintStep = nullptr;
  const DKinematicData* dInitialParticle = nullptr;
  const DKinematicData* dTargetParticle = nullptr;
  Particles dFinalParticles;
  DLorentzVector dSpacetimeVertex;
};

#endif  // ANALYSIS_REACTION_DPARTICLECOMBOSTEP_H
