#ifndef TPOL_DTPOLTRUTHHIT_H
#define TPOL_DTPOLTRUTHHIT_H

#include <START_COUNTER/DPaddleTruthPoint.h>

/// A simulated particle's point in a triplet-polarimeter sector.
class DTPOLTruthHit : public DPaddleTruthPoint {
 public:
  MOTA_CLASS_NAME(DTPOLTruthHit)
};

#endif
