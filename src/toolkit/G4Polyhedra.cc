#include "G4Polyhedra.hh"

#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "RevolvedShape.hh"

G4Polyhedra::G4Polyhedra(const G4String& name, G4double phiStart, G4double phiTotal,
                         G4int theNumSide, G4int numZPlanes, const G4double zPlane[],
                         const G4double rInner[], const G4double rOuter[])
    : G4VSolid(name), numSide(theNumSide) {
  if (theNumSide <= 0) {
    std::ostringstream message;
    message << "Solid must have at least one side - " << name << "\n        No sides specified !";
    G4Exception("G4Polyhedra::G4Polyhedra()", "GeomSolids0002", FatalErrorInArgument, message);
  }
  if (numZPlanes < 2) {
    std::ostringstream message;
    message << "Illegal number of z planes (" << numZPlanes << ") in solid: " << name;
    G4Exception("G4Polyhedra::G4Polyhedra()", "GeomSolids0002", FatalErrorInArgument, message);
  }
  for (G4int i = 0; i < numZPlanes; ++i) {
    if (rInner[i] > rOuter[i] || rInner[i] < 0 || (i > 0 && zPlane[i] < zPlane[i - 1])) {
      std::ostringstream message;
      message << "Cannot create a Polyhedra with rInner > rOuter for the same Z,\n"
              << "or with z planes out of order - " << name << "\n        at plane " << i;
      G4Exception("G4Polyhedra::G4Polyhedra()", "GeomSolids0002", FatalErrorInArgument, message);
    }
  }
  original_parameters = std::make_unique<G4PolyhedraHistorical>();
  original_parameters->Start_angle = phiStart;
  original_parameters->Opening_angle = phiTotal;
  original_parameters->numSide = theNumSide;
  original_parameters->Num_z_planes = numZPlanes;
  original_parameters->Z_values.assign(zPlane, zPlane + numZPlanes);
  original_parameters->Rmin.assign(rInner, rInner + numZPlanes);
  original_parameters->Rmax.assign(rOuter, rOuter + numZPlanes);
  Build(phiStart, phiTotal, theNumSide, numZPlanes, zPlane, rInner, rOuter);
}

void G4Polyhedra::Build(G4double phiStart, G4double phiTotal, G4int theNumSide, G4int numZPlanes,
                        const G4double zPlane[], const G4double rInner[], const G4double rOuter[]) {
  fPolyhedronCache.Invalidate();
  const G4double twoPi = solidgeom::kTwoPi;
  numSide = theNumSide;
  startPhi = phiStart;
  while (startPhi < 0)
    startPhi += twoPi;
  if (phiTotal <= 0 || phiTotal > twoPi - 1e-10) {
    phiIsOpen = false;
    endPhi = startPhi + twoPi;
  } else {
    phiIsOpen = true;
    endPhi = startPhi + phiTotal;
  }
  std::vector<std::pair<G4double, G4double>> points;
  for (G4int i = 0; i < numZPlanes; ++i)
    points.emplace_back(rOuter[i], zPlane[i]);
  for (G4int i = numZPlanes - 1; i >= 0; --i)
    points.emplace_back(rInner[i], zPlane[i]);
  fShape = std::make_unique<solidgeom::RevolvedShape>(solidgeom::Outline(points), startPhi,
                                                      endPhi - startPhi, numSide);
}

void G4Polyhedra::SetOriginalParameters(G4PolyhedraHistorical* pars) {
  original_parameters = std::make_unique<G4PolyhedraHistorical>(*pars);
}

G4bool G4Polyhedra::Reset() {
  if (original_parameters == nullptr) return false;
  const G4PolyhedraHistorical& h = *original_parameters;
  Build(h.Start_angle, h.Opening_angle, h.numSide, h.Num_z_planes, h.Z_values.data(), h.Rmin.data(),
        h.Rmax.data());
  return true;
}

G4Polyhedra::G4Polyhedra(__void__&) : G4VSolid("") {}
G4Polyhedra::~G4Polyhedra() = default;

G4Polyhedra::G4Polyhedra(const G4Polyhedra& rhs)
    : G4VSolid(rhs),
      numSide(rhs.numSide),
      startPhi(rhs.startPhi),
      endPhi(rhs.endPhi),
      phiIsOpen(rhs.phiIsOpen),
      original_parameters(rhs.original_parameters
                              ? std::make_unique<G4PolyhedraHistorical>(*rhs.original_parameters)
                              : nullptr),
      fShape(rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr) {}

G4Polyhedra& G4Polyhedra::operator=(const G4Polyhedra& rhs) {
  if (this == &rhs) return *this;
  G4VSolid::operator=(rhs);
  numSide = rhs.numSide;
  startPhi = rhs.startPhi;
  endPhi = rhs.endPhi;
  phiIsOpen = rhs.phiIsOpen;
  original_parameters = rhs.original_parameters
                            ? std::make_unique<G4PolyhedraHistorical>(*rhs.original_parameters)
                            : nullptr;
  fShape = rhs.fShape ? std::make_unique<solidgeom::RevolvedShape>(*rhs.fShape) : nullptr;
  return *this;
}

void G4Polyhedra::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                    const G4VPhysicalVolume* pRep) {
  p->ComputeDimensions(*this, n, pRep);
}
void G4Polyhedra::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  fShape->BoundingLimits(pMin, pMax);
}
G4bool G4Polyhedra::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                    const G4AffineTransform& pTransform, G4double& pMin,
                                    G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}
G4double G4Polyhedra::GetCubicVolume() {
  return fShape->Volume();
}
G4double G4Polyhedra::GetSurfaceArea() {
  return fShape->Area();
}
EInside G4Polyhedra::Inside(const G4ThreeVector& p) const {
  return fShape->Inside(p);
}
G4ThreeVector G4Polyhedra::SurfaceNormal(const G4ThreeVector& p) const {
  return fShape->SurfaceNormal(p);
}
G4double G4Polyhedra::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fShape->DistanceToIn(*this, p, v);
}
G4double G4Polyhedra::DistanceToIn(const G4ThreeVector& p) const {
  return fShape->DistanceToIn(p);
}
G4double G4Polyhedra::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                    const G4bool calcNorm, G4bool* validNorm,
                                    G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n);
}
G4double G4Polyhedra::DistanceToOut(const G4ThreeVector& p) const {
  return fShape->DistanceToOut(p);
}

G4double G4Polyhedra::DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                         G4double limit) const {
  return fShape->DistanceToIn(*this, p, v, limit);
}

G4double G4Polyhedra::DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                          G4double limit, G4bool calcNorm, G4bool* validNorm,
                                          G4ThreeVector* n) const {
  return fShape->DistanceToOut(*this, p, v, calcNorm, validNorm, n, limit);
}
G4GeometryType G4Polyhedra::GetEntityType() const {
  return G4String("G4Polyhedra");
}
G4VSolid* G4Polyhedra::Clone() const {
  return new G4Polyhedra(*this);
}

std::ostream& G4Polyhedra::StreamInfo(std::ostream& os) const {
  const G4long oldprc = os.precision(16);
  solidgeom::DumpHeader(os, GetName(), "G4Polyhedra")
      << "    starting phi angle : " << startPhi / CLHEP::degree << " degrees \n"
      << "    ending phi angle   : " << endPhi / CLHEP::degree << " degrees \n"
      << "    number of sides    : " << numSide << " \n";
  solidgeom::DumpFooter(os);
  os.precision(oldprc);
  return os;
}

void G4Polyhedra::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}
