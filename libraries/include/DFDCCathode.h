// DFDCCathode: one cathode strip of the forward drift chambers; `udir` runs along the strip.
#ifndef VEXMOOR_DFDC_CATHODE_H
#define VEXMOOR_DFDC_CATHODE_H

#include <DCoordinateSystem.h>

class DFDCCathode : public DCoordinateSystem {
 public:
  int layer = 0;       ///< strip plane, 1 to 48 (two per wire layer)
  int strip = 0;       ///< 1 to 192 within its plane
  float u = 0.0f;      ///< position of the strip across the strips, cm
  float angle = 0.0f;  ///< strip angle, rad
};

#endif  // VEXMOOR_DFDC_CATHODE_H
