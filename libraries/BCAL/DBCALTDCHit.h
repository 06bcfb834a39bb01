#ifndef BCAL_DBCALTDCHIT_H
#define BCAL_DBCALTDCHIT_H

#include <BCAL/DBCALGeometry.h>
#include <MOTA/JObject.h>

/// Calibrated TDC time of one barrel readout channel; layers 1 to 3 only (layer 4 has no TDC).
/// Carries the DBCALTDCDigiHit it was made from as associated object.
class DBCALTDCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALTDCHit)

  int module = 0;  ///< 1 to 48
  int layer = 0;   ///< 1 to 3
  int sector = 0;  ///< 1 to 4
  DBCALGeometry::End end = DBCALGeometry::kUpstream;
  float t = 0.0f;  ///< ns
  int cellId = 0;  ///< DBCALGeometry::cellId(module, layer, sector)

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "t(ns)", "%4.2f", t);
  }
};

#endif
