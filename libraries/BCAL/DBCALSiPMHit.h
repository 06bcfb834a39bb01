#ifndef BCAL_DBCALSIPMHIT_H
#define BCAL_DBCALSIPMHIT_H

#include <BCAL/DBCALGeometry.h>
#include <MOTA/JObject.h>

/// Simulated hit of one SiPM readout; `cellId` packs the SiPM cell (DBCALGeometry::cellId).
class DBCALSiPMHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALSiPMHit)

  int module = 0;
  int layer = 0;
  int sector = 0;
  DBCALGeometry::End end = DBCALGeometry::kUpstream;
  float E = 0.0f;  ///< GeV
  float t = 0.0f;  ///< ns
  int cellId = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "cellId", "%d", cellId);
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "E(GeV)", "%2.3f", E);
    AddString(rows, "t(ns)", "%4.2f", t);
  }
};

#endif
