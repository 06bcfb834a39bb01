#include "G4Tubs.hh"

#include <cmath>
#include <new>

#include "G4AffineTransform.hh"
#include "G4Polyhedron.hh"
#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "G4VoxelLimits.hh"
#include "Randomize.hh"

namespace {
constexpr G4double kTwoPi = 6.283185307179586;
constexpr G4double kDegree = 0.017453292519943295;  // pi/180
}  // namespace

G4Tubs::G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi,
               G4double pDPhi)
    : G4CSGSolid(pName), fRMin(pRMin), fRMax(pRMax), fDz(pDz), fSPhi(0), fDPhi(0) {
  kRadTolerance = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
  kAngTolerance = G4GeometryTolerance::GetInstance()->GetAngularTolerance();
  halfCarTolerance = kCarTolerance * 0.5;
  halfRadTolerance = kRadTolerance * 0.5;
  halfAngTolerance = kAngTolerance * 0.5;

  if (pDz <= 0) {
    std::ostringstream message;
    message << "Negative Z half-length (" << pDz << ") in solid: " << GetName();
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  if ((pRMin >= pRMax) || (pRMin < 0)) {
    std::ostringstream message;
    message << "Invalid values for radii in solid: " << GetName() << "\n"
            << "        pRMin = " << pRMin << ", pRMax = " << pRMax;
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  CheckPhiAngles(pSPhi, pDPhi);
}

G4Tubs::G4Tubs(__void__& a)
    : G4CSGSolid(""),
      kRadTolerance(0.),
      kAngTolerance(0.),
      fRMin(0.),
      fRMax(0.),
      fDz(0.),
      fSPhi(0.),
      fDPhi(0.),
      sinCPhi(0.),
      cosCPhi(0.),
      cosHDPhiOT(0.),
      cosHDPhiIT(0.),
      sinSPhi(0.),
      cosSPhi(0.),
      sinEPhi(0.),
      cosEPhi(0.),
      fPhiFullTube(false),
      halfCarTolerance(0.),
      halfRadTolerance(0.),
      halfAngTolerance(0.) {
  (void)a;
}

G4Tubs::~G4Tubs() = default;

G4Tubs::G4Tubs(const G4Tubs& rhs)
    : G4CSGSolid(rhs),
      kRadTolerance(rhs.kRadTolerance),
      kAngTolerance(rhs.kAngTolerance),
      fRMin(rhs.fRMin),
      fRMax(rhs.fRMax),
      fDz(rhs.fDz),
      fSPhi(rhs.fSPhi),
      fDPhi(rhs.fDPhi),
      sinCPhi(rhs.sinCPhi),
      cosCPhi(rhs.cosCPhi),
      cosHDPhiOT(rhs.cosHDPhiOT),
      cosHDPhiIT(rhs.cosHDPhiIT),
      sinSPhi(rhs.sinSPhi),
      cosSPhi(rhs.cosSPhi),
      sinEPhi(rhs.sinEPhi),
      cosEPhi(rhs.cosEPhi),
      fPhiFullTube(rhs.fPhiFullTube),
      halfCarTolerance(rhs.halfCarTolerance),
      halfRadTolerance(rhs.halfRadTolerance),
      halfAngTolerance(rhs.halfAngTolerance) {}

G4Tubs& G4Tubs::operator=(const G4Tubs& rhs) {
  if (this == &rhs) return *this;
  G4CSGSolid::operator=(rhs);
  kRadTolerance = rhs.kRadTolerance;
  kAngTolerance = rhs.kAngTolerance;
  fRMin = rhs.fRMin;
  fRMax = rhs.fRMax;
  fDz = rhs.fDz;
  fSPhi = rhs.fSPhi;
  fDPhi = rhs.fDPhi;
  sinCPhi = rhs.sinCPhi;
  cosCPhi = rhs.cosCPhi;
  cosHDPhiOT = rhs.cosHDPhiOT;
  cosHDPhiIT = rhs.cosHDPhiIT;
  sinSPhi = rhs.sinSPhi;
  cosSPhi = rhs.cosSPhi;
  sinEPhi = rhs.sinEPhi;
  cosEPhi = rhs.cosEPhi;
  fPhiFullTube = rhs.fPhiFullTube;
  halfCarTolerance = rhs.halfCarTolerance;
  halfRadTolerance = rhs.halfRadTolerance;
  halfAngTolerance = rhs.halfAngTolerance;
  return *this;
}

void G4Tubs::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}

void G4Tubs::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  pMin.set(-fRMax, -fRMax, -fDz);
  pMax.set(fRMax, fRMax, fDz);
}

G4bool G4Tubs::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                               const G4AffineTransform& pTransform, G4double& pMin,
                               G4double& pMax) const {
  if (!pTransform.IsRotated() && fDPhi == kTwoPi && fRMin == 0) {
    // Full solid cylinder without rotation: its box, clipped, then the chord.
    const G4ThreeVector offset = pTransform.NetTranslation();
    const G4double xoffset = offset.x(), yoffset = offset.y(), zoffset = offset.z();
    G4double xMin = xoffset - fRMax, xMax = xoffset + fRMax;
    G4double yMin = yoffset - fRMax, yMax = yoffset + fRMax;
    G4double zMin = zoffset - fDz, zMax = zoffset + fDz;
    struct Range {
      EAxis axis;
      G4double* lo;
      G4double* hi;
    };
    for (const Range& r :
         {Range{kXAxis, &xMin, &xMax}, Range{kYAxis, &yMin, &yMax}, Range{kZAxis, &zMin, &zMax}}) {
      if (!pVoxelLimit.IsLimited(r.axis)) continue;
      if (pVoxelLimit.GetMaxExtent(r.axis) < *r.lo || pVoxelLimit.GetMinExtent(r.axis) > *r.hi) {
        return false;
      }
      *r.lo = std::max(*r.lo, pVoxelLimit.GetMinExtent(r.axis));
      *r.hi = std::min(*r.hi, pVoxelLimit.GetMaxExtent(r.axis));
    }
    // Half-width of the disc at a distance d from its centre: sqrt(R^2 - d^2).
    auto chord = [this](G4double d) {
      const G4double radicand = fRMax * fRMax - d * d;
      return radicand > 0 ? std::sqrt(radicand) : 0.0;
    };
    auto chordExtent = [&](G4double cOffset, G4double cMin, G4double cMax, G4double off1,
                           G4double off2) {
      if (off1 >= 0 && off2 >= 0) {
        pMin = cMin;
        pMax = cMax;
      } else {
        const G4double diff1 = chord(off1), diff2 = chord(off2);
        const G4double maxDiff = diff1 > diff2 ? diff1 : diff2;
        pMin = std::max(cOffset - maxDiff, cMin);
        pMax = std::min(cOffset + maxDiff, cMax);
      }
    };
    switch (pAxis) {
      case kXAxis:
        chordExtent(xoffset, xMin, xMax, yoffset - yMin, yMax - yoffset);
        break;
      case kYAxis:
        chordExtent(yoffset, yMin, yMax, xoffset - xMin, xMax - xoffset);
        break;
      default:
        pMin = zMin;
        pMax = zMax;
        break;
    }
    pMin -= kCarTolerance;
    pMax += kCarTolerance;
    return true;
  }

  G4ThreeVectorList* vertices = CreateRotatedVertices(pTransform);
  pMin = kInfinity;
  pMax = -kInfinity;
  const G4int noEntries = static_cast<G4int>(vertices->size());
  for (G4int i = 0; i < noEntries; i += 4) {
    ClipCrossSection(vertices, i, pVoxelLimit, pAxis, pMin, pMax);
  }
  for (G4int i = 0; i < noEntries - 4; i += 4) {
    ClipBetweenSections(vertices, i, pVoxelLimit, pAxis, pMin, pMax);
  }
  G4bool existsAfterClip = false;
  if (pMin != kInfinity || pMax != -kInfinity) {
    existsAfterClip = true;
    pMin -= kCarTolerance;
    pMax += kCarTolerance;
  } else {
    const G4ThreeVector clipCentre(
        (pVoxelLimit.GetMinXExtent() + pVoxelLimit.GetMaxXExtent()) * 0.5,
        (pVoxelLimit.GetMinYExtent() + pVoxelLimit.GetMaxYExtent()) * 0.5,
        (pVoxelLimit.GetMinZExtent() + pVoxelLimit.GetMaxZExtent()) * 0.5);
    if (Inside(pTransform.Inverse().TransformPoint(clipCentre)) != kOutside) {
      existsAfterClip = true;
      pMin = pVoxelLimit.GetMinExtent(pAxis);
      pMax = pVoxelLimit.GetMaxExtent(pAxis);
    }
  }
  delete vertices;
  return existsAfterClip;
}

// Azimuth of a point in [-halfAng, 2pi - halfAng).
static inline G4double PointPhi(G4double x, G4double y, G4double halfAng) {
  G4double pPhi = std::atan2(y, x);
  if (pPhi < -halfAng) pPhi += kTwoPi;
  return pPhi;
}

EInside G4Tubs::Inside(const G4ThreeVector& p) const {
  const G4double r2 = p.x() * p.x() + p.y() * p.y();
  const G4double absZ = std::fabs(p.z());
  const G4double halfCar = halfCarTolerance, halfRad = halfRadTolerance;
  const G4double halfAng = halfAngTolerance;

  // Phi classification once the point is known to lie in the radial band.
  auto wrapPhi = [&](G4double pPhi) {
    if (fSPhi >= 0 && std::fabs(pPhi) < halfAng && std::fabs(fSPhi + fDPhi - kTwoPi) < halfAng) {
      pPhi += kTwoPi;
    }
    return pPhi;
  };

  auto generousBand = [&]() -> EInside {
    const G4double tolRMin = std::max(fRMin - halfRad, 0.0);
    const G4double tolRMax = fRMax + halfRad;
    if (r2 < tolRMin * tolRMin || r2 > tolRMax * tolRMax) return kOutside;
    if (fPhiFullTube || r2 <= halfRad * halfRad) return kSurface;
    const G4double pPhi = wrapPhi(PointPhi(p.x(), p.y(), halfAng));
    if (fSPhi >= 0) {
      if (pPhi >= fSPhi - halfAng && pPhi <= fSPhi + fDPhi + halfAng) return kSurface;
      return kOutside;
    }
    if (pPhi >= fSPhi + fDPhi + halfAng && pPhi <= fSPhi + kTwoPi - halfAng) return kOutside;
    return kSurface;
  };

  if (absZ <= fDz - halfCar) {
    const G4double tolRMin = fRMin != 0 ? fRMin + halfRad : 0.0;
    const G4double tolRMax = fRMax - halfRad;
    if (r2 >= tolRMin * tolRMin && r2 <= tolRMax * tolRMax) {
      if (fPhiFullTube) return kInside;
      if (tolRMin == 0 && std::fabs(p.x()) <= halfCar && std::fabs(p.y()) <= halfCar) {
        return kSurface;
      }
      const G4double pPhi = PointPhi(p.x(), p.y(), halfAng);
      if (fSPhi >= 0) {
        const G4double phi = wrapPhi(pPhi);
        if (phi >= fSPhi + halfAng && phi <= fSPhi + fDPhi - halfAng) return kInside;
        if (phi >= fSPhi - halfAng && phi <= fSPhi + fDPhi + halfAng) return kSurface;
        return kOutside;
      }
      if (pPhi >= fSPhi + fDPhi + halfAng && pPhi <= fSPhi + kTwoPi - halfAng) return kOutside;
      if (pPhi >= fSPhi + fDPhi - halfAng && pPhi <= fSPhi + kTwoPi + halfAng) return kSurface;
      return kInside;
    }
    return generousBand();
  }
  if (absZ <= fDz + halfCar) return generousBand();
  return kOutside;
}

G4ThreeVector G4Tubs::SurfaceNormal(const G4ThreeVector& p) const {
  const G4double halfCar = halfCarTolerance, halfAng = halfAngTolerance;
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4double distRMin = std::fabs(rho - fRMin);
  const G4double distRMax = std::fabs(rho - fRMax);
  const G4double distZ = std::fabs(std::fabs(p.z()) - fDz);
  G4double distSPhi = kInfinity, distEPhi = kInfinity;
  G4ThreeVector nPs, nPe;

  if (!fPhiFullTube) {
    if (rho > halfCar) {
      G4double pPhi = std::atan2(p.y(), p.x());
      if (pPhi < fSPhi - halfCar) {
        pPhi += kTwoPi;
      } else if (pPhi > fSPhi + fDPhi + halfCar) {
        pPhi -= kTwoPi;
      }
      distSPhi = std::fabs(pPhi - fSPhi);
      distEPhi = std::fabs(pPhi - fSPhi - fDPhi);
    } else if (fRMin == 0) {
      distSPhi = 0.;
      distEPhi = 0.;
    }
    nPs = G4ThreeVector(sinSPhi, -cosSPhi, 0);
    nPe = G4ThreeVector(-sinEPhi, cosEPhi, 0);
  }
  const G4ThreeVector nR =
      rho > halfCar ? G4ThreeVector(p.x() / rho, p.y() / rho, 0) : G4ThreeVector(0, 0, 0);
  const G4ThreeVector nZ(0, 0, 1.0);

  G4int noSurfaces = 0;
  G4ThreeVector sumnorm(0., 0., 0.);
  if (distRMax <= halfCar) {
    ++noSurfaces;
    sumnorm += nR;
  }
  if (fRMin != 0 && distRMin <= halfCar) {
    ++noSurfaces;
    sumnorm -= nR;
  }
  if (fDPhi < kTwoPi) {
    if (distSPhi <= halfAng) {
      ++noSurfaces;
      sumnorm += nPs;
    }
    if (distEPhi <= halfAng) {
      ++noSurfaces;
      sumnorm += nPe;
    }
  }
  if (distZ <= halfCar) {
    ++noSurfaces;
    if (p.z() >= 0.) {
      sumnorm += nZ;
    } else {
      sumnorm -= nZ;
    }
  }
  if (noSurfaces == 0) return ApproxSurfaceNormal(p);
  if (noSurfaces == 1) return sumnorm;
  return sumnorm.unit();
}

G4ThreeVector G4Tubs::ApproxSurfaceNormal(const G4ThreeVector& p) const {
  ENorm side;
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4double distRMin = std::fabs(rho - fRMin);
  const G4double distRMax = std::fabs(rho - fRMax);
  const G4double distZ = std::fabs(std::fabs(p.z()) - fDz);
  G4double distMin;

  if (distRMin < distRMax) {
    if (distZ < distRMin) {
      distMin = distZ;
      side = kNZ;
    } else {
      distMin = distRMin;
      side = kNRMin;
    }
  } else {
    if (distZ < distRMax) {
      distMin = distZ;
      side = kNZ;
    } else {
      distMin = distRMax;
      side = kNRMax;
    }
  }
  if (!fPhiFullTube && rho != 0) {
    G4double phi = std::atan2(p.y(), p.x());
    if (phi < 0) phi += kTwoPi;
    const G4double distSPhi =
        fSPhi < 0 ? std::fabs(phi - (fSPhi + kTwoPi)) * rho : std::fabs(phi - fSPhi) * rho;
    const G4double distEPhi = std::fabs(phi - fSPhi - fDPhi) * rho;
    if (distSPhi < distEPhi) {
      if (distSPhi < distMin) side = kNSPhi;
    } else {
      if (distEPhi < distMin) side = kNEPhi;
    }
  }
  switch (side) {
    case kNRMin:
      return G4ThreeVector(-p.x() / rho, -p.y() / rho, 0);
    case kNRMax:
      return G4ThreeVector(p.x() / rho, p.y() / rho, 0);
    case kNZ:
      return p.z() > 0 ? G4ThreeVector(0, 0, 1) : G4ThreeVector(0, 0, -1);
    case kNSPhi:
      return G4ThreeVector(sinSPhi, -cosSPhi, 0);
    case kNEPhi:
      return G4ThreeVector(-sinEPhi, cosEPhi, 0);
  }
  DumpInfo();
  G4Exception("G4Tubs::ApproxSurfaceNormal()", "GeomSolids1002", JustWarning,
              "Undefined side for valid surface normal to solid.");
  return G4ThreeVector();
}

G4ThreeVectorList* G4Tubs::CreateRotatedVertices(const G4AffineTransform& pTransform) const {
  G4int noCrossSections = G4int(fDPhi / kMeshAngleDefault) + 1;
  if (noCrossSections < kMinMeshSections) {
    noCrossSections = kMinMeshSections;
  } else if (noCrossSections > kMaxMeshSections) {
    noCrossSections = kMaxMeshSections;
  }
  const G4double meshAngle = fDPhi / (noCrossSections - 1);
  const G4double meshRMax = (fRMax + 100 * kCarTolerance) / std::cos(meshAngle * 0.5);
  const G4double meshRMin = fRMin - 100 * kCarTolerance;
  const G4double sAngle = (fDPhi == kTwoPi && fSPhi == 0) ? -meshAngle * 0.5 : fSPhi;

  auto* vertices = new (std::nothrow) G4ThreeVectorList();
  if (vertices == nullptr) {
    DumpInfo();
    G4Exception("G4Tubs::CreateRotatedVertices()", "GeomSolids0003", FatalException,
                "Error in allocation of vertices. Out of memory !");
    return nullptr;
  }
  vertices->reserve(noCrossSections * 4);
  for (G4int crossSection = 0; crossSection < noCrossSections; ++crossSection) {
    const G4double crossAngle = sAngle + crossSection * meshAngle;
    const G4double coscrossAngle = std::cos(crossAngle);
    const G4double sincrossAngle = std::sin(crossAngle);
    const G4double rMaxX = meshRMax * coscrossAngle;
    const G4double rMaxY = meshRMax * sincrossAngle;
    G4double rMinX = 0, rMinY = 0;
    if (meshRMin > 0) {
      rMinX = meshRMin * coscrossAngle;
      rMinY = meshRMin * sincrossAngle;
    }
    vertices->push_back(pTransform.TransformPoint(G4ThreeVector(rMinX, rMinY, -fDz)));
    vertices->push_back(pTransform.TransformPoint(G4ThreeVector(rMaxX, rMaxY, -fDz)));
    vertices->push_back(pTransform.TransformPoint(G4ThreeVector(rMaxX, rMaxY, +fDz)));
    vertices->push_back(pTransform.TransformPoint(G4ThreeVector(rMinX, rMinY, +fDz)));
  }
  return vertices;
}

G4GeometryType G4Tubs::GetEntityType() const {
  return G4String("G4Tubs");
}

G4VSolid* G4Tubs::Clone() const {
  return new G4Tubs(*this);
}

std::ostream& G4Tubs::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  os << "-----------------------------------------------------------\n"
     << "    *** Dump for solid - " << GetName() << " ***\n"
     << "    ===================================================\n"
     << " Solid type: G4Tubs\n"
     << " Parameters: \n"
     << "    inner radius : " << fRMin / CLHEP::mm << " mm \n"
     << "    outer radius : " << fRMax / CLHEP::mm << " mm \n"
     << "    half length Z: " << fDz / CLHEP::mm << " mm \n"
     << "    starting phi : " << fSPhi / kDegree << " degrees \n"
     << "    delta phi    : " << fDPhi / kDegree << " degrees \n"
     << "-----------------------------------------------------------\n";
  os.precision(oldprc);
  return os;
}

G4ThreeVector G4Tubs::GetPointOnSurface() const {
  const G4double phi = G4RandFlat::shoot(fSPhi, fSPhi + fDPhi);
  const G4double cosphi = std::cos(phi);
  const G4double sinphi = std::sin(phi);
  const G4double rRand = GetRadiusInRing(fRMin, fRMax);

  const G4double aOne = 2. * fDz * fDPhi * fRMax;
  const G4double aTwo = 2. * fDz * fDPhi * fRMin;
  const G4double aThr = 0.5 * fDPhi * (fRMax * fRMax - fRMin * fRMin);
  G4double aFou = 2. * fDz * (fRMax - fRMin);
  if ((fSPhi == 0) && (fDPhi == kTwoPi)) aFou = 0;

  const G4double chose = G4RandFlat::shoot(0., aOne + aTwo + 2. * aThr + 2. * aFou);
  if ((chose >= 0) && (chose < aOne)) {
    const G4double zz = G4RandFlat::shoot(-1. * fDz, fDz);
    return G4ThreeVector(fRMax * cosphi, fRMax * sinphi, zz);
  }
  if ((chose >= aOne) && (chose < aOne + aTwo)) {
    const G4double zz = G4RandFlat::shoot(-1. * fDz, fDz);
    return G4ThreeVector(fRMin * cosphi, fRMin * sinphi, zz);
  }
  if ((chose >= aOne + aTwo) && (chose < aOne + aTwo + aThr)) {
    return G4ThreeVector(rRand * cosphi, rRand * sinphi, fDz);
  }
  if ((chose >= aOne + aTwo + aThr) && (chose < aOne + aTwo + 2. * aThr)) {
    return G4ThreeVector(rRand * cosphi, rRand * sinphi, -1. * fDz);
  }
  if ((chose >= aOne + aTwo + 2. * aThr) && (chose < aOne + aTwo + 2. * aThr + aFou)) {
    const G4double zz = G4RandFlat::shoot(-1. * fDz, fDz);
    return G4ThreeVector(rRand * cosSPhi, rRand * sinSPhi, zz);
  }
  const G4double zz = G4RandFlat::shoot(-1. * fDz, fDz);
  return G4ThreeVector(rRand * cosEPhi, rRand * sinEPhi, zz);
}

void G4Tubs::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}

// Entering distance. The cylinder roots use c/(-b + sqrt(d)), the form that
// does not cancel for a ray coming in from far away.
G4double G4Tubs::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  const G4double halfCar = halfCarTolerance, halfRad = halfRadTolerance;
  G4double snxt = kInfinity;
  G4double tolORMin2, tolIRMin2;
  if (fRMin > kRadTolerance) {
    tolORMin2 = (fRMin - halfRad) * (fRMin - halfRad);
    tolIRMin2 = (fRMin + halfRad) * (fRMin + halfRad);
  } else {
    tolORMin2 = 0.0;
    tolIRMin2 = 0.0;
  }
  const G4double tolORMax2 = (fRMax + halfRad) * (fRMax + halfRad);
  const G4double tolIRMax2 = (fRMax - halfRad) * (fRMax - halfRad);
  const G4double tolIDz = fDz - halfCar;
  const G4double tolODz = fDz + halfCar;
  const G4double dRmax = 100. * fRMax;

  // z planes
  if (std::fabs(p.z()) >= tolIDz) {
    if (p.z() * v.z() < 0) {
      G4double sd = (std::fabs(p.z()) - fDz) / std::fabs(v.z());
      if (sd < 0.0) sd = 0.0;
      const G4double xi = p.x() + sd * v.x();
      const G4double yi = p.y() + sd * v.y();
      const G4double rho2 = xi * xi + yi * yi;
      if ((tolIRMin2 <= rho2) && (rho2 <= tolIRMax2)) {
        if (!fPhiFullTube && rho2 != 0) {
          const G4double cosPsi = (xi * cosCPhi + yi * sinCPhi) / std::sqrt(rho2);
          if (cosPsi >= cosHDPhiIT) return sd;
        } else {
          return sd;
        }
      }
    } else {
      if (snxt < halfCar) snxt = 0;
      return snxt;  // on or beyond a z plane and moving away: never enters
    }
  }

  // cylinders
  const G4double t1 = 1.0 - v.z() * v.z();
  const G4double t2 = p.x() * v.x() + p.y() * v.y();
  const G4double t3 = p.x() * p.x() + p.y() * p.y();
  if (t1 > 0) {
    const G4double b = t2 / t1;
    G4double c = t3 - fRMax * fRMax;
    if ((t3 >= tolORMax2) && (t2 < 0)) {
      c /= t1;
      const G4double d = b * b - c;
      if (d >= 0) {
        G4double sd = c / (-b + std::sqrt(d));
        if (sd >= 0) {
          if (sd > dRmax) {
            const G4double fTerm = sd - std::fmod(sd, dRmax);
            sd = fTerm + DistanceToIn(p + fTerm * v, v);
          }
          const G4double zi = p.z() + sd * v.z();
          if (std::fabs(zi) <= tolODz) {
            if (fPhiFullTube) return sd;
            const G4double xi = p.x() + sd * v.x();
            const G4double yi = p.y() + sd * v.y();
            const G4double cosPsi = (xi * cosCPhi + yi * sinCPhi) / fRMax;
            if (cosPsi >= cosHDPhiIT) return sd;
          }
        }
      }
    } else {
      // Inside the tolerant outer shell, moving inwards, within z.
      if ((t3 > tolIRMin2) && (t2 < 0) && (std::fabs(p.z()) <= tolIDz)) {
        G4bool withinPhi = fPhiFullTube;
        if (!withinPhi) {
          const G4double cosPsi = (p.x() * cosCPhi + p.y() * sinCPhi) / std::sqrt(t3);
          withinPhi = cosPsi >= cosHDPhiIT;
        }
        if (withinPhi) {
          if (c <= 0) return 0.0;  // on or inside the outer surface
          c = c / t1;
          const G4double d = b * b - c;
          if (d >= 0) {
            snxt = c / (-b + std::sqrt(d));
            if (snxt < halfCar) snxt = 0;
            return snxt;
          }
          return kInfinity;  // passes the cylinder without entering
        }
      }
    }
    if (fRMin != 0) {
      c = (t3 - fRMin * fRMin) / t1;
      const G4double d = b * b - c;
      if (d >= 0.0) {
        // The far root of the inner cylinder, where the ray leaves the hole.
        G4double sd = (b > 0.) ? c / (-b - std::sqrt(d)) : (-b + std::sqrt(d));
        if (sd >= -halfCar) {
          if (sd < 0.0) sd = 0.0;
          if (sd > dRmax) {
            const G4double fTerm = sd - std::fmod(sd, dRmax);
            sd = fTerm + DistanceToIn(p + fTerm * v, v);
          }
          const G4double zi = p.z() + sd * v.z();
          if (std::fabs(zi) <= tolODz) {
            if (fPhiFullTube) return sd;
            const G4double xi = p.x() + sd * v.x();
            const G4double yi = p.y() + sd * v.y();
            const G4double cosPsi = (xi * cosCPhi + yi * sinCPhi) / fRMin;
            if (cosPsi >= cosHDPhiIT) snxt = sd;  // an earlier phi hit may replace it
          }
        }
      }
    }
  }

  // phi planes
  if (!fPhiFullTube) {
    G4double Comp = v.x() * sinSPhi - v.y() * cosSPhi;
    if (Comp < 0) {
      const G4double Dist = (p.y() * cosSPhi - p.x() * sinSPhi);
      if (Dist < halfCar) {
        G4double sd = Dist / Comp;
        if (sd < snxt) {
          if (sd < 0) sd = 0.0;
          const G4double zi = p.z() + sd * v.z();
          if (std::fabs(zi) <= tolODz) {
            const G4double xi = p.x() + sd * v.x();
            const G4double yi = p.y() + sd * v.y();
            const G4double rho2 = xi * xi + yi * yi;
            if (((rho2 >= tolIRMin2) && (rho2 <= tolIRMax2)) ||
                ((rho2 > tolORMin2) && (rho2 < tolIRMin2) &&
                 (v.y() * cosSPhi - v.x() * sinSPhi > 0) &&
                 (v.x() * cosSPhi + v.y() * sinSPhi >= 0)) ||
                ((rho2 > tolIRMax2) && (rho2 < tolORMax2) &&
                 (v.y() * cosSPhi - v.x() * sinSPhi > 0) &&
                 (v.x() * cosSPhi + v.y() * sinSPhi < 0))) {
              if ((yi * cosCPhi - xi * sinCPhi) <= halfCar) snxt = sd;
            }
          }
        }
      }
    }
    Comp = -(v.x() * sinEPhi - v.y() * cosEPhi);
    if (Comp < 0) {
      const G4double Dist = -(p.y() * cosEPhi - p.x() * sinEPhi);
      if (Dist < halfCar) {
        G4double sd = Dist / Comp;
        if (sd < snxt) {
          if (sd < 0) sd = 0;
          const G4double zi = p.z() + sd * v.z();
          if (std::fabs(zi) <= tolODz) {
            const G4double xi = p.x() + sd * v.x();
            const G4double yi = p.y() + sd * v.y();
            const G4double rho2 = xi * xi + yi * yi;
            if (((rho2 >= tolIRMin2) && (rho2 <= tolIRMax2)) ||
                ((rho2 > tolORMin2) && (rho2 < tolIRMin2) &&
                 (v.x() * sinEPhi - v.y() * cosEPhi > 0) &&
                 (v.x() * cosEPhi + v.y() * sinEPhi >= 0)) ||
                ((rho2 > tolIRMax2) && (rho2 < tolORMax2) &&
                 (v.x() * sinEPhi - v.y() * cosEPhi > 0) &&
                 (v.x() * cosEPhi + v.y() * sinEPhi < 0))) {
              if ((yi * cosCPhi - xi * sinCPhi) >= 0) snxt = sd;
            }
          }
        }
      }
    }
  }
  if (snxt < halfCar) snxt = 0;
  return snxt;
}

G4double G4Tubs::DistanceToIn(const G4ThreeVector& p) const {
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4double safe1 = fRMin - rho;
  const G4double safe2 = rho - fRMax;
  const G4double safe3 = std::fabs(p.z()) - fDz;
  G4double safe = safe1 > safe2 ? safe1 : safe2;
  if (safe3 > safe) safe = safe3;

  if (!fPhiFullTube && rho != 0) {
    const G4double cosPsi = (p.x() * cosCPhi + p.y() * sinCPhi) / rho;
    if (cosPsi < std::cos(fDPhi * 0.5)) {
      G4double safePhi;
      if ((p.y() * cosCPhi - p.x() * sinCPhi) <= 0) {
        safePhi = std::fabs(p.x() * sinSPhi - p.y() * cosSPhi);
      } else {
        safePhi = std::fabs(p.x() * sinEPhi - p.y() * cosEPhi);
      }
      if (safePhi > safe) safe = safePhi;
    }
  }
  if (safe < 0) safe = 0;
  return safe;
}

G4double G4Tubs::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                               const G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  const G4double halfCar = halfCarTolerance, halfAng = halfAngTolerance;
  ESide side = kNull, sider = kNull, sidephi = kNull;
  G4double snxt, srd = kInfinity, sphi = kInfinity, pdist;

  // z planes
  if (v.z() > 0) {
    pdist = fDz - p.z();
    if (pdist > halfCar) {
      snxt = pdist / v.z();
      side = kPZ;
    } else {
      if (calcNorm) {
        *n = G4ThreeVector(0, 0, 1);
        *validNorm = true;
      }
      return 0;
    }
  } else if (v.z() < 0) {
    pdist = fDz + p.z();
    if (pdist > halfCar) {
      snxt = -pdist / v.z();
      side = kMZ;
    } else {
      if (calcNorm) {
        *n = G4ThreeVector(0, 0, -1);
        *validNorm = true;
      }
      return 0.0;
    }
  } else {
    snxt = kInfinity;
    side = kNull;
  }

  // radial
  const G4double t1 = 1.0 - v.z() * v.z();
  const G4double t2 = p.x() * v.x() + p.y() * v.y();
  const G4double t3 = p.x() * p.x() + p.y() * p.y();
  G4double roi2;
  if (snxt > 10 * (fDz + fRMax)) {
    roi2 = 2 * fRMax * fRMax;
  } else {
    roi2 = snxt * snxt * t1 + 2 * snxt * t2 + t3;  // radius^2 on the z plane
  }

  if (t1 > 0) {
    G4double deltaR, b, c, d2;
    if ((t2 >= 0.0) && (roi2 > fRMax * (fRMax + kRadTolerance))) {
      deltaR = t3 - fRMax * fRMax;
      if (deltaR < -kRadTolerance * fRMax) {
        b = t2 / t1;
        c = deltaR / t1;
        d2 = b * b - c;
        if (d2 >= 0) {
          srd = c / (-b - std::sqrt(d2));
        } else {
          srd = 0.;
        }
        sider = kRMax;
      } else {
        // on the outer surface, heading out
        if (calcNorm) {
          const G4double invRho = 1. / std::sqrt(t3);
          *n = G4ThreeVector(p.x() * invRho, p.y() * invRho, 0);
          *validNorm = true;
        }
        return 0.;
      }
    } else if (t2 < 0.) {
      const G4double roMin2 = t3 - t2 * t2 / t1;  // closest approach to the axis, squared
      if (fRMin && (roMin2 < fRMin * (fRMin - kRadTolerance))) {
        deltaR = t3 - fRMin * fRMin;
        b = t2 / t1;
        c = deltaR / t1;
        d2 = b * b - c;
        if (d2 >= 0) {
          if (deltaR > kRadTolerance * fRMin) {
            srd = c / (-b + std::sqrt(d2));
            sider = kRMin;
          } else {
            // on the inner surface, heading in
            if (calcNorm) *validNorm = false;
            return 0.;
          }
        } else {
          // the inner cylinder is missed: out through the outer one
          deltaR = t3 - fRMax * fRMax;
          c = deltaR / t1;
          d2 = b * b - c;
          if (d2 >= 0.) {
            srd = -b + std::sqrt(d2);
            sider = kRMax;
          } else {
            if (calcNorm) {
              const G4double invRho = 1. / std::sqrt(t3);
              *n = G4ThreeVector(p.x() * invRho, p.y() * invRho, 0);
              *validNorm = true;
            }
            return 0.;
          }
        }
      } else if (roi2 > fRMax * (fRMax + kRadTolerance)) {
        deltaR = t3 - fRMax * fRMax;
        b = t2 / t1;
        c = deltaR / t1;
        d2 = b * b - c;
        if (d2 >= 0) {
          srd = -b + std::sqrt(d2);
          sider = kRMax;
        } else {
          if (calcNorm) {
            const G4double invRho = 1. / std::sqrt(t3);
            *n = G4ThreeVector(p.x() * invRho, p.y() * invRho, 0);
            *validNorm = true;
          }
          return 0.;
        }
      }
    }

    // phi planes
    if (!fPhiFullTube) {
      G4double vphi = std::atan2(v.y(), v.x());
      if (vphi < fSPhi - halfAng) {
        vphi += kTwoPi;
      } else if (vphi > fSPhi + fDPhi + halfAng) {
        vphi -= kTwoPi;
      }
      const G4bool vphiInside = (fSPhi - halfAng <= vphi) && (vphi <= fSPhi + fDPhi + halfAng);

      if (p.x() || p.y()) {
        const G4double pDistS = p.x() * sinSPhi - p.y() * cosSPhi;
        const G4double pDistE = -p.x() * sinEPhi + p.y() * cosEPhi;
        const G4double compS = -sinSPhi * v.x() + cosSPhi * v.y();
        const G4double compE = sinEPhi * v.x() - cosEPhi * v.y();
        const G4double pSide = p.y() * cosCPhi - p.x() * sinCPhi;  // < 0 on the start half
        const G4bool pOnStartHalf = pSide <= halfCar;
        const G4bool pOnEndHalf = pSide >= -halfCar;
        sidephi = kNull;

        if (((fDPhi <= CLHEP::pi) && ((pDistS <= halfCar) && (pDistE <= halfCar))) ||
            ((fDPhi > CLHEP::pi) && !((pDistS > halfCar) && (pDistE > halfCar)))) {
          if (compS < 0) {
            sphi = pDistS / compS;
            if (sphi >= -halfCar) {
              const G4double xi = p.x() + sphi * v.x();
              const G4double yi = p.y() + sphi * v.y();
              if ((std::fabs(xi) <= kCarTolerance) && (std::fabs(yi) <= kCarTolerance)) {
                // the hit is on the axis
                sidephi = kSPhi;
                if (vphiInside) sphi = kInfinity;
              } else if ((yi * cosCPhi - xi * sinCPhi) >= 0) {
                sphi = kInfinity;  // the wrong half-plane
              } else {
                sidephi = kSPhi;
                // Leave at once only from the start half-plane itself: in a segment wider
                // than pi a point on the plane's other half lies deep inside the solid.
                if (pDistS > -halfCar && pOnStartHalf) sphi = 0.0;
              }
            } else {
              sphi = kInfinity;
            }
          } else {
            sphi = kInfinity;
          }

          if (compE < 0) {
            const G4double sphi2 = pDistE / compE;
            if ((sphi2 > -halfCar) && (sphi2 < sphi)) {
              const G4double xi = p.x() + sphi2 * v.x();
              const G4double yi = p.y() + sphi2 * v.y();
              if ((std::fabs(xi) <= kCarTolerance) && (std::fabs(yi) <= kCarTolerance)) {
                if (!vphiInside) {
                  sidephi = kEPhi;
                  sphi = (pDistE <= -halfCar || !pOnEndHalf) ? sphi2 : 0.0;
                }
              } else if ((yi * cosCPhi - xi * sinCPhi) >= 0) {
                sidephi = kEPhi;
                sphi = (pDistE <= -halfCar || !pOnEndHalf) ? sphi2 : 0.0;
              }
            }
          }
        } else {
          sphi = kInfinity;
        }
      } else {
        // on the axis: leave at once unless the direction points into the segment
        if (vphiInside) {
          sphi = kInfinity;
        } else {
          sidephi = kSPhi;
          sphi = 0.0;
        }
      }
      if (sphi < snxt) {
        snxt = sphi;
        side = sidephi;
      }
    }
    if (srd < snxt) {
      snxt = srd;
      side = sider;
    }
  }

  if (calcNorm) {
    switch (side) {
      case kRMax: {
        const G4double xi = p.x() + snxt * v.x();
        const G4double yi = p.y() + snxt * v.y();
        *n = G4ThreeVector(xi, yi, 0).unit();
        *validNorm = true;
        break;
      }
      case kRMin:
        *validNorm = false;
        break;
      case kSPhi:
        if (fDPhi <= CLHEP::pi) {
          *n = G4ThreeVector(sinSPhi, -cosSPhi, 0).unit();
          *validNorm = true;
        } else {
          *validNorm = false;
        }
        break;
      case kEPhi:
        if (fDPhi <= CLHEP::pi) {
          *n = G4ThreeVector(-sinEPhi, cosEPhi, 0).unit();
          *validNorm = true;
        } else {
          *validNorm = false;
        }
        break;
      case kPZ:
        *n = G4ThreeVector(0, 0, 1);
        *validNorm = true;
        break;
      case kMZ:
        *n = G4ThreeVector(0, 0, -1);
        *validNorm = true;
        break;
      default: {
        G4cout << G4endl;
        DumpInfo();
        std::ostringstream message;
        const G4long oldprc = message.precision(16);
        message << "Undefined side for valid surface normal to solid.\n"
                << "Position:\n\n"
                << "p.x() = " << p.x() / CLHEP::mm << " mm\n"
                << "p.y() = " << p.y() / CLHEP::mm << " mm\n"
                << "p.z() = " << p.z() / CLHEP::mm << " mm\n\n"
                << "Direction:\n\n"
                << "v.x() = " << v.x() << "\n"
                << "v.y() = " << v.y() << "\n"
                << "v.z() = " << v.z() << "\n\n"
                << "Proposed distance :\n\n"
                << "snxt = " << snxt / CLHEP::mm << " mm\n";
        message.precision(oldprc);
        G4Exception("G4Tubs::DistanceToOut(p,v,..)", "GeomSolids1002", JustWarning, message);
        break;
      }
    }
  }
  if (snxt < halfCar) snxt = 0;
  return snxt;
}

G4double G4Tubs::DistanceToOut(const G4ThreeVector& p) const {
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  G4double safe;
  if (fRMin) {
    const G4double safeRMin = rho - fRMin;
    const G4double safeRMax = fRMax - rho;
    safe = safeRMin < safeRMax ? safeRMin : safeRMax;
  } else {
    safe = fRMax - rho;
  }
  const G4double safeZ = fDz - std::fabs(p.z());
  if (safeZ < safe) safe = safeZ;

  if (!fPhiFullTube) {
    G4double safePhi;
    if (p.y() * cosCPhi - p.x() * sinCPhi <= 0) {
      safePhi = -(p.x() * sinSPhi - p.y() * cosSPhi);
    } else {
      safePhi = (p.x() * sinEPhi - p.y() * cosEPhi);
    }
    if (safePhi < safe) safe = safePhi;
  }
  if (safe < 0) safe = 0;
  return safe;
}

G4Polyhedron* G4Tubs::CreatePolyhedron() const
{
  return new G4PolyhedronTubs(fRMin, fRMax, fDz, fSPhi, fDPhi);
}
