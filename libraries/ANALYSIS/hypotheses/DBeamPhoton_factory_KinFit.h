// Beam photons carrying the fitted values of each kinematic fit of the event ("KinFit"): one per
// fit and measured beam photon, at the fitted vertex, associated with its measured photon and
// with every pre-fit combination of the fit.
#ifndef ANALYSIS_DBEAMPHOTON_FACTORY_KINFIT_H
#define ANALYSIS_DBEAMPHOTON_FACTORY_KINFIT_H

#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JFactory.h>

class DBeamPhoton_factory_KinFit : public mota::JFactory<DBeamPhoton> {
 public:
  DBeamPhoton_factory_KinFit() { use_factory = 1; }
  const char* Tag() override { return "KinFit"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DBEAMPHOTON_FACTORY_KINFIT_H
