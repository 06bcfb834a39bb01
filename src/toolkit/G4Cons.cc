#include "G4Cons.hh"

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "RevolvedShape.hh"

namespace {
constexpr G4double kTwoPi = solidgeom::kTwoPi;
}

G4Cons::G4Cons(const G4String& pName, G4double pRmin1, G4double pRmax1, G4double pRmin2,
               G4double pRmax2, G4double pDz, G4double pSPhi, G4double pDPhi)
    : G4CSGSolid(pName),
      fRmin1(pRmin1),
      fRmin2(pRmin2),
      fRmax1(pRmax1),
      fRmax2(pRmax2),
      fDz(pDz),
      fSPhi(pSPhi),
      fDPhi(pDPhi) {
  if (pDz < 0) {
    std::ostringstream message;
    message << "Invalid Z half-length (" << pDz << ") for solid: " << GetName();
    G4Exception("G4Cons::G4Cons()", "GeomSolids0002", FatalException, message);
  }
  if ((pRmin1 >= pRmax1) || (pRmin2 >= pRmax2) || (pRmin1 < 0) || (pRmin2 < 0)) {
    std::ostringstream message;
    message << "Invalid values of radii for solid: " << GetName() << "\n"
            << "        pRmin1 = " << pRmin1 << ", pRmin2 = " << pRmin2 << ", pRmax1 = " << pRmax1
            << ", pRmax2 = " << pRmax2;
    G4Exception("G4Cons::G4Cons()", "GeomSolids0002", FatalException, message);
  }
  if (pDPhi <= 0) {
    std::ostringstream message;
    message << "Invalid dphi.\n"
            << "Negative or zero delta-Phi (" << pDPhi << ") in solid: " << GetName();
    G4Exception("G4Cons::G4Cons()", "GeomSolids0002", FatalException, message);
  }
  Rebuild();
}

G4Cons::G4Cons(__void__&) : G4CSGSolid("") {}
G4Cons::~G4Cons() = default;

G4Cons::G4Cons(const G4Cons& rhs)
    : G4CSGSolid(rhs),
      fRmin1(rhs.fRmin1),
      fRmin2(rhs.fRmin2),
      fRmax1(rhs.fRmax1),
      fRmax2(rhs.fRmax2),
      fDz(rhs.fDz),
      fSPhi(rhs.fSPhi),
      fDPhi(rhs.fDPhi),
      fShape(rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr) {}

G4Cons& G4Cons::operator=(const G4Cons& rhs) {
  if (this == &rhs) return *this;
  G4CSGSolid::operator=(rhs);
  fRmin1 = rhs.fRmin1;
  fRmin2 = rhs.fRmin2;
  fRmax1 = rhs.fRmax1;
  fRmax2 = rhs.fRmax2;
  fDz = rhs.fDz;
  fSPhi = rhs.fSPhi;
  fDPhi = rhs.fDPhi;
  fShape = rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr;
  return *this;
}

// Normalises the azimuths as the tube segment does and rebuilds the outline.
void G4Cons::Rebuild() {
  const G4double angTolerance = 1e-9;
  if (fDPhi >= kTwoPi - 0.5 * angTolerance) {
    fDPhi = kTwoPi;
    fSPhi = 0;
  } else if (fSPhi != 0) {
    fSPhi = fSPhi < 0 ? kTwoPi - std::fmod(std::fabs(fSPhi), kTwoPi) : std::fmod(fSPhi, kTwoPi);
    if (fSPhi + fDPhi > kTwoPi) fSPhi -= kTwoPi;
  }
  const solidgeom::Outline outline({{fRmin1, -fDz}, {fRmax1, -fDz}, {fRmax2, fDz}, {fRmin2, fDz}});
  fShape = std::make_unique<solidgeom::RevolvedShape>(outline, fSPhi, fDPhi, 0);
  fCubicVolume = 0;
  fSurfaceArea = 0;
}

void G4Cons::SetInnerRadiusMinusZ(G4double Rmin1) {
  fRmin1 = Rmin1;
  Rebuild();
}
void G4Cons::SetOuterRadiusMinusZ(G4double Rmax1) {
  fRmax1 = Rmax1;
  Rebuild();
}
void G4Cons::SetInnerRadiusPlusZ(G4double Rmin2) {
  fRmin2 = Rmin2;
  Rebuild();
}
void G4Cons::SetOuterRadiusPlusZ(G4double Rmax2) {
  fRmax2 = Rmax2;
  Rebuild();
}
void G4Cons::SetZHalfLength(G4double newDz) {
  fDz = newDz;
  Rebuild();
}
void G4Cons::SetStartPhiAngle(G4double newSPhi, G4bool) {
  fSPhi = newSPhi;
  Rebuild();
}
void G4Cons::SetDeltaPhiAngle(G4double newDPhi) {
  fDPhi = newDPhi;
  Rebuild();
}

void G4Cons::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Cons::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  fShape->BoundingLimits(pMin, pMax);
}

G4bool G4Cons::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                               const G4AffineTransform& pTransform, G4double& pMin,
                               G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

G4double G4Cons::GetCubicVolume() {
  if (fCubicVolume == 0) fCubicVolume = fShape->Volume();
  return fCubicVolume;
}
G4double G4Cons::GetSurfaceArea() {
  if (fSurfaceArea == 0) fSurfaceArea = fShape->Area();
  return fSurfaceArea;
}
EInside G4Cons::Inside(const G4ThreeVector& p) const {
  return fShape->Inside(p);
}
G4ThreeVector G4Cons::SurfaceNormal(const G4ThreeVector& p) const {
  return fShape->SurfaceNormal(p);
}
G4double G4Cons::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fShape->DistanceToIn(*this, p, v);
}
G4double G4Cons::DistanceToIn(const G4ThreeVector& p) const {
  return fShape->DistanceToIn(p);
}
G4double G4Cons::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                               const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n);
}
G4double G4Cons::DistanceToOut(const G4ThreeVector& p) const {
  return fShape->DistanceToOut(p);
}

G4double G4Cons::DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                    G4double limit) const {
  return fShape->DistanceToIn(*this, p, v, limit);
}

G4double G4Cons::DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit,
                                     G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n, limit);
}
G4GeometryType G4Cons::GetEntityType() const {
  return G4String("G4Cons");
}
G4VSolid* G4Cons::Clone() const {
  return new G4Cons(*this);
}

std::ostream& G4Cons::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Cons")
      << "   inside  -fDz radius: " << fRmin1 << " mm \n"
      << "   outside -fDz radius: " << fRmax1 << " mm \n"
      << "   inside  +fDz radius: " << fRmin2 << " mm \n"
      << "   outside +fDz radius: " << fRmax2 << " mm \n"
      << "   half length in Z   : " << fDz << " mm \n"
      << "   starting angle of segment: " << fSPhi / CLHEP::degree << " degrees \n"
      << "   delta angle of segment   : " << fDPhi / CLHEP::degree << " degrees \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Cons::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
