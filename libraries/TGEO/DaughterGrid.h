#pragma once

#include <vector>

namespace tgeo_detail {

/// A uniform grid over the boxes of a volume's daughters (mother frame, cm). Each cell lists,
/// in ascending order, the daughters whose box meets it, so that a point is tried only against
/// the daughters of its cell and in the order of a full search. Cells are about the mean
/// daughter size along each axis, at most 8 per daughter in all.
class DaughterGrid {
 public:
  struct Box {
    double lo[3];
    double hi[3];
  };

  explicit DaughterGrid(const std::vector<Box>& boxes);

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
