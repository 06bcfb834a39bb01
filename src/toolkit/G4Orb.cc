#include "G4Orb.hh"

#include <cmath>

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "Randomize.hh"
#include "SolidGeometry.hh"

G4Orb::G4Orb(const G4String& pName, G4double pRmax)
    : G4CSGSolid(pName), fRmax(pRmax), halfRmaxTol(0.5 * kCarTolerance) {
  if (pRmax < 10 * kCarTolerance) {
    std::ostringstream message;
    message << "Invalid radius for Solid: " << GetName() << "\n        pRmax = " << pRmax;
    G4Exception("G4Orb::G4Orb()", "GeomSolids0002", FatalException, message);
  }
}

G4Orb::G4Orb(__void__&) : G4CSGSolid("") {}
G4Orb::~G4Orb() = default;

void G4Orb::SetRadius(G4double newRmax) {
  fRmax = newRmax;
  fCubicVolume = 0;
  fSurfaceArea = 0;
}

void G4Orb::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Orb::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fRmax, -fRmax, -fRmax);
  pMax.set(fRmax, fRmax, fRmax);
}

G4bool G4Orb::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                              const G4AffineTransform& pTransform, G4double& pMin,
                              G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

G4double G4Orb::GetCubicVolume() {
  return 4 * CLHEP::pi * fRmax * fRmax * fRmax / 3;
}
G4double G4Orb::GetSurfaceArea() {
  return 4 * CLHEP::pi * fRmax * fRmax;
}

EInside G4Orb::Inside(const G4ThreeVector& p) const {
  return solidgeom::Classify(p.mag() - fRmax, halfRmaxTol);
}

G4ThreeVector G4Orb::SurfaceNormal(const G4ThreeVector& p) const {
  const G4double r = p.mag();
  return r > 0 ? p / r : G4ThreeVector(0, 0, 1);
}

// |p + s v|^2 = R^2:  s = -b -+ sqrt(b^2 - c) with b = p.v, c = p^2 - R^2; each
// root in the form that does not cancel. A ray within 1e-9 of the tangent
// plane only touches the sphere.
namespace {
constexpr G4double kGrazing = 1e-9;
}

G4double G4Orb::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  const G4double rr = p.mag2();
  const G4double r = std::sqrt(rr);
  const G4double b = p.dot(v);
  if (r <= fRmax + halfRmaxTol) return b < -kGrazing * r ? 0.0 : kInfinity;
  if (b >= 0) return kInfinity;
  const G4double c = rr - fRmax * fRmax;
  const G4double d = b * b - c;
  if (d <= 0) return kInfinity;  // misses or only grazes
  const G4double s = c / (-b + std::sqrt(d));
  return s < halfRmaxTol ? 0.0 : s;
}

G4double G4Orb::DistanceToIn(const G4ThreeVector& p) const {
  const G4double safe = p.mag() - fRmax;
  return safe > 0 ? safe : 0.0;
}

G4double G4Orb::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const {
  const G4double rr = p.mag2();
  const G4double r = std::sqrt(rr);
  const G4double b = p.dot(v);
  G4double s = 0;
  const G4bool onSurfaceLeaving = r >= fRmax - halfRmaxTol && b > -kGrazing * r;
  if (!onSurfaceLeaving) {
    const G4double c = rr - fRmax * fRmax;
    const G4double sqrtD = std::sqrt(std::max(b * b - c, 0.0));
    s = b > 0 ? c / (-b - sqrtD) : -b + sqrtD;  // the far root
    if (s < halfRmaxTol) s = 0;
  }
  if (calcNorm) {
    *validNorm = true;
    *n = SurfaceNormal(p + s * v);
  }
  return s;
}

G4double G4Orb::DistanceToOut(const G4ThreeVector& p) const {
  const G4double safe = fRmax - p.mag();
  return safe > 0 ? safe : 0.0;
}

G4GeometryType G4Orb::GetEntityType() const {
  return G4String("G4Orb");
}

G4ThreeVector G4Orb::GetPointOnSurface() const {
  const G4double cost = 2 * G4UniformRand() - 1, phi = CLHEP::twopi * G4UniformRand();
  const G4double sint = std::sqrt(1 - cost * cost);
  return fRmax * G4ThreeVector(sint * std::cos(phi), sint * std::sin(phi), cost);
}

G4VSolid* G4Orb::Clone() const {
  return new G4Orb(*this);
}

std::ostream& G4Orb::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Orb") << "    outer radius: " << fRmax << " mm \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Orb::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
