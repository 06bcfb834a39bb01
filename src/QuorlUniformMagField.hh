#ifndef QUORLUNIFORMMAGFIELD_HH
#define QUORLUNIFORMMAGFIELD_HH

#include "G4AffineTransform.hh"
#include "G4ThreeVector.hh"
#include "G4UniformMagField.hh"

/// A uniform field defined in a region's local frame. The transform takes local coordinates
/// to global ones; the stored vector is the base class's constant value, already turned into
/// the global frame and in the toolkit's field units (tesla = 0.001).
///
/// Unlike the mapped and computed fields, `GetMagField(unit)` multiplies by the unit.
class QuorlUniformMagField : public G4UniformMagField {
 public:
  /// B in the local frame, in the description's field unit `unit` (toolkit units per unit).
  QuorlUniformMagField(G4ThreeVector B, double unit, const G4AffineTransform& xform);
  QuorlUniformMagField(const QuorlUniformMagField& src) = default;
  QuorlUniformMagField& operator=(const QuorlUniformMagField& src) = default;
  ~QuorlUniformMagField() override = default;

  virtual void SetMagFieldTransform(const G4AffineTransform& xform);
  virtual G4AffineTransform GetMagFieldTransform() const { return fXform; }
  /// The stored vector becomes B (local frame) turned by the transform, times `unit`.
  virtual void SetMagField(G4ThreeVector B, double unit);
  /// The stored vector times `unit`; a z component of exactly 0 is given as 1e-99.
  virtual G4ThreeVector GetMagField(double unit) const;

 protected:
  G4AffineTransform fXform;
};

#endif
