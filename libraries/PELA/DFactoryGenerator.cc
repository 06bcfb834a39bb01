#include "DFactoryGenerator.h"

#include <ANALYSIS/ANALYSIS_init.h>
#include <BCAL/BCAL_init.h>
#include <CCAL/CCAL_init.h>
#include <CDC/CDC_init.h>
#include <CERE/CERE_init.h>
#include <DAQ/DAQ_init.h>
#include <DIRC/DIRC_init.h>
#include <FCAL/FCAL_init.h>
#include <FDC/FDC_init.h>
#include <FMWPC/FMWPC_init.h>
#include <PAIR_SPECTROMETER/PAIR_SPECTROMETER_init.h>
#include <PID/PID_init.h>
#include <RF/RF_init.h>
#include <START_COUNTER/START_COUNTER_init.h>
#include <TAGGER/TAGGER_init.h>
#include <TOF/TOF_init.h>
#include <TPOL/TPOL_init.h>
#include <TRACKING/TRACKING_init.h>
#include <TRIGGER/TRIGGER_init.h>
#include <TTAB/TTAB_init.h>
#include <ZOHM/sources/ZOHM_init.h>
#include <ZTGEOMETRY/DApplication.h>

namespace {

using RegistrationFunction = jerror_t (*)(mota::JEventLoop*);

/// The registration functions in the order every loop receives them.
constexpr RegistrationFunction kRegistrations[] = {
    BCAL_init,
    CDC_init,
    FDC_init,
    FCAL_init,
    CCAL_init,
    RF_init,
    START_COUNTER_init,
    TAGGER_init,
    TOF_init,
    TRACKING_init,
    ZOHM_init,
    PID_init,
    ANALYSIS_init,
    DAQ_init,
    TTAB_init,
    CERE_init,
    DIRC_init,
    TRIGGER_init,
    PAIR_SPECTROMETER_init,
    TPOL_init,
    FMWPC_init,
};

/// Every application gets the generator, after the other factory installers.
const bool registered = RegisterApplicationInstaller(
    {"DFactoryGenerator", kFactories, kDFactoryGeneratorOrder,
     [](DApplication& app) { app.AddFactoryGenerator(new DFactoryGenerator); }});

}  // namespace

jerror_t DFactoryGenerator::GenerateFactories(mota::JEventLoop* loop) {
  for (RegistrationFunction registration : kRegistrations)
    registration(loop);
  return NOERROR;
}
