#ifndef START_COUNTER_DSCHIT_FACTORY_H
#define START_COUNTER_DSCHIT_FACTORY_H

#include <DAQ/DSCDigiHit.h>
#include <DAQ/DSCTDCDigiHit.h>
#include <START_COUNTER/DSCHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <vector>

/// Calibrates the start counter's digitised hits, sector s using entry s - 1 of every table.
/// A flash-ADC pulse with both its pedestal and integral records and a measured time gives
///   t_fADC = pulse_time * t_scale - adc_offset + t_base                               (ns)
/// and its integral above the pedestal; an F1 TDC time
///   T = converter time - tdc_offset + t_tdc_base                                       (ns)
/// inside |T| < HIT_TIME_WINDOW joins the hit of its sector whose `t` lies closest, within
/// DELTA_T_ADC_TDC_MAX, else makes a TDC-only hit. A joined time is corrected for walk with the
/// pulse height A above pedestal,
///   T -= c0 ((A / c2)^c1 - (c3 / c2)^c1),
/// where the correction is finite (a pulse height of 0 or below keeps T). Last,
/// dE = a_scale * gain * integral above pedestal.
class DSCHit_factory
    : public DCalibratedHitFactory<DSCHit_factory, DSCHit, DSCDigiHit, DSCTDCDigiHit> {
 public:
  static constexpr int MAX_SECTORS = 30;

  DSCHit_factory() : DCalibratedHitFactory("DSCHit_factory") {
    join_rule.candidates = DJoinRule::Candidates::kWithADCTime;
    join_rule.winner = DJoinRule::Winner::kClosest;
    join_rule.strict = false;
    join_rule.reference = DJoinRule::Reference::kHitTime;
    accept_without_pedestal_record = false;
  }

  std::vector<double> a_gains;
  std::vector<double> a_pedestals;       ///< loaded for the run; the pulses carry their own
  std::vector<double> adc_time_offsets;  ///< ns
  std::vector<double> tdc_time_offsets;  ///< ns
  std::vector<std::vector<double>> timewalk_parameters;  ///< c0, c1, c2, c3 per sector
  double HIT_TIME_WINDOW = 60.0;                         ///< ns

  DSCHit* FindMatch(int sector, double T) const;
  /// Entry sector - 1 of `table`; throws for a sector outside 1 to 30.
  double GetConstant(const std::vector<double>& table, const DSCHit* hit) const;
  double GetConstant(const std::vector<double>& table, const DSCDigiHit* digihit) const;
  double GetConstant(const std::vector<double>& table, int sector) const;

  // The pattern's hooks.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  void OrderADCHits(std::vector<const DSCDigiHit*>& digihits) const;
  void OrderTDCHits(std::vector<const DSCTDCDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DSCDigiHit&) const {
    return std::nullopt;
  }
  DSCHit* MakeADCHit(const DSCDigiHit& digihit, const DADCPulse& pulse);
  double TDCOffset(const DSCTDCDigiHit& digihit) const {
    return GetConstant(tdc_time_offsets, digihit.sector);
  }
  bool AcceptTDCTime(double T, const DSCTDCDigiHit&) const {
    return std::fabs(T) < HIT_TIME_WINDOW;
  }
  DSCHit* FindMatch(const DSCTDCDigiHit& digihit, double T) const {
    return FindMatch(digihit.sector, T);
  }
  double ADCTimeOf(const DSCHit& hit) const { return hit.t_fADC; }
  DSCHit* MakeTDCOnlyHit(const DSCTDCDigiHit& digihit);
  void SetTDCTime(DSCHit& hit, double T);
  void FinishEvent(mota::JEventLoop* loop);

 private:
  /// sector - 1, after the range test of GetConstant.
  size_t CheckedIndex(int sector) const;
  /// The walk of a joined time, ns; 0 where the parameters give none that is finite.
  double TimeWalk(const DSCHit& hit) const;
};

/// ADC digitised hits by sector, then pulse time.
bool DSCHit_fadc_cmp(const DSCDigiHit* a, const DSCDigiHit* b);
/// TDC digitised hits by sector, then TDC time.
bool DSCHit_tdc_cmp(const DSCTDCDigiHit* a, const DSCTDCDigiHit* b);

#endif
