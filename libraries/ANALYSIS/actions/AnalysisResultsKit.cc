#include <ANALYSIS/actions/AnalysisResultsKit.h>
#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

#include <cstring>
#include <set>

namespace analysis_results {

std::deque<const DReaction*> UserReactions(mota::JEventLoop* locEventLoop) {
  std::deque<const DReaction*> reactions;
  for (mota::JFactory_base* factory : locEventLoop->GetFactories()) {
    auto* reaction_factory = dynamic_cast<mota::JFactory<DReaction>*>(factory);
    if (!reaction_factory) continue;
    if (std::strcmp(reaction_factory->Tag(), "Thrown") == 0) continue;
    std::vector<const DReaction*> made;
    reaction_factory->Get(made);
    reactions.insert(reactions.end(), made.begin(), made.end());
  }
  return reactions;
}

size_t FirstKinFitAction(const DReaction* locReaction) {
  const size_t n = locReaction->Get_NumAnalysisActions();
  for (size_t k = 0; k < n; ++k) {
    if (locReaction->Get_AnalysisAction(k)->Get_UseKinFitResultsFlag()) return k;
  }
  return n;
}

std::deque<const DParticleCombo*> CombosOf(const std::vector<const DParticleCombo*>& locCombos,
                                           const DReaction* locReaction) {
  std::deque<const DParticleCombo*> combos;
  for (const DParticleCombo* combo : locCombos)
    if (combo->Get_Reaction() == locReaction) combos.push_back(combo);
  return combos;
}

void RunActions(mota::JEventLoop* locEventLoop, const DReaction* locReaction, size_t locBegin,
                size_t locEnd, const std::deque<const DParticleCombo*>& locCombos,
                DAnalysisResults* locResults) {
  locResults->Set_Reaction(locReaction);
  std::set<const DParticleCombo*> surviving(locCombos.begin(), locCombos.end());
  for (size_t k = locBegin; k < locEnd && !surviving.empty(); ++k) {
    (*locReaction->Get_AnalysisAction(k))(locEventLoop, surviving);
    locResults->Set_NumPassedAfterAction(k, surviving.size());
  }
  for (const DParticleCombo* combo : locCombos)
    if (surviving.count(combo)) locResults->Add_PassedParticleCombo(combo);
}

}  // namespace analysis_results
