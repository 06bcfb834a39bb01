#pragma once

#include <vector>

namespace tgeo_detail {

/// A uniform grid over the boxes of a volume's daughters (mother frame, cm). A daughter may be
/// given as several boxes that together cover it. Each cell lists, in ascending order and once
/// each, the daughters with a box that meets it, so that a point is tried only against the
/// daughters of its cell and in the order of a full search. Cells are about the mean box size
/// along each axis, at most 8 per daughter in all.
class DaughterGrid {
 public:
  struct Box {
    double lo[3];
    double hi[3];
    int daughter;
  };

  /// `boxes` in ascending order of daughter; `ndaughters` daughters in all.
  DaughterGrid(const std::vector<Box>& boxes, int ndaughters);

  /// The daughters whose box may hold `point`: [*first, *last); empty outside the grid.
  void Candidates(const double* point, const int** first, const int** last) const;

 private:
  int CellAlong(int axis, double x) const;

  double fLo[3];
  double fHi[3];
  double fWidth[3];
  int fCells[3];
  std::vector<int> fStart;  // cell c lists fList[fStart[c]] to fList[fStart[c + 1] - 1]
  std::vector<int> fList;
};

}  // namespace tgeo_detail
