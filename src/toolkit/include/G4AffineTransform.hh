#ifndef G4AFFINETRANSFORM_HH
#define G4AFFINETRANSFORM_HH

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "G4Types.hh"

/// A rotation followed by a translation. Built from (rot, t) it maps a point p
/// to rot^-1 p + t: rot is the frame rotation of a placement, and the
/// transform takes a daughter's local point to its mother's frame.
/// (a * b) applies a first, then b.
class G4AffineTransform {
 public:
  G4AffineTransform() = default;
  explicit G4AffineTransform(const G4ThreeVector& tlate)
      : tx(tlate.x()), ty(tlate.y()), tz(tlate.z()) {}
  explicit G4AffineTransform(const G4RotationMatrix& rot) { SetNetRotation(rot); }
  G4AffineTransform(const G4RotationMatrix& rot, const G4ThreeVector& tlate)
      : tx(tlate.x()), ty(tlate.y()), tz(tlate.z()) {
    SetNetRotation(rot);
  }
  G4AffineTransform(const G4RotationMatrix* rot, const G4ThreeVector& tlate)
      : tx(tlate.x()), ty(tlate.y()), tz(tlate.z()) {
    if (rot != nullptr) SetNetRotation(*rot);
  }

  /// p' = rot^-1 p + t
  G4ThreeVector TransformPoint(const G4ThreeVector& p) const {
    return G4ThreeVector(p.x() * rxx + p.y() * ryx + p.z() * rzx + tx,
                         p.x() * rxy + p.y() * ryy + p.z() * rzy + ty,
                         p.x() * rxz + p.y() * ryz + p.z() * rzz + tz);
  }
  G4ThreeVector TransformAxis(const G4ThreeVector& a) const {
    return G4ThreeVector(a.x() * rxx + a.y() * ryx + a.z() * rzx,
                         a.x() * rxy + a.y() * ryy + a.z() * rzy,
                         a.x() * rxz + a.y() * ryz + a.z() * rzz);
  }
  /// p = rot (p' - t)
  G4ThreeVector InverseTransformPoint(const G4ThreeVector& p) const {
    const G4double x = p.x() - tx, y = p.y() - ty, z = p.z() - tz;
    return G4ThreeVector(x * rxx + y * rxy + z * rxz, x * ryx + y * ryy + z * ryz,
                         x * rzx + y * rzy + z * rzz);
  }
  G4ThreeVector InverseTransformAxis(const G4ThreeVector& a) const {
    return G4ThreeVector(a.x() * rxx + a.y() * rxy + a.z() * rxz,
                         a.x() * ryx + a.y() * ryy + a.z() * ryz,
                         a.x() * rzx + a.y() * rzy + a.z() * rzz);
  }
  void ApplyPointTransform(G4ThreeVector& p) const { p = TransformPoint(p); }
  void ApplyAxisTransform(G4ThreeVector& a) const { a = TransformAxis(a); }

  G4AffineTransform Inverse() const;
  G4AffineTransform& Invert() { return *this = Inverse(); }
  G4AffineTransform operator*(const G4AffineTransform& tf) const;
  G4AffineTransform& operator*=(const G4AffineTransform& tf) { return *this = *this * tf; }
  /// tf1 * tf2^-1
  G4AffineTransform& InverseProduct(const G4AffineTransform& tf1, const G4AffineTransform& tf2) {
    return *this = tf1 * tf2.Inverse();
  }
  G4AffineTransform& Product(const G4AffineTransform& tf1, const G4AffineTransform& tf2) {
    return *this = tf1 * tf2;
  }

  G4bool IsRotated() const { return !(rxx == 1.0 && ryy == 1.0 && rzz == 1.0); }
  G4bool IsTranslated() const { return tx != 0.0 || ty != 0.0 || tz != 0.0; }
  G4RotationMatrix NetRotation() const;
  G4RotationMatrix InverseNetRotation() const { return NetRotation().inverse(); }
  G4ThreeVector NetTranslation() const { return G4ThreeVector(tx, ty, tz); }
  G4ThreeVector InverseNetTranslation() const { return Inverse().NetTranslation(); }
  void SetNetRotation(const G4RotationMatrix& rot);
  void SetNetTranslation(const G4ThreeVector& t) {
    tx = t.x();
    ty = t.y();
    tz = t.z();
  }
  G4bool operator==(const G4AffineTransform& tf) const;
  G4bool operator!=(const G4AffineTransform& tf) const { return !(*this == tf); }
  G4double operator[](G4int n) const;

 private:
  // Row-major elements of rot.
  G4double rxx = 1, rxy = 0, rxz = 0;
  G4double ryx = 0, ryy = 1, ryz = 0;
  G4double rzx = 0, rzy = 0, rzz = 1;
  G4double tx = 0, ty = 0, tz = 0;
};

#endif
