#include "G4EllipticalTube.hh"

#include "G4VGraphicsScene.hh"
#include "SolidGeometry.hh"

G4EllipticalTube::G4EllipticalTube(const G4String& name, G4double Dx, G4double Dy, G4double Dz)
    : G4VSolid(name), fDx(Dx), fDy(Dy), fDz(Dz), halfTolerance(0.5 * kCarTolerance) {
  if (Dx < 2 * kCarTolerance || Dy < 2 * kCarTolerance || Dz < 2 * kCarTolerance) {
    std::ostringstream message;
    message << "Invalid (too small or negative) dimensions for Solid: " << GetName() << "\n"
            << "  Dx = " << Dx << "\n  Dy = " << Dy << "\n  Dz = " << Dz;
    G4Exception("G4EllipticalTube::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
}

G4EllipticalTube::G4EllipticalTube(__void__&) : G4VSolid("") {}
G4EllipticalTube::~G4EllipticalTube() = default;

void G4EllipticalTube::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fDx, -fDy, -fDz);
  pMax.set(fDx, fDy, fDz);
}

G4bool G4EllipticalTube::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                         const G4AffineTransform& pTransform, G4double& pMin,
                                         G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

G4double G4EllipticalTube::GetCubicVolume() {
  return 2 * CLHEP::pi * fDx * fDy * fDz;
}

G4double G4EllipticalTube::Scaled(const G4ThreeVector& p) const {
  return std::hypot(p.x() / fDx, p.y() / fDy);
}

// (g - 1)/|grad g|, with grad g = (x/dx^2, y/dy^2)/g: exact to first order at the surface.
G4double G4EllipticalTube::EllipseSignedDistance(const G4ThreeVector& p) const {
  const G4double g = Scaled(p);
  if (g == 0) return -std::min(fDx, fDy);
  const G4double gradient = std::hypot(p.x() / (fDx * fDx), p.y() / (fDy * fDy)) / g;
  return (g - 1) / gradient;
}

EInside G4EllipticalTube::Inside(const G4ThreeVector& p) const {
  const G4double dz = std::fabs(p.z()) - fDz;
  return solidgeom::Classify(std::max(dz, EllipseSignedDistance(p)), halfTolerance);
}

G4ThreeVector G4EllipticalTube::SurfaceNormal(const G4ThreeVector& p) const {
  const G4double dEllipse = std::fabs(EllipseSignedDistance(p));
  const G4double dz = std::fabs(std::fabs(p.z()) - fDz);
  const G4ThreeVector nEllipse = G4ThreeVector(p.x() / (fDx * fDx), p.y() / (fDy * fDy), 0).unit();
  const G4ThreeVector nZ(0, 0, p.z() >= 0 ? 1 : -1);
  G4ThreeVector sum(0, 0, 0);
  if (dEllipse <= halfTolerance) sum += nEllipse;
  if (dz <= halfTolerance) sum += nZ;
  if (sum.mag2() > 0) return sum.unit();
  return dEllipse < dz ? nEllipse : nZ;
}

void G4EllipticalTube::Crossings(const G4ThreeVector& p, const G4ThreeVector& v,
                                 std::vector<G4double>& s) const {
  const G4double ax = v.x() / fDx, ay = v.y() / fDy, px = p.x() / fDx, py = p.y() / fDy;
  solidgeom::AddQuadraticRoots(ax * ax + ay * ay, 2 * (ax * px + ay * py), px * px + py * py - 1,
                               s);
  if (v.z() != 0) {
    s.push_back((fDz - p.z()) / v.z());
    s.push_back((-fDz - p.z()) / v.z());
  }
}

G4double G4EllipticalTube::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  return solidgeom::EnteringDistance(*this, p, v, s, halfTolerance);
}

// (g - 1) min(dx, dy) never exceeds the distance to the ellipse: g is a norm
// of Lipschitz constant 1/min(dx, dy).
G4double G4EllipticalTube::DistanceToIn(const G4ThreeVector& p) const {
  const G4double safe = std::max(std::fabs(p.z()) - fDz, (Scaled(p) - 1) * std::min(fDx, fDy));
  return safe > 0 ? safe : 0.0;
}

G4double G4EllipticalTube::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                         const G4bool calcNorm, G4bool* validNorm,
                                         G4ThreeVector* n) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  G4ThreeVector normal;
  const G4double dist = solidgeom::LeavingDistance(*this, p, v, s, halfTolerance, &normal);
  if (calcNorm) {
    *n = normal;
    *validNorm = true;  // convex
  }
  return dist;
}

G4double G4EllipticalTube::DistanceToOut(const G4ThreeVector& p) const {
  const G4double safe = std::min(fDz - std::fabs(p.z()), (1 - Scaled(p)) * std::min(fDx, fDy));
  return safe > 0 ? safe : 0.0;
}

G4GeometryType G4EllipticalTube::GetEntityType() const {
  return G4String("G4EllipticalTube");
}
G4VSolid* G4EllipticalTube::Clone() const {
  return new G4EllipticalTube(*this);
}

std::ostream& G4EllipticalTube::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4EllipticalTube")
      << "    length Z: " << fDz << " mm \n"
      << "    lateral surface equation: \n"
      << "       (X / " << fDx << ")^2 + (Y / " << fDy << ")^2 = 1 \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4EllipticalTube::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
