#ifndef FCAL_DFCALHIT_H
#define FCAL_DFCALHIT_H

#include <MOTA/JObject.h>

/// Calibrated hit of one forward-calorimeter block. Hits made from raw data carry their
/// digitised hit as associated object.
class DFCALHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFCALHit)

  int row = 0;               ///< 0 to 58
  int column = 0;            ///< 0 to 58
  float x = 0.0f;            ///< block centre on the face, cm
  float y = 0.0f;            ///< cm
  float E = 0.0f;            ///< GeV
  float t = 0.0f;            ///< ns
  float intOverPeak = 0.0f;  ///< pedestal-subtracted integral over pedestal-subtracted peak

  void toStrings(Row& rows) const override {
    AddString(rows, "row", "%4d", row);
    AddString(rows, "column", "%4d", column);
    AddString(rows, "x(cm)", "%3.1f", x);
    AddString(rows, "y(cm)", "%3.1f", y);
    AddString(rows, "E(MeV)", "%2.3f", static_cast<double>(E) * 1000.0);
    AddString(rows, "t(ns)", "%2.3f", t);
    AddString(rows, "integral over peak", "%2.3f", intOverPeak);
  }
};

#endif
