#ifndef BCAL_DBCALTDCHIT_FACTORY_H
#define BCAL_DBCALTDCHIT_FACTORY_H

#include <BCAL/DBCALDigiConstants.h>
#include <BCAL/DBCALTDCHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <vector>

/// Calibrates the barrel's TDC hits (layers 1 to 3), one hit per digitised hit:
///   t = t_base + (T - offset[cell, end])                                          (ns)
/// with T the event converter's F1 TDC time for raw data, or time x t_scale (0.058 ns per
/// count unless the calibration says otherwise) for simulated hits without an F1 TDC record.
/// The barrel's TDC readout has no fADC to join.
class DBCALTDCHit_factory
    : public DCalibratedHitFactory<DBCALTDCHit_factory, DBCALTDCHit, DNoDigiHit, DBCALTDCDigiHit> {
 public:
  DBCALTDCHit_factory() : DCalibratedHitFactory("DBCALTDCHit_factory") {}

  static const int BCAL_NUM_MODULES = 48;
  static const int BCAL_NUM_TDC_LAYERS = 3;
  static const int BCAL_NUM_SECTORS = 4;
  static const int BCAL_MAX_TDC_CHANNELS = 1152;

  static int GetCalibIndex(int module, int layer, int sector) {
    return BCAL_NUM_TDC_LAYERS * BCAL_NUM_SECTORS * (module - 1) + BCAL_NUM_SECTORS * (layer - 1) +
           (sector - 1);
  }
  void FillCalibTable(bcal_digi_constants_t& table, const std::vector<double>& raw);
  double GetConstant(const bcal_digi_constants_t& table, int module, int layer, int sector,
                     int end) const;
  double GetConstant(const bcal_digi_constants_t& table, const DBCALTDCDigiHit* digihit) const;
  double GetConstant(const bcal_digi_constants_t& table, const DBCALTDCHit* hit) const;

  bcal_digi_constants_t time_offsets;  ///< ns

  // Hooks of the calibrated-hit shape.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  double TDCTime(const DTTabUtilities& converter, const DBCALTDCDigiHit& digihit) const;
  DBCALTDCHit* MakeTDCOnlyHit(const DBCALTDCDigiHit& digihit);
  void SetTDCTime(DBCALTDCHit& hit, double T) { hit.t = static_cast<float>(T); }
};

#endif
