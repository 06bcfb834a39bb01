#ifndef FMWPC_DFMWPCTRUTHHIT_H
#define FMWPC_DFMWPCTRUTHHIT_H

#include <MOTA/JObject.h>

/// The simulated deposit on one wire of a forward multi-wire proportional chamber.
class DFMWPCTruthHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFMWPCTruthHit)

  int layer = 0;
  int wire = 0;
  float dE = 0.0f;  ///< GeV
  float dx = 0.0f;  ///< track length of the deposit, cm
  float t = 0.0f;   ///< ns

  void toStrings(Row& rows) const override {
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "wire", "%d", wire);
    AddString(rows, "dE(keV)", "%3.1f", static_cast<double>(dE) * 1.0e6);
    AddString(rows, "dx", "%3.2f", dx);
    AddString(rows, "t", "%3.3f", t);
  }
};

#endif
