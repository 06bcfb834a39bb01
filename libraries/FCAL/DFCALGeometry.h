#ifndef FCAL_DFCALGEOMETRY_H
#define FCAL_DFCALGEOMETRY_H

#include <FCAL/DCalorimeterBlockGrid.h>
#include <MOTA/JObject.h>

/// Block layout of the forward calorimeter: 59 x 59 lead-glass blocks of 4 cm, centred on the
/// beam line. A block is active when its centre lies strictly inside a circle of 120 cm and
/// strictly outside 1.01 sqrt(2) x 4 cm, which removes the 3 x 3 beam hole: 2800 active blocks,
/// numbered as channels row by row. The layout is built in; it reads no table.
class DFCALGeometry : public mota::JObject, public DCalorimeterBlockGrid<59> {
 public:
  MOTA_CLASS_NAME(DFCALGeometry)

  enum {
    kBlocksWide = 59,
    kBlocksTall = 59,
    kMaxChannels = kBlocksWide * kBlocksTall,
    kMidBlock = (kBlocksWide - 1) / 2,
    kBeamHoleSize = 3
  };

  static double blockSize() { return 4.0; }     ///< cm
  static double radius() { return 120.0; }      ///< cm, of the active area
  static double blockLength() { return 45.0; }  ///< cm, along the beam

  DFCALGeometry();

  using DCalorimeterBlockGrid<59>::column;
  using DCalorimeterBlockGrid<59>::row;

  /// The channel of an active block; for any other block a line on standard error and -1.
  int channel(int row, int column) const;

  void toStrings(Row& rows) const override;
};

#endif
