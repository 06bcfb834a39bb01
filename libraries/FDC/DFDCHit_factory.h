#ifndef FDC_DFDCHIT_FACTORY_H
#define FDC_DFDCHIT_FACTORY_H

#include <FDC/DFDCHit.h>
#include <MOTA/JFactory.h>

#include <string>
#include <vector>

class DFDCCathodeDigiHit;
class DFDCWireDigiHit;

/// Per-plane constants: row gPlane - 1, entry element - 1 (192 strips of a cathode plane, 96
/// wires of a wire plane; the gain and pedestal rows of wire planes are empty).
using fdc_digi_constants_t = std::vector<std::vector<double>>;

/// Calibrates the forward chambers' digitised hits:
///   strips:  q = (pulse_integral - pedestal_sum * n_integral / n_pedestal) * a_scale * gain
///            pulse_height = (pulse_peak - pedestal) * gain
///            t = pulse_time * t_scale - offset + fadc_t_base                     (ns)
///   wires:   t = F1 TDC time - offset + t_base                                    (ns)
/// with the pedestal from the pulse's own integral record. A strip pulse without its pedestal
/// and integral records, with a bad pedestal record, without pedestal samples or with a
/// negative charge gives no hit. The per-package tables are read at every run; a missing or
/// short one, and a hit outside the chambers, is an exception naming it.
class DFDCHit_factory : public mota::JFactory<DFDCHit> {
 public:
  DFDCHit_factory() = default;

  /// The constant of one plane and element; throws when either lies outside the table.
  double GetConstant(const fdc_digi_constants_t& table, const DFDCHit* hit) const;
  double GetConstant(const fdc_digi_constants_t& table, const DFDCWireDigiHit* hit) const;
  double GetConstant(const fdc_digi_constants_t& table, const DFDCCathodeDigiHit* hit) const;
  double GetConstant(const fdc_digi_constants_t& table, int gPlane, int element) const;

  /// Appends the 18 planes of the package whose tables lie under `prefix`.
  void LoadPackageCalibTables(mota::JEventLoop* loop, const std::string& prefix);

  double a_scale = 12.0 / 65.0;
  double t_scale = 0.8;      ///< ns per flash-125 time count
  double t_base = 0.0;       ///< ns, added to wire times
  double fadc_t_base = 0.0;  ///< ns, added to strip times
  fdc_digi_constants_t a_gains;
  fdc_digi_constants_t a_pedestals;
  fdc_digi_constants_t timing_offsets;  ///< ns

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

 private:
  DFDCHit* CalibrateStrip(const DFDCCathodeDigiHit& digihit) const;
};

#endif
