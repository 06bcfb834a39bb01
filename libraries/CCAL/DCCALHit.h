#ifndef CCAL_DCCALHIT_H
#define CCAL_DCCALHIT_H

#include <MOTA/JObject.h>

/// Hit of one compact-calorimeter block, as the simulated-event source makes it.
class DCCALHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DCCALHit)

  int row = 0;     ///< 0 to 15
  int column = 0;  ///< 0 to 15
  float x = 0.0f;  ///< block centre on the face, cm
  float y = 0.0f;
  float E = 0.0f;  ///< GeV
  float t = 0.0f;  ///< ns

  void toStrings(Row& rows) const override {
    AddString(rows, "row", "%4d", row);
    AddString(rows, "column", "%4d", column);
    AddString(rows, "x(cm)", "%3.1f", x);
    AddString(rows, "y(cm)", "%3.1f", y);
    AddString(rows, "E(MeV)", "%2.3f", static_cast<double>(E) * 1000.0);
    AddString(rows, "t(ns)", "%2.3f", t);
  }
};

#endif
