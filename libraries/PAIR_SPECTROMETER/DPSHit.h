#ifndef PAIR_SPECTROMETER_DPSHIT_H
#define PAIR_SPECTROMETER_DPSHIT_H

#include <PAIR_SPECTROMETER/DPSGeometry.h>

/// Calibrated hit of a fine pair-spectrometer column: the column's mean energy, the time and
/// the pulse size. Hits made from raw data carry their digitised hit as associated object.
class DPSHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DPSHit)

  DPSGeometry::Arm arm = DPSGeometry::kNorth;
  int column = 0;        ///< 1 to 145
  double E = 0;          ///< GeV, mean of the column's range
  double t = 0;          ///< ns
  double integral = 0;   ///< ADC counts, pedestal subtracted
  double npix_fadc = 0;  ///< integral * a_scale * gain

  void toStrings(Row& rows) const override {
    AddString(rows, "arm", "%d", static_cast<int>(arm));
    AddString(rows, "column", "%d", column);
    AddString(rows, "E(GeV)", "%f", E);
    AddString(rows, "t(ns)", "%f", t);
    AddString(rows, "integral", "%f", integral);
    AddString(rows, "npix_fadc", "%f", npix_fadc);
  }
};

#endif
