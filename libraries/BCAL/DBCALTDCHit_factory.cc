#include "DBCALTDCHit_factory.h"

#include <DAQ/DF1TDCHit.h>

#include <map>
#include <string>

namespace {
constexpr double kSimulatedTDCScale = 0.058;  // ns per count
}

void DBCALTDCHit_factory::DefineParameters() {
  t_scale = kSimulatedTDCScale;
  t_base = 0.0;
}

jerror_t DBCALTDCHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  LoadKeyValues(loop, "/BCAL/digi_scales", {{"BCAL_TDC_SCALE", &t_scale}});
  LoadKeyValues(loop, "/BCAL/base_time_offset", {{"BCAL_TDC_BASE_TIME_OFFSET", &t_base}});
  std::vector<double> raw;
  LoadTable(loop, "/BCAL/TDC_offsets", raw);
  FillCalibTable(time_offsets, raw);
  return NOERROR;
}

void DBCALTDCHit_factory::FillCalibTable(bcal_digi_constants_t& table,
                                         const std::vector<double>& raw) {
  bcal::FillCellPairs(table, raw, BCAL_NUM_TDC_LAYERS, "/BCAL/TDC_offsets", false);
}

double DBCALTDCHit_factory::GetConstant(const bcal_digi_constants_t& table, int module, int layer,
                                        int sector, int end) const {
  return bcal::CellConstant(table, "DBCALTDCHit_factory", BCAL_NUM_TDC_LAYERS, module, layer,
                            sector, end);
}

double DBCALTDCHit_factory::GetConstant(const bcal_digi_constants_t& table,
                                        const DBCALTDCDigiHit* digihit) const {
  return GetConstant(table, static_cast<int>(digihit->module), static_cast<int>(digihit->layer),
                     static_cast<int>(digihit->sector), digihit->end);
}

double DBCALTDCHit_factory::GetConstant(const bcal_digi_constants_t& table,
                                        const DBCALTDCHit* hit) const {
  return GetConstant(table, hit->module, hit->layer, hit->sector, hit->end);
}

double DBCALTDCHit_factory::TDCTime(const DTTabUtilities& converter,
                                    const DBCALTDCDigiHit& digihit) const {
  const DF1TDCHit* f1_hit = nullptr;
  digihit.GetSingle(f1_hit);
  const double T = f1_hit ? converter.Convert_DigiTimeToNs_F1TDC(&digihit)
                          : static_cast<double>(digihit.time) * t_scale;
  return t_base + (T - GetConstant(time_offsets, &digihit));
}

DBCALTDCHit* DBCALTDCHit_factory::MakeTDCOnlyHit(const DBCALTDCDigiHit& digihit) {
  auto* hit = new DBCALTDCHit;
  hit->module = static_cast<int>(digihit.module);
  hit->layer = static_cast<int>(digihit.layer);
  hit->sector = static_cast<int>(digihit.sector);
  hit->end = digihit.end;
  hit->cellId = DBCALGeometry::cellId(hit->module, hit->layer, hit->sector);
  return hit;
}
