#ifndef FMWPC_DFMWPCHIT_H
#define FMWPC_DFMWPCHIT_H

#include <MOTA/JObject.h>

/// A hit on one wire of a forward multi-wire proportional chamber. Printed in keV.
class DFMWPCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFMWPCHit)

  int layer = 0;
  int wire = 0;
  float dE = 0.0f;  ///< GeV
  float t = 0.0f;   ///< ns

  void toStrings(Row& rows) const override {
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "wire", "%d", wire);
    AddString(rows, "dE(keV)", "%3.1f", static_cast<double>(dE) * 1.0e6);
    AddString(rows, "t", "%3.3f", t);
  }
};

#endif
