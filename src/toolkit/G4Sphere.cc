#include "G4Sphere.hh"

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "SolidGeometry.hh"

using solidgeom::kTwoPi;

G4Sphere::G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi,
                   G4double pDPhi, G4double pSTheta, G4double pDTheta)
    : G4CSGSolid(pName),
      fRmin(pRmin),
      fRmax(pRmax),
      fSPhi(pSPhi),
      fDPhi(pDPhi),
      fSTheta(pSTheta),
      fDTheta(pDTheta),
      halfTolerance(0.5 * kCarTolerance) {
  if ((pRmin >= pRmax) || (pRmax < 1.1 * kCarTolerance) || (pRmin < 0)) {
    std::ostringstream message;
    message << "Invalid radii for Solid: " << GetName() << "\n"
            << "        pRmin = " << pRmin << ", pRmax = " << pRmax;
    G4Exception("G4Sphere::G4Sphere()", "GeomSolids0002", FatalException, message);
  }
  if (pDPhi <= 0 || pDTheta <= 0 || pSTheta < 0 || pSTheta > CLHEP::pi) {
    std::ostringstream message;
    message << "Invalid angles for Solid: " << GetName() << "\n"
            << "        dPhi = " << pDPhi << ", sTheta = " << pSTheta << ", dTheta = " << pDTheta;
    G4Exception("G4Sphere::G4Sphere()", "GeomSolids0002", FatalException, message);
  }
  if (fDPhi >= kTwoPi - 1e-9 * 0.5) {
    fDPhi = kTwoPi;
    fSPhi = 0;
    fFullPhi = true;
  } else {
    fFullPhi = false;
    fCosS = std::cos(fSPhi);
    fSinS = std::sin(fSPhi);
    fCosE = std::cos(fSPhi + fDPhi);
    fSinE = std::sin(fSPhi + fDPhi);
  }
  if (fSTheta + fDTheta >= CLHEP::pi) fDTheta = CLHEP::pi - fSTheta;
  fFullTheta = (fSTheta == 0 && fDTheta >= CLHEP::pi);
}

G4Sphere::G4Sphere(__void__&) : G4CSGSolid("") {}
G4Sphere::~G4Sphere() = default;

void G4Sphere::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                 const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Sphere::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fRmax, -fRmax, -fRmax);
  pMax.set(fRmax, fRmax, fRmax);
}

G4bool G4Sphere::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                 const G4AffineTransform& pTransform, G4double& pMin,
                                 G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// V = (dPhi / 3) (rMax^3 - rMin^3) (cos sTheta - cos eTheta)
G4double G4Sphere::GetCubicVolume() {
  if (fCubicVolume == 0) {
    fCubicVolume = fDPhi * (std::cos(fSTheta) - std::cos(fSTheta + fDTheta)) *
                   (fRmax * fRmax * fRmax - fRmin * fRmin * fRmin) / 3.;
  }
  return fCubicVolume;
}

namespace {
/// Distance in the meridian half-plane from (rho, z) to the ray from the
/// origin at polar angle theta.
G4double DistanceToPolarRay(G4double rho, G4double z, G4double theta) {
  const G4double s = std::sin(theta), c = std::cos(theta);
  const G4double along = rho * s + z * c;
  if (along >= 0) return std::fabs(rho * c - z * s);
  return std::hypot(rho, z);
}
}  // namespace

void G4Sphere::SignedDistances(const G4ThreeVector& p, G4double& dShell, G4double& dTheta,
                               G4double& dPhi) const {
  const G4double r = p.mag();
  dShell = std::max(r - fRmax, fRmin - r);
  dTheta = -kInfinity;
  if (!fFullTheta) {
    const G4double rho = p.perp();
    const G4double theta = std::atan2(rho, p.z());
    const G4double eTheta = fSTheta + fDTheta;
    G4double d = kInfinity;
    if (fSTheta > 0) d = std::min(d, DistanceToPolarRay(rho, p.z(), fSTheta));
    if (eTheta < CLHEP::pi) d = std::min(d, DistanceToPolarRay(rho, p.z(), eTheta));
    const G4bool within = theta >= fSTheta && theta <= eTheta;
    dTheta = within ? -d : d;
  }
  dPhi = -kInfinity;
  if (!fFullPhi) {
    const G4double dS = solidgeom::DistanceToHalfPlane(p.x(), p.y(), fCosS, fSinS);
    const G4double dE = solidgeom::DistanceToHalfPlane(p.x(), p.y(), fCosE, fSinE);
    G4double off = std::fmod(std::atan2(p.y(), p.x()) - fSPhi, kTwoPi);
    if (off < 0) off += kTwoPi;
    dPhi = off <= fDPhi ? -std::min(dS, dE) : std::min(dS, dE);
  }
}

EInside G4Sphere::Inside(const G4ThreeVector& p) const {
  G4double dShell, dTheta, dPhi;
  SignedDistances(p, dShell, dTheta, dPhi);
  return solidgeom::Classify(std::max(dShell, std::max(dTheta, dPhi)), halfTolerance);
}

G4ThreeVector G4Sphere::SurfaceNormal(const G4ThreeVector& p) const {
  const G4double r = p.mag();
  const G4double rho = p.perp();
  G4ThreeVector sum(0, 0, 0);
  G4int count = 0;
  const G4ThreeVector radial = r > 0 ? p / r : G4ThreeVector(0, 0, 1);
  // Outward normal of the polar cone at theta: away from the polar range.
  auto coneNormal = [&](G4double theta, G4double sign) {
    const G4ThreeVector rhoDir =
        rho > 0 ? G4ThreeVector(p.x() / rho, p.y() / rho, 0) : G4ThreeVector(1, 0, 0);
    // d(theta) direction in the meridian plane: (cos theta) rhoDir - (sin theta) z
    return sign * (std::cos(theta) * rhoDir - G4ThreeVector(0, 0, std::sin(theta)));
  };
  struct Face {
    G4double distance;
    G4ThreeVector normal;
  };
  std::vector<Face> faces;
  faces.push_back({std::fabs(r - fRmax), radial});
  if (fRmin > 0) faces.push_back({std::fabs(r - fRmin), -radial});
  if (!fFullTheta) {
    if (fSTheta > 0)
      faces.push_back({DistanceToPolarRay(rho, p.z(), fSTheta), coneNormal(fSTheta, -1)});
    const G4double eTheta = fSTheta + fDTheta;
    if (eTheta < CLHEP::pi)
      faces.push_back({DistanceToPolarRay(rho, p.z(), eTheta), coneNormal(eTheta, 1)});
  }
  if (!fFullPhi) {
    faces.push_back({solidgeom::DistanceToHalfPlane(p.x(), p.y(), fCosS, fSinS),
                     G4ThreeVector(fSinS, -fCosS, 0)});
    faces.push_back({solidgeom::DistanceToHalfPlane(p.x(), p.y(), fCosE, fSinE),
                     G4ThreeVector(-fSinE, fCosE, 0)});
  }
  const Face* nearest = &faces.front();
  for (const Face& f : faces) {
    if (f.distance <= halfTolerance) {
      sum += f.normal;
      ++count;
    }
    if (f.distance < nearest->distance) nearest = &f;
  }
  if (count > 0 && sum.mag2() > 0) return sum.unit();
  return nearest->normal;
}

void G4Sphere::Crossings(const G4ThreeVector& p, const G4ThreeVector& v,
                         std::vector<G4double>& s) const {
  const G4double b = p.dot(v), p2 = p.mag2();
  for (G4double radius : {fRmax, fRmin}) {
    if (radius <= 0) continue;
    solidgeom::AddQuadraticRoots(1.0, 2 * b, p2 - radius * radius, s);
  }
  if (!fFullTheta) {
    for (G4double theta : {fSTheta, fSTheta + fDTheta}) {
      if (theta <= 0 || theta >= CLHEP::pi) continue;
      // cone rho^2 cos^2(theta) - z^2 sin^2(theta) = 0
      const G4double c2 = std::cos(theta) * std::cos(theta);
      const G4double s2 = std::sin(theta) * std::sin(theta);
      const G4double a = (v.x() * v.x() + v.y() * v.y()) * c2 - v.z() * v.z() * s2;
      const G4double bb = 2 * ((p.x() * v.x() + p.y() * v.y()) * c2 - p.z() * v.z() * s2);
      const G4double c = (p.x() * p.x() + p.y() * p.y()) * c2 - p.z() * p.z() * s2;
      solidgeom::AddQuadraticRoots(a, bb, c, s);
    }
  }
  if (!fFullPhi) solidgeom::PhiWedge(fSPhi, fDPhi).AddCrossings(p, v, s);
}

G4double G4Sphere::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  return solidgeom::EnteringDistance(*this, p, v, s, halfTolerance);
}

G4double G4Sphere::DistanceToIn(const G4ThreeVector& p) const {
  G4double dShell, dTheta, dPhi;
  SignedDistances(p, dShell, dTheta, dPhi);
  const G4double safe = std::max(dShell, std::max(dTheta, dPhi));
  return safe > 0 ? safe : 0.0;
}

G4double G4Sphere::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                 const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  solidgeom::CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, s);
  G4ThreeVector normal;
  const G4double dist = solidgeom::LeavingDistance(*this, p, v, s, halfTolerance, &normal);
  if (calcNorm) {
    *n = normal;
    // Only the outer sphere of a solid without cuts or hole is a convex exit for sure.
    *validNorm = fRmin == 0 && fFullPhi && fFullTheta;
  }
  return dist;
}

G4double G4Sphere::DistanceToOut(const G4ThreeVector& p) const {
  G4double dShell, dTheta, dPhi;
  SignedDistances(p, dShell, dTheta, dPhi);
  const G4double safe = std::min(-dShell, std::min(-dTheta, -dPhi));
  return safe > 0 ? safe : 0.0;
}

G4GeometryType G4Sphere::GetEntityType() const {
  return G4String("G4Sphere");
}
G4VSolid* G4Sphere::Clone() const {
  return new G4Sphere(*this);
}

std::ostream& G4Sphere::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Sphere")
      << "    inner radius: " << fRmin << " mm \n"
      << "    outer radius: " << fRmax << " mm \n"
      << "    starting phi of segment  : " << fSPhi / CLHEP::degree << " degrees \n"
      << "    delta phi of segment     : " << fDPhi / CLHEP::degree << " degrees \n"
      << "    starting theta of segment: " << fSTheta / CLHEP::degree << " degrees \n"
      << "    delta theta of segment   : " << fDTheta / CLHEP::degree << " degrees \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Sphere::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
