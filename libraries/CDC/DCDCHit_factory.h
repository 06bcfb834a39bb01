#ifndef CDC_DCDCHIT_FACTORY_H
#define CDC_DCDCHIT_FACTORY_H

#include <CDC/DCDCHit.h>
#include <MOTA/JFactory.h>

#include <vector>

class DCDCDigiHit;

/// Per-straw constants: row r - 1 for ring r, entry s - 1 for straw s.
using cdc_digi_constants_t = std::vector<std::vector<double>>;

/// Calibrates the central chamber's digitised straw pulses into charge and time:
///   q = (pulse_integral - pedestal_sum * n_integral / n_pedestal) * a_scale * gain[straw]
///   t = pulse_time * t_scale - time_offset[straw] + t_base                          (ns)
/// with the pedestal taken from the pulse's own integral record. A pulse without a measured
/// time, without its pedestal or integral record, or with a bad pedestal record gives no hit.
/// The per-straw tables follow the run's geometry; a missing or short one stops the run.
class DCDCHit_factory : public mota::JFactory<DCDCHit> {
 public:
  DCDCHit_factory() = default;

  /// The constant of one straw; throws when ring or straw lies outside the run's chamber.
  double GetConstant(const cdc_digi_constants_t& table, const DCDCHit* hit) const;
  double GetConstant(const cdc_digi_constants_t& table, const DCDCDigiHit* hit) const;
  double GetConstant(const cdc_digi_constants_t& table, int ring, int straw) const;

  double a_scale = 40.0;
  double t_scale = 0.8;  ///< ns per pulse-time count
  double t_base = 0.0;   ///< ns
  cdc_digi_constants_t gains;
  cdc_digi_constants_t pedestals;
  cdc_digi_constants_t time_offsets;  ///< ns
  unsigned int maxChannels = 0;
  unsigned int Nrings = 0;
  std::vector<unsigned int> Nstraws;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

  /// The straw count of every ring of the run's geometry; sets `maxChannels` to their sum.
  void CalcNstraws(mota::JEventLoop* loop, int32_t runnumber, std::vector<unsigned int>& Nstraws);
  /// Deals the values of `raw_table`, in straw order, out to one row per ring; values beyond
  /// `maxChannels` are ignored and a short list leaves the last rows short.
  void FillCalibTable(cdc_digi_constants_t& table, const std::vector<double>& raw_table,
                      const std::vector<unsigned int>& Nstraws);

 private:
  void LoadScales(mota::JEventLoop* loop);
  void CheckTables() const;
  /// The calibrated hit of one digitised pulse, or null when the pulse gives none.
  DCDCHit* Calibrate(const DCDCDigiHit& digihit, double threshold) const;
};

#endif
