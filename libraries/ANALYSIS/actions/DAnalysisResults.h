// DAnalysisResults: what a reaction's actions left of one event's combinations. One per reaction
// and event: under the tag "PreKinFit" the pre-fit combinations that passed every action before
// the first one that needs kinematic-fit results; under the empty tag the fitted combinations
// that passed all of the reaction's actions. Combinations keep the order in which their factory
// made them.
#ifndef ANALYSIS_DANALYSISRESULTS_H
#define ANALYSIS_DANALYSISRESULTS_H

#include <MOTA/JObject.h>

#include <cstddef>
#include <deque>
#include <map>

class DParticleCombo;
class DReaction;

class DAnalysisResults : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DAnalysisResults)

  const DReaction* Get_Reaction() const { return dReaction; }
  void Set_Reaction(const DReaction* locReaction) { dReaction = locReaction; }

  /// Copies the passed combinations into `locPassedParticleCombos`, replacing its contents.
  void Get_PassedParticleCombos(std::deque<const DParticleCombo*>& locPassedParticleCombos) const {
    locPassedParticleCombos = dPassedParticleCombos;
  }
  size_t Get_NumPassedParticleCombos() const { return dPassedParticleCombos.size(); }
  void Add_PassedParticleCombo(const DParticleCombo* locParticleCombo) {
    dPassedParticleCombos.push_back(locParticleCombo);
  }

  /// Combinations left after each action that ran, keyed by the action's index in the
  /// reaction's list (the pre-fit results hold the leading actions, the others the rest).
  void Set_NumPassedAfterAction(size_t locActionIndex, size_t locNumPassed) {
    dNumPassedAfterAction[locActionIndex] = locNumPassed;
  }
  const std::map<size_t, size_t>& Get_NumPassedAfterAction() const { return dNumPassedAfterAction; }

 private:
  const DReaction* dReaction = nullptr;
  std::deque<const DParticleCombo*> dPassedParticleCombos;
  std::map<size_t, size_t> dNumPassedAfterAction;
};

#endif  // ANALYSIS_DANALYSISRESULTS_H
