#ifndef BCAL_DBCALHIT_FACTORY_H
#define BCAL_DBCALHIT_FACTORY_H

#include <BCAL/DBCALDigiConstants.h>
#include <BCAL/DBCALHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <optional>
#include <vector>

/// Calibrates the barrel's fADC pulses into hits of energy and time, per cell and end:
///   E = gain * (I - P)  when I > 0, else 0      (GeV; P = pedestal sum * n_int / n_ped)
///   t = pulse_time * t_scale - time_offset + t_base                                (ns)
/// with the pedestal of the pulse's own integral record. Simulated pulses (no records,
/// `pedestal` and `QF` 1) take no pedestal; a raw pulse without integral record, or whose
/// pedestal record shows a pedestal or peak of 0, gives no hit. No other scale is applied.
/// The per-cell lists follow the run; a short or missing one stops the run's loading.
class DBCALHit_factory : public DCalibratedHitFactory<DBCALHit_factory, DBCALHit, DBCALDigiHit> {
 public:
  DBCALHit_factory();

  static const int BCAL_NUM_MODULES = 48;
  static const int BCAL_NUM_LAYERS = 4;
  static const int BCAL_NUM_SECTORS = 4;
  static const int BCAL_MAX_CHANNELS = 1536;

  static int GetCalibIndex(int module, int layer, int sector) {
    return BCAL_NUM_LAYERS * BCAL_NUM_SECTORS * (module - 1) + BCAL_NUM_SECTORS * (layer - 1) +
           (sector - 1);
  }
  void FillCalibTable(bcal_digi_constants_t& table, const std::vector<double>& raw,
                      const char* namepath = "");
  double GetConstant(const bcal_digi_constants_t& table, int module, int layer, int sector,
                     int end) const;
  double GetConstant(const bcal_digi_constants_t& table, const DBCALDigiHit* digihit) const;
  double GetConstant(const bcal_digi_constants_t& table, const DBCALHit* hit) const;

  bool PRINTCALIBRATION = false;
  bcal_digi_constants_t gains;         ///< GeV per integral count
  bcal_digi_constants_t pedestals;     ///< kept; each hit uses its own pulse's pedestal
  bcal_digi_constants_t time_offsets;  ///< ns

  // Hooks of the calibrated-hit shape.
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  std::optional<double> PedestalWithoutIntegralRecord(const DBCALDigiHit& digihit) const;
  DBCALHit* MakeADCHit(const DBCALDigiHit& digihit, const DADCPulse& pulse);
};

#endif
