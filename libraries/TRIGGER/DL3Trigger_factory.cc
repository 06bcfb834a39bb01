#include "DL3Trigger_factory.h"

#include <MOTA/JParameterManager.h>

#include <cstdlib>

jerror_t DL3Trigger_factory::init() {
  FRACTION_TO_KEEP = 1.0;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("L3:FRACTION_TO_KEEP", FRACTION_TO_KEEP,
                                "Random Fraction of event L3 should keep. (Only used for "
                                "debugging).");
  }
  return NOERROR;
}

jerror_t DL3Trigger_factory::evnt(mota::JEventLoop*, int) {
  constexpr uint32_t kAlgorithm = 1;
  constexpr double kRandomMax = 2147483647.0;  // the largest value random() returns
  auto* decision = new DL3Trigger(DL3Trigger::kKEEP_EVENT, 0, kAlgorithm);
  _data.push_back(decision);
  if (FRACTION_TO_KEEP == 1.0) return NOERROR;
  const double r = static_cast<double>(random()) / kRandomMax;
  if (r > FRACTION_TO_KEEP) decision->L3_decision = DL3Trigger::kDISCARD_EVENT;
  return NOERROR;
}
