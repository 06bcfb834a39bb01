#include "G4Box.hh"

#include <cmath>

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "Randomize.hh"
#include "SolidGeometry.hh"

namespace {
void CheckHalfLength(const G4Box& box, G4double value, G4double tolerance, const char* origin) {
  if (value < 2 * tolerance) {
    std::ostringstream message;
    message << "Dimensions too small for Solid: " << box.GetName() << "!\n"
            << "     fDx, fDy, fDz = " << box.GetXHalfLength() << ", " << box.GetYHalfLength()
            << ", " << box.GetZHalfLength();
    G4Exception(origin, "GeomSolids0002", FatalException, message);
  }
}
}  // namespace

G4Box::G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ)
    : G4CSGSolid(pName), fDx(pX), fDy(pY), fDz(pZ), delta(0.5 * kCarTolerance) {
  for (G4double d : {pX, pY, pZ})
    CheckHalfLength(*this, d, kCarTolerance, "G4Box::G4Box()");
}

G4Box::G4Box(__void__&) : G4CSGSolid("") {}

G4Box::~G4Box() = default;

void G4Box::SetXHalfLength(G4double dx) {
  fDx = dx;
  CheckHalfLength(*this, dx, kCarTolerance, "G4Box::SetXHalfLength()");
  fCubicVolume = 0.;
  fSurfaceArea = 0.;
}
void G4Box::SetYHalfLength(G4double dy) {
  fDy = dy;
  CheckHalfLength(*this, dy, kCarTolerance, "G4Box::SetYHalfLength()");
  fCubicVolume = 0.;
  fSurfaceArea = 0.;
}
void G4Box::SetZHalfLength(G4double dz) {
  fDz = dz;
  CheckHalfLength(*this, dz, kCarTolerance, "G4Box::SetZHalfLength()");
  fCubicVolume = 0.;
  fSurfaceArea = 0.;
}

G4double G4Box::GetCubicVolume() {
  return 8 * fDx * fDy * fDz;
}
G4double G4Box::GetSurfaceArea() {
  return 8 * (fDx * fDy + fDy * fDz + fDz * fDx);
}

void G4Box::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Box::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fDx, -fDy, -fDz);
  pMax.set(fDx, fDy, fDz);
}

G4bool G4Box::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                              const G4AffineTransform& pTransform, G4double& pMin,
                              G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

EInside G4Box::Inside(const G4ThreeVector& p) const {
  const G4double dist =
      std::max(std::max(std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy), std::fabs(p.z()) - fDz);
  if (dist > delta) return kOutside;
  return dist > -delta ? kSurface : kInside;
}

G4ThreeVector G4Box::SurfaceNormal(const G4ThreeVector& p) const {
  G4ThreeVector norm(0, 0, 0);
  const G4double px = p.x(), py = p.y(), pz = p.z();
  if (std::fabs(std::fabs(px) - fDx) <= delta) norm.setX(px < 0 ? -1. : 1.);
  if (std::fabs(std::fabs(py) - fDy) <= delta) norm.setY(py < 0 ? -1. : 1.);
  if (std::fabs(std::fabs(pz) - fDz) <= delta) norm.setZ(pz < 0 ? -1. : 1.);
  const G4double nside = norm.mag2();  // number of faces the point lies on
  if (nside == 1) return norm;
  if (nside > 1) return norm.unit();
  // Off the surface: the face of the largest excess.
  const G4double distx = std::fabs(px) - fDx;
  const G4double disty = std::fabs(py) - fDy;
  const G4double distz = std::fabs(pz) - fDz;
  if (distx >= disty && distx >= distz) return G4ThreeVector(std::copysign(1., px), 0., 0.);
  if (disty >= distx && disty >= distz) return G4ThreeVector(0., std::copysign(1., py), 0.);
  return G4ThreeVector(0., 0., std::copysign(1., pz));
}

// Slab method: the ray is inside the box for s in [max of the entries, min of the exits].
G4double G4Box::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  const G4double half[3] = {fDx, fDy, fDz};
  const G4double pos[3] = {p.x(), p.y(), p.z()};
  const G4double dir[3] = {v.x(), v.y(), v.z()};
  G4double tin = -kInfinity, tout = kInfinity;
  for (G4int i = 0; i < 3; ++i) {
    // On or beyond a face and not moving towards it: the ray never enters.
    if (std::fabs(pos[i]) >= half[i] - delta && pos[i] * dir[i] >= 0) return kInfinity;
    if (dir[i] == 0) continue;
    const G4double inv = 1.0 / dir[i];
    const G4double t0 = (-std::copysign(half[i], dir[i]) - pos[i]) * inv;
    const G4double t1 = (std::copysign(half[i], dir[i]) - pos[i]) * inv;
    tin = std::max(tin, t0);
    tout = std::min(tout, t1);
  }
  if (tout - tin <= delta) return kInfinity;  // misses, or only grazes an edge
  if (tin < delta) return 0.0;
  return tin;
}

G4double G4Box::DistanceToIn(const G4ThreeVector& p) const {
  const G4double dist =
      std::max(std::max(std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy), std::fabs(p.z()) - fDz);
  return dist > 0 ? dist : 0.;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const {
  const G4double half[3] = {fDx, fDy, fDz};
  const G4double pos[3] = {p.x(), p.y(), p.z()};
  const G4double dir[3] = {v.x(), v.y(), v.z()};
  G4double tmin = kInfinity;
  G4int face = -1;
  for (G4int i = 0; i < 3; ++i) {
    if (dir[i] == 0) continue;
    // On a face and moving out through it: leave at once.
    if (std::fabs(pos[i]) >= half[i] - delta && pos[i] * dir[i] > 0) {
      tmin = 0;
      face = i;
      break;
    }
    const G4double t = (std::copysign(half[i], dir[i]) - pos[i]) / dir[i];
    if (t < tmin) {
      tmin = t;
      face = i;
    }
  }
  if (calcNorm) {
    *validNorm = true;
    G4double nv[3] = {0, 0, 0};
    if (face >= 0) nv[face] = dir[face] > 0 ? 1. : -1.;
    n->set(nv[0], nv[1], nv[2]);
  }
  if (tmin < delta) tmin = 0;
  return tmin;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p) const {
  const G4double dist =
      std::min(std::min(fDx - std::fabs(p.x()), fDy - std::fabs(p.y())), fDz - std::fabs(p.z()));
  return dist > 0 ? dist : 0.;
}

G4GeometryType G4Box::GetEntityType() const {
  return G4String("G4Box");
}

G4ThreeVector G4Box::GetPointOnSurface() const {
  const G4double sxy = fDx * fDy, sxz = fDx * fDz, syz = fDy * fDz;
  const G4double select = (sxy + sxz + syz) * G4UniformRand();
  const G4double u = 2 * G4UniformRand() - 1, w = 2 * G4UniformRand() - 1;
  const G4double side = G4UniformRand() < 0.5 ? -1. : 1.;
  if (select < sxy) return G4ThreeVector(u * fDx, w * fDy, side * fDz);
  if (select < sxy + sxz) return G4ThreeVector(u * fDx, side * fDy, w * fDz);
  return G4ThreeVector(side * fDx, u * fDy, w * fDz);
}

G4VSolid* G4Box::Clone() const {
  return new G4Box(*this);
}

std::ostream& G4Box::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Box") << "    half length X: " << fDx << " mm \n"
                                                << "    half length Y: " << fDy << " mm \n"
                                                << "    half length Z: " << fDz << " mm \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Box::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
