#ifndef TOF_DTOFHIT_FACTORY_H
#define TOF_DTOFHIT_FACTORY_H

#include <DAQ/DTOFDigiHit.h>
#include <DAQ/DTOFTDCDigiHit.h>
#include <TOF/DTOFHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <utility>
#include <vector>

class DTOFGeometry;

/// Per bar-end constants: [plane][bar - 1] holds (end 0, end 1).
using tof_digi_constants_t = std::vector<std::vector<std::pair<double, double>>>;

/// Calibrates the digitised hits of the time-of-flight bar ends. A flash-ADC pulse gives
///   A = pulse_integral - pedestal      (table pedestal, or the pulse's own integral record)
///   t_fADC = pulse_time * t_scale - adc_offset + t_base                            (ns)
/// and no hit when A < 0. A CAEN TDC time
///   T = converter time + (t_base_tdc - tdc_offset) + tdc_adc_time_offset            (ns)
/// joins the first hit of its bar end whose current `t` lies within DELTA_T_ADC_TDC_MAX, else
/// makes a TDC-only hit; a TDC time that cannot be converted (NaN) is dropped. On a hit with
/// A > 0 the joined time is corrected for walk, T -= C1 (A^C2 - A0^C2), and `t` is that time.
/// Last, dE = a_scale * A (gains are loaded but, as calibrated, not applied).
/// In cosmic mode ("TOF:COSMIC_DATA", sticky for the process) TDC times are 110 ns later and
/// A = pulse_integral - 55 * pedestal.
class DTOFHit_factory
    : public DCalibratedHitFactory<DTOFHit_factory, DTOFHit, DTOFDigiHit, DTOFTDCDigiHit> {
 public:
  static const int TOF_MAX_CHANNELS = 176;

  DTOFHit_factory() : DCalibratedHitFactory("DTOFHit_factory") {
    join_rule.candidates = DJoinRule::Candidates::kWithADCTime;
    join_rule.winner = DJoinRule::Winner::kFirst;
    join_rule.strict = false;
    join_rule.reference = DJoinRule::Reference::kHitTime;
  }

  int TOF_NUM_PLANES = 2;
  int TOF_NUM_BARS = 44;
  double t_base_tdc = 0.0;           ///< ns
  double tdc_adc_time_offset = 0.0;  ///< ns; 110 in cosmic mode
  tof_digi_constants_t adc_pedestals;
  tof_digi_constants_t adc_gains;
  tof_digi_constants_t adc_time_offsets;  ///< ns
  tof_digi_constants_t tdc_time_offsets;  ///< ns
  /// Row 88 * plane + 44 * end + bar - 1: (unused, C1, C2, A0).
  std::vector<std::vector<double>> timewalk_parameters;

  DTOFHit* FindMatch(int plane, int bar, int end, double T) const;
  /// Lays a list of 176 values (plane 0: end 0 bars 1-44, end 1; then plane 1) out by plane.
  void FillCalibTable(tof_digi_constants_t& table, std::vector<double>& raw_table,
                      const DTOFGeometry& tofGeom);

  double GetConstant(const tof_digi_constants_t& the_table, const DTOFDigiHit* in_digihit) const;
  double GetConstant(const tof_digi_constants_t& the_table, const DTOFTDCDigiHit* in_digihit) const;
  double GetConstant(const tof_digi_constants_t& the_table, const DTOFHit* in_hit) const;
  double GetConstant(const tof_digi_constants_t& the_table, int in_plane, int in_bar,
                     int in_end) const;

  // The pattern's hooks.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  std::optional<double> PedestalWithoutIntegralRecord(const DTOFDigiHit& digihit) const;
  DTOFHit* MakeADCHit(const DTOFDigiHit& digihit, const DADCPulse& pulse);
  double TDCTime(const DTTabUtilities& converter, const DTOFTDCDigiHit& digihit) const;
  bool AcceptTDCTime(double T, const DTOFTDCDigiHit& digihit) const;
  DTOFHit* FindMatch(const DTOFTDCDigiHit& digihit, double T) const {
    return FindMatch(digihit.plane, digihit.bar, digihit.end, T);
  }
  double ADCTimeOf(const DTOFHit& hit) const { return hit.t_fADC; }
  DTOFHit* MakeTDCOnlyHit(const DTOFTDCDigiHit& digihit);
  void SetTDCTime(DTOFHit& hit, double T);
  void FinishEvent(mota::JEventLoop* loop);

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override;

 private:
  /// The walk of a joined time, ns. Parameters that give no finite walk (A0 < 0 with a
  /// fractional C2) leave the hit's `t` NaN: its `t_TDC` still holds the measured time.
  double TimeWalk(const DTOFHit& hit) const;
};

#endif
