#ifndef CCAL_DCCALGEOMETRY_H
#define CCAL_DCCALGEOMETRY_H

#include <FCAL/DCalorimeterBlockGrid.h>
#include <MOTA/JObject.h>

/// Block layout of the compact calorimeter: 16 x 16 blocks of 2 cm, the face spanning -16 cm to
/// +16 cm in x and y. Every block is active (channel = 16 row + column); no beam hole is cut
/// out of the map. Block (row, column) is centred at x = (column - 7.5) 2 cm,
/// y = (row - 7.5) 2 cm.
class DCCALGeometry : public mota::JObject, public DCalorimeterBlockGrid<16> {
 public:
  MOTA_CLASS_NAME(DCCALGeometry)

  enum {
    kCCALBlocksWide = 16,
    kCCALBlocksTall = 16,
    kCCALMaxChannels = kCCALBlocksWide * kCCALBlocksTall,
    kCCALBeamHoleSize = 2
  };

  static double blockSize() { return 2.0; }     ///< cm, the pitch
  static double blockLength() { return 18.0; }  ///< cm, along the beam
  /// z of the front face and of the mid-plane in the detector frame, cm, as the detector
  /// description places the calorimeter (its centre at 1034.3 cm).
  static double ccalFaceZ() { return 1034.3 - blockLength() / 2; }
  static double ccalMidplane() { return 1034.3; }

  DCCALGeometry();

  using DCalorimeterBlockGrid<16>::column;
  using DCalorimeterBlockGrid<16>::row;

  /// The channel of an active block; for any other block a line on standard error and -1.
  int channel(int row, int column) const;

  void toStrings(Row& rows) const override;
};

#endif
