#ifndef BCAL_DBCALUNIFIEDHIT_H
#define BCAL_DBCALUNIFIEDHIT_H

#include <BCAL/DBCALGeometry.h>
#include <MOTA/JObject.h>

/// One fADC hit of a barrel readout channel joined with the channel's TDC hit closest in time.
/// `t` is the time-walk corrected TDC time when TDC times are in use and the channel has one,
/// else the fADC time. Associated objects: the DBCALHit and, with `has_TDC_hit`, the DBCALTDCHit.
class DBCALUnifiedHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALUnifiedHit)

  int module = 0;  ///< 1 to 48
  int layer = 0;   ///< fADC layer, 1 to 4
  int sector = 0;  ///< 1 to 4
  DBCALGeometry::End end = DBCALGeometry::kUpstream;
  float E = 0.0f;      ///< GeV
  float t = 0.0f;      ///< ns
  float t_ADC = 0.0f;  ///< ns
  float t_TDC = 0.0f;  ///< ns; 0 without a TDC hit
  bool has_TDC_hit = false;
  int cellId = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "E(GeV)", "%2.3f", E);
    AddString(rows, "t(ns)", "%4.2f", t);
    AddString(rows, "t_ADC(ns)", "%4.2f", t_ADC);
    AddString(rows, "t_TDC(ns)", "%4.2f", t_TDC);
  }
};

#endif
