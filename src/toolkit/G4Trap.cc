#include "G4Trap.hh"

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "SolidGeometry.hh"

G4Trap::G4Trap(const G4String& pName, G4double pDz, G4double pTheta, G4double pPhi, G4double pDy1,
               G4double pDx1, G4double pDx2, G4double pAlp1, G4double pDy2, G4double pDx3,
               G4double pDx4, G4double pAlp2)
    : G4CSGSolid(pName), halfTolerance(0.5 * kCarTolerance) {
  SetAllParameters(pDz, pTheta, pPhi, pDy1, pDx1, pDx2, pAlp1, pDy2, pDx3, pDx4, pAlp2);
}

G4Trap::G4Trap(__void__&) : G4CSGSolid("") {}
G4Trap::~G4Trap() = default;

void G4Trap::SetAllParameters(G4double pDz, G4double pTheta, G4double pPhi, G4double pDy1,
                              G4double pDx1, G4double pDx2, G4double pAlp1, G4double pDy2,
                              G4double pDx3, G4double pDx4, G4double pAlp2) {
  if (pDz <= 0 || pDy1 <= 0 || pDx1 <= 0 || pDx2 <= 0 || pDy2 <= 0 || pDx3 <= 0 || pDx4 <= 0) {
    std::ostringstream message;
    message << "Invalid length parameters for Solid: " << GetName() << "\n"
            << "  X - " << pDx1 << ", " << pDx2 << ", " << pDx3 << ", " << pDx4 << "\n"
            << "  Y - " << pDy1 << ", " << pDy2 << "\n"
            << "  Z - " << pDz;
    G4Exception("G4Trap::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  fDz = pDz;
  fTthetaCphi = std::tan(pTheta) * std::cos(pPhi);
  fTthetaSphi = std::tan(pTheta) * std::sin(pPhi);
  fDy1 = pDy1;
  fDx1 = pDx1;
  fDx2 = pDx2;
  fTalpha1 = std::tan(pAlp1);
  fDy2 = pDy2;
  fDx3 = pDx3;
  fDx4 = pDx4;
  fTalpha2 = std::tan(pAlp2);
  fCubicVolume = 0;
  fSurfaceArea = 0;
  MakePlanes();
}

G4double G4Trap::GetTheta() const {
  return std::atan(std::hypot(fTthetaCphi, fTthetaSphi));
}
G4double G4Trap::GetPhi() const {
  return std::atan2(fTthetaSphi, fTthetaCphi);
}

// Corners 0-3 at -dz and 4-7 at +dz, in the order (-x,-y), (+x,-y), (-x,+y), (+x,+y).
void G4Trap::Vertices(G4ThreeVector pt[8]) const {
  for (G4int k = 0; k < 2; ++k) {
    const G4double z = k == 0 ? -fDz : fDz;
    const G4double dy = k == 0 ? fDy1 : fDy2;
    const G4double dxLow = k == 0 ? fDx1 : fDx3;
    const G4double dxHigh = k == 0 ? fDx2 : fDx4;
    const G4double talpha = k == 0 ? fTalpha1 : fTalpha2;
    const G4double cx = z * fTthetaCphi, cy = z * fTthetaSphi;
    pt[4 * k + 0].set(cx - dy * talpha - dxLow, cy - dy, z);
    pt[4 * k + 1].set(cx - dy * talpha + dxLow, cy - dy, z);
    pt[4 * k + 2].set(cx + dy * talpha - dxHigh, cy + dy, z);
    pt[4 * k + 3].set(cx + dy * talpha + dxHigh, cy + dy, z);
  }
}

void G4Trap::MakePlanes() {
  G4ThreeVector pt[8];
  Vertices(pt);
  G4ThreeVector centre(0, 0, 0);
  for (const G4ThreeVector& v : pt)
    centre += v / 8.;
  const G4int faces[4][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  const char* faceNames[4] = {"-Y", "+Y", "-X", "+X"};
  std::vector<solidgeom::ConvexPlanes::Plane> planes;
  for (G4int f = 0; f < 4; ++f) {
    const G4ThreeVector& a = pt[faces[f][0]];
    const G4ThreeVector& b = pt[faces[f][1]];
    const G4ThreeVector& c = pt[faces[f][2]];
    const G4ThreeVector& d = pt[faces[f][3]];
    G4ThreeVector normal = (c - a).cross(d - b).unit();
    const G4ThreeVector mid = 0.25 * (a + b + c + d);
    if (normal.dot(centre - mid) > 0) normal = -normal;
    const solidgeom::ConvexPlanes::Plane plane{normal.x(), normal.y(), normal.z(),
                                               -normal.dot(mid)};
    for (const G4ThreeVector* corner : {&a, &b, &c, &d}) {
      if (std::fabs(plane.Distance(*corner)) > kCarTolerance) {
        std::ostringstream message;
        message << "Side face " << faceNames[f] << " is not planar for solid: " << GetName()
                << "\nDiscrepancy: " << plane.Distance(*corner) << " mm";
        G4Exception("G4Trap::MakePlanes()", "GeomSolids0002", FatalException, message);
        break;
      }
    }
    planes.push_back(plane);
  }
  planes.push_back({0, 0, -1, -fDz});
  planes.push_back({0, 0, 1, -fDz});
  fPlanes = std::make_unique<solidgeom::ConvexPlanes>();
  fPlanes->Set(planes, halfTolerance);
}

G4Trap::G4Trap(const G4Trap& rhs)
    : G4CSGSolid(rhs),
      fDz(rhs.fDz),
      fTthetaCphi(rhs.fTthetaCphi),
      fTthetaSphi(rhs.fTthetaSphi),
      fDy1(rhs.fDy1),
      fDx1(rhs.fDx1),
      fDx2(rhs.fDx2),
      fTalpha1(rhs.fTalpha1),
      fDy2(rhs.fDy2),
      fDx3(rhs.fDx3),
      fDx4(rhs.fDx4),
      fTalpha2(rhs.fTalpha2),
      fPlanes(rhs.fPlanes ? std::make_unique<solidgeom::ConvexPlanes>(*rhs.fPlanes) : nullptr),
      halfTolerance(rhs.halfTolerance) {}

G4Trap& G4Trap::operator=(const G4Trap& rhs) {
  if (this == &rhs) return *this;
  G4CSGSolid::operator=(rhs);
  fDz = rhs.fDz;
  fTthetaCphi = rhs.fTthetaCphi;
  fTthetaSphi = rhs.fTthetaSphi;
  fDy1 = rhs.fDy1;
  fDx1 = rhs.fDx1;
  fDx2 = rhs.fDx2;
  fTalpha1 = rhs.fTalpha1;
  fDy2 = rhs.fDy2;
  fDx3 = rhs.fDx3;
  fDx4 = rhs.fDx4;
  fTalpha2 = rhs.fTalpha2;
  fPlanes = rhs.fPlanes ? std::make_unique<solidgeom::ConvexPlanes>(*rhs.fPlanes) : nullptr;
  halfTolerance = rhs.halfTolerance;
  return *this;
}

void G4Trap::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Trap::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  G4ThreeVector pt[8];
  Vertices(pt);
  pMin = pMax = pt[0];
  for (const G4ThreeVector& v : pt) {
    pMin.set(std::min(pMin.x(), v.x()), std::min(pMin.y(), v.y()), std::min(pMin.z(), v.z()));
    pMax.set(std::max(pMax.x(), v.x()), std::max(pMax.y(), v.y()), std::max(pMax.z(), v.z()));
  }
}

G4bool G4Trap::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                               const G4AffineTransform& pTransform, G4double& pMin,
                               G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// Divergence theorem over the six faces: V = (1/3) sum over faces of (area x distance of
// the face plane from the origin), each face a planar quadrilateral.
G4double G4Trap::GetCubicVolume() {
  if (fCubicVolume != 0) return fCubicVolume;
  G4ThreeVector pt[8];
  Vertices(pt);
  const G4int faces[6][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4},
                             {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  G4double volume = 0;
  for (G4int f = 0; f < 6; ++f) {
    const G4ThreeVector& a = pt[faces[f][0]];
    const G4ThreeVector& b = pt[faces[f][1]];
    const G4ThreeVector& c = pt[faces[f][2]];
    const G4ThreeVector& d = pt[faces[f][3]];
    const G4double area = 0.5 * (c - a).cross(d - b).mag();
    volume += area * -fPlanes->Planes()[f].d / 3.;
  }
  fCubicVolume = volume;
  return fCubicVolume;
}

EInside G4Trap::Inside(const G4ThreeVector& p) const {
  return fPlanes->Inside(p);
}

G4ThreeVector G4Trap::SurfaceNormal(const G4ThreeVector& p) const {
  return fPlanes->SurfaceNormal(p);
}

G4double G4Trap::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fPlanes->DistanceToIn(p, v);
}

G4double G4Trap::DistanceToIn(const G4ThreeVector& p) const {
  return fPlanes->SafetyToIn(p);
}

G4double G4Trap::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                               const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  G4ThreeVector normal;
  const G4double dist = fPlanes->DistanceToOut(p, v, &normal);
  if (calcNorm) {
    *validNorm = true;  // convex
    *n = normal;
  }
  return dist;
}

G4double G4Trap::DistanceToOut(const G4ThreeVector& p) const {
  return fPlanes->SafetyToOut(p);
}

G4GeometryType G4Trap::GetEntityType() const {
  return G4String("G4Trap");
}
G4VSolid* G4Trap::Clone() const {
  return new G4Trap(*this);
}

std::ostream& G4Trap::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Trap")
      << "    half length Z: " << fDz << " mm\n"
      << "    half length Y of face -fDz: " << fDy1 << " mm\n"
      << "    half length X of side -fDy1, face -fDz: " << fDx1 << " mm\n"
      << "    half length X of side +fDy1, face -fDz: " << fDx2 << " mm\n"
      << "    half length Y of face +fDz: " << fDy2 << " mm\n"
      << "    half length X of side -fDy2, face +fDz: " << fDx3 << " mm\n"
      << "    half length X of side +fDy2, face +fDz: " << fDx4 << " mm\n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Trap::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
