#ifndef TAGGER_DTAGMHIT_FACTORY_H
#define TAGGER_DTAGMHIT_FACTORY_H

#include <DAQ/DTAGMDigiHit.h>
#include <DAQ/DTAGMTDCDigiHit.h>
#include <TAGGER/DTAGMGeometry.h>
#include <TAGGER/DTAGMHit.h>
#include <TAGGER/DTaggerHitFactory.h>

#include <string>

/// Calibrated tagger-microscope hits of fibre channels (row 0 to 5, column 1 to 102); the
/// constants belong to the channel, the photon energy to the column. An ADC pulse of a fibre
/// flagged bad or noisy gives no hit; there is no threshold, so a pulse below its pedestal
/// gives a negative integral; npix_fadc = A * fadc_a_scale * gain. A hit without an ADC pulse
/// has 0 integral, ADC time and npix_fadc, and is never joined by a later TDC time. A pulse
/// or TDC hit outside the rows or columns stops the event.
class DTAGMHit_factory : public DTaggerHitFactory<DTAGMHit_factory, DTAGMHit, DTAGMDigiHit,
                                                  DTAGMTDCDigiHit, DTAGMGeometry> {
 public:
  static constexpr int k_fiber_dead = 0;
  static constexpr int k_fiber_good = 1;
  static constexpr int k_fiber_bad = 2;
  static constexpr int k_fiber_noisy = 3;
  static constexpr int kRows = 6;
  static constexpr int kColumns = DTAGMGeometry::kColumnCount + 1;

  DTAGMHit_factory();

  double fadc_gains[kRows][kColumns] = {};
  double fadc_pedestals[kRows][kColumns] = {};     ///< over the integration window, ADC counts
  double fadc_time_offsets[kRows][kColumns] = {};  ///< ns
  double tdc_time_offsets[kRows][kColumns] = {};   ///< ns
  double fiber_quality[kRows][kColumns] = {};

  /// Reads the rows of "/PHOTON_BEAM/microscope/<table>" into `dest`, entry [row][column] of
  /// each row taking its `column_name`; false, with a message, when the table cannot be read. A
  /// row naming a row outside 0 to 5 or a column outside 0 to 102 throws.
  bool load_kesto_constants(std::string table_name, std::string column_name,
                            double (*dest)[kColumns]);

  // Hooks of the calibrated-hit shape.
  void DefineParameters();
  void ClearTables();
  bool LoadChannelTables();
  void OrderADCHits(std::vector<const DTAGMDigiHit*>& digihits) const;
  void OrderTDCHits(std::vector<const DTAGMTDCDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DTAGMDigiHit& digihit) const {
    return fadc_pedestals[digihit.row][digihit.column];
  }
  DTAGMHit* MakeADCHit(const DTAGMDigiHit& digihit, const DADCPulse& pulse);
  bool SameChannel(const DTAGMHit& hit, const DTAGMTDCDigiHit& digihit) const {
    return hit.row == digihit.row && hit.column == digihit.column;
  }
  double TDCOffset(const DTAGMTDCDigiHit& digihit) const {
    return tdc_time_offsets[digihit.row][digihit.column];
  }
  DTAGMHit* MakeTDCOnlyHit(const DTAGMTDCDigiHit& digihit);
};

#endif
