// DParticleCombo_factory: the final combinations of every reaction (default tag), after the
// kinematic fit.
//
// The output holds, in order: the pre-fit combinations of reactions without a fit, unchanged;
// one new combination per fitted pre-fit combination (fit by fit, each fit's combinations in
// the order received), whose steps carry the fitted values; and the pre-fit combinations of
// fitted reactions that no fit result covers, unchanged, in the order received. Only pre-fit
// combinations that passed the pre-fit actions enter. No order depends on object addresses.
//
// A caller may rely on:
// - a new combination has the pre-fit combination's reaction and RF bunch, the fit result, and
//   as associated objects its blueprint and then the pre-fit combination; each step links the
//   pre-fit step it was made from as its measured step;
// - detected particles are the "KinFit" beam photon and hypotheses of the fit; a detected slot
//   that the fit gives no hypothesis for keeps its measured particle, so every step has one entry
//   per final particle of its reaction step; decaying and missing particles are kinematic data
//   built here from the fit particles (null when the fit has none);
// - combinations of different reactions that share one fit, with the same step objects and the
//   same measured particles, share the same fitted step objects;
// - the factory owns what it made (combinations until the next event, steps and kinematic data
//   in its pools); the pre-fit combinations it passes on belong to their factory.
#ifndef ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_H
#define ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_H

#include <ANALYSIS/combos/DComboPools.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <DKinematicData.h>
#include <KINFITTER/DKinFitter_Quorl.h>
#include <MOTA/JFactory.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

class DBeamPhoton;
class DChargedTrackHypothesis;
class DKinFitParticle;
class DKinFitResults;
class DNeutralParticleHypothesis;

class DParticleCombo_factory : public mota::JFactory<DParticleCombo> {
 public:
  DParticleCombo_factory() = default;
  ~DParticleCombo_factory() override;

 private:
  using DecayingParticleMap =
      std::map<std::pair<Particle_t, std::deque<const DKinematicData*>>, const DKinFitParticle*>;

  /// The "KinFit" objects of the event that fitted particles are taken from: the hypotheses
  /// under the measured hypothesis each was made from, in the order received.
  struct FittedInputs {
    std::map<const DChargedTrackHypothesis*, std::vector<const DChargedTrackHypothesis*>>
        dChargedByMeasured;
    std::map<const DNeutralParticleHypothesis*, std::vector<const DNeutralParticleHypothesis*>>
        dNeutralByMeasured;
    std::vector<const DBeamPhoton*> dBeamPhotons;
  };
  /// What one fit result gives every step it builds.
  struct FitContext {
    const DKinFitResults* dKinFitResults = nullptr;
    const DParticleCombo* dPreFitCombo = nullptr;
    DecayingParticleMap dDecayingParticles;
    bool dWasVertexKinFit = false;
    bool dWasTimeKinFit = false;
  };

  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override;

  void Reset_Data();
  void Reset_Pools();
  DParticleComboStep* Get_ParticleComboStepResource();
  DKinematicData* Get_KinematicDataResource();
  void Reset_KinematicData(DKinematicData* locKinematicData);
  DKinematicData* Build_KinematicData(Particle_t locPID, const DKinFitParticle* locKinFitParticle);

  /// The fitted combinations of one fit result; `locFittedCombos` gains its pre-fit
  /// combinations and `locKinFitParticleComboMap` the fitted combination of each.
  void Build_FittedCombos(
      const DKinFitResults* locKinFitResults,
      const std::map<const DParticleCombo*, size_t>& locReceivedOrder,
      const FittedInputs& locInputs, std::set<const DParticleCombo*>& locFittedCombos,
      std::map<const DParticleCombo*, DParticleCombo*>& locKinFitParticleComboMap);
  /// A new combination of the pre-fit one's reaction, bunch and blueprint, with the fit result.
  DParticleCombo* New_FittedCombo(const DKinFitResults* locKinFitResults,
                                  const DParticleCombo* locPreFitCombo);
  /// The fitted step made from step `locStepIndex` of the pre-fit combination.
  DParticleComboStep* Build_Step(const FitContext& locContext, size_t locStepIndex,
                                 const DParticleCombo* locNewCombo, const FittedInputs& locInputs);
  /// The fitted decaying particle of type `locPID` decaying in step `locDecayStepIndex`, or null.
  const DKinFitParticle* Find_DecayingParticle(const FitContext& locContext, Particle_t locPID,
                                               int locDecayStepIndex) const;

  DKinFitter_Quorl dKinFitter;
  std::vector<DParticleCombo*> dCreatedParticleCombos;
  DComboPools dPools;
  size_t MAX_DParticleComboStepPoolSize = 200;
  size_t MAX_DKinematicDataPoolSize = 40;
};

#endif  // ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_H
