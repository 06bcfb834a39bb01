#include "G4Trd.hh"

#include <cmath>

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "SolidGeometry.hh"

G4Trd::G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
             G4double pdz)
    : G4CSGSolid(pName) {
  SetAllParameters(pdx1, pdx2, pdy1, pdy2, pdz);
}

G4Trd::G4Trd(__void__&) : G4CSGSolid("") {}
G4Trd::~G4Trd() = default;

G4Trd::G4Trd(const G4Trd& rhs)
    : G4CSGSolid(rhs),
      fDx1(rhs.fDx1),
      fDx2(rhs.fDx2),
      fDy1(rhs.fDy1),
      fDy2(rhs.fDy2),
      fDz(rhs.fDz),
      fPlanes(rhs.fPlanes ? std::make_unique<solidgeom::ConvexPlanes>(*rhs.fPlanes) : nullptr) {}

G4Trd& G4Trd::operator=(const G4Trd& rhs) {
  if (this == &rhs) return *this;
  G4CSGSolid::operator=(rhs);
  SetAllParameters(rhs.fDx1, rhs.fDx2, rhs.fDy1, rhs.fDy2, rhs.fDz);
  return *this;
}

// The x faces x = +-(x0 + kx z) with x0 = (dx1 + dx2)/2, kx = (dx2 - dx1)/(2 dz);
// the y faces alike; the z faces at +-dz.
void G4Trd::SetAllParameters(G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
                             G4double pdz) {
  if (pdx1 < 0 || pdx2 < 0 || pdy1 < 0 || pdy2 < 0 || pdz < kCarTolerance ||
      (pdx1 + pdx2) < kCarTolerance || (pdy1 + pdy2) < kCarTolerance) {
    std::ostringstream message;
    message << "Invalid (negative or zero) length parameters for Solid: " << GetName() << "\n"
            << "  X - " << pdx1 << ", " << pdx2 << "\n  Y - " << pdy1 << ", " << pdy2 << "\n  Z - "
            << pdz;
    G4Exception("G4Trd::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  fDx1 = pdx1;
  fDx2 = pdx2;
  fDy1 = pdy1;
  fDy2 = pdy2;
  fDz = pdz;
  const G4double x0 = 0.5 * (pdx1 + pdx2), kx = (pdx2 - pdx1) / (2 * pdz);
  const G4double y0 = 0.5 * (pdy1 + pdy2), ky = (pdy2 - pdy1) / (2 * pdz);
  const G4double nx = 1 / std::sqrt(1 + kx * kx), ny = 1 / std::sqrt(1 + ky * ky);
  fPlanes = std::make_unique<solidgeom::ConvexPlanes>();
  fPlanes->Set({{-nx, 0, -kx * nx, -x0 * nx},
                {nx, 0, -kx * nx, -x0 * nx},
                {0, -ny, -ky * ny, -y0 * ny},
                {0, ny, -ky * ny, -y0 * ny},
                {0, 0, -1, -pdz},
                {0, 0, 1, -pdz}},
               0.5 * kCarTolerance);
  fCubicVolume = 0;
  fSurfaceArea = 0;
}

void G4Trd::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Trd::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  const G4double dx = std::max(fDx1, fDx2), dy = std::max(fDy1, fDy2);
  pMin.set(-dx, -dy, -fDz);
  pMax.set(dx, dy, fDz);
}

G4bool G4Trd::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                              const G4AffineTransform& pTransform, G4double& pMin,
                              G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// V = 2 dz (4 dx1 dy1 + 4 dx2 dy2 + 4 (dx1 + dx2)(dy1 + dy2) ... ) / 6: the prismoid rule
// with end areas 4 dx1 dy1, 4 dx2 dy2 and middle area (dx1 + dx2)(dy1 + dy2).
G4double G4Trd::GetCubicVolume() {
  if (fCubicVolume == 0) {
    fCubicVolume =
        2 * fDz / 6 * (4 * fDx1 * fDy1 + 4 * fDx2 * fDy2 + 4 * (fDx1 + fDx2) * (fDy1 + fDy2));
  }
  return fCubicVolume;
}

EInside G4Trd::Inside(const G4ThreeVector& p) const {
  return fPlanes->Inside(p);
}
G4ThreeVector G4Trd::SurfaceNormal(const G4ThreeVector& p) const {
  return fPlanes->SurfaceNormal(p);
}
G4double G4Trd::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fPlanes->DistanceToIn(p, v);
}
G4double G4Trd::DistanceToIn(const G4ThreeVector& p) const {
  return fPlanes->SafetyToIn(p);
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const {
  G4ThreeVector normal;
  const G4double dist = fPlanes->DistanceToOut(p, v, &normal);
  if (calcNorm) {
    *validNorm = true;  // convex
    *n = normal;
  }
  return dist;
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p) const {
  return fPlanes->SafetyToOut(p);
}

G4GeometryType G4Trd::GetEntityType() const {
  return G4String("G4Trd");
}
G4VSolid* G4Trd::Clone() const {
  return new G4Trd(*this);
}

std::ostream& G4Trd::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Trd")
      << "    half length X, surface -dZ: " << fDx1 << " mm \n"
      << "    half length X, surface +dZ: " << fDx2 << " mm \n"
      << "    half length Y, surface -dZ: " << fDy1 << " mm \n"
      << "    half length Y, surface +dZ: " << fDy2 << " mm \n"
      << "    half length Z             : " << fDz << " mm \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Trd::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
