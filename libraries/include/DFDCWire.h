// DFDCWire: one anode wire of the forward drift chambers. The z of its frame's `origin` is the z
// of its wire plane; `udir` runs along the wire.
#ifndef VEXMOOR_DFDC_WIRE_H
#define VEXMOOR_DFDC_WIRE_H

#include <DCoordinateSystem.h>

class DFDCWire : public DCoordinateSystem {
 public:
  int layer = 0;       ///< 1 to 24 from upstream; six to a package, package (layer - 1) / 6
  int wire = 0;        ///< 1 to 96 within its plane
  float u = 0.0f;      ///< position of the wire across the wires in its plane, cm
  float angle = 0.0f;  ///< wire angle of the plane, rad
};

#endif  // VEXMOOR_DFDC_WIRE_H
