#include "G4Polycone.hh"

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "RevolvedShape.hh"

namespace {

/// The outline of z planes: up the outer radii, back down the inner ones.
std::vector<G4PolyconeSideRZ> PlaneOutline(G4int n, const G4double z[], const G4double rIn[],
                                           const G4double rOut[]) {
  std::vector<G4PolyconeSideRZ> rz;
  for (G4int i = 0; i < n; ++i)
    rz.push_back({rOut[i], z[i]});
  for (G4int i = n - 1; i >= 0; --i)
    rz.push_back({rIn[i], z[i]});
  return rz;
}

void CheckPlanes(const G4String& origin, const G4String& name, G4int n, const G4double z[],
                 const G4double rIn[], const G4double rOut[]) {
  if (n < 2) {
    std::ostringstream message;
    message << "Illegal number of z planes (" << n << ") in solid: " << name;
    G4Exception(origin, "GeomSolids0002", FatalErrorInArgument, message);
    return;
  }
  for (G4int i = 0; i < n; ++i) {
    if (rIn[i] > rOut[i] || rIn[i] < 0) {
      std::ostringstream message;
      message << "Cannot create a Polycone/Polyhedra with rInner > rOuter for the same Z\n"
              << "        rMin[" << i << "] = " << rIn[i] << " -- rMax[" << i << "] = " << rOut[i]
              << " in solid: " << name;
      G4Exception(origin, "GeomSolids0002", FatalErrorInArgument, message);
    }
    if (i > 0 && z[i] < z[i - 1]) {
      std::ostringstream message;
      message << "Z planes out of order in solid: " << name << "\n        z[" << i - 1
              << "] = " << z[i - 1] << " > z[" << i << "] = " << z[i];
      G4Exception(origin, "GeomSolids0002", FatalErrorInArgument, message);
    }
  }
}

}  // namespace

G4Polycone::G4Polycone(const G4String& name, G4double phiStart, G4double phiTotal, G4int numZPlanes,
                       const G4double zPlane[], const G4double rInner[], const G4double rOuter[])
    : G4VSolid(name) {
  CheckPlanes("G4Polycone::G4Polycone()", name, numZPlanes, zPlane, rInner, rOuter);
  original_parameters = std::make_unique<G4PolyconeHistorical>();
  original_parameters->Start_angle = phiStart;
  original_parameters->Opening_angle = phiTotal;
  original_parameters->Num_z_planes = numZPlanes;
  original_parameters->Z_values.assign(zPlane, zPlane + numZPlanes);
  original_parameters->Rmin.assign(rInner, rInner + numZPlanes);
  original_parameters->Rmax.assign(rOuter, rOuter + numZPlanes);
  Build(phiStart, phiTotal, PlaneOutline(numZPlanes, zPlane, rInner, rOuter));
}

G4Polycone::G4Polycone(const G4String& name, G4double phiStart, G4double phiTotal, G4int numRZ,
                       const G4double r[], const G4double z[])
    : G4VSolid(name) {
  std::vector<G4PolyconeSideRZ> rz;
  for (G4int i = 0; i < numRZ; ++i) {
    if (r[i] < 0) {
      std::ostringstream message;
      message << "Illegal input parameters - " << name << "\n        All R values must be >= 0 !";
      G4Exception("G4Polycone::G4Polycone()", "GeomSolids0002", FatalErrorInArgument, message);
    }
    rz.push_back({r[i], z[i]});
  }
  Build(phiStart, phiTotal, rz);
}

void G4Polycone::SetOriginalParameters(G4PolyconeHistorical* pars) {
  original_parameters = std::make_unique<G4PolyconeHistorical>(*pars);
}

G4bool G4Polycone::Reset() {
  if (original_parameters == nullptr) return false;
  const G4PolyconeHistorical& h = *original_parameters;
  Build(h.Start_angle, h.Opening_angle,
        PlaneOutline(h.Num_z_planes, h.Z_values.data(), h.Rmin.data(), h.Rmax.data()));
  return true;
}

G4Polycone::G4Polycone(__void__&) : G4VSolid("") {}
G4Polycone::~G4Polycone() = default;

G4Polycone::G4Polycone(const G4Polycone& rhs)
    : G4VSolid(rhs),
      startPhi(rhs.startPhi),
      endPhi(rhs.endPhi),
      phiIsOpen(rhs.phiIsOpen),
      corners(rhs.corners),
      original_parameters(rhs.original_parameters
                              ? std::make_unique<G4PolyconeHistorical>(*rhs.original_parameters)
                              : nullptr),
      fShape(rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr) {}

G4Polycone& G4Polycone::operator=(const G4Polycone& rhs) {
  if (this == &rhs) return *this;
  G4VSolid::operator=(rhs);
  startPhi = rhs.startPhi;
  endPhi = rhs.endPhi;
  phiIsOpen = rhs.phiIsOpen;
  corners = rhs.corners;
  original_parameters = rhs.original_parameters
                            ? std::make_unique<G4PolyconeHistorical>(*rhs.original_parameters)
                            : nullptr;
  fShape = rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr;
  return *this;
}

void G4Polycone::Build(G4double phiStart, G4double phiTotal,
                       const std::vector<G4PolyconeSideRZ>& rz) {
  fPolyhedronCache.Invalidate();
  const G4double twoPi = solidgeom::kTwoPi;
  if (phiTotal <= 0 || phiTotal > twoPi - 1e-10) {
    phiIsOpen = false;
    startPhi = 0;
    endPhi = twoPi;
  } else {
    phiIsOpen = true;
    startPhi = phiStart;
    while (startPhi < 0)
      startPhi += twoPi;
    endPhi = startPhi + phiTotal;
  }
  std::vector<std::pair<G4double, G4double>> points;
  for (const G4PolyconeSideRZ& c : rz)
    points.emplace_back(c.r, c.z);
  const solidgeom::Outline outline(points);
  corners.clear();
  for (std::size_t i = 0; i < outline.Size(); ++i)
    corners.push_back({outline.R(i), outline.Z(i)});
  fShape = std::make_unique<solidgeom::RevolvedShape>(outline, startPhi,
                                                      phiIsOpen ? endPhi - startPhi : twoPi, 0);
}

void G4Polycone::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                   const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}
void G4Polycone::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  fShape->BoundingLimits(pMin, pMax);
}
G4bool G4Polycone::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                   const G4AffineTransform& pTransform, G4double& pMin,
                                   G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}
G4double G4Polycone::GetCubicVolume() {
  return fShape->Volume();
}
G4double G4Polycone::GetSurfaceArea() {
  return fShape->Area();
}
EInside G4Polycone::Inside(const G4ThreeVector& p) const {
  return fShape->Inside(p);
}
G4ThreeVector G4Polycone::SurfaceNormal(const G4ThreeVector& p) const {
  return fShape->SurfaceNormal(p);
}
G4double G4Polycone::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fShape->DistanceToIn(*this, p, v);
}
G4double G4Polycone::DistanceToIn(const G4ThreeVector& p) const {
  return fShape->DistanceToIn(p);
}
G4double G4Polycone::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                   const G4bool calcNorm, G4bool* validNorm,
                                   G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n);
}
G4double G4Polycone::DistanceToOut(const G4ThreeVector& p) const {
  return fShape->DistanceToOut(p);
}

G4double G4Polycone::DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                        G4double limit) const {
  return fShape->DistanceToIn(*this, p, v, limit);
}

G4double G4Polycone::DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                         G4double limit, G4bool calcNorm, G4bool* validNorm,
                                         G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n, limit);
}
G4GeometryType G4Polycone::GetEntityType() const {
  return G4String("G4Polycone");
}
G4VSolid* G4Polycone::Clone() const {
  return new G4Polycone(*this);
}

std::ostream& G4Polycone::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Polycone")
      << "    starting phi angle : " << startPhi / CLHEP::degree << " degrees \n"
      << "    ending phi angle   : " << endPhi / CLHEP::degree << " degrees \n"
      << "    number of RZ points: " << corners.size() << "\n"
      << "              RZ values (corners): \n";
  for (const G4PolyconeSideRZ& c : corners)
    os << "                         " << c.r << ", " << c.z << "\n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Polycone::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
