// DAnalysisResults "PreKinFit": for every reaction (every DReaction factory except "Thrown", in
// the loop's factory order) the pre-fit combinations that pass the reaction's actions up to the
// first one that needs kinematic-fit results. At each run start it initialises every action of
// those reactions (actions book their histograms there), so it is requested once per event
// before anything reads an action's histograms.
#ifndef ANALYSIS_DANALYSISRESULTS_FACTORY_PREKINFIT_H
#define ANALYSIS_DANALYSISRESULTS_FACTORY_PREKINFIT_H

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <MOTA/JFactory.h>

#include <deque>

class DParticleCombo;
class DReaction;

class DAnalysisResults_factory_PreKinFit : public mota::JFactory<DAnalysisResults> {
 public:
  DAnalysisResults_factory_PreKinFit() : mota::JFactory<DAnalysisResults>("PreKinFit") {}

 private:
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
};

#endif  // ANALYSIS_DANALYSISRESULTS_FACTORY_PREKINFIT_H
