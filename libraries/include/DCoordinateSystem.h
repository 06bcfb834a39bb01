// DCoordinateSystem: the frame of a chamber wire, a cathode plane or a swim step.
//
// `origin` is the centre (cm); `udir` runs along the wire or straw, and `sdir` and `tdir` span the
// plane across it, the three forming a right-handed set of unit vectors; `L` is the length (cm).
// Nothing checks that the axes are unit vectors or orthogonal: whoever builds a frame makes them
// so.
#ifndef VEXMOOR_DCOORDINATE_SYSTEM_H
#define VEXMOOR_DCOORDINATE_SYSTEM_H

#include <DVector3.h>

class DCoordinateSystem {
 public:
  DCoordinateSystem() = default;
  virtual ~DCoordinateSystem() = default;

  DVector3 origin;
  DVector3 sdir;
  DVector3 tdir;
  DVector3 udir;
  double L = 0.0;
};

#endif  // VEXMOOR_DCOORDINATE_SYSTEM_H
