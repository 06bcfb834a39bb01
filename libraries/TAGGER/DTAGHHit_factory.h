#ifndef TAGGER_DTAGHHIT_FACTORY_H
#define TAGGER_DTAGHHIT_FACTORY_H

#include <DAQ/DTAGHDigiHit.h>
#include <DAQ/DTAGHTDCDigiHit.h>
#include <TAGGER/DTAGHGeometry.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTaggerHitFactory.h>

#include <string>

/// Calibrated tagger-hodoscope hits of counters 1 to 274. An ADC pulse of a counter flagged
/// bad or noisy gives no hit, nor one whose pedestal-subtracted integral A (pedestal from the
/// pulse's integral record, else the counter's table) lies below ADC_THRESHOLD;
/// npe_fadc = A * fadc_a_scale * gain. A hit without an ADC pulse has NaN integral, ADC time and
/// npe_fadc. A pulse or TDC hit of a counter outside 1 to 274 stops the event.
class DTAGHHit_factory : public DTaggerHitFactory<DTAGHHit_factory, DTAGHHit, DTAGHDigiHit,
                                                  DTAGHTDCDigiHit, DTAGHGeometry> {
 public:
  static constexpr int k_counter_dead = 0;
  static constexpr int k_counter_good = 1;
  static constexpr int k_counter_bad = 2;
  static constexpr int k_counter_noisy = 3;
  static constexpr int kTableSize = DTAGHGeometry::kCounterCount + 1;

  DTAGHHit_factory();

  double fadc_gains[kTableSize] = {};
  double fadc_pedestals[kTableSize] = {};     ///< over the integration window, ADC counts
  double fadc_time_offsets[kTableSize] = {};  ///< ns
  double tdc_time_offsets[kTableSize] = {};   ///< ns
  double counter_quality[kTableSize] = {};

  /// Reads the rows of "/PHOTON_BEAM/hodoscope/<table>" into `dest`, entry "id" of each row
  /// taking its `column`; false, with a message, when the table cannot be read. A row naming a
  /// counter outside 0 to 274 throws.
  bool load_kesto_constants(std::string table_name, std::string column, double* dest);

  // Hooks of the calibrated-hit shape.
  void DefineParameters();
  void ClearTables();
  bool LoadChannelTables();
  void OrderADCHits(std::vector<const DTAGHDigiHit*>& digihits) const;
  void OrderTDCHits(std::vector<const DTAGHTDCDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DTAGHDigiHit& digihit) const {
    return fadc_pedestals[digihit.counter_id];
  }
  DTAGHHit* MakeADCHit(const DTAGHDigiHit& digihit, const DADCPulse& pulse);
  bool SameChannel(const DTAGHHit& hit, const DTAGHTDCDigiHit& digihit) const {
    return hit.counter_id == digihit.counter_id;
  }
  double TDCOffset(const DTAGHTDCDigiHit& digihit) const {
    return tdc_time_offsets[digihit.counter_id];
  }
  DTAGHHit* MakeTDCOnlyHit(const DTAGHTDCDigiHit& digihit);
};

#endif
