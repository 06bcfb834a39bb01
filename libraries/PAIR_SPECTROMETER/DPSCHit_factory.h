#ifndef PAIR_SPECTROMETER_DPSCHIT_FACTORY_H
#define PAIR_SPECTROMETER_DPSCHIT_FACTORY_H

#include <DAQ/DPSCDigiHit.h>
#include <DAQ/DPSCTDCDigiHit.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <utility>
#include <vector>

/// Calibrates the 16 coarse pair-spectrometer counters, counter_id 1 to 8 the north arm's
/// modules 1 to 8 and 9 to 16 the south arm's, from their ADC pulses and TDC hits:
///   A = pulse_integral - P, kept when A >= ADC_THRESHOLD                       (ADC counts)
///   npe_fadc = gain * (A * a_scale)
///   time_fadc = t_scale * pulse_time - adc_offset + t_base                             (ns)
///   T = F1 time - tdc_offset + t_tdc_base                                               (ns)
/// with P from the pulse's integral record, or the counter's table pedestal without one. A TDC
/// time joins the first hit of its counter that has an ADC part and whose current time lies
/// within DELTA_T_ADC_TDC_MAX (inclusive); otherwise it makes a hit of its own. Each flat
/// table holds the 8 north counters, then the 8 south ones; a table of fewer than 16 values
/// stops the run, and a counter outside 1-16 stops the event.
class DPSCHit_factory
    : public DCalibratedHitFactory<DPSCHit_factory, DPSCHit, DPSCDigiHit, DPSCTDCDigiHit> {
 public:
  /// One pair per module (index module - 1): the north counter's value, then the south's.
  using psc_digi_constants_t = std::vector<std::pair<double, double>>;
  static constexpr int PSC_MAX_CHANNELS = DPSGeometry::NUM_ARMS * DPSGeometry::NUM_COARSE_COLUMNS;

  DPSCHit_factory();

  psc_digi_constants_t adc_gains;
  psc_digi_constants_t adc_pedestals;
  psc_digi_constants_t adc_time_offsets;  ///< ns
  psc_digi_constants_t tdc_time_offsets;  ///< ns

  static DPSGeometry::Arm GetArm(int counter_id, int num_counters_per_arm);
  static int GetModule(int counter_id, int num_counters_per_arm);
  double GetConstant(const psc_digi_constants_t& the_table, const DPSCDigiHit* in_digihit) const;
  double GetConstant(const psc_digi_constants_t& the_table, const DPSCTDCDigiHit* in_digihit) const;
  double GetConstant(const psc_digi_constants_t& the_table, const DPSCHit* in_hit) const;
  double GetConstant(const psc_digi_constants_t& the_table, DPSGeometry::Arm in_arm,
                     int in_module) const;
  /// Lays a flat table of 16 counters out as 8 module pairs; values after the 16th are ignored.
  void FillCalibTable(psc_digi_constants_t& table, const std::vector<double>& raw_table);
  /// The first hit of the counter with an ADC part whose time lies within the window of T.
  DPSCHit* FindMatch(DPSGeometry::Arm arm, int module, double T) const;
  DPSCHit* FindMatch(const DPSCTDCDigiHit& digihit, double T) const {
    return FindMatch(GetArm(digihit.counter_id, DPSGeometry::NUM_COARSE_COLUMNS),
                     GetModule(digihit.counter_id, DPSGeometry::NUM_COARSE_COLUMNS), T);
  }

  // Hooks of the calibrated-hit shape.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  void OrderADCHits(std::vector<const DPSCDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DPSCDigiHit& digihit) const;
  DPSCHit* MakeADCHit(const DPSCDigiHit& digihit, const DADCPulse& pulse);
  double ADCTimeOf(const DPSCHit& hit) const { return hit.has_fADC ? hit.time_fadc : NaN(); }
  bool SameChannel(const DPSCHit& hit, const DPSCTDCDigiHit& digihit) const;
  double TDCOffset(const DPSCTDCDigiHit& digihit) const;
  DPSCHit* MakeTDCOnlyHit(const DPSCTDCDigiHit& digihit);
  void SetTDCTime(DPSCHit& hit, double T);

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  bool HasGeometry() const;
};

#endif
