#ifndef DIRC_DDIRCHIT_H
#define DIRC_DDIRCHIT_H

#include <MOTA/JObject.h>

/// A hit of the DIRC, as the simulated-event source gives it. `E` is not printed.
class DDIRCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DDIRCHit)

  float x = 0.0f;  ///< cm
  float y = 0.0f;
  float z = 0.0f;
  float t = 0.0f;  ///< ns
  float E = 0.0f;  ///< GeV

  void toStrings(Row& rows) const override {
    AddString(rows, "x", "%1.3f", x);
    AddString(rows, "y", "%1.3f", y);
    AddString(rows, "z", "%1.3f", z);
    AddString(rows, "t", "%1.3f", t);
  }
};

#endif
