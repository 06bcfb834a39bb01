#include <TGEO/DaughterGrid.h>

#include <algorithm>
#include <cmath>

namespace tgeo_detail {

namespace {
constexpr int kMaxCellsPerAxis = 256;
constexpr int kCellsPerDaughter = 8;
}  // namespace

DaughterGrid::DaughterGrid(const std::vector<Box>& boxes, int ndaughters) {
  const int n = static_cast<int>(boxes.size());
  for (int a = 0; a < 3; ++a) {
    fLo[a] = 1e300;
    fHi[a] = -1e300;
    double sizeSum = 0;
    for (const Box& b : boxes) {
      fLo[a] = std::min(fLo[a], b.lo[a]);
      fHi[a] = std::max(fHi[a], b.hi[a]);
      sizeSum += b.hi[a] - b.lo[a];
    }
    const double extent = fHi[a] - fLo[a];
    const double meanSize = n > 0 ? sizeSum / n : 0;
    double cells = meanSize > 0 ? std::floor(extent / meanSize) : 1;
    fCells[a] = static_cast<int>(std::clamp(cells, 1.0, double(kMaxCellsPerAxis)));
    if (n == 0) fCells[a] = 1;
  }
  const long long budget = static_cast<long long>(kCellsPerDaughter) * ndaughters + 64;
  while (static_cast<long long>(fCells[0]) * fCells[1] * fCells[2] > budget) {
    int widest = 0;
    for (int a = 1; a < 3; ++a) {
      if (fCells[a] > fCells[widest]) widest = a;
    }
    fCells[widest] = std::max(1, fCells[widest] / 2);
  }
  for (int a = 0; a < 3; ++a) {
    const double extent = fHi[a] - fLo[a];
    fWidth[a] = extent > 0 ? extent / fCells[a] : 1;
  }

  // Two passes over the boxes: count the entries of each cell, then fill them in order; a
  // daughter whose boxes meet a cell more than once is entered once.
  const int ncells = fCells[0] * fCells[1] * fCells[2];
  std::vector<int> count(ncells + 1, 0);
  std::vector<int> last(ncells, -1);
  auto forCells = [&](const Box& b, auto&& visit) {
    int lo[3];
    int hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = CellAlong(a, b.lo[a]);
      hi[a] = CellAlong(a, b.hi[a]);
    }
    for (int i = lo[0]; i <= hi[0]; ++i) {
      for (int j = lo[1]; j <= hi[1]; ++j) {
        for (int k = lo[2]; k <= hi[2]; ++k)
          visit((i * fCells[1] + j) * fCells[2] + k);
      }
    }
  };
  for (const Box& b : boxes) {
    forCells(b, [&](int c) {
      if (last[c] == b.daughter) return;
      last[c] = b.daughter;
      ++count[c + 1];
    });
  }
  for (int c = 0; c < ncells; ++c)
    count[c + 1] += count[c];
  fStart = count;
  fList.resize(fStart[ncells]);
  std::vector<int> next(fStart.begin(), fStart.end() - 1);
  std::fill(last.begin(), last.end(), -1);
  for (const Box& b : boxes) {
    forCells(b, [&](int c) {
      if (last[c] == b.daughter) return;
      last[c] = b.daughter;
      fList[next[c]++] = b.daughter;
    });
  }
}

/// floor((x - lo) / width), held to the grid; monotonic in x, so a point inside a box falls in
/// one of the cells that the box was entered in.
int DaughterGrid::CellAlong(int axis, double x) const {
  const double cell = std::floor((x - fLo[axis]) / fWidth[axis]);
  return static_cast<int>(std::clamp(cell, 0.0, double(fCells[axis] - 1)));
}

void DaughterGrid::Candidates(const double* point, const int** first, const int** last) const {
  *first = *last = nullptr;
  for (int a = 0; a < 3; ++a) {
    if (!(point[a] >= fLo[a] && point[a] <= fHi[a])) return;
  }
  const int c = (CellAlong(0, point[0]) * fCells[1] + CellAlong(1, point[1])) * fCells[2] +
                CellAlong(2, point[2]);
  *first = fList.data() + fStart[c];
  *last = fList.data() + fStart[c + 1];
}

}  // namespace tgeo_detail
