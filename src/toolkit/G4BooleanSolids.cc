// Displaced solids and the intersection and subtraction of two solids: what sections and
// cutaways of the viewer are made of.

#include <algorithm>
#include <cmath>

#include "G4BooleanSolid.hh"
#include "G4Polyhedron.hh"
#include "G4VGraphicsScene.hh"
#include "HepPolyhedronProcessor.h"

namespace {

/// The placement (R, t) of an affine transform as a transformation p -> R p + t.
G4Transform3D AsTransform3D(const G4AffineTransform& direct) {
  return G4Transform3D(direct.NetRotation().inverse(), direct.NetTranslation());
}

/// The constituent's box seen through `direct`: the box of its eight transformed corners.
void TransformedLimits(const G4VSolid& solid, const G4AffineTransform& direct, G4ThreeVector& pMin,
                       G4ThreeVector& pMax) {
  G4ThreeVector lo, hi;
  solid.BoundingLimits(lo, hi);
  pMin.set(kInfinity, kInfinity, kInfinity);
  pMax.set(-kInfinity, -kInfinity, -kInfinity);
  for (int corner = 0; corner < 8; ++corner) {
    const G4ThreeVector c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
                          (corner & 4) ? hi.z() : lo.z());
    const G4ThreeVector q = direct.TransformPoint(c);
    pMin.set(std::min(pMin.x(), q.x()), std::min(pMin.y(), q.y()), std::min(pMin.z(), q.z()));
    pMax.set(std::max(pMax.x(), q.x()), std::max(pMax.y(), q.y()), std::max(pMax.z(), q.z()));
  }
}

/// A fresh polyhedron of a solid, placed by `transform`; null when the solid has none.
G4Polyhedron* PlacedPolyhedron(const G4VSolid& solid, const G4Transform3D& transform) {
  G4Polyhedron* polyhedron = solid.CreatePolyhedron();
  if (polyhedron != nullptr) polyhedron->Transform(transform);
  return polyhedron;
}

}  // namespace

G4DisplacedSolid::G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid,
                                   G4RotationMatrix* rotMatrix, const G4ThreeVector& transVector)
    : G4VSolid(pName), fPtrSolid(pSolid), fDirectTransform(rotMatrix, transVector) {
  fPtrTransform = fDirectTransform.Inverse();
}

G4DisplacedSolid::G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid,
                                   const G4Transform3D& transform)
    : G4VSolid(pName),
      fPtrSolid(pSolid),
      fDirectTransform(transform.getRotation().inverse(), transform.getTranslation()) {
  fPtrTransform = fDirectTransform.Inverse();
}

G4DisplacedSolid::G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid,
                                   const G4AffineTransform directTransform)
    : G4VSolid(pName), fPtrSolid(pSolid), fDirectTransform(directTransform) {
  fPtrTransform = fDirectTransform.Inverse();
}

G4DisplacedSolid::~G4DisplacedSolid() = default;

G4Transform3D G4DisplacedSolid::GetTransform3D() const {
  return AsTransform3D(fDirectTransform);
}

void G4DisplacedSolid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  TransformedLimits(*fPtrSolid, fDirectTransform, pMin, pMax);
}

G4bool G4DisplacedSolid::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                         const G4AffineTransform& pTransform, G4double& pMin,
                                         G4double& pMax) const {
  return fPtrSolid->CalculateExtent(pAxis, pVoxelLimit, fDirectTransform * pTransform, pMin, pMax);
}

EInside G4DisplacedSolid::Inside(const G4ThreeVector& p) const {
  return fPtrSolid->Inside(fPtrTransform.TransformPoint(p));
}

G4ThreeVector G4DisplacedSolid::SurfaceNormal(const G4ThreeVector& p) const {
  const G4ThreeVector n = fPtrSolid->SurfaceNormal(fPtrTransform.TransformPoint(p));
  return fDirectTransform.TransformAxis(n);
}

G4double G4DisplacedSolid::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  return fPtrSolid->DistanceToIn(fPtrTransform.TransformPoint(p), fPtrTransform.TransformAxis(v));
}

G4double G4DisplacedSolid::DistanceToIn(const G4ThreeVector& p) const {
  return fPtrSolid->DistanceToIn(fPtrTransform.TransformPoint(p));
}

G4double G4DisplacedSolid::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                         const G4bool calcNorm, G4bool* validNorm,
                                         G4ThreeVector* n) const {
  G4ThreeVector localNormal;
  const G4double dist =
      fPtrSolid->DistanceToOut(fPtrTransform.TransformPoint(p), fPtrTransform.TransformAxis(v),
                               calcNorm, validNorm, &localNormal);
  if (calcNorm && n != nullptr) *n = fDirectTransform.TransformAxis(localNormal);
  return dist;
}

G4double G4DisplacedSolid::DistanceToOut(const G4ThreeVector& p) const {
  return fPtrSolid->DistanceToOut(fPtrTransform.TransformPoint(p));
}

std::ostream& G4DisplacedSolid::StreamInfo(std::ostream& os) const {
  os << "-----------------------------------------------------------\n"
     << "    *** Dump for Displaced solid - " << GetName() << " ***\n"
     << "    ===================================================\n"
     << " Solid type: " << GetEntityType() << "\n"
     << " Parameters of constituent solid: \n"
     << "===========================================================\n";
  fPtrSolid->StreamInfo(os);
  os << "===========================================================\n"
     << " Transformation: \n"
     << "    Direct translation: " << fDirectTransform.NetTranslation() << "\n"
     << "-----------------------------------------------------------\n";
  return os;
}

void G4DisplacedSolid::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}

G4Polyhedron* G4DisplacedSolid::CreatePolyhedron() const {
  return PlacedPolyhedron(*fPtrSolid, GetTransform3D());
}

G4Polyhedron* G4DisplacedSolid::GetPolyhedron() const {
  if (!fpPolyhedron || fpPolyhedron->GetNumberOfRotationStepsAtTimeOfCreation() !=
                           HepPolyhedron::GetNumberOfRotationSteps()) {
    fpPolyhedron.reset(CreatePolyhedron());
  }
  return fpPolyhedron.get();
}

G4BooleanSolid::G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB)
    : G4VSolid(pName), fPtrSolidA(pSolidA), fPtrSolidB(pSolidB) {}

G4BooleanSolid::G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB,
                               G4RotationMatrix* rotMatrix, const G4ThreeVector& transVector)
    : G4VSolid(pName),
      fPtrSolidA(pSolidA),
      fOwnedDisplaced(
          std::make_unique<G4DisplacedSolid>("placedB", pSolidB, rotMatrix, transVector)) {
  fPtrSolidB = fOwnedDisplaced.get();
}

G4BooleanSolid::G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB,
                               const G4Transform3D& transform)
    : G4VSolid(pName),
      fPtrSolidA(pSolidA),
      fOwnedDisplaced(std::make_unique<G4DisplacedSolid>("placedB", pSolidB, transform)) {
  fPtrSolidB = fOwnedDisplaced.get();
}

G4BooleanSolid::~G4BooleanSolid() = default;

const G4VSolid* G4BooleanSolid::GetConstituentSolid(G4int no) const {
  return no == 0 ? fPtrSolidA : no == 1 ? fPtrSolidB : nullptr;
}

G4VSolid* G4BooleanSolid::GetConstituentSolid(G4int no) {
  return no == 0 ? fPtrSolidA : no == 1 ? fPtrSolidB : nullptr;
}

std::ostream& G4BooleanSolid::StreamInfo(std::ostream& os) const {
  os << "-----------------------------------------------------------\n"
     << "    *** Dump for Boolean solid - " << GetName() << " ***\n"
     << "    ===================================================\n"
     << " Solid type: " << GetEntityType() << "\n"
     << " Parameters of constituent solids: \n"
     << "===========================================================\n";
  fPtrSolidA->StreamInfo(os);
  fPtrSolidB->StreamInfo(os);
  os << "===========================================================\n";
  return os;
}

void G4BooleanSolid::DescribeYourselfTo(G4VGraphicsScene& scene) const {
  scene.AddSolid(*this);
}

G4bool G4BooleanSolid::CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                       const G4AffineTransform& pTransform, G4double& pMin,
                                       G4double& pMax) const {
  return BoundingBoxExtent(pAxis, pVoxelLimit, pTransform, pMin, pMax);
}

// Every order and shift row of the boolean processor is tried before the combination counts
// as failed.
G4Polyhedron* G4BooleanSolid::CreatePolyhedron() const {
  std::unique_ptr<G4Polyhedron> first(fPtrSolidA->CreatePolyhedron());
  std::unique_ptr<G4Polyhedron> second(fPtrSolidB->CreatePolyhedron());
  if (!first || !second) return nullptr;
  HepPolyhedronProcessor processor;
  processor.push_back(HepPolyhedronProcessor::Operation(OperationCode()), *second);
  HepPolyhedron result(*first);
  if (!processor.execute(result)) return nullptr;
  return new G4Polyhedron(result);
}

G4Polyhedron* G4BooleanSolid::GetPolyhedron() const {
  if (!fpPolyhedron || fStepsOfPolyhedron != HepPolyhedron::GetNumberOfRotationSteps()) {
    fStepsOfPolyhedron = HepPolyhedron::GetNumberOfRotationSteps();
    fpPolyhedron.reset(CreatePolyhedron());
  }
  return fpPolyhedron.get();
}

G4bool G4BooleanSolid::NextInsideInterval(const G4VSolid& solid, const G4ThreeVector& p,
                                          const G4ThreeVector& v, G4double from, G4double& enter,
                                          G4double& exit) {
  const G4ThreeVector start = p + from * v;
  if (solid.Inside(start) == kOutside) {
    const G4double in = solid.DistanceToIn(start, v);
    if (in == kInfinity) return false;
    enter = from + in;
  } else {
    enter = from;
  }
  exit = enter + solid.DistanceToOut(p + enter * v, v);
  return true;
}

int G4IntersectionSolid::OperationCode() const {
  return HepPolyhedronProcessor::INTERSECTION;
}

void G4IntersectionSolid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  G4ThreeVector loA, hiA, loB, hiB;
  fPtrSolidA->BoundingLimits(loA, hiA);
  fPtrSolidB->BoundingLimits(loB, hiB);
  pMin.set(std::max(loA.x(), loB.x()), std::max(loA.y(), loB.y()), std::max(loA.z(), loB.z()));
  pMax.set(std::min(hiA.x(), hiB.x()), std::min(hiA.y(), hiB.y()), std::min(hiA.z(), hiB.z()));
}

EInside G4IntersectionSolid::Inside(const G4ThreeVector& p) const {
  const EInside a = fPtrSolidA->Inside(p);
  if (a == kOutside) return kOutside;
  const EInside b = fPtrSolidB->Inside(p);
  if (b == kOutside) return kOutside;
  return (a == kInside && b == kInside) ? kInside : kSurface;
}

G4ThreeVector G4IntersectionSolid::SurfaceNormal(const G4ThreeVector& p) const {
  if (fPtrSolidA->Inside(p) == kSurface) return fPtrSolidA->SurfaceNormal(p);
  if (fPtrSolidB->Inside(p) == kSurface) return fPtrSolidB->SurfaceNormal(p);
  return fPtrSolidA->DistanceToOut(p) < fPtrSolidB->DistanceToOut(p) ? fPtrSolidA->SurfaceNormal(p)
                                                                     : fPtrSolidB->SurfaceNormal(p);
}

// The first point of the ray inside both: the inside intervals of the two are walked in turn
// until one begins before the other ends.
G4double G4IntersectionSolid::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  constexpr int kMaxIntervals = 10000;
  G4double enterA, exitA, enterB, exitB;
  if (!NextInsideInterval(*fPtrSolidA, p, v, 0., enterA, exitA)) return kInfinity;
  if (!NextInsideInterval(*fPtrSolidB, p, v, 0., enterB, exitB)) return kInfinity;
  for (int step = 0; step < kMaxIntervals; ++step) {
    const G4double enter = std::max(enterA, enterB);
    if (enter <= std::min(exitA, exitB)) return enter;
    const bool advanceA = exitA < exitB;
    const G4VSolid& solid = advanceA ? *fPtrSolidA : *fPtrSolidB;
    G4double& in = advanceA ? enterA : enterB;
    G4double& out = advanceA ? exitA : exitB;
    if (!NextInsideInterval(solid, p, v, out + kCarTolerance, in, out)) return kInfinity;
  }
  return kInfinity;
}

G4double G4IntersectionSolid::DistanceToIn(const G4ThreeVector& p) const {
  return std::max(fPtrSolidA->Inside(p) == kOutside ? fPtrSolidA->DistanceToIn(p) : 0.,
                  fPtrSolidB->Inside(p) == kOutside ? fPtrSolidB->DistanceToIn(p) : 0.);
}

G4double G4IntersectionSolid::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                            const G4bool calcNorm, G4bool* validNorm,
                                            G4ThreeVector* n) const {
  G4bool validA = false, validB = false;
  G4ThreeVector nA, nB;
  const G4double a = fPtrSolidA->DistanceToOut(p, v, calcNorm, &validA, &nA);
  const G4double b = fPtrSolidB->DistanceToOut(p, v, calcNorm, &validB, &nB);
  if (calcNorm) {
    if (validNorm != nullptr) *validNorm = a < b ? validA : validB;
    if (n != nullptr) *n = a < b ? nA : nB;
  }
  return std::min(a, b);
}

G4double G4IntersectionSolid::DistanceToOut(const G4ThreeVector& p) const {
  return std::min(fPtrSolidA->DistanceToOut(p), fPtrSolidB->DistanceToOut(p));
}

int G4SubtractionSolid::OperationCode() const {
  return HepPolyhedronProcessor::SUBTRACTION;
}

void G4SubtractionSolid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  fPtrSolidA->BoundingLimits(pMin, pMax);
}

EInside G4SubtractionSolid::Inside(const G4ThreeVector& p) const {
  const EInside a = fPtrSolidA->Inside(p);
  if (a == kOutside) return kOutside;
  const EInside b = fPtrSolidB->Inside(p);
  if (b == kInside) return kOutside;
  return (a == kInside && b == kOutside) ? kInside : kSurface;
}

G4ThreeVector G4SubtractionSolid::SurfaceNormal(const G4ThreeVector& p) const {
  if (fPtrSolidB->Inside(p) == kSurface && fPtrSolidA->Inside(p) != kOutside) {
    return -fPtrSolidB->SurfaceNormal(p);
  }
  return fPtrSolidA->SurfaceNormal(p);
}

// The first point of the ray inside the first solid and outside the second: the first
// solid's inside intervals, each trimmed by the second's.
G4double G4SubtractionSolid::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  constexpr int kMaxIntervals = 10000;
  G4double from = 0.;
  for (int step = 0; step < kMaxIntervals; ++step) {
    G4double enterA, exitA;
    if (!NextInsideInterval(*fPtrSolidA, p, v, from, enterA, exitA)) return kInfinity;
    G4double t = enterA;
    while (t < exitA) {
      if (fPtrSolidB->Inside(p + t * v) != kInside) return t;
      t += fPtrSolidB->DistanceToOut(p + t * v, v) + kCarTolerance;
    }
    from = exitA + kCarTolerance;
  }
  return kInfinity;
}

G4double G4SubtractionSolid::DistanceToIn(const G4ThreeVector& p) const {
  if (fPtrSolidA->Inside(p) == kOutside) return fPtrSolidA->DistanceToIn(p);
  return fPtrSolidB->DistanceToOut(p);
}

G4double G4SubtractionSolid::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                           const G4bool calcNorm, G4bool* validNorm,
                                           G4ThreeVector* n) const {
  G4bool validA = false;
  G4ThreeVector nA;
  const G4double a = fPtrSolidA->DistanceToOut(p, v, calcNorm, &validA, &nA);
  const G4double b = fPtrSolidB->DistanceToIn(p, v);
  if (calcNorm) {
    if (validNorm != nullptr) *validNorm = a <= b ? validA : false;
    if (n != nullptr) *n = a <= b ? nA : -fPtrSolidB->SurfaceNormal(p + b * v);
  }
  return std::min(a, b);
}

G4double G4SubtractionSolid::DistanceToOut(const G4ThreeVector& p) const {
  return std::min(fPtrSolidA->DistanceToOut(p), fPtrSolidB->DistanceToIn(p));
}
