#include "G4SmartVoxelHeader.hh"

#include <algorithm>
#include <cmath>

#include "G4AffineTransform.hh"
#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace {
constexpr G4double kCellsPerDaughter = 4.0;  // budget of cells
constexpr G4double kMargin = 1e-6;           // mm added around each daughter's box
// A daughter's bounding cylinder is tried where the box in the mother's frame holds this many
// times its volume.
constexpr G4double kTightCylinder = 4.0;
// The cell counts tried along each axis, 64 at most.
constexpr G4int kAxisCounts[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64};
constexpr std::size_t kNumAxisCounts = sizeof(kAxisCounts) / sizeof(kAxisCounts[0]);

/// Cells [first, last] along one axis of n cells from lo, of width w, that [a, b] meets.
void CellRange(G4double a, G4double b, G4double lo, G4double w, G4int n, G4int& first,
               G4int& last) {
  first = std::clamp(G4int(std::floor((a - lo) / w)), 0, n - 1);
  last = std::clamp(G4int(std::floor((b - lo) / w)), 0, n - 1);
}
}  // namespace

// Cells of equal size; each daughter is listed in every cell its bounding box (in the
// mother's frame) meets. The cell counts along the three axes are those, within a budget of
// kCellsPerDaughter cells per daughter, that list the fewest daughters in the average cell:
// a cut across long daughters (wires along z) lists them again in every cell it makes.
G4SmartVoxelHeader::G4SmartVoxelHeader(G4LogicalVolume* pVolume) {
  G4ThreeVector lo, hi;
  pVolume->GetSolid()->BoundingLimits(lo, hi);
  const std::size_t n = pVolume->GetNoDaughters();
  std::vector<G4ThreeVector>& boxLo = fBoxLo;
  std::vector<G4ThreeVector>& boxHi = fBoxHi;
  boxLo.resize(n);
  boxHi.resize(n);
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
    const G4double radius = 0.5 * std::hypot(dhi.x() - dlo.x(), dhi.y() - dlo.y()) + kMargin;
    const G4double length = dhi.z() - dlo.z();
    const G4ThreeVector box = boxHi[i] - boxLo[i];
    const G4double cylinderVolume = CLHEP::pi * radius * radius * (length + 2 * kMargin);
    fCylinders.push_back({toMother.TransformPoint(G4ThreeVector(0.5 * (dlo.x() + dhi.x()),
                                                                0.5 * (dlo.y() + dhi.y()), 0)),
                          toMother.TransformAxis(G4ThreeVector(0, 0, 1)), radius * radius,
                          box.x() * box.y() * box.z() > kTightCylinder * cylinderVolume});
  }
  const G4ThreeVector extent = hi - lo;
  for (G4int a = 0; a < 3; ++a)
    fLo[a] = lo[a];
  ChooseCellCounts(boxLo, boxHi, extent, kCellsPerDaughter * std::max<std::size_t>(n, 1));
  // Count, then fill (compressed rows).
  auto range = [&](std::size_t i, G4int a, G4int& first, G4int& last) {
    CellRange(boxLo[i][a], boxHi[i][a], fLo[a], fW[a], fN[a], first, last);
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

void G4SmartVoxelHeader::ChooseCellCounts(const std::vector<G4ThreeVector>& boxLo,
                                          const std::vector<G4ThreeVector>& boxHi,
                                          const G4ThreeVector& extent, G4double cellBudget) {
  const std::size_t n = boxLo.size();
  // spans[a][k][i]: cells that daughter i covers along axis a with kAxisCounts[k] cells
  std::vector<G4double> spans[3];
  G4double width[3][kNumAxisCounts];
  for (G4int a = 0; a < 3; ++a) {
    spans[a].resize(kNumAxisCounts * n);
    for (std::size_t k = 0; k < kNumAxisCounts; ++k) {
      width[a][k] = std::max(extent[a], 1e-9) / kAxisCounts[k];
      for (std::size_t i = 0; i < n; ++i) {
        G4int first, last;
        CellRange(boxLo[i][a], boxHi[i][a], fLo[a], width[a][k], kAxisCounts[k], first, last);
        spans[a][k * n + i] = last - first + 1;
      }
    }
  }
  G4double bestMean = kInfinity;
  G4double bestCells = kInfinity;
  std::size_t best[3] = {0, 0, 0};
  std::vector<G4double> spanXY(n);
  for (std::size_t kx = 0; kx < kNumAxisCounts; ++kx) {
    for (std::size_t ky = 0; ky < kNumAxisCounts; ++ky) {
      const G4double cellsXY = G4double(kAxisCounts[kx]) * kAxisCounts[ky];
      if (cellsXY > cellBudget) break;
      for (std::size_t i = 0; i < n; ++i)
        spanXY[i] = spans[0][kx * n + i] * spans[1][ky * n + i];
      for (std::size_t kz = 0; kz < kNumAxisCounts; ++kz) {
        const G4double cells = cellsXY * kAxisCounts[kz];
        if (cells > cellBudget) break;
        G4double entries = 0;
        for (std::size_t i = 0; i < n; ++i)
          entries += spanXY[i] * spans[2][kz * n + i];
        const G4double mean = entries / cells;
        if (mean < bestMean || (mean == bestMean && cells < bestCells)) {
          bestMean = mean;
          bestCells = cells;
          best[0] = kx;
          best[1] = ky;
          best[2] = kz;
        }
      }
    }
  }
  for (G4int a = 0; a < 3; ++a) {
    fN[a] = kAxisCounts[best[a]];
    fW[a] = width[a][best[a]];
  }
}

void G4SmartVoxelHeader::CellOf(const G4ThreeVector& p, G4int cell[3]) const {
  const G4double q[3] = {p.x(), p.y(), p.z()};
  for (G4int a = 0; a < 3; ++a) {
    cell[a] = std::clamp(G4int(std::floor((q[a] - fLo[a]) / fW[a])), 0, fN[a] - 1);
  }
}

G4double G4SmartVoxelHeader::DistanceToCellWalls(const G4ThreeVector& p,
                                                 const G4int cell[3]) const {
  const G4double q[3] = {p.x(), p.y(), p.z()};
  G4double d = kInfinity;
  for (G4int a = 0; a < 3; ++a) {
    const G4double lo = fLo[a] + cell[a] * fW[a];
    const G4double hi = lo + fW[a];
    // the grid's outer walls bound nothing: the mother ends there
    if (cell[a] > 0) d = std::min(d, q[a] - lo);
    if (cell[a] < fN[a] - 1) d = std::min(d, hi - q[a]);
  }
  return d > 0 ? d : 0.0;
}
