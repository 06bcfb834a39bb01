#ifndef START_COUNTER_DSCTRUTHHIT_H
#define START_COUNTER_DSCTRUTHHIT_H

#include <START_COUNTER/DPaddleTruthPoint.h>

/// A simulated particle's point in a start-counter paddle, as the simulated-event source gives it.
class DSCTruthHit : public DPaddleTruthPoint {
 public:
  MOTA_CLASS_NAME(DSCTruthHit)
};

#endif
