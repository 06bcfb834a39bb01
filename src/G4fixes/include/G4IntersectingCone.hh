#ifndef G4INTERSECTINGCONE_HH
#define G4INTERSECTINGCONE_HH

#include "G4ThreeVector.hh"
#include "globals.hh"

/// The cone (or cylinder, or plane) through one (r, z) edge of a polycone or
/// polyhedra outline, stored so that its slope is never steeper than 1:
/// r = A + B z when the edge is steeper in z than in r, else z = A + B r.
/// Immutable after construction; queries may run in several threads at once.
class G4IntersectingCone {
 public:
  G4IntersectingCone(const G4double r[2], const G4double z[2]);
  virtual ~G4IntersectingCone();

  /// Whether a point of the cone at (r, z) lies within the edge's extent.
  G4bool HitOn(const G4double r, const G4double z);

  inline G4double RLo() const { return rLo; }
  inline G4double RHi() const { return rHi; }
  inline G4double ZLo() const { return zLo; }
  inline G4double ZHi() const { return zHi; }

  /// Number of intersections (0, 1 or 2) of the line p + s v, with their s.
  G4int LineHitsCone(const G4ThreeVector& p, const G4ThreeVector& v, G4double* s1, G4double* s2);

  G4IntersectingCone(__void__&);

 protected:
  G4double zLo, zHi;
  G4double rLo, rHi;
  G4bool type1;
  G4double A, B;

  G4int LineHitsCone1(const G4ThreeVector& p, const G4ThreeVector& v, G4double* s1, G4double* s2);
  G4int LineHitsCone2(const G4ThreeVector& p, const G4ThreeVector& v, G4double* s1, G4double* s2);

 private:
  G4double halfCarTolerance;
};

#endif
