#ifndef FDC_DFDCHIT_H
#define FDC_DFDCHIT_H

#include <MOTA/JObject.h>

#include <cmath>

/// Calibrated hit of one forward-chamber anode wire or cathode strip.
///
/// Numbering: package 1-4 of six chambers; global layer gLayer = 6 (package - 1) + chamber,
/// 1 to 24; module = (gLayer - 1) / 3 + 1, 1 to 8; plane 1 (first cathode, "V"), 2 (wires, "X"),
/// 3 (second cathode, "U"); gPlane = 3 (gLayer - 1) + plane, 1 to 72. A wire hit's `layer` is its
/// layer within the module (1-3); a cathode hit's `layer` is its view (1 or 3), as its `plane`.
/// Hits made from raw data carry their digitised hit as associated object, `d` = 0,
/// `itrack` = -1 and `ptype` = 0; truth hits of simulated files carry the drift distance.
class DFDCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCHit)

  enum fdc_hit_type {
    AnodeWire = 0,
    FullCathodeStrip = 1,
    HalfCathodeStripA = 2,
    HalfCathodeStripB = 3,
  };

  int layer = 0;
  int module = 0;
  int element = 0;  ///< wire 1-96 or strip 1-192
  int plane = 0;
  int gPlane = 0;
  int gLayer = 0;
  float q = 0.0f;  ///< cathode charge: integral above pedestal * scale * gain; 0 for wires
  float pulse_height = 0.0f;  ///< cathode peak above pedestal * gain; 0 for wires
  float t = 0.0f;             ///< ns
  float r = 0.0f;             ///< position of the wire or strip across its plane, cm
  float d = 0.0f;             ///< drift distance, cm
  int type = AnodeWire;       ///< an fdc_hit_type; every value but AnodeWire is a cathode hit
  int itrack = -1;
  int ptype = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "module", "%d", module);
    AddString(rows, "w/s #", "%d", element);
    AddString(rows, "plane", "%s", plane == 1 ? "V" : (plane == 2 ? "X" : "U"));
    AddString(rows, "gPlane", "%d", gPlane);
    AddString(rows, "gLayer", "%d", gLayer);
    AddString(rows, "q", "%10.2f", q);
    AddString(rows, "pulse height", "%10.2f", pulse_height);
    AddString(rows, "t", "%10.2f", t);
    AddString(rows, "r", "%10.2f", r);
    AddString(rows, "d", "%f", d);
    AddString(rows, "type", "%d", type);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "ptype", "%d", ptype);
  }
};

/// By gLayer, equal layers by time.
inline bool DFDCHit_cmp(const DFDCHit* a, const DFDCHit* b) {
  if (a->gLayer != b->gLayer) return a->gLayer < b->gLayer;
  return a->t < b->t;
}
inline bool DFDCHit_gLayer_cmp(const DFDCHit* a, const DFDCHit* b) {
  return a->gLayer < b->gLayer;
}
inline bool DFDCHit_element_cmp(const DFDCHit* a, const DFDCHit* b) {
  return a->element < b->element;
}
/// Earlier by more than 10 ns; hits within 10 ns of each other compare as equal.
inline bool DFDCHit_time_cmp(const DFDCHit* a, const DFDCHit* b) {
  return std::fabs(a->t - b->t) > 10.0f && a->t < b->t;
}

#endif
