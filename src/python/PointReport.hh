#ifndef VEXMOOR_PYTHON_POINTREPORT_HH
#define VEXMOOR_PYTHON_POINTREPORT_HH

#include "G4String.hh"
#include "G4ThreeVector.hh"

/// Geometry report of a point (mm): for each geometry world from the last down to the mass
/// world, the volume that holds the point, its full path, layer, material and the magnetic
/// field there. Only the highest layer with a material at the point is reported, unless the
/// layers disagree on the field manager, which the report says, and from which layer on every
/// layer that holds the point is reported. Empty when no world holds the point.
/// Relocates the worlds' navigators: call it outside event processing.
G4String PointReport(const G4ThreeVector& point_mm);

#endif
