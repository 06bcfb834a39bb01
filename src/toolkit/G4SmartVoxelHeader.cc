#include "G4SmartVoxelHeader.hh"

#include <algorithm>
#include <cmath>

#include "G4AffineTransform.hh"
#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace {
constexpr G4int kMaxCellsPerAxis = 64;
constexpr G4double kCellsPerDaughter = 2.0;
constexpr G4double kMargin = 1e-6;  // mm added around each daughter's box
}  // namespace

// Cells of equal size, about kCellsPerDaughter of them per daughter; each
// daughter is listed in every cell its bounding box (in the mother's frame) meets.
G4SmartVoxelHeader::G4SmartVoxelHeader(G4LogicalVolume* pVolume) {
  G4ThreeVector lo, hi;
  pVolume->GetSolid()->BoundingLimits(lo, hi);
  const std::size_t n = pVolume->GetNoDaughters();
  std::vector<G4ThreeVector> boxLo(n), boxHi(n);
  for (std::size_t i = 0; i < n; ++i) {
    const G4VPhysicalVolume* d = pVolume->GetDaughter(i);
    G4ThreeVector dlo, dhi;
    d->GetLogicalVolume()->GetSolid()->BoundingLimits(dlo, dhi);
    const G4AffineTransform toMother(d->GetRotation(), d->GetTranslation());
    G4ThreeVector blo(kInfinity, kInfinity, kInfinity), bhi(-kInfinity, -kInfinity, -kInfinity);
    for (G4int c = 0; c < 8; ++c) {
      const G4ThreeVector corner((c & 1) ? dhi.x() : dlo.x(), (c & 2) ? dhi.y() : dlo.y(),
                                 (c & 4) ? dhi.z() : dlo.z());
      const G4ThreeVector q = toMother.TransformPoint(corner);
      blo.set(std::min(blo.x(), q.x()), std::min(blo.y(), q.y()), std::min(blo.z(), q.z()));
      bhi.set(std::max(bhi.x(), q.x()), std::max(bhi.y(), q.y()), std::max(bhi.z(), q.z()));
    }
    boxLo[i] = blo - G4ThreeVector(kMargin, kMargin, kMargin);
    boxHi[i] = bhi + G4ThreeVector(kMargin, kMargin, kMargin);
  }
  const G4ThreeVector extent = hi - lo;
  const G4double volume =
      std::max(extent.x(), 1e-9) * std::max(extent.y(), 1e-9) * std::max(extent.z(), 1e-9);
  const G4double side = std::cbrt(volume / (kCellsPerDaughter * std::max<std::size_t>(n, 1)));
  for (G4int a = 0; a < 3; ++a) {
    fLo[a] = lo[a];
    fN[a] = std::clamp(G4int(std::lround(extent[a] / side)), 1, kMaxCellsPerAxis);
    fW[a] = std::max(extent[a], 1e-9) / fN[a];
  }
  // Count, then fill (compressed rows).
  auto range = [&](std::size_t i, G4int a, G4int& first, G4int& last) {
    first = std::clamp(G4int(std::floor((boxLo[i][a] - fLo[a]) / fW[a])), 0, fN[a] - 1);
    last = std::clamp(G4int(std::floor((boxHi[i][a] - fLo[a]) / fW[a])), 0, fN[a] - 1);
  };
  std::vector<G4int> counts(GetNumberOfCells() + 1, 0);
  for (G4int pass = 0; pass < 2; ++pass) {
    std::vector<G4int> fill;
    if (pass == 1) {
      fStart.assign(GetNumberOfCells() + 1, 0);
      for (G4int c = 0; c < GetNumberOfCells(); ++c)
        fStart[c + 1] = fStart[c] + counts[c];
      fIndex.assign(fStart.back(), 0);
      fill.assign(fStart.begin(), fStart.end() - 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
      G4int first[3], last[3];
      for (G4int a = 0; a < 3; ++a)
        range(i, a, first[a], last[a]);
      for (G4int z = first[2]; z <= last[2]; ++z) {
        for (G4int y = first[1]; y <= last[1]; ++y) {
          for (G4int x = first[0]; x <= last[0]; ++x) {
            const G4int cell[3] = {x, y, z};
            const G4int flat = Flat(cell);
            if (pass == 0) {
              ++counts[flat];
            } else {
              fIndex[fill[flat]++] = G4int(i);
            }
          }
        }
      }
    }
  }
}

void G4SmartVoxelHeader::CellOf(const G4ThreeVector& p, G4int cell[3]) const {
  for (G4int a = 0; a < 3; ++a) {
    cell[a] = std::clamp(G4int(std::floor((p[a] - fLo[a]) / fW[a])), 0, fN[a] - 1);
  }
}

G4double G4SmartVoxelHeader::DistanceToCellWalls(const G4ThreeVector& p,
                                                 const G4int cell[3]) const {
  G4double d = kInfinity;
  for (G4int a = 0; a < 3; ++a) {
    const G4double lo = fLo[a] + cell[a] * fW[a];
    const G4double hi = lo + fW[a];
    // the grid's outer walls bound nothing: the mother ends there
    if (cell[a] > 0) d = std::min(d, p[a] - lo);
    if (cell[a] < fN[a] - 1) d = std::min(d, hi - p[a]);
  }
  return d > 0 ? d : 0.0;
}
