// DPlacement: the rigid transform of a placement of the detector description, and the chain of
// placements from a volume up to the hall frame.
//
// A placement puts a point q of the daughter at t + R q in its mother, with
// R = Rz(c) Ry(b) Rx(a) for `rot="a b c"` (degrees, active turns about the mother's fixed axes)
// and t from `X_Y_Z` (cm); a copy of `mposPhi` at azimuth phi is turned by Rz(phi) after its
// own rotation and sits at (R cos phi, R sin phi, z) from `R_Z`.
#ifndef ZTGEOMETRY_DPLACEMENT_H
#define ZTGEOMETRY_DPLACEMENT_H

#include <array>
#include <map>
#include <string>

namespace mota {
class JGeometry;
}

namespace ztgeometry {

struct DRigidTransform {
  std::array<std::array<double, 3>, 3> R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<double, 3> t{0, 0, 0};

  std::array<double, 3> ApplyToPoint(const std::array<double, 3>& q) const;
  std::array<double, 3> ApplyToVector(const std::array<double, 3>& v) const;
  /// The transform of `inner` followed by this one: x -> this(inner(x)).
  DRigidTransform operator*(const DRigidTransform& inner) const;

  /// R = Rz(c) Ry(b) Rx(a), angles in radians.
  static DRigidTransform FromAngles(double a, double b, double c);
};

/// The transform of a `posXYZ` from its attributes (`X_Y_Z`, `rot`; both optional). False when
/// an attribute present is not three numbers.
bool PlacementTransform(const std::map<std::string, std::string>& attributes,
                        DRigidTransform& transform);

/// Copy k (from 0) of an `mposPhi` placement. False when `ncopy`, `Phi0`, `R_Z` or `rot` do not
/// read as numbers.
bool PhiCopyTransform(const std::map<std::string, std::string>& attributes, int k,
                      DRigidTransform& transform, double* phi_degrees = nullptr);

/// Reads whitespace-separated numbers; false unless exactly `n` are found.
bool ReadNumbers(const std::string& text, size_t n, double* values);

/// The transform from the frame of `volume` (a composition, or a shape) to the hall frame: the
/// product of the `posXYZ` placements from the volume up to the top composition `everything`.
/// Every volume on the way must be placed exactly once by a `posXYZ`; a composition with an
/// envelope is found placed under its own name or its envelope's, and an envelope under its
/// composition's. False, with `error` naming
/// the volume, when the chain breaks.
bool GlobalTransform(mota::JGeometry& geometry, const std::string& volume,
                     DRigidTransform& transform, std::string& error);

}  // namespace ztgeometry

#endif  // ZTGEOMETRY_DPLACEMENT_H
