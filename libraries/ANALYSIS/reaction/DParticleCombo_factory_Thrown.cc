#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/reaction/DParticleCombo_factory_Thrown.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MCTRUTH/DMCReaction.h>
#include <PID/DEventRFBunch.h>

namespace {

/// The first step from `locFirst` to `locEnd` whose generated parent is `locParticle`; -2 when
/// none is (the particle does not decay in the chain).
int DecayStepIndex(const DThrownSteps& locThrownSteps, const DMCThrown* locParticle,
                   size_t locFirst) {
  for (size_t j = locFirst; j < locThrownSteps.size(); ++j) {
    if (locThrownSteps[j].first == locParticle) return static_cast<int>(j);
  }
  return -2;
}

/// The first of steps 0 to `locStepIndex` - 1 whose products include `locParticle`; -1 when none.
int DecayFromStepIndex(const DThrownSteps& locThrownSteps, const DMCThrown* locParticle,
                       size_t locStepIndex) {
  for (size_t j = 0; j < locStepIndex; ++j) {
    for (const DMCThrown* locProduct : locThrownSteps[j].second) {
      if (locProduct == locParticle) return static_cast<int>(j);
    }
  }
  return -1;
}

/// Position (cm) and time (ns) of a particle.
DLorentzVector SpacetimeOf(const DKinematicData& locParticle) {
  return DLorentzVector(locParticle.position(), locParticle.time());
}

}  // namespace

jerror_t DParticleCombo_factory_Thrown::init() {
  dParticleComboStepPool.Set_MaxSize(kMaxParticleComboStepPoolSize);
  dParticleComboBlueprintStepPool.Set_MaxSize(kMaxParticleComboStepPoolSize);
  return NOERROR;
}

jerror_t DParticleCombo_factory_Thrown::brun(mota::JEventLoop* locEventLoop, int32_t) {
  std::vector<const DAnalysisUtilities*> locAnalysisUtilities;
  locEventLoop->Get(locAnalysisUtilities);
  dAnalysisUtilities = locAnalysisUtilities.empty() ? nullptr : locAnalysisUtilities.front();
  return NOERROR;
}

jerror_t DParticleCombo_factory_Thrown::evnt(mota::JEventLoop* locEventLoop, int) {
  dParticleComboStepPool.Reset();
  dParticleComboBlueprintStepPool.Reset();
  DThrownSteps locThrownSteps;
  dAnalysisUtilities->Get_ThrownParticleSteps(locEventLoop, locThrownSteps);
  if (locThrownSteps.empty()) return NOERROR;

  std::vector<const DReaction*> locThrownReactions;
  locEventLoop->Get(locThrownReactions, "Thrown");
  if (DParticleCombo* locCombo =
          Build_ThrownCombo(locEventLoop, locThrownReactions.front(), locThrownSteps)) {
    _data.push_back(locCombo);
  }
  return NOERROR;
}

jerror_t DParticleCombo_factory_Thrown::fini() {
  dParticleComboStepPool.Clear();
  dParticleComboBlueprintStepPool.Clear();
  return NOERROR;
}

DParticleComboStep* DParticleCombo_factory_Thrown::Get_ParticleComboStepResource() {
  return dParticleComboStepPool.Get([](DParticleComboStep& locStep) { locStep.Reset(); });
}

DParticleComboBlueprintStep*
DParticleCombo_factory_Thrown::Get_ParticleComboBlueprintStepResource() {
  return dParticleComboBlueprintStepPool.Get(
      [](DParticleComboBlueprintStep& locStep) { locStep.Reset(); });
}

DParticleCombo* DParticleCombo_factory_Thrown::Build_ThrownCombo(
    mota::JEventLoop* locEventLoop, const DReaction* locThrownReaction,
    const DThrownSteps& locThrownSteps) {
  std::vector<const DMCReaction*> locMCReactions;
  locEventLoop->Get(locMCReactions);
  std::vector<const DEventRFBunch*> locEventRFBunches;
  locEventLoop->Get(locEventRFBunches, "Thrown");

  // The event sources give every simulated event a record and the RF factory a true bunch; an
  // event that lacks either has no beam to start the chain from.
  if (locMCReactions.empty() || locEventRFBunches.empty()) return nullptr;
  const DMCReaction* locMCReaction = locMCReactions.front();

  auto* locParticleCombo = new DParticleCombo();
  locParticleCombo->Set_Reaction(locThrownReaction);
  locParticleCombo->Set_EventRFBunch(locEventRFBunches.front());

  for (size_t i = 0; i < locThrownSteps.size(); ++i) {
    DParticleComboStep* locStep = Get_ParticleComboStepResource();
    DParticleComboBlueprintStep* locBlueprintStep = Get_ParticleComboBlueprintStepResource();
    locBlueprintStep->Set_ReactionStep(locThrownReaction->Get_ReactionStep(i));
    locStep->Set_ParticleComboBlueprintStep(locBlueprintStep);
    if (i == 0) {
      // The production step: the beam and target of the first record, at the beam's vertex.
      locBlueprintStep->Set_InitialParticleDecayFromStepIndex(-1);
      locStep->Set_InitialParticle(&locMCReaction->beam);
      locStep->Set_TargetParticle(&locMCReaction->target);
      locStep->Set_SpacetimeVertex(SpacetimeOf(locMCReaction->beam));
    } else {
      const DMCThrown* locDecaying = locThrownSteps[i].first;
      locBlueprintStep->Set_InitialParticleDecayFromStepIndex(
          DecayFromStepIndex(locThrownSteps, locDecaying, i));
      locStep->Set_InitialParticle(locDecaying);
      locStep->Set_SpacetimeVertex(SpacetimeOf(*locDecaying));
    }
    for (const DMCThrown* locProduct : locThrownSteps[i].second) {
      locBlueprintStep->Add_FinalParticle_SourceObject(
          locProduct, DecayStepIndex(locThrownSteps, locProduct, i + 1));
      locStep->Add_FinalParticle(locProduct);
    }
    locParticleCombo->Add_ParticleComboStep(locStep);
  }
  return locParticleCombo;
}
