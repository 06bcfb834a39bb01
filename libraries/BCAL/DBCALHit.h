#ifndef BCAL_DBCALHIT_H
#define BCAL_DBCALHIT_H

#include <BCAL/DBCALGeometry.h>
#include <MOTA/JObject.h>

/// Calibrated fADC hit of one barrel readout channel (one end of one cell): energy in GeV and
/// time in ns. Made from one DBCALDigiHit, which it carries as associated object.
class DBCALHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALHit)

  int module = 0;  ///< 1 to 48
  int layer = 0;   ///< fADC layer, 1 to 4
  int sector = 0;  ///< 1 to 4
  DBCALGeometry::End end = DBCALGeometry::kUpstream;
  float E = 0.0f;  ///< GeV
  float t = 0.0f;  ///< ns
  int cellId = 0;  ///< DBCALGeometry::cellId(module, layer, sector)

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "E(GeV)", "%6.3f", E);
    AddString(rows, "t(ns)", "%4.2f", t);
  }
};

#endif
