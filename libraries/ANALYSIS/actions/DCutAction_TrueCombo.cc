#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DCutAction_TrueCombo.h>
#include <ANALYSIS/actions/DetectedParticles.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

const DMCThrownMatching* MatchingOf(mota::JEventLoop* locEventLoop) {
  std::vector<const DMCThrownMatching*> matchings;
  locEventLoop->Get(matchings);
  return matchings.empty() ? nullptr : matchings.front();
}

const DMCThrown* ThrownOf(const DMCThrownMatching& matching, const DKinematicData* particle,
                          double& fom) {
  if (const auto* charged = dynamic_cast<const DChargedTrackHypothesis*>(particle))
    return matching.Get_MatchingMCThrown(charged, fom);
  if (const auto* neutral = dynamic_cast<const DNeutralParticleHypothesis*>(particle))
    return matching.Get_MatchingMCThrown(neutral, fom);
  return nullptr;
}

/// The generated particle of every detected particle, each of the particle's own type, matched
/// with at least `min_fom` and none twice; false when one fails.
bool TrueIdentities(mota::JEventLoop* loop, const std::vector<DetectedParticle>& particles,
                    double min_fom, std::vector<const DMCThrown*>& thrown) {
  thrown.clear();
  const DMCThrownMatching* matching = MatchingOf(loop);
  if (!matching) return false;
  std::set<const DMCThrown*> used;
  for (const DetectedParticle& particle : particles) {
    double fom = -1.0;
    const DMCThrown* generated =
        particle.measured ? ThrownOf(*matching, particle.measured, fom) : nullptr;
    if (!generated || !(fom >= min_fom) || generated->PID() != particle.type) return false;
    if (!used.insert(generated).second) return false;
    thrown.push_back(generated);
  }
  return true;
}

/// Each combination step's detected particles sit in one generated step of the right parent,
/// steps are distinct, and decays link as in the combination.
bool TruePlacement(const DParticleCombo* combo, const std::vector<DetectedParticle>& particles,
                   const std::vector<const DMCThrown*>& thrown, const DThrownSteps& chain) {
  std::map<const DMCThrown*, size_t> step_of_product;
  for (size_t t = 0; t < chain.size(); ++t)
    for (const DMCThrown* product : chain[t].second)
      step_of_product.emplace(product, t);

  std::map<size_t, size_t> generated_step;  // combination step -> generated step
  for (size_t k = 0; k < particles.size(); ++k) {
    const auto found = step_of_product.find(thrown[k]);
    if (found == step_of_product.end()) return false;
    const auto placed = generated_step.emplace(particles[k].step_index, found->second);
    if (!placed.second && placed.first->second != found->second) return false;
  }
  std::set<size_t> used;
  for (const auto& entry : generated_step) {
    const size_t s = entry.first;
    const size_t t = entry.second;
    if (!used.insert(t).second) return false;
    if ((s == 0) != (t == 0)) return false;
    const DParticleComboStep* step = combo->Get_ParticleComboStep(s);
    if (t > 0 && chain[t].first->PID() != step->Get_InitialParticleID()) return false;
    const int from = step->Get_InitialParticleDecayFromStepIndex();
    if (from < 0) continue;
    const auto parent_step = generated_step.find(static_cast<size_t>(from));
    if (parent_step == generated_step.end()) continue;
    bool parent_listed = false;
    for (const DMCThrown* product : chain[parent_step->second].second)
      parent_listed = parent_listed || product == chain[t].first;
    if (!parent_listed) return false;
  }
  return true;
}

}  // namespace

void DCutAction_ThrownTopology::Initialize(mota::JEventLoop* locEventLoop) {
  locEventLoop->GetSingle(dAnalysisUtilities);
}

bool DCutAction_ThrownTopology::Perform_Action(mota::JEventLoop* locEventLoop,
                                               const DParticleCombo*) {
  return dAnalysisUtilities->Check_ThrownsMatchReaction(locEventLoop, Get_Reaction(),
                                                        dExclusiveMatchFlag);
}

bool DCutAction_TruePID::Perform_Action(mota::JEventLoop* locEventLoop,
                                        const DParticleCombo* locParticleCombo) {
  std::vector<DetectedParticle> selected;
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false)) {
    if (particle.type != dTruePID) continue;
    if (dInitialPID != Unknown && particle.step->Get_InitialParticleID() != dInitialPID) continue;
    selected.push_back(particle);
  }
  std::vector<const DMCThrown*> thrown;
  return TrueIdentities(locEventLoop, selected, dMinThrownMatchFOM, thrown);
}

bool DCutAction_AllTruePID::Perform_Action(mota::JEventLoop* locEventLoop,
                                           const DParticleCombo* locParticleCombo) {
  std::vector<const DMCThrown*> thrown;
  return TrueIdentities(locEventLoop, DetectedParticlesOf(locParticleCombo, false),
                        dMinThrownMatchFOM, thrown);
}

bool DCutAction_TrueBeamParticle::Perform_Action(mota::JEventLoop* locEventLoop,
                                                 const DParticleCombo* locParticleCombo) {
  const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(0);
  const DKinematicData* beam = step ? step->Get_InitialParticle_Measured() : nullptr;
  if (!beam) return false;
  std::vector<const DBeamPhoton*> generated;
  locEventLoop->Get(generated, "MCGEN");
  if (generated.empty()) return false;
  const DBeamPhoton* truth = generated.front();
  std::vector<const DBeamPhoton*> photons;
  locEventLoop->Get(photons);
  const DBeamPhoton* matched = nullptr;
  double best_delta_e = 0.0;
  for (const DBeamPhoton* photon : photons) {
    if (!(std::fabs(photon->time() - truth->time()) <= kMaxBeamDeltaT)) continue;
    const double delta_e = std::fabs(photon->energy() - truth->energy());
    if (!matched || delta_e < best_delta_e) {
      matched = photon;
      best_delta_e = delta_e;
    }
  }
  if (!matched) return false;
  if (beam == matched) return true;
  return beam->energy() == matched->energy() && beam->time() == matched->time();
}

DCutAction_TrueCombo::DCutAction_TrueCombo(const DReaction* locReaction,
                                           double locMinThrownMatchFOM, bool locExclusiveMatchFlag,
                                           std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Cut_TrueCombo", false, std::move(locActionUniqueString)),
      dMinThrownMatchFOM(locMinThrownMatchFOM),
      dExclusiveMatchFlag(locExclusiveMatchFlag) {}

DCutAction_TrueCombo::~DCutAction_TrueCombo() = default;

void DCutAction_TrueCombo::Initialize(mota::JEventLoop* locEventLoop) {
  dCutAction_TrueBeamParticle = std::make_unique<DCutAction_TrueBeamParticle>(Get_Reaction());
  dCutAction_TrueBeamParticle->Initialize(locEventLoop);
  dCutAction_ThrownTopology =
      std::make_unique<DCutAction_ThrownTopology>(Get_Reaction(), dExclusiveMatchFlag);
  dCutAction_ThrownTopology->Initialize(locEventLoop);
  locEventLoop->GetSingle(dAnalysisUtilities);
}

bool DCutAction_TrueCombo::Perform_Action(mota::JEventLoop* locEventLoop,
                                          const DParticleCombo* locParticleCombo) {
  if (!dCutAction_TrueBeamParticle->Perform_Action(locEventLoop, locParticleCombo)) return false;
  if (!dCutAction_ThrownTopology->Perform_Action(locEventLoop, locParticleCombo)) return false;
  const auto particles = DetectedParticlesOf(locParticleCombo, false);
  std::vector<const DMCThrown*> thrown;
  if (!TrueIdentities(locEventLoop, particles, dMinThrownMatchFOM, thrown)) return false;
  DThrownSteps chain;
  dAnalysisUtilities->Get_ThrownParticleSteps(locEventLoop, chain);
  return TruePlacement(locParticleCombo, particles, thrown, chain);
}

DCutAction_BDTSignalCombo::DCutAction_BDTSignalCombo(const DReaction* locReaction,
                                                     double locMinThrownMatchFOM,
                                                     bool locExclusiveMatchFlag,
                                                     bool locIncludeDecayingToReactionFlag,
                                                     std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Cut_BDTSignalCombo", false, std::move(locActionUniqueString)),
      dMinThrownMatchFOM(locMinThrownMatchFOM),
      dExclusiveMatchFlag(locExclusiveMatchFlag),
      dIncludeDecayingToReactionFlag(locIncludeDecayingToReactionFlag) {}

DCutAction_BDTSignalCombo::~DCutAction_BDTSignalCombo() = default;

void DCutAction_BDTSignalCombo::Initialize(mota::JEventLoop* locEventLoop) {
  dCutAction_TrueCombo = std::make_unique<DCutAction_TrueCombo>(Get_Reaction(), dMinThrownMatchFOM,
                                                                dExclusiveMatchFlag);
  dCutAction_TrueCombo->Initialize(locEventLoop);
  dCutAction_TrueBeamParticle = std::make_unique<DCutAction_TrueBeamParticle>(Get_Reaction());
  dCutAction_TrueBeamParticle->Initialize(locEventLoop);
}

bool DCutAction_BDTSignalCombo::Perform_Action(mota::JEventLoop* locEventLoop,
                                               const DParticleCombo* locParticleCombo) {
  if (!dIncludeDecayingToReactionFlag)
    return dCutAction_TrueCombo->Perform_Action(locEventLoop, locParticleCombo);
  if (!dCutAction_TrueBeamParticle->Perform_Action(locEventLoop, locParticleCombo)) return false;
  std::vector<const DMCThrown*> thrown;
  return TrueIdentities(locEventLoop, DetectedParticlesOf(locParticleCombo, false),
                        dMinThrownMatchFOM, thrown);
}
