// The one DAnalysisUtilities of an event loop: made at the first request, PERSISTANT, never
// written to output. Its target centre comes from the geometry of the loop's first run; the
// selection tags from "COMBO:TRACK_SELECT_TAG" and "COMBO:SHOWER_SELECT_TAG" (default
// "PreSelect"), the tags the combinations are built from.
#ifndef ANALYSIS_DANALYSISUTILITIES_FACTORY_H
#define ANALYSIS_DANALYSISUTILITIES_FACTORY_H

#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <MOTA/JFactory.h>

class DAnalysisUtilities_factory : public mota::JFactory<DAnalysisUtilities> {
 private:
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
};

#endif  // ANALYSIS_DANALYSISUTILITIES_FACTORY_H
