#ifndef G4GEOMETRYTOLERANCE_HH
#define G4GEOMETRYTOLERANCE_HH

#include "G4Types.hh"

/// Surface, angular and radial tolerances of the geometry (1e-9 mm, 1e-9 rad,
/// 1e-9 mm); fixed before the geometry is built.
class G4GeometryTolerance {
 public:
  static G4GeometryTolerance* GetInstance();
  G4double GetSurfaceTolerance() const { return fCarTolerance; }
  G4double GetAngularTolerance() const { return fAngTolerance; }
  G4double GetRadialTolerance() const { return fRadTolerance; }

 private:
  G4GeometryTolerance() = default;
  G4double fCarTolerance = 1e-9;
  G4double fAngTolerance = 1e-9;
  G4double fRadTolerance = 1e-9;
};

#endif
