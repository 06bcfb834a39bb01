#ifndef BCAL_DBCALSHOWER_H
#define BCAL_DBCALSHOWER_H

#include <DMatrix.h>
#include <MOTA/JObject.h>

#include <cmath>

/// The output record of every barrel shower algorithm: energy, position in the hall frame,
/// time, their errors, the (x, y, z) covariance and the number of cells (points, or hits for
/// the clump algorithm) that built it. It names its inputs only through associated objects.
class DBCALShower : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALShower)

  float E = 0.0f;      ///< corrected energy, GeV
  float E_raw = 0.0f;  ///< uncorrected energy, GeV
  float x = 0.0f;      ///< cm
  float y = 0.0f;      ///< cm
  float z = 0.0f;      ///< cm, hall frame (target offset included)
  float t = 0.0f;      ///< ns
  float xErr = 0.0f;
  float yErr = 0.0f;
  float zErr = 0.0f;
  float tErr = 0.0f;
  int N_cell = 0;
  DMatrix xyzCovariance{3, 3};  ///< cm^2, rows and columns x, y, z

  void toStrings(Row& rows) const override {
    AddString(rows, "r", "%5.1f", std::sqrt(x * x + y * y));
    AddString(rows, "phi", "%5.3f", std::atan2(y, x));
    AddString(rows, "z", "%5.1f", z);
    AddString(rows, "t", "%5.1f", t);
    AddString(rows, "E", "%5.3f", E);
    AddString(rows, "N_cell", "%d", N_cell);
  }
};

#endif
