#ifndef CDC_DCDCTRACKHIT_H
#define CDC_DCDCTRACKHIT_H

#include <DCDCWire.h>
#include <MOTA/JObject.h>

/// A central-chamber hit as track finding and fitting read it: the straw, its drift time and the
/// drift distance from the run's drift table, and the energy deposit. `wire` belongs to the
/// factory that made the hit and stays valid for the hit's event.
class DCDCTrackHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DCDCTrackHit)

  const DCDCWire* wire = nullptr;
  bool is_stereo = false;  ///< rings 5-12 and 17-24
  float tdrift = 0.0f;     ///< ns
  float dist = 0.0f;       ///< cm
  float dE = 0.0f;         ///< GeV

  void toStrings(Row& rows) const override {
    AddString(rows, "ring", "%d", wire->ring);
    AddString(rows, "straw", "%d", wire->straw);
    AddString(rows, "x(cm)", "%3.1f", wire->origin.x());
    AddString(rows, "y(cm)", "%3.1f", wire->origin.y());
    AddString(rows, "stereo(rad)", "%1.4f", wire->stereo);
    AddString(rows, "tdrift(ns)", "%3.1f", tdrift);
    AddString(rows, "dist(cm)", "%1.3f", dist);
    AddString(rows, "dE(GeV)", "%3.1g", dE);
  }
};

#endif
