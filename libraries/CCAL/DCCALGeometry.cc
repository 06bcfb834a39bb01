#include "DCCALGeometry.h"

#include <iostream>

DCCALGeometry::DCCALGeometry() {
  Lay(blockSize(), (kCCALBlocksWide - 1) / 2.0, [](double, double) { return true; });
}

int DCCALGeometry::channel(int row, int column) const {
  const int found = ActiveChannel(row, column);
  if (found < 0) std::cerr << "ERROR: request for channel number of inactive block!" << std::endl;
  return found;
}

void DCCALGeometry::toStrings(Row& rows) const {
  AddString(rows, "kCCALBlocksWide", "%d", static_cast<int>(kCCALBlocksWide));
  AddString(rows, "kCCALBlocksTall", "%d", static_cast<int>(kCCALBlocksTall));
  AddString(rows, "kCCALMaxChannels", "%d", static_cast<int>(kCCALMaxChannels));
  AddString(rows, "kCCALBeamHoleSize", "%d", static_cast<int>(kCCALBeamHoleSize));
}
