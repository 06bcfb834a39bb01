#include "G4Para.hh"

#include <cmath>

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "SolidGeometry.hh"

G4Para::G4Para(const G4String& pName, G4double pDx, G4double pDy, G4double pDz, G4double pAlpha,
               G4double pTheta, G4double pPhi)
    : G4CSGSolid(pName) {
  SetAllParameters(pDx, pDy, pDz, pAlpha, pTheta, pPhi);
}

G4Para::G4Para(__void__&) : G4CSGSolid("") {}
G4Para::~G4Para() = default;

G4Para::G4Para(const G4Para& rhs)
    : G4CSGSolid(rhs),
      fDx(rhs.fDx),
      fDy(rhs.fDy),
      fDz(rhs.fDz),
      fTalpha(rhs.fTalpha),
      fTthetaCphi(rhs.fTthetaCphi),
      fTthetaSphi(rhs.fTthetaSphi),
      fPlanes(rhs.fPlanes ? std::make_unique<solidgeom::ConvexPlanes>(*rhs.fPlanes) : nullptr) {}

G4Para& G4Para::operator=(const G4Para& rhs) {
  if (this == &rhs) return *this;
  G4CSGSolid::operator=(rhs);
  fDx = rhs.fDx;
  fDy = rhs.fDy;
  fDz = rhs.fDz;
  fTalpha = rhs.fTalpha;
  fTthetaCphi = rhs.fTthetaCphi;
  fTthetaSphi = rhs.fTthetaSphi;
  fPlanes = rhs.fPlanes ? std::make_unique<solidgeom::ConvexPlanes>(*rhs.fPlanes) : nullptr;
  return *this;
}

// A point (u dx, w dy, t dz) of the unit cube maps to
//   x = u dx + w dy tan(alpha) + z tan(theta) cos(phi),  y = w dy + z tan(theta) sin(phi),  z = t
//   dz,
// so the faces are z = +-dz, y - z ty = +-dy and x - y ta + z (ta ty - tx) = +-dx.
void G4Para::SetAllParameters(G4double pDx, G4double pDy, G4double pDz, G4double pAlpha,
                              G4double pTheta, G4double pPhi) {
  if (pDx < 2 * kCarTolerance || pDy < 2 * kCarTolerance || pDz < 2 * kCarTolerance) {
    std::ostringstream message;
    message << "Invalid (too small or negative) dimensions for Solid: " << GetName() << "\n"
            << "  X - " << pDx << "\n  Y - " << pDy << "\n  Z - " << pDz;
    G4Exception("G4Para::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  fDx = pDx;
  fDy = pDy;
  fDz = pDz;
  fTalpha = std::tan(pAlpha);
  fTthetaCphi = std::tan(pTheta) * std::cos(pPhi);
  fTthetaSphi = std::tan(pTheta) * std::sin(pPhi);
  const G4ThreeVector ny = G4ThreeVector(0, 1, -fTthetaSphi);
  const G4ThreeVector nx = G4ThreeVector(1, -fTalpha, fTalpha * fTthetaSphi - fTthetaCphi);
  const G4double ly = ny.mag(), lx = nx.mag();
  fPlanes = std::make_unique<solidgeom::ConvexPlanes>();
  fPlanes->Set({{-nx.x() / lx, -nx.y() / lx, -nx.z() / lx, -pDx / lx},
                {nx.x() / lx, nx.y() / lx, nx.z() / lx, -pDx / lx},
                {0, -ny.y() / ly, -ny.z() / ly, -pDy / ly},
                {0, ny.y() / ly, ny.z() / ly, -pDy / ly},
                {0, 0, -1, -pDz},
                {0, 0, 1, -pDz}},
               0.5 * kCarTolerance);
  fCubicVolume = 0;
  fSurfaceArea = 0;
}

G4ThreeVector G4Para::GetSymAxis() const {
  return G4ThreeVector(fTthetaCphi, fTthetaSphi, 1).unit();
}

void G4Para::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Para::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  const G4double x = fDz * std::fabs(fTthetaCphi) + fDy * std::fabs(fTalpha) + fDx;
  const G4double y = fDz * std::fabs(fTthetaSphi) + fDy;
  pMin.set(-x, -y, -fDz);
  pMax.set(x, y, fDz);
}

G4bool G4Para::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                               const G4AffineTransform& pTransform, G4double& pMin,
                               G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// A shear of a box keeps its volume.
G4double G4Para::GetCubicVolume() {
  return 8 * fDx * fDy * fDz;
}

EInside G4Para::Inside(const G4ThreeVector& p) const {
  return fPlanes->Inside(p);
}
G4ThreeVector G4Para::SurfaceNormal(const G4ThreeVector& p) const {
  return fPlanes->SurfaceNormal(p);
}
G4double G4Para::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fPlanes->DistanceToIn(p, v);
}
G4double G4Para::DistanceToIn(const G4ThreeVector& p) const {
  return fPlanes->SafetyToIn(p);
}

G4double G4Para::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                               const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  G4ThreeVector normal;
  const G4double dist = fPlanes->DistanceToOut(p, v, &normal);
  if (calcNorm) {
    *validNorm = true;  // convex
    *n = normal;
  }
  return dist;
}

G4double G4Para::DistanceToOut(const G4ThreeVector& p) const {
  return fPlanes->SafetyToOut(p);
}

G4GeometryType G4Para::GetEntityType() const {
  return G4String("G4Para");
}
G4VSolid* G4Para::Clone() const {
  return new G4Para(*this);
}

std::ostream& G4Para::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Para")
      << "    half length X: " << fDx << " mm \n"
      << "    half length Y: " << fDy << " mm \n"
      << "    half length Z: " << fDz << " mm \n"
      << "    tan(alpha)         : " << fTalpha << "\n"
      << "    tan(theta)*cos(phi): " << fTthetaCphi << "\n"
      << "    tan(theta)*sin(phi): " << fTthetaSphi << "\n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Para::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
