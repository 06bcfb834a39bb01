#include "DFCALGeometry.h"

#include <cmath>
#include <iostream>

DFCALGeometry::DFCALGeometry() {
  // Just beyond the centres of the hole's eight outer blocks, 4 sqrt(2) = 5.657 cm out.
  const double inner_radius = 1.01 * std::sqrt(2.0) * blockSize() * (kBeamHoleSize - 1) / 2;
  Lay(blockSize(), kMidBlock, [inner_radius](double x, double y) {
    const double r = std::sqrt(x * x + y * y);
    return r < radius() && r > inner_radius;
  });
}

int DFCALGeometry::channel(int row, int column) const {
  const int found = ActiveChannel(row, column);
  if (found < 0) {
    std::cerr << "ERROR: request for channel number of inactive block!  row " << row << " column "
              << column << std::endl;
  }
  return found;
}

void DFCALGeometry::toStrings(Row& rows) const {
  AddString(rows, "kBlocksWide", "%d", static_cast<int>(kBlocksWide));
  AddString(rows, "kBlocksTall", "%d", static_cast<int>(kBlocksTall));
  AddString(rows, "kMaxChannels", "%d", static_cast<int>(kMaxChannels));
  AddString(rows, "kBeamHoleSize", "%d", static_cast<int>(kBeamHoleSize));
}
