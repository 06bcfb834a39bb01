#ifndef BCAL_DBCALTRUTHCELL_H
#define BCAL_DBCALTRUTHCELL_H

#include <MOTA/JObject.h>

/// Simulated energy deposit of one barrel cell.
class DBCALTruthCell : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALTruthCell)

  int module = 0;
  int layer = 0;
  int sector = 0;
  double E = 0.0;       ///< GeV
  double t = 0.0;       ///< ns
  double zLocal = 0.0;  ///< cm along the module, cell frame

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%2d", module);
    AddString(rows, "layer", "%2d", layer);
    AddString(rows, "sector", "%1d", sector);
    AddString(rows, "E", "%5.3f", E);
    AddString(rows, "t", "%7.2f", t);
    AddString(rows, "zLocal", "%5.1f", zLocal);
  }
};

#endif
