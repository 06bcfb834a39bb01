// DCDCWire: one straw of the central drift chamber. Its frame's `origin` is the wire's centre and
// `udir` its direction; `L` its length (cm).
#ifndef VEXMOOR_DCDC_WIRE_H
#define VEXMOOR_DCDC_WIRE_H

#include <DCoordinateSystem.h>

class DCDCWire : public DCoordinateSystem {
 public:
  float phi = 0.0f;     ///< azimuth of the wire's centre, rad (may be negative)
  int ring = 0;         ///< 1 (innermost) to 28, four rings to a super layer
  int straw = 0;        ///< from 1 within its ring
  float stereo = 0.0f;  ///< signed stereo angle, rad; 0 for an axial wire
};

#endif  // VEXMOOR_DCDC_WIRE_H
