// DParticleCombo_factory_Thrown: the one combination of a simulated event's generated decay
// chain, filled with the generated particles themselves: the beam and target of the first
// generated-reaction record, the generated products as final particles of every step, the
// decaying generated particles as initial particles of the later steps, and the RF bunch
// tagged "Thrown". An event without generated particles gets none.
//
// Every final particle, decaying ones included, has its generated particle as blueprint source
// object; its decay-step index is that of the later step whose parent it is, -2 otherwise.
// Links between steps are found by object identity. The combination's reaction is the event's
// "Thrown" reaction. Combination and blueprint steps belong to this factory's pools (at most 5
// of each are kept from one event to the next) and are valid during the event only.
#ifndef ANALYSIS_REACTION_DPARTICLECOMBO_FACTORY_THROWN_H
#define ANALYSIS_REACTION_DPARTICLECOMBO_FACTORY_THROWN_H

#include <ANALYSIS/combos/DResourcePool.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <MOTA/JFactory.h>

class DAnalysisUtilities;

class DParticleCombo_factory_Thrown : public mota::JFactory<DParticleCombo> {
 public:
  DParticleCombo_factory_Thrown() { use_factory = 1; }
  const char* Tag() override { return "Thrown"; }

  DParticleComboStep* Get_ParticleComboStepResource();
  DParticleComboBlueprintStep* Get_ParticleComboBlueprintStepResource();
  /// The combination of the generated decay chain for `locThrownReaction`; the caller takes it
  /// over. Null when the event lacks a generated-reaction record or a "Thrown" RF bunch.
  DParticleCombo* Build_ThrownCombo(mota::JEventLoop* locEventLoop,
                                    const DReaction* locThrownReaction,
                                    const DThrownSteps& locThrownSteps);

 private:
  /// Steps of each kind kept from one event to the next.
  static constexpr size_t kMaxParticleComboStepPoolSize = 5;

  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
  jerror_t fini() override;

  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  DResourcePool<DParticleComboStep> dParticleComboStepPool;
  DResourcePool<DParticleComboBlueprintStep> dParticleComboBlueprintStepPool;
};

#endif  // ANALYSIS_REACTION_DPARTICLECOMBO_FACTORY_THROWN_H
