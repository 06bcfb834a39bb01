#include <ANALYSIS/actions/AnalysisResultsKit.h>
#include <ANALYSIS/actions/DAnalysisResults_factory.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>

#include <vector>

jerror_t DAnalysisResults_factory::evnt(mota::JEventLoop* locEventLoop, int) {
  std::vector<const DAnalysisResults*> pre_fit;
  locEventLoop->Get(pre_fit, "PreKinFit");
  std::vector<const DParticleCombo*> combos;
  locEventLoop->Get(combos);
  for (const DAnalysisResults* earlier : pre_fit) {
    const DReaction* reaction = earlier->Get_Reaction();
    auto* results = new DAnalysisResults;
    analysis_results::RunActions(
        locEventLoop, reaction, analysis_results::FirstKinFitAction(reaction),
        reaction->Get_NumAnalysisActions(), analysis_results::CombosOf(combos, reaction), results);
    _data.push_back(results);
  }
  return NOERROR;
}
