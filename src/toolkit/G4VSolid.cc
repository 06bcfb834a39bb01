#include "G4VSolid.hh"

#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4AffineTransform.hh"
#include "G4GeometryTolerance.hh"
#include "G4SolidStore.hh"
#include "G4VisExtent.hh"
#include "G4VoxelLimits.hh"
#include "Randomize.hh"

G4VSolid::G4VSolid(const G4String& name)
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()), fshapeName(name) {
  G4SolidStore::Register(this);
}

G4VSolid::G4VSolid(const G4VSolid& rhs)
    : kCarTolerance(rhs.kCarTolerance), fshapeName(rhs.fshapeName) {
  G4SolidStore::Register(this);
}

G4VSolid& G4VSolid::operator=(const G4VSolid& rhs) {
  if (this == &rhs) return *this;
  kCarTolerance = rhs.kCarTolerance;
  fshapeName = rhs.fshapeName;
  return *this;
}

G4VSolid::~G4VSolid() {
  G4SolidStore::DeRegister(this);
}

void G4VSolid::SetName(const G4String& name) {
  fshapeName = name;
}

void G4VSolid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  std::ostringstream message;
  message << "Not implemented for solid: " << GetEntityType() << " !"
          << "\nReturning infinite boundaries.";
  G4Exception("G4VSolid::BoundingLimits()", "GeomMgt1001", JustWarning, message);
  pMin.set(-kInfinity, -kInfinity, -kInfinity);
  pMax.set(kInfinity, kInfinity, kInfinity);
}

G4double G4VSolid::DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                      G4double) const {
  return DistanceToIn(p, v);
}

G4double G4VSolid::DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v, G4double,
                                       G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const {
  return DistanceToOut(p, v, calcNorm, validNorm, n);
}

void G4VSolid::ComputeDimensions(G4VPVParameterisation*, const G4int, const G4VPhysicalVolume*) {
  std::ostringstream message;
  message << "Illegal call to G4VSolid::ComputeDimensions()\n"
          << "Method not overloaded by derived class !";
  G4Exception("G4VSolid::ComputeDimensions()", "GeomMgt0003", FatalException, message);
}

G4double G4VSolid::GetCubicVolume() {
  return EstimateCubicVolume(1000000, 0.001);
}

G4double G4VSolid::GetSurfaceArea() {
  G4Exception("G4VSolid::GetSurfaceArea()", "GeomMgt1001", JustWarning,
              "Not implemented for this solid; returning 0.");
  return 0.0;
}

// Where a ray from a random inside point, in a random direction, leaves the
// solid: a point of the surface (not uniform in area).
G4ThreeVector G4VSolid::GetPointOnSurface() const {
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  for (G4int attempt = 0; attempt < 100000; ++attempt) {
    const G4ThreeVector p(lo.x() + (hi.x() - lo.x()) * G4UniformRand(),
                          lo.y() + (hi.y() - lo.y()) * G4UniformRand(),
                          lo.z() + (hi.z() - lo.z()) * G4UniformRand());
    if (Inside(p) != kInside) continue;
    const G4double cost = 2 * G4UniformRand() - 1, phi = CLHEP::twopi * G4UniformRand();
    const G4double sint = std::sqrt(1 - cost * cost);
    const G4ThreeVector v(sint * std::cos(phi), sint * std::sin(phi), cost);
    return p + DistanceToOut(p, v) * v;
  }
  std::ostringstream message;
  message << "No inside point found for solid: " << GetName() << " (" << GetEntityType() << ")";
  G4Exception("G4VSolid::GetPointOnSurface()", "GeomMgt1001", JustWarning, message);
  return G4ThreeVector();
}

G4VSolid* G4VSolid::Clone() const {
  std::ostringstream message;
  message << "Clone() method not implemented for type: " << GetEntityType() << "!\n"
          << "Returning nullptr!";
  G4Exception("G4VSolid::Clone()", "GeomMgt1001", JustWarning, message);
  return nullptr;
}

void G4VSolid::DumpInfo() const {
  StreamInfo(G4cout);
}

std::ostream& operator<<(std::ostream& os, const G4VSolid& e) {
  return e.StreamInfo(os);
}

// Fraction of points, drawn uniformly in the bounding box, that are not outside.
G4double G4VSolid::EstimateCubicVolume(G4int nStat, G4double) const {
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  G4int inside = 0;
  for (G4int i = 0; i < nStat; ++i) {
    const G4ThreeVector p(lo.x() + (hi.x() - lo.x()) * G4UniformRand(),
                          lo.y() + (hi.y() - lo.y()) * G4UniformRand(),
                          lo.z() + (hi.z() - lo.z()) * G4UniformRand());
    if (Inside(p) != kOutside) ++inside;
  }
  const G4ThreeVector d = hi - lo;
  return d.x() * d.y() * d.z() * inside / nStat;
}

void G4VSolid::ClipCrossSection(G4ThreeVectorList* pVertices, const G4int pSectionIndex,
                                const G4VoxelLimits& pVoxelLimit, const EAxis pAxis, G4double& pMin,
                                G4double& pMax) const {
  G4ThreeVectorList polygon;
  polygon.reserve(4);
  for (G4int i = 0; i < 4; ++i)
    polygon.push_back((*pVertices)[pSectionIndex + i]);
  CalculateClippedPolygonExtent(polygon, pVoxelLimit, pAxis, pMin, pMax);
}

void G4VSolid::ClipBetweenSections(G4ThreeVectorList* pVertices, const G4int pSectionIndex,
                                   const G4VoxelLimits& pVoxelLimit, const EAxis pAxis,
                                   G4double& pMin, G4double& pMax) const {
  const G4ThreeVectorList& v = *pVertices;
  for (G4int edge = 0; edge < 4; ++edge) {
    const G4int a = pSectionIndex + edge;
    const G4int b = pSectionIndex + (edge + 1) % 4;
    G4ThreeVectorList polygon = {v[a], v[b], v[b + 4], v[a + 4]};
    CalculateClippedPolygonExtent(polygon, pVoxelLimit, pAxis, pMin, pMax);
  }
}

void G4VSolid::CalculateClippedPolygonExtent(G4ThreeVectorList& pPolygon,
                                             const G4VoxelLimits& pVoxelLimit, const EAxis pAxis,
                                             G4double& pMin, G4double& pMax) const {
  ClipPolygon(pPolygon, pVoxelLimit, pAxis);
  for (const G4ThreeVector& v : pPolygon) {
    const G4double c = pAxis == kXAxis ? v.x() : pAxis == kYAxis ? v.y() : v.z();
    pMin = std::min(pMin, c);
    pMax = std::max(pMax, c);
  }
}

namespace {

G4double Coordinate(const G4ThreeVector& v, G4int axis) {
  return axis == 0 ? v.x() : axis == 1 ? v.y() : v.z();
}

/// Keeps the part of the polygon on the side coordinate*sign <= bound*sign.
void ClipAgainstPlane(G4ThreeVectorList& polygon, G4int axis, G4double bound, G4double sign) {
  if (polygon.empty()) return;
  G4ThreeVectorList out;
  out.reserve(polygon.size() + 2);
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const G4ThreeVector& a = polygon[i];
    const G4ThreeVector& b = polygon[(i + 1) % polygon.size()];
    const G4double da = sign * (Coordinate(a, axis) - bound);
    const G4double db = sign * (Coordinate(b, axis) - bound);
    if (da <= 0) out.push_back(a);
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  polygon.swap(out);
}

}  // namespace

void G4VSolid::ClipPolygon(G4ThreeVectorList& pPolygon, const G4VoxelLimits& pVoxelLimit,
                           const EAxis) const {
  const EAxis axes[3] = {kXAxis, kYAxis, kZAxis};
  for (G4int a = 0; a < 3; ++a) {
    if (!pVoxelLimit.IsLimited(axes[a])) continue;
    ClipAgainstPlane(pPolygon, a, pVoxelLimit.GetMaxExtent(axes[a]), +1.0);
    ClipAgainstPlane(pPolygon, a, pVoxelLimit.GetMinExtent(axes[a]), -1.0);
  }
}

G4bool G4VSolid::BoundingBoxExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                   const G4AffineTransform& pTransform, G4double& pMin,
                                   G4double& pMax) const {
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  G4ThreeVectorList vertices;
  vertices.reserve(8);
  for (G4double z : {lo.z(), hi.z()}) {
    vertices.push_back(pTransform.TransformPoint(G4ThreeVector(lo.x(), lo.y(), z)));
    vertices.push_back(pTransform.TransformPoint(G4ThreeVector(hi.x(), lo.y(), z)));
    vertices.push_back(pTransform.TransformPoint(G4ThreeVector(hi.x(), hi.y(), z)));
    vertices.push_back(pTransform.TransformPoint(G4ThreeVector(lo.x(), hi.y(), z)));
  }
  pMin = kInfinity;
  pMax = -kInfinity;
  ClipCrossSection(&vertices, 0, pVoxelLimit, pAxis, pMin, pMax);
  ClipCrossSection(&vertices, 4, pVoxelLimit, pAxis, pMin, pMax);
  ClipBetweenSections(&vertices, 0, pVoxelLimit, pAxis, pMin, pMax);
  if (pMin != kInfinity || pMax != -kInfinity) {
    pMin -= kCarTolerance;
    pMax += kCarTolerance;
    return true;
  }
  // No face reaches into the limits: they lie wholly inside the box or apart from it.
  const G4ThreeVector centre(0.5 * (pVoxelLimit.GetMinXExtent() + pVoxelLimit.GetMaxXExtent()),
                             0.5 * (pVoxelLimit.GetMinYExtent() + pVoxelLimit.GetMaxYExtent()),
                             0.5 * (pVoxelLimit.GetMinZExtent() + pVoxelLimit.GetMaxZExtent()));
  const G4ThreeVector local = pTransform.InverseTransformPoint(centre);
  if (local.x() < lo.x() || local.x() > hi.x() || local.y() < lo.y() || local.y() > hi.y() ||
      local.z() < lo.z() || local.z() > hi.z()) {
    return false;
  }
  pMin = pVoxelLimit.GetMinExtent(pAxis);
  pMax = pVoxelLimit.GetMaxExtent(pAxis);
  return true;
}

G4VisExtent G4VSolid::GetExtent() const {
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  return G4VisExtent(lo.x(), hi.x(), lo.y(), hi.y(), lo.z(), hi.z());
}
