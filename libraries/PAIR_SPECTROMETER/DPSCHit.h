#ifndef PAIR_SPECTROMETER_DPSCHIT_H
#define PAIR_SPECTROMETER_DPSCHIT_H

#include <PAIR_SPECTROMETER/DPSGeometry.h>

/// Calibrated hit of a coarse pair-spectrometer counter: its ADC and TDC times and its pulse
/// size. A hit without an ADC part has NaN integral, ADC time and size; one without a TDC part
/// NaN `time_tdc`. Its associated objects are its digitised hits.
class DPSCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DPSCHit)

  DPSGeometry::Arm arm = DPSGeometry::kNorth;
  int module = 0;        ///< 1 to 8 within the arm
  double t = 0;          ///< ns: the TDC time once one is joined, else the ADC time
  double integral = 0;   ///< ADC counts, pedestal subtracted
  double time_tdc = 0;   ///< ns
  double time_fadc = 0;  ///< ns
  double npe_fadc = 0;   ///< gain-corrected pulse size
  bool has_fADC = false;
  bool has_TDC = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "arm", "%d", static_cast<int>(arm));
    AddString(rows, "module", "%d", module);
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
