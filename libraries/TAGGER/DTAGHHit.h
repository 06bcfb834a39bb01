#ifndef TAGGER_DTAGHHIT_H
#define TAGGER_DTAGHHIT_H

#include <MOTA/JObject.h>

/// Calibrated tagger-hodoscope hit: the counter's photon energy and its ADC and TDC times.
/// A hit without an ADC pulse has NaN integral, ADC time and scaled integral; one without a
/// TDC time has NaN `time_tdc`. Its associated objects are its digitised hits.
class DTAGHHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGHHit)

  double E = 0;          ///< GeV, centre of the counter's band
  double t = 0;          ///< ns: the TDC time when one was joined, else the ADC time
  int counter_id = 0;    ///< 1 to 274
  double integral = 0;   ///< ADC counts, pedestal subtracted
  double time_tdc = 0;   ///< ns
  double time_fadc = 0;  ///< ns
  double npe_fadc = 0;   ///< integral scaled by the ADC scale and the counter's gain
  bool has_fADC = false;
  bool has_TDC = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "counter_id", "%d", counter_id);
    AddString(rows, "E(GeV)", "%f", E);
    AddString(rows, "t(ns)", "%f", t);
    AddString(rows, "time_tdc(ns)", "%f", time_tdc);
    AddString(rows, "time_fadc(ns)", "%f", time_fadc);
    AddString(rows, "integral", "%f", integral);
    AddString(rows, "npe_fadc", "%f", npe_fadc);
    AddString(rows, "has_fADC", "%d", static_cast<int>(has_fADC));
    AddString(rows, "has_TDC", "%d", static_cast<int>(has_TDC));
  }
};

#endif
