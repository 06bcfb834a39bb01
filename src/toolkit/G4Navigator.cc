#include "G4Navigator.hh"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4GeometryManager.hh"
#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4SmartVoxelHeader.hh"
#include "G4Tubs.hh"
#include "G4VDivisionParameterisation.hh"
#include "G4VSolid.hh"

namespace {

constexpr std::size_t kMinDaughtersForIndex = 4;
/// What a clearance or a safety must exceed a point's distance from where it was measured by,
/// for the point to count as clear of every surface it bounds: the solids' surface tolerance,
/// within which a point counts as on the surface, and the rounding of the frames the points are
/// turned into, many times over. mm.
constexpr G4double kClearanceMargin = 1e-6;
constexpr G4int kMaxZeroSteps = 10;  // then the track is pushed along
std::mutex gIndexMutex;

G4AffineTransform MotherToDaughter(const G4VPhysicalVolume* d) {
  return G4AffineTransform(d->GetRotation(), d->GetTranslation()).Inverse();
}

/// A daughter's frame seen from its mother: p_daughter = rot (p_mother - t).
struct DaughterFrame {
  explicit DaughterFrame(const G4VPhysicalVolume* d)
      : rot(d->GetRotation()), t(d->GetTranslation()) {}
  G4ThreeVector Point(const G4ThreeVector& p) const {
    return rot != nullptr ? (*rot) * (p - t) : p - t;
  }
  G4ThreeVector Axis(const G4ThreeVector& v) const { return rot != nullptr ? (*rot) * v : v; }
  const G4RotationMatrix* rot;
  G4ThreeVector t;
};

/// An azimuth measured from the start of the first cell, brought into the turn centred on the
/// middle of the cells (radians): a point a hair before the first cell then lies just below 0,
/// next to that cell, and not a turn later, beyond the last. A full circle of cells gives
/// [0, 2 pi).
G4double AzimuthIntoCells(G4double fromStart, G4double span) {
  const G4double twoPi = 2 * CLHEP::pi;
  const G4double lowest = 0.5 * span - CLHEP::pi;
  return fromStart - twoPi * std::floor((fromStart - lowest) / twoPi);
}

/// The cells of replicated and parameterised volumes are navigated only in a closed geometry,
/// as the toolkit's own navigator requires: it finds them with the index that closing builds.
void RequireClosedGeometry(const G4VPhysicalVolume* division, const char* origin) {
  if (G4GeometryManager::IsGeometryClosed()) return;
  std::ostringstream message;
  message << "The divided volume " << division->GetName()
          << " is navigated while the geometry is open." << G4endl
          << "Close it first: G4GeometryManager::GetInstance()->CloseGeometry().";
  G4Exception(origin, "GeomNav0002", FatalException, message);
}

G4bool IsDivided(const G4LogicalVolume* lv) {
  return lv->GetNoDaughters() == 1 && lv->GetDaughter(0)->IsReplicated();
}

}  // namespace

G4Navigator::G4Navigator()
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()) {}

G4Navigator::~G4Navigator() = default;

// A step deferred in the old world is given up with it: its volumes need not outlive it.
void G4Navigator::SetWorldVolume(G4VPhysicalVolume* pWorld) {
  if (fDeferred != Deferred::kNone) {
    fDeferred = Deferred::kNone;
    fExitNormalIsValid = false;
  }
  fTopPhysical = pWorld;
  ResetStackAndState();
}

void G4Navigator::ResetStackAndState() {
  TakeDeferredStep();
  fSettledLevels = 0;
  fSafetyRadius = 0;
  fHistory.Clear();
  if (fTopPhysical != nullptr) fHistory.SetFirstEntry(fTopPhysical);
  fEntering = fExiting = fEnteredDaughter = fExitedMother = false;
  fWasLimitedByGeometry = false;
  fBlockedDaughter = fBlockedCopy = -1;
  fNumberZeroSteps = 0;
}

G4SmartVoxelHeader* G4Navigator::IndexOf(G4LogicalVolume* lv) const {
  G4SmartVoxelHeader* index = lv->GetVoxelHeader();
  if (index != nullptr || lv->GetNoDaughters() < kMinDaughtersForIndex || !lv->IsToOptimise()) {
    return index;
  }
  // First need in an open geometry: build it once for every thread.
  std::lock_guard<std::mutex> lock(gIndexMutex);
  index = lv->GetVoxelHeader();
  if (index == nullptr) {
    index = new G4SmartVoxelHeader(lv);
    lv->SetVoxelHeader(index);
  }
  return index;
}

G4bool G4Navigator::SetupCell(G4VPhysicalVolume* division, G4int copyNo) const {
  if (copyNo < 0 || copyNo >= division->GetMultiplicity()) return false;
  G4VPVParameterisation* param = division->GetParameterisation();
  param->ComputeTransformation(copyNo, division);
  G4VSolid* solid = param->ComputeSolid(copyNo, division);
  solid->ComputeDimensions(param, copyNo, division);
  return true;
}

G4VSolid* G4Navigator::LevelSolid(G4int n) const {
  G4VPhysicalVolume* pv = fHistory.GetVolume(n);
  if (fHistory.GetVolumeType(n) != kNormal) SetupCell(pv, fHistory.GetReplicaNo(n));
  return pv->GetLogicalVolume()->GetSolid();
}

G4bool G4Navigator::Contains(const G4VSolid* solid, const G4ThreeVector& p, const G4ThreeVector* v,
                             const G4RotationMatrix* turn) const {
  const EInside where = solid->Inside(p);
  if (where == kInside) return true;
  if (where == kOutside) return false;
  if (v == nullptr) return true;
  return solid->SurfaceNormal(p).dot(turn != nullptr ? (*turn) * (*v) : *v) < 0;
}

// First guess by the coordinate along the division's axis, then its neighbours.
G4int G4Navigator::LocateCell(G4VPhysicalVolume* division, const G4ThreeVector& p,
                              const G4ThreeVector* v) {
  RequireClosedGeometry(division, "G4Navigator::LocateGlobalPointAndSetup()");
  EAxis axis;
  G4int n;
  G4double width, offset;
  G4bool consuming;
  division->GetReplicationData(axis, n, width, offset, consuming);
  auto* param = dynamic_cast<G4VDivisionParameterisation*>(division->GetParameterisation());
  const G4VSolid* mother = param != nullptr ? param->GetMotherSolid() : nullptr;
  G4double coordinate = 0;  // along the axis, from the start of the first cell
  const G4String motherType = mother != nullptr ? mother->GetEntityType() : G4String();
  if (motherType == "G4Polycone" || motherType == "G4Polyhedra") {
    G4double start, zmin;
    if (motherType == "G4Polycone") {
      const G4PolyconeHistorical* h =
          static_cast<const G4Polycone*>(mother)->GetOriginalParameters();
      start = h->Start_angle;
      zmin = h->Z_values.front();
    } else {
      const G4PolyhedraHistorical* h =
          static_cast<const G4Polyhedra*>(mother)->GetOriginalParameters();
      start = h->Start_angle;
      zmin = h->Z_values.front();
    }
    if (axis == kRho) {
      // shells of varying radius: look at every cell
      for (G4int copy = 0; copy < n; ++copy) {
        if (CellHolds(division, copy, p, v)) return copy;
      }
      return -1;
    }
    if (axis == kPhi) {
      coordinate = AzimuthIntoCells(std::atan2(p.y(), p.x()) - start - offset, n * width);
    } else {
      coordinate = p.z() - zmin - offset;
    }
  } else if (mother != nullptr && mother->GetEntityType() == "G4Box") {
    const auto* box = static_cast<const G4Box*>(mother);
    const G4double half[3] = {box->GetXHalfLength(), box->GetYHalfLength(), box->GetZHalfLength()};
    const G4int a = axis == kXAxis ? 0 : axis == kYAxis ? 1 : 2;
    coordinate = p[a] + half[a] - offset;
  } else if (mother != nullptr) {
    G4double rmin1, rmax1, rmin2, rmax2, dz, sphi;
    if (mother->GetEntityType() == "G4Cons") {
      const auto* c = static_cast<const G4Cons*>(mother);
      rmin1 = c->GetInnerRadiusMinusZ();
      rmax1 = c->GetOuterRadiusMinusZ();
      rmin2 = c->GetInnerRadiusPlusZ();
      rmax2 = c->GetOuterRadiusPlusZ();
      dz = c->GetZHalfLength();
      sphi = c->GetStartPhiAngle();
    } else {
      const auto* t = static_cast<const G4Tubs*>(mother);
      rmin1 = rmin2 = t->GetInnerRadius();
      rmax1 = rmax2 = t->GetOuterRadius();
      dz = t->GetZHalfLength();
      sphi = t->GetStartPhiAngle();
    }
    if (axis == kPhi) {
      coordinate = AzimuthIntoCells(std::atan2(p.y(), p.x()) - sphi - offset, n * width);
    } else if (axis == kRho) {
      // the fraction across the shell at this z, in units of the -z face
      const G4double f = (p.z() + dz) / (2 * dz);
      const G4double rmin = rmin1 + f * (rmin2 - rmin1), rmax = rmax1 + f * (rmax2 - rmax1);
      coordinate = (p.perp() - rmin) / (rmax - rmin) * (rmax1 - rmin1) - offset;
    } else {
      coordinate = p.z() + dz - offset;
    }
  }
  const G4int guess = G4int(std::floor(coordinate / width));
  // Around the full circle the first and last cells are neighbours too.
  const G4bool wraps = axis == kPhi && n * width >= 2 * CLHEP::pi - 1e-9;
  G4int tries[3] = {guess, guess - 1, guess + 1};
  if (wraps) {
    for (G4int& copy : tries)
      copy = ((copy % n) + n) % n;
  }
  for (G4int copy : tries) {
    if (CellHolds(division, copy, p, v)) return copy;
  }
  return -1;
}

G4bool G4Navigator::CellHolds(G4VPhysicalVolume* division, G4int copy, const G4ThreeVector& p,
                              const G4ThreeVector* v) const {
  if (!SetupCell(division, copy)) return false;
  const G4AffineTransform toCell = MotherToDaughter(division);
  const G4ThreeVector local = toCell.TransformPoint(p);
  if (v == nullptr) return Contains(division->GetLogicalVolume()->GetSolid(), local, nullptr);
  const G4ThreeVector localDir = toCell.TransformAxis(*v);
  return Contains(division->GetLogicalVolume()->GetSolid(), local, &localDir);
}

void G4Navigator::Descend(const G4ThreeVector& globalPoint, const G4ThreeVector* globalDirection) {
  for (;;) {
    G4LogicalVolume* lv = fHistory.GetTopVolume()->GetLogicalVolume();
    if (lv->GetNoDaughters() == 0) return;
    const G4AffineTransform& toLocal = fHistory.GetTopTransform();
    const G4ThreeVector p = toLocal.TransformPoint(globalPoint);
    G4ThreeVector v;
    if (globalDirection != nullptr) v = toLocal.TransformAxis(*globalDirection);
    const G4ThreeVector* dir = globalDirection != nullptr ? &v : nullptr;

    if (IsDivided(lv)) {
      G4VPhysicalVolume* division = lv->GetDaughter(0);
      const G4int copy = LocateCell(division, p, dir);
      if (copy < 0) return;
      fHistory.NewLevel(division, kParameterised, copy);
      continue;
    }
    G4int found = -1;
    auto tryDaughter = [&](G4int i) {
      const G4VPhysicalVolume* d = lv->GetDaughter(i);
      // The volume the step has just left, heading out of it, cannot hold the point.
      if (d == fBlockedExited && dir != nullptr) return false;
      const DaughterFrame frame(d);
      const G4ThreeVector pd = frame.Point(p);
      return Contains(d->GetLogicalVolume()->GetSolid(), pd, dir, frame.rot);
    };
    if (fEntering && fBlockedDaughter >= 0 && fBlockedDaughter < G4int(lv->GetNoDaughters()) &&
        tryDaughter(fBlockedDaughter)) {
      found = fBlockedDaughter;
    } else if (G4SmartVoxelHeader* index = IndexOf(lv)) {
      G4int cell[3];
      index->CellOf(p, cell);
      const G4int flat = index->Flat(cell);
      for (const G4int* it = index->Begin(flat); it != index->End(flat); ++it) {
        if (!index->OutsideBox(*it, p) && !index->OutsideCylinder(*it, p) && tryDaughter(*it)) {
          found = *it;
          break;
        }
      }
    } else {
      for (G4int i = 0; i < G4int(lv->GetNoDaughters()); ++i) {
        if (tryDaughter(i)) {
          found = i;
          break;
        }
      }
    }
    fEntering = false;
    fBlockedExited = nullptr;
    if (found < 0) return;
    G4VPhysicalVolume* d = lv->GetDaughter(found);
    fHistory.NewLevel(d, kNormal, d->GetCopyNo());
    fPathDaughter.resize(fHistory.GetDepth() + 1);
    fPathDaughter.back() = found;
  }
}

G4VPhysicalVolume* G4Navigator::LocateGlobalPointAndSetup(const G4ThreeVector& globalPoint,
                                                          const G4ThreeVector* pGlobalDirection,
                                                          const G4bool relativeSearch,
                                                          const G4bool ignoreDirection) {
  if (fTopPhysical == nullptr) return nullptr;
  TakeDeferredStep();
  const G4ThreeVector* dir = ignoreDirection ? nullptr : pGlobalDirection;
  fSettledLevels = 0;
  fSafetyRadius = 0;
  fEnteredDaughter = fExitedMother = false;
  fBlockedExited = nullptr;
  if (!relativeSearch || fHistory.IsEmpty()) {
    fHistory.SetFirstEntry(fTopPhysical);
    fEntering = fExiting = false;
    fNumberZeroSteps = 0;
  } else if (fExiting && fWasLimitedByGeometry) {
    // The last step ended on the current volume's surface, heading out.
    if (fHistory.GetDepth() == 0) {
      fExiting = false;
      fWasLimitedByGeometry = false;
      return nullptr;
    }
    fBlockedExited = fHistory.GetTopVolumeType() == kNormal ? fHistory.GetTopVolume() : nullptr;
    fHistory.BackLevel();
    fExitedMother = true;
  }
  if (!(fEntering && fWasLimitedByGeometry)) fEntering = false;
  fExiting = false;
  fWasLimitedByGeometry = false;

  // Up while the point is not in the current volume.
  while (!LevelHolds(G4int(fHistory.GetDepth()), globalPoint, dir)) {
    if (fHistory.GetDepth() == 0) {
      fEntering = false;
      return nullptr;  // outside the world
    }
    fHistory.BackLevel();
    fExitedMother = true;
    fEntering = false;
  }
  return DescendAndSetup(globalPoint, dir);
}

G4VPhysicalVolume* G4Navigator::RelocateAlongPath(const G4ThreeVector& globalPoint,
                                                  const G4ThreeVector& direction) {
  if (fTopPhysical == nullptr) return nullptr;
  // A point that a curved step left on a boundary lies on the side its chord crossed to: the
  // curve's tangent there may still lean back into the volume the chord has left, whose next
  // chord would then leave it again at once, a step of zero length.
  G4ThreeVector across = direction;
  if (fDeferred == Deferred::kInCurrentPath) {
    across = fDeferredDirection;
    // Only the exit normal of the deferred step outlasts the fresh state set below.
    fDeferredPath = fHistory;
    fDeferred = Deferred::kInSavedPath;
  }
  if (fHistory.IsEmpty()) return LocateGlobalPointAndSetup(globalPoint, &across, false, false);
  // No daughter of the current volume reaches into the safety last measured in it.
  const G4bool clearOfDaughters =
      fSafetyRadius > kClearanceMargin &&
      (globalPoint - fSafetyOrigin).mag() < fSafetyRadius - kClearanceMargin;
  fSafetyRadius = 0;
  // A fresh search, as one from the top: no hint of the last step, a new count of zero steps.
  fEntering = fExiting = fEnteredDaughter = fExitedMother = false;
  fWasLimitedByGeometry = false;
  fBlockedExited = nullptr;
  fNumberZeroSteps = 0;
  const G4int depth = G4int(fHistory.GetDepth());
  if (fClearance.size() < std::size_t(depth) + 1) fClearance.resize(depth + 1);
  if (!LevelKept(0, globalPoint, across)) {
    fSettledLevels = 0;
    fHistory.SetFirstEntry(fTopPhysical);
    return nullptr;  // outside the world
  }
  G4int kept = 1;  // levels [0, kept) are those of the search from the top
  while (kept <= depth && LevelKept(kept, globalPoint, across))
    ++kept;
  fSettledLevels = std::size_t(kept);
  fExitedMother = kept <= depth;
  fHistory.BackLevel(depth + 1 - kept);
  return DescendAndSetup(globalPoint, &across, kept <= depth || !clearOfDaughters);
}

G4bool G4Navigator::LevelKept(G4int n, const G4ThreeVector& globalPoint, const G4ThreeVector& dir) {
  Clearance& clearance = fClearance[n];
  if (std::size_t(n) < fSettledLevels && clearance.radius > kClearanceMargin &&
      (globalPoint - clearance.origin).mag() < clearance.radius - kClearanceMargin) {
    return true;
  }
  const G4bool kept =
      n == 0 ? LevelHolds(0, globalPoint, &dir) : SearchPicksLevel(n, globalPoint, dir);
  clearance.origin = globalPoint;
  clearance.radius = kept ? LevelClearance(n, globalPoint) : 0.0;
  return kept;
}

G4double G4Navigator::LevelClearance(G4int n, const G4ThreeVector& globalPoint) const {
  if (fHistory.GetVolumeType(n) != kNormal) return 0.0;
  if (n == 0) {
    return LevelSolid(0)->DistanceToOut(fHistory.GetTransform(0).TransformPoint(globalPoint));
  }
  const G4ThreeVector p = fHistory.GetTransform(n - 1).TransformPoint(globalPoint);
  G4LogicalVolume* lv = fHistory.GetVolume(n - 1)->GetLogicalVolume();
  auto distanceIn = [&](G4int i) {
    const G4VPhysicalVolume* d = lv->GetDaughter(i);
    return d->GetLogicalVolume()->GetSolid()->DistanceToIn(DaughterFrame(d).Point(p));
  };
  const G4int picked = fPathDaughter[n];
  const G4VPhysicalVolume* own = lv->GetDaughter(picked);
  G4double radius = own->GetLogicalVolume()->GetSolid()->DistanceToOut(DaughterFrame(own).Point(p));
  if (G4SmartVoxelHeader* index = IndexOf(lv)) {
    G4int cell[3];
    index->CellOf(p, cell);
    radius = std::min(radius, index->DistanceToCellWalls(p, cell));
    const G4int flat = index->Flat(cell);
    for (const G4int* it = index->Begin(flat); it != index->End(flat) && *it < picked; ++it)
      radius = std::min(radius, distanceIn(*it));
    return radius;
  }
  for (G4int i = 0; i < picked; ++i)
    radius = std::min(radius, distanceIn(i));
  return radius;
}

// The tests are those of Descend at level n - 1, in its frames and order: a division's cell is
// the one LocateCell finds; a placed daughter must hold the point, and none of the daughters
// tried before it (those before it in the point's index cell, which lists them in order).
G4bool G4Navigator::SearchPicksLevel(G4int n, const G4ThreeVector& globalPoint,
                                     const G4ThreeVector& dir) {
  const G4AffineTransform& toMother = fHistory.GetTransform(n - 1);
  const G4ThreeVector p = toMother.TransformPoint(globalPoint);
  const G4ThreeVector v = toMother.TransformAxis(dir);
  if (fHistory.GetVolumeType(n) != kNormal) {
    return LocateCell(fHistory.GetVolume(n), p, &v) == fHistory.GetReplicaNo(n);
  }
  G4LogicalVolume* lv = fHistory.GetVolume(n - 1)->GetLogicalVolume();
  auto holds = [&](G4int i) {
    const G4VPhysicalVolume* d = lv->GetDaughter(i);
    const DaughterFrame frame(d);
    return Contains(d->GetLogicalVolume()->GetSolid(), frame.Point(p), &v, frame.rot);
  };
  const G4int picked = fPathDaughter[n];
  if (G4SmartVoxelHeader* index = IndexOf(lv)) {
    if (index->OutsideBox(picked, p) || index->OutsideCylinder(picked, p) || !holds(picked)) {
      return false;
    }
    G4int cell[3];
    index->CellOf(p, cell);
    const G4int flat = index->Flat(cell);
    for (const G4int* it = index->Begin(flat); it != index->End(flat) && *it < picked; ++it) {
      if (!index->OutsideBox(*it, p) && !index->OutsideCylinder(*it, p) && holds(*it)) {
        return false;
      }
    }
    return true;
  }
  if (!holds(picked)) return false;
  for (G4int i = 0; i < picked; ++i) {
    if (holds(i)) return false;
  }
  return true;
}

G4bool G4Navigator::LevelHolds(G4int n, const G4ThreeVector& globalPoint,
                               const G4ThreeVector* dir) const {
  const G4AffineTransform& toLocal = fHistory.GetTransform(n);
  const G4ThreeVector p = toLocal.TransformPoint(globalPoint);
  if (dir == nullptr) return Contains(LevelSolid(n), p, nullptr);
  const G4ThreeVector v = toLocal.TransformAxis(*dir);
  return Contains(LevelSolid(n), p, &v);
}

void G4Navigator::SetupPathCells() const {
  for (std::size_t n = 0; n <= fHistory.GetDepth(); ++n) {
    if (fHistory.GetVolumeType(G4int(n)) != kNormal) {
      SetupCell(fHistory.GetVolume(G4int(n)), fHistory.GetReplicaNo(G4int(n)));
    }
  }
}

G4VPhysicalVolume* G4Navigator::DescendAndSetup(const G4ThreeVector& globalPoint,
                                                const G4ThreeVector* dir, G4bool searchDaughters) {
  const std::size_t climbedDepth = fHistory.GetDepth();
  if (searchDaughters) Descend(globalPoint, dir);
  fEnteredDaughter = fHistory.GetDepth() > climbedDepth;
  SetupPathCells();
  fBlockedDaughter = fBlockedCopy = -1;
  return fHistory.GetTopVolume();
}

void G4Navigator::LocateGlobalPointWithinVolume(const G4ThreeVector&) {
  TakeDeferredStep();
  fSafetyRadius = 0;
  fEntering = fExiting = false;
  fWasLimitedByGeometry = false;
  fBlockedDaughter = fBlockedCopy = -1;
}

void G4Navigator::LocateGlobalPointAndUpdateTouchableHandle(const G4ThreeVector& position,
                                                            const G4ThreeVector& direction,
                                                            G4TouchableHandle& oldTouchableToUpdate,
                                                            const G4bool RelativeSearch) {
  LocateGlobalPointAndSetup(position, &direction, RelativeSearch, false);
  oldTouchableToUpdate = CreateTouchableHistory();
}

void G4Navigator::LocateGlobalPointAndUpdateTouchable(const G4ThreeVector& position,
                                                      const G4ThreeVector& direction,
                                                      G4VTouchable* touchableToUpdate,
                                                      const G4bool RelativeSearch) {
  G4VPhysicalVolume* pv = LocateGlobalPointAndSetup(position, &direction, RelativeSearch, false);
  touchableToUpdate->UpdateYourself(pv, &fHistory);
}

G4double G4Navigator::DistanceToDaughter(G4LogicalVolume* lv, G4int i, const G4ThreeVector& p,
                                         const G4ThreeVector& v, G4double limit, G4double& safety,
                                         G4bool mayMeet) const {
  if (!mayMeet && safety <= 0) return kInfinity;
  const G4VPhysicalVolume* d = lv->GetDaughter(i);
  const DaughterFrame frame(d);
  const G4ThreeVector pd = frame.Point(p);
  const G4VSolid* solid = d->GetLogicalVolume()->GetSolid();
  if (safety > 0) safety = std::min(safety, solid->DistanceToIn(pd));
  if (!mayMeet) return kInfinity;
  return solid->DistanceToInWithin(pd, frame.Axis(v), limit);
}

// Walks the index cells along the ray until the nearest hit lies within the
// cells walked, or the limit is passed. A daughter is looked for no further than the limit or
// the nearest hit so far: one beyond either can be neither the candidate nor change the step.
G4double G4Navigator::DaughterStep(G4LogicalVolume* lv, const G4ThreeVector& p,
                                   const G4ThreeVector& v, G4double limit, G4int& candidate,
                                   G4double& safety) {
  G4double best = kInfinity;
  candidate = -1;
  const G4int nDaughters = G4int(lv->GetNoDaughters());
  G4SmartVoxelHeader* index = IndexOf(lv);
  if (index == nullptr) {
    for (G4int i = 0; i < nDaughters; ++i) {
      const G4double s = DistanceToDaughter(lv, i, p, v, std::min(limit, best), safety);
      if (s < best) {
        best = s;
        candidate = i;
      }
    }
    return best;
  }
  if (G4int(fTestedStamp.size()) < nDaughters) fTestedStamp.assign(nDaughters, 0);
  if (++fSearchStamp == 0) {
    std::fill(fTestedStamp.begin(), fTestedStamp.end(), 0);
    fSearchStamp = 1;
  }
  G4int cell[3];
  index->CellOf(p, cell);
  safety = std::min(safety, index->DistanceToCellWalls(p, cell));
  G4double tMax[3], tDelta[3];
  G4int stepDir[3];
  const G4double start[3] = {p.x(), p.y(), p.z()}, rate[3] = {v.x(), v.y(), v.z()};
  for (G4int a = 0; a < 3; ++a) {
    const G4double lo = index->Lower(a) + cell[a] * index->Width(a);
    if (rate[a] > 0) {
      tMax[a] = (lo + index->Width(a) - start[a]) / rate[a];
      tDelta[a] = index->Width(a) / rate[a];
      stepDir[a] = 1;
    } else if (rate[a] < 0) {
      tMax[a] = (lo - start[a]) / rate[a];
      tDelta[a] = -index->Width(a) / rate[a];
      stepDir[a] = -1;
    } else {
      tMax[a] = kInfinity;
      tDelta[a] = kInfinity;
      stepDir[a] = 0;
    }
  }
  G4bool firstCell = true;
  for (;;) {
    G4double cellSafety = firstCell ? safety : 0.0;  // only the start cell bounds the safety
    const G4int flat = index->Flat(cell);
    for (const G4int* it = index->Begin(flat); it != index->End(flat); ++it) {
      if (fTestedStamp[*it] == fSearchStamp) continue;
      fTestedStamp[*it] = fSearchStamp;
      const G4bool mayMeet = !index->LineMissesCylinder(*it, p, v);
      const G4double s =
          DistanceToDaughter(lv, *it, p, v, std::min(limit, best), cellSafety, mayMeet);
      if (s < best) {
        best = s;
        candidate = *it;
      }
    }
    if (firstCell) safety = cellSafety;
    firstCell = false;
    const G4int a = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
    const G4double tExit = tMax[a];
    if (best <= tExit || tExit >= limit || stepDir[a] == 0) break;
    cell[a] += stepDir[a];
    if (cell[a] < 0 || cell[a] >= index->Count(a)) break;
    tMax[a] += tDelta[a];
  }
  return best;
}

G4double G4Navigator::DaughterSafety(G4LogicalVolume* lv, const G4ThreeVector& p) const {
  G4double safety = kInfinity;
  auto consider = [&](G4int i) {
    const G4VPhysicalVolume* d = lv->GetDaughter(i);
    const G4ThreeVector pd = DaughterFrame(d).Point(p);
    safety = std::min(safety, d->GetLogicalVolume()->GetSolid()->DistanceToIn(pd));
  };
  if (IsDivided(lv)) {
    G4VPhysicalVolume* division = lv->GetDaughter(0);
    RequireClosedGeometry(division, "G4Navigator::ComputeSafety()");
    for (G4int copy = 0; copy < division->GetMultiplicity(); ++copy) {
      SetupCell(division, copy);
      const G4ThreeVector pd = MotherToDaughter(division).TransformPoint(p);
      safety = std::min(safety, division->GetLogicalVolume()->GetSolid()->DistanceToIn(pd));
    }
    return safety;
  }
  if (G4SmartVoxelHeader* index = IndexOf(lv)) {
    G4int cell[3];
    index->CellOf(p, cell);
    safety = index->DistanceToCellWalls(p, cell);
    const G4int flat = index->Flat(cell);
    for (const G4int* it = index->Begin(flat); it != index->End(flat); ++it)
      consider(*it);
    return safety;
  }
  for (G4int i = 0; i < G4int(lv->GetNoDaughters()); ++i)
    consider(i);
  return safety;
}

// A step that may stop and push a stuck track is taken at once, so that its warning comes
// where it did.
void G4Navigator::DeferStepWithoutSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                                         G4double length) {
  TakeDeferredStep();
  if (fNumberZeroSteps >= kMaxZeroSteps) {
    Step(p, v, length, nullptr);
    return;
  }
  fDeferred = Deferred::kInCurrentPath;
  fDeferredStart = p;
  fDeferredDirection = v;
  fDeferredLength = length;
}

void G4Navigator::TakeDeferredStep() {
  if (fDeferred != Deferred::kInCurrentPath) return;
  fDeferred = Deferred::kNone;
  Step(fDeferredStart, fDeferredDirection, fDeferredLength, nullptr);
}

void G4Navigator::TakeDeferredExitNormal() {
  if (fDeferred != Deferred::kInSavedPath) return;
  fDeferred = Deferred::kNone;
  const G4bool entering = fEntering, exiting = fExiting;
  const G4int blockedDaughter = fBlockedDaughter, blockedCopy = fBlockedCopy;
  const G4int zeroSteps = fNumberZeroSteps;
  const G4double safetyRadius = fSafetyRadius;
  fSafetyRadius = 0;  // measured in the current path, not in the one the step is taken in
  std::swap(fHistory, fDeferredPath);
  Step(fDeferredStart, fDeferredDirection, fDeferredLength, nullptr);
  std::swap(fHistory, fDeferredPath);
  fSafetyRadius = safetyRadius;
  SetupPathCells();
  fEntering = entering;
  fExiting = exiting;
  fBlockedDaughter = blockedDaughter;
  fBlockedCopy = blockedCopy;
  fNumberZeroSteps = zeroSteps;
}

G4double G4Navigator::ComputeStep(const G4ThreeVector& pGlobalPoint,
                                  const G4ThreeVector& pDirection,
                                  const G4double pCurrentProposedStepLength, G4double& pNewSafety) {
  return Step(pGlobalPoint, pDirection, pCurrentProposedStepLength, &pNewSafety);
}

G4double G4Navigator::ComputeStepWithoutSafety(const G4ThreeVector& pGlobalPoint,
                                               const G4ThreeVector& pDirection,
                                               const G4double pCurrentProposedStepLength) {
  return Step(pGlobalPoint, pDirection, pCurrentProposedStepLength, nullptr);
}

// Without a safety wanted it starts at 0, which the daughter searches take as nothing to
// measure.
G4double G4Navigator::Step(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                           G4double pCurrentProposedStepLength, G4double* pNewSafety) {
  // This step's exit normal replaces that of a step deferred before a relocation.
  if (fDeferred == Deferred::kInSavedPath) fDeferred = Deferred::kNone;
  TakeDeferredStep();
  if (pNewSafety == nullptr && WithinSafety(pGlobalPoint, pDirection, pCurrentProposedStepLength)) {
    return StepWithinSafety(pGlobalPoint, pDirection, pCurrentProposedStepLength);
  }
  const G4AffineTransform& toLocal = fHistory.GetTopTransform();
  const G4ThreeVector p = toLocal.TransformPoint(pGlobalPoint);
  const G4ThreeVector v = toLocal.TransformAxis(pDirection);
  const G4int depth = G4int(fHistory.GetDepth());
  const G4VSolid* motherSolid = LevelSolid(depth);
  G4LogicalVolume* lv = fHistory.GetTopVolume()->GetLogicalVolume();

  G4bool validNorm = false;
  G4ThreeVector exitNormal;
  const G4double motherStep = motherSolid->DistanceToOutWithin(p, v, pCurrentProposedStepLength,
                                                               true, &validNorm, &exitNormal);
  G4double safety = pNewSafety != nullptr ? motherSolid->DistanceToOut(p) : 0.0;

  G4double daughterStep = kInfinity;
  G4int candidate = -1, candidateCopy = -1;
  const G4double limit = std::min(motherStep, pCurrentProposedStepLength);
  if (IsDivided(lv)) {
    // Between the cells (an offset or the remainder of a division): try them all.
    G4VPhysicalVolume* division = lv->GetDaughter(0);
    RequireClosedGeometry(division, "G4Navigator::ComputeStep()");
    for (G4int copy = 0; copy < division->GetMultiplicity(); ++copy) {
      SetupCell(division, copy);
      const G4AffineTransform toCell = MotherToDaughter(division);
      const G4VSolid* cell = division->GetLogicalVolume()->GetSolid();
      const G4ThreeVector pc = toCell.TransformPoint(p);
      if (safety > 0) safety = std::min(safety, cell->DistanceToIn(pc));
      const G4double s = cell->DistanceToIn(pc, toCell.TransformAxis(v));
      if (s < daughterStep) {
        daughterStep = s;
        candidate = 0;
        candidateCopy = copy;
      }
    }
  } else if (lv->GetNoDaughters() > 0) {
    daughterStep = DaughterStep(lv, p, v, limit, candidate, safety);
  }

  G4double step = std::min(motherStep, daughterStep);
  fEntering =
      candidate >= 0 && daughterStep <= motherStep && daughterStep <= pCurrentProposedStepLength;
  fExiting = !fEntering && motherStep <= pCurrentProposedStepLength;
  fBlockedDaughter = fEntering ? candidate : -1;
  fBlockedCopy = fEntering ? candidateCopy : -1;
  fExitNormalIsValid = fExiting || fEntering;
  fExitNormalPending = ExitNormal::kKnown;
  // Most steps' normals are never read: each chord of a curved step is a step of its own. The
  // normal of a surface that no division's cell set-up can reshape is found when first asked.
  if (fExiting) {
    if (validNorm) {
      fExitNormalGlobal = toLocal.InverseTransformAxis(exitNormal);
    } else if (fHistory.GetTopVolumeType() == kNormal) {
      SetPendingNormal(ExitNormal::kOfMother, motherSolid, nullptr, p + motherStep * v, toLocal);
    } else {
      fExitNormalGlobal =
          toLocal.InverseTransformAxis(motherSolid->SurfaceNormal(p + motherStep * v));
    }
  } else if (fEntering) {
    G4VPhysicalVolume* d = lv->GetDaughter(candidate);
    if (candidateCopy >= 0) {
      SetupCell(d, candidateCopy);
      fExitNormalGlobal = EnteringNormal(d, p + daughterStep * v, toLocal);
    } else {
      SetPendingNormal(ExitNormal::kOfDaughter, nullptr, d, p + daughterStep * v, toLocal);
    }
  }
  if (fHistory.GetTopVolumeType() != kNormal) {
    SetupCell(fHistory.GetTopVolume(), fHistory.GetTopReplicaNo());
  }

  if (step == 0 && (fEntering || fExiting)) {
    if (++fNumberZeroSteps > kMaxZeroSteps) {
      if (fWarnPush) {
        std::ostringstream message;
        message << "Track stuck or not moving." << G4endl
                << "          Track stuck, not moving for " << fNumberZeroSteps << " steps"
                << G4endl << "          in volume -" << fHistory.GetTopVolume()->GetName()
                << "- at point " << pGlobalPoint << G4endl
                << "          Potential overlap in geometry!" << G4endl
                << "          Track *abandoned* due to excessive number of Zero steps.";
        G4Exception("G4Navigator::ComputeStep()", "GeomNav1002", JustWarning, message);
      }
      step = 100 * kCarTolerance;  // pushed along
      fEntering = fExiting = false;
      fNumberZeroSteps = 0;
    }
  } else {
    fNumberZeroSteps = 0;
  }
  fStepEndPoint = pGlobalPoint + std::min(step, pCurrentProposedStepLength) * pDirection;
  if (pNewSafety != nullptr) {
    *pNewSafety = safety > 0 ? safety : 0.0;
    fSafetyOrigin = pGlobalPoint;
    fSafetyRadius = *pNewSafety;
  }
  return step;
}

G4bool G4Navigator::WithinSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                                 G4double length) const {
  if (fSafetyRadius <= kClearanceMargin || !(length < kInfinity)) return false;
  const G4double reach = fSafetyRadius - kClearanceMargin;
  return (p - fSafetyOrigin).mag() < reach && (p + length * v - fSafetyOrigin).mag() < reach;
}

// The state Step leaves where no boundary lies within the length: neither entering nor
// exiting, no exit normal, the count of zero steps ended.
G4double G4Navigator::StepWithinSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                                       G4double length) {
  fEntering = fExiting = false;
  fBlockedDaughter = fBlockedCopy = -1;
  fExitNormalIsValid = false;
  if (fHistory.GetTopVolumeType() != kNormal) {
    SetupCell(fHistory.GetTopVolume(), fHistory.GetTopReplicaNo());
  }
  fNumberZeroSteps = 0;
  fStepEndPoint = p + length * v;
  return kInfinity;
}

G4double G4Navigator::ComputeSafety(const G4ThreeVector& globalpoint, const G4double,
                                    const G4bool) {
  TakeDeferredStep();
  const G4ThreeVector p = fHistory.GetTopTransform().TransformPoint(globalpoint);
  const G4VSolid* solid = LevelSolid(G4int(fHistory.GetDepth()));
  G4double safety = solid->DistanceToOut(p);
  G4LogicalVolume* lv = fHistory.GetTopVolume()->GetLogicalVolume();
  if (lv->GetNoDaughters() > 0) safety = std::min(safety, DaughterSafety(lv, p));
  if (fHistory.GetTopVolumeType() != kNormal) {
    SetupCell(fHistory.GetTopVolume(), fHistory.GetTopReplicaNo());
  }
  return safety > 0 ? safety : 0.0;
}

G4TouchableHistory* G4Navigator::CreateTouchableHistory() const {
  return new G4TouchableHistory(fHistory);
}

G4TouchableHandle G4Navigator::CreateTouchableHistoryHandle() const {
  return G4TouchableHandle(std::make_shared<G4TouchableHistory>(fHistory));
}

void G4Navigator::SetPendingNormal(ExitNormal kind, const G4VSolid* mother,
                                   const G4VPhysicalVolume* daughter, const G4ThreeVector& q,
                                   const G4AffineTransform& toLocal) {
  fExitNormalPending = kind;
  fPendingMother = mother;
  fPendingDaughter = daughter;
  fPendingPoint = q;
  fPendingToLocal = toLocal;
}

// The outward normal of the daughter's surface at q (the mother's frame), turned into the
// daughter entered: n = -N(q), in global axes.
G4ThreeVector G4Navigator::EnteringNormal(const G4VPhysicalVolume* d, const G4ThreeVector& q,
                                          const G4AffineTransform& toLocal) const {
  const G4AffineTransform toDaughter = MotherToDaughter(d);
  const G4ThreeVector n =
      -d->GetLogicalVolume()->GetSolid()->SurfaceNormal(toDaughter.TransformPoint(q));
  return toLocal.InverseTransformAxis(toDaughter.InverseTransformAxis(n));
}

void G4Navigator::ResolvePendingNormal() {
  if (fExitNormalPending == ExitNormal::kOfMother) {
    fExitNormalGlobal =
        fPendingToLocal.InverseTransformAxis(fPendingMother->SurfaceNormal(fPendingPoint));
  } else if (fExitNormalPending == ExitNormal::kOfDaughter) {
    fExitNormalGlobal = EnteringNormal(fPendingDaughter, fPendingPoint, fPendingToLocal);
  }
  fExitNormalPending = ExitNormal::kKnown;
}

G4ThreeVector G4Navigator::GetGlobalExitNormal(const G4ThreeVector&, G4bool* valid) {
  TakeDeferredStep();
  TakeDeferredExitNormal();
  if (fExitNormalIsValid) ResolvePendingNormal();
  *valid = fExitNormalIsValid;
  return fExitNormalIsValid ? fExitNormalGlobal : G4ThreeVector(0, 0, 0);
}

G4ThreeVector G4Navigator::GetLocalExitNormal(G4bool* valid) {
  TakeDeferredStep();
  TakeDeferredExitNormal();
  if (fExitNormalIsValid) ResolvePendingNormal();
  *valid = fExitNormalIsValid;
  if (!fExitNormalIsValid) return G4ThreeVector(0, 0, 0);
  return fHistory.GetTopTransform().TransformAxis(fExitNormalGlobal);
}

const G4AffineTransform& G4Navigator::GetGlobalToLocalTransform() const {
  return fHistory.GetTopTransform();
}

const G4AffineTransform G4Navigator::GetLocalToGlobalTransform() const {
  return fHistory.GetTopTransform().Inverse();
}
