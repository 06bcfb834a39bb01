// DAnalysisResults (empty tag): for every reaction the fitted combinations (DParticleCombo,
// empty tag) that pass the reaction's remaining actions, those from the first one that needs
// kinematic-fit results on. A reaction whose actions all ran before the fit passes its fitted
// combinations on as they are. Combinations of reactions without a fit, and those whose fit
// failed, reach these actions unfitted; a cut on fit results rejects them.
#ifndef ANALYSIS_DANALYSISRESULTS_FACTORY_H
#define ANALYSIS_DANALYSISRESULTS_FACTORY_H

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <MOTA/JFactory.h>

class DAnalysisResults_factory : public mota::JFactory<DAnalysisResults> {
 private:
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
};

#endif  // ANALYSIS_DANALYSISRESULTS_FACTORY_H
