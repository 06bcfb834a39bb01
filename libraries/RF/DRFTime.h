#ifndef RF_DRFTIME_H
#define RF_DRFTIME_H

#include <MOTA/JObject.h>

/// The event's RF time: the mean of one system's RF times folded onto one bunch, and its variance.
class DRFTime : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DRFTime)

  double dTime = 0.0;          ///< ns
  double dTimeVariance = 0.0;  ///< ns^2

  void toStrings(Row& rows) const override {
    AddString(rows, "t", "%3.5f", dTime);
    AddString(rows, "var_t", "%3.2f", dTimeVariance);
  }
};

#endif
