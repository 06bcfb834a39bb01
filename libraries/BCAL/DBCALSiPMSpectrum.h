#ifndef BCAL_DBCALSIPMSPECTRUM_H
#define BCAL_DBCALSIPMSPECTRUM_H

#include <BCAL/DBCALGeometry.h>
#include <DHistogram.h>
#include <MOTA/JObject.h>

/// Simulated signal of one SiPM readout as a time spectrum: 4000 bins of 0.1 ns from -100 ns
/// to 300 ns. Under the tag "TRUTH" `incident_id` names the incident particle whose signal it
/// holds; 0 otherwise.
class DBCALSiPMSpectrum : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALSiPMSpectrum)

  static constexpr int kBins = 4000;
  static constexpr float kLowEdge = -100.0f;  ///< ns
  static constexpr float kHighEdge = 300.0f;  ///< ns

  DBCALSiPMSpectrum() : spectrum(kBins, kLowEdge, kHighEdge) {}

  int module = 0;
  int layer = 0;
  int sector = 0;
  DBCALGeometry::End end = DBCALGeometry::kUpstream;
  DHistogram spectrum;
  int incident_id = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "incident_id", "%d", incident_id);
  }
};

#endif
