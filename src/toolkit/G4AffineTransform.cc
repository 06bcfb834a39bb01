#include "G4AffineTransform.hh"

void G4AffineTransform::SetNetRotation(const G4RotationMatrix& rot) {
  rxx = rot.xx();
  rxy = rot.xy();
  rxz = rot.xz();
  ryx = rot.yx();
  ryy = rot.yy();
  ryz = rot.yz();
  rzx = rot.zx();
  rzy = rot.zy();
  rzz = rot.zz();
}

G4RotationMatrix G4AffineTransform::NetRotation() const {
  return G4RotationMatrix(CLHEP::HepRep3x3(rxx, rxy, rxz, ryx, ryy, ryz, rzx, rzy, rzz));
}

// Forward map p' = R^T p + t; its inverse p = R (p' - t) = (R^T)^T p' - R t.
G4AffineTransform G4AffineTransform::Inverse() const {
  G4AffineTransform inv;
  inv.rxx = rxx;
  inv.rxy = ryx;
  inv.rxz = rzx;
  inv.ryx = rxy;
  inv.ryy = ryy;
  inv.ryz = rzy;
  inv.rzx = rxz;
  inv.rzy = ryz;
  inv.rzz = rzz;
  inv.tx = -(rxx * tx + rxy * ty + rxz * tz);
  inv.ty = -(ryx * tx + ryy * ty + ryz * tz);
  inv.tz = -(rzx * tx + rzy * ty + rzz * tz);
  return inv;
}

// (a*b)(p) = b(a(p)) = Rb^T (Ra^T p + ta) + tb: rotation Ra*Rb, translation b(ta).
G4AffineTransform G4AffineTransform::operator*(const G4AffineTransform& b) const {
  G4AffineTransform c;
  c.rxx = rxx * b.rxx + rxy * b.ryx + rxz * b.rzx;
  c.rxy = rxx * b.rxy + rxy * b.ryy + rxz * b.rzy;
  c.rxz = rxx * b.rxz + rxy * b.ryz + rxz * b.rzz;
  c.ryx = ryx * b.rxx + ryy * b.ryx + ryz * b.rzx;
  c.ryy = ryx * b.rxy + ryy * b.ryy + ryz * b.rzy;
  c.ryz = ryx * b.rxz + ryy * b.ryz + ryz * b.rzz;
  c.rzx = rzx * b.rxx + rzy * b.ryx + rzz * b.rzx;
  c.rzy = rzx * b.rxy + rzy * b.ryy + rzz * b.rzy;
  c.rzz = rzx * b.rxz + rzy * b.ryz + rzz * b.rzz;
  const G4ThreeVector t = b.TransformPoint(G4ThreeVector(tx, ty, tz));
  c.tx = t.x();
  c.ty = t.y();
  c.tz = t.z();
  return c;
}

G4bool G4AffineTransform::operator==(const G4AffineTransform& tf) const {
  return rxx == tf.rxx && rxy == tf.rxy && rxz == tf.rxz && ryx == tf.ryx && ryy == tf.ryy &&
         ryz == tf.ryz && rzx == tf.rzx && rzy == tf.rzy && rzz == tf.rzz && tx == tf.tx &&
         ty == tf.ty && tz == tf.tz;
}

G4double G4AffineTransform::operator[](G4int n) const {
  const G4double v[16] = {rxx, rxy, rxz, 0, ryx, ryy, ryz, 0, rzx, rzy, rzz, 0, tx, ty, tz, 1};
  return (n >= 0 && n < 16) ? v[n] : 0.0;
}
