#ifndef TAGGER_DTAGMHIT_H
#define TAGGER_DTAGMHIT_H

#include <MOTA/JObject.h>

/// Calibrated tagger-microscope hit of one fibre channel: the column's photon energy and the
/// ADC and TDC times. A hit without an ADC pulse has 0 integral, ADC time and scaled integral;
/// one without a TDC time has NaN `time_tdc`. Its associated objects are its digitised hits.
class DTAGMHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGMHit)

  double E = 0;  ///< GeV, centre of the column's band
  double t = 0;  ///< ns: the TDC time when one was joined, else the ADC time
  int row = 0;
  int column = 0;        ///< 1 to 102
  double integral = 0;   ///< ADC counts, pedestal subtracted
  double time_tdc = 0;   ///< ns
  double time_fadc = 0;  ///< ns
  double npix_fadc = 0;  ///< integral scaled by the ADC scale and the channel's gain
  bool has_fADC = false;
  bool has_TDC = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "row", "%d", row);
    AddString(rows, "column", "%d", column);
    AddString(rows, "E(GeV)", "%f", E);
    AddString(rows, "t(ns)", "%f", t);
    AddString(rows, "time_tdc(ns)", "%f", time_tdc);
    AddString(rows, "time_fadc(ns)", "%f", time_fadc);
    AddString(rows, "integral", "%f", integral);
    AddString(rows, "npix_fadc", "%f", npix_fadc);
    AddString(rows, "has_fADC", "%d", static_cast<int>(has_fADC));
    AddString(rows, "has_TDC", "%d", static_cast<int>(has_TDC));
  }
};

#endif
