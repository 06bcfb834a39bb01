#include <ANALYSIS/actions/AnalysisResultsKit.h>
#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisResults_factory_PreKinFit.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>

#include <vector>

// Every action books its histograms here, once per run and loop, before its first combination.
jerror_t DAnalysisResults_factory_PreKinFit::brun(mota::JEventLoop* locEventLoop, int32_t) {
  for (const DReaction* reaction : analysis_results::UserReactions(locEventLoop)) {
    for (size_t k = 0; k < reaction->Get_NumAnalysisActions(); ++k)
      reaction->Get_AnalysisAction(k)->Initialize(locEventLoop);
  }
  return NOERROR;
}

jerror_t DAnalysisResults_factory_PreKinFit::evnt(mota::JEventLoop* locEventLoop, int) {
  std::vector<const DParticleCombo*> combos;
  locEventLoop->Get(combos, "PreKinFit");
  for (const DReaction* reaction : analysis_results::UserReactions(locEventLoop)) {
    auto* results = new DAnalysisResults;
    analysis_results::RunActions(locEventLoop, reaction, 0,
                                 analysis_results::FirstKinFitAction(reaction),
                                 analysis_results::CombosOf(combos, reaction), results);
    _data.push_back(results);
  }
  return NOERROR;
}
