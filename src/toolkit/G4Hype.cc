#include "G4Hype.hh"

#include <cmath>

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "SolidGeometry.hh"

G4Hype::G4Hype(const G4String& pName, G4double newInnerRadius, G4double newOuterRadius,
               G4double newInnerStereo, G4double newOuterStereo, G4double newHalfLenZ)
    : G4VSolid(pName),
      innerRadius(newInnerRadius),
      outerRadius(newOuterRadius),
      halfLenZ(newHalfLenZ),
      innerStereo(std::fabs(newInnerStereo)),
      outerStereo(std::fabs(newOuterStereo)),
      halfTol(0.5 * kCarTolerance) {
  tanInnerStereo2 = std::tan(innerStereo) * std::tan(innerStereo);
  tanOuterStereo2 = std::tan(outerStereo) * std::tan(outerStereo);
  if (newHalfLenZ <= 0 || newInnerRadius < 0 || newOuterRadius <= 0 ||
      newInnerRadius >= newOuterRadius ||
      newInnerRadius * newInnerRadius + tanInnerStereo2 * newHalfLenZ * newHalfLenZ >=
          newOuterRadius * newOuterRadius + tanOuterStereo2 * newHalfLenZ * newHalfLenZ) {
    std::ostringstream message;
    message << "Invalid dimensions for Solid: " << GetName() << "\n"
            << "        radii " << newInnerRadius << ", " << newOuterRadius << "; stereo angles "
            << newInnerStereo << ", " << newOuterStereo << "; half length " << newHalfLenZ;
    G4Exception("G4Hype::G4Hype()", "GeomSolids0002", FatalErrorInArgument, message);
  }
}

G4Hype::G4Hype(__void__&) : G4VSolid("") {}
G4Hype::~G4Hype() = default;

void G4Hype::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Hype::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  const G4double r = std::sqrt(outerRadius * outerRadius + tanOuterStereo2 * halfLenZ * halfLenZ);
  pMin.set(-r, -r, -halfLenZ);
  pMax.set(r, r, halfLenZ);
}

G4bool G4Hype::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                               const G4AffineTransform& pTransform, G4double& pMin,
                               G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// V = pi integral of (Ro^2 - Ri^2 + (to^2 - ti^2) z^2) dz over |z| <= dz
G4double G4Hype::GetCubicVolume() {
  return CLHEP::pi *
         (2 * halfLenZ * (outerRadius * outerRadius - innerRadius * innerRadius) +
          2.0 / 3.0 * (tanOuterStereo2 - tanInnerStereo2) * halfLenZ * halfLenZ * halfLenZ);
}

G4double G4Hype::OuterExcess(const G4ThreeVector& p) const {
  return p.perp() - std::sqrt(outerRadius * outerRadius + tanOuterStereo2 * p.z() * p.z());
}

G4double G4Hype::InnerExcess(const G4ThreeVector& p) const {
  if (!HasInner()) return -kInfinity;
  return std::sqrt(innerRadius * innerRadius + tanInnerStereo2 * p.z() * p.z()) - p.perp();
}

// First-order distances g / |grad g| decide the surface tolerance.
EInside G4Hype::Inside(const G4ThreeVector& p) const {
  const G4double z = p.z();
  const G4double ho = std::sqrt(outerRadius * outerRadius + tanOuterStereo2 * z * z);
  const G4double gradO = std::hypot(1.0, tanOuterStereo2 * z / ho);
  G4double d = std::max(std::fabs(z) - halfLenZ, OuterExcess(p) / gradO);
  if (HasInner()) {
    const G4double hi = std::sqrt(innerRadius * innerRadius + tanInnerStereo2 * z * z);
    const G4double gradI = hi > 0 ? std::hypot(1.0, tanInnerStereo2 * z / hi) : 1.0;
    d = std::max(d, InnerExcess(p) / gradI);
  }
  return solidgeom::Classify(d, halfTol);
}

G4ThreeVector G4Hype::SurfaceNormal(const G4ThreeVector& p) const {
  const G4double rho = p.perp();
  const G4ThreeVector radial =
      rho > 0 ? G4ThreeVector(p.x() / rho, p.y() / rho, 0) : G4ThreeVector(1, 0, 0);
  // gradients of r^2 - R^2 - t^2 z^2 (outer) and its negative (inner)
  const G4ThreeVector nOuter = (rho * radial - G4ThreeVector(0, 0, tanOuterStereo2 * p.z())).unit();
  const G4ThreeVector nInner = (G4ThreeVector(0, 0, tanInnerStereo2 * p.z()) - rho * radial).unit();
  const G4ThreeVector nZ(0, 0, p.z() >= 0 ? 1 : -1);
  struct Face {
    G4double d;
    G4ThreeVector n;
  };
  std::vector<Face> faces = {{std::fabs(OuterExcess(p)), nOuter},
                             {std::fabs(std::fabs(p.z()) - halfLenZ), nZ}};
  if (HasInner()) faces.push_back({std::fabs(InnerExcess(p)), nInner});
  G4ThreeVector sum(0, 0, 0);
  const Face* nearest = &faces.front();
  for (const Face& f : faces) {
    if (f.d <= halfTol) sum += f.n;
    if (f.d < nearest->d) nearest = &f;
  }
  if (sum.mag2() > 0) return sum.unit();
  return nearest->n;
}

void G4Hype::Crossings(const G4ThreeVector& p, const G4ThreeVector& v,
                       std::vector<G4double>& s) const {
  for (G4int wall = 0; wall < (HasInner() ? 2 : 1); ++wall) {
    const G4double t2 = wall == 0 ? tanOuterStereo2 : tanInnerStereo2;
    const G4double r = wall == 0 ? outerRadius : innerRadius;
    solidgeom::AddQuadraticRoots(v.x() * v.x() + v.y() * v.y() - t2 * v.z() * v.z(),
                                 2 * (p.x() * v.x() + p.y() * v.y() - t2 * p.z() * v.z()),
                                 p.x() * p.x() + p.y() * p.y() - t2 * p.z() * p.z() - r * r, s);
  }
  if (v.z() != 0) {
    s.push_back((halfLenZ - p.z()) / v.z());
    s.push_back((-halfLenZ - p.z()) / v.z());
  }
}

G4double G4Hype::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  return solidgeom::EnteringDistance(*this, p, v, s, halfTol);
}

// g changes by at most sqrt(1 + t^2) per unit of distance: g / sqrt(1 + t^2) is a lower bound.
G4double G4Hype::DistanceToIn(const G4ThreeVector& p) const {
  G4double safe =
      std::max(std::fabs(p.z()) - halfLenZ, OuterExcess(p) / std::sqrt(1 + tanOuterStereo2));
  if (HasInner()) safe = std::max(safe, InnerExcess(p) / std::sqrt(1 + tanInnerStereo2));
  return safe > 0 ? safe : 0.0;
}

G4double G4Hype::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                               const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  G4ThreeVector normal;
  const G4double dist = solidgeom::LeavingDistance(*this, p, v, s, halfTol, &normal);
  if (calcNorm) {
    *n = normal;
    *validNorm = false;  // the walls are not convex
  }
  return dist;
}

G4double G4Hype::DistanceToOut(const G4ThreeVector& p) const {
  G4double safe =
      std::min(halfLenZ - std::fabs(p.z()), -OuterExcess(p) / std::sqrt(1 + tanOuterStereo2));
  if (HasInner()) safe = std::min(safe, -InnerExcess(p) / std::sqrt(1 + tanInnerStereo2));
  return safe > 0 ? safe : 0.0;
}

G4GeometryType G4Hype::GetEntityType() const {
  return G4String("G4Hype");
}
G4VSolid* G4Hype::Clone() const {
  return new G4Hype(*this);
}

std::ostream& G4Hype::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Hype")
      << "    half length Z: " << halfLenZ << " mm \n"
      << "    inner radius : " << innerRadius << " mm \n"
      << "    outer radius : " << outerRadius << " mm \n"
      << "    inner stereo angle : " << innerStereo / CLHEP::degree << " degrees \n"
      << "    outer stereo angle : " << outerStereo / CLHEP::degree << " degrees \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Hype::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
