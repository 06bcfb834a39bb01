#include "DBCALHit_factory.h"

#include <map>
#include <string>

DBCALHit_factory::DBCALHit_factory() : DCalibratedHitFactory("DBCALHit_factory") {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("BCALHIT:PRINTCALIBRATION", PRINTCALIBRATION,
                                "Print the calibration parameters.");
  }
}

jerror_t DBCALHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  std::map<std::string, double> scales;
  LoadTable(loop, "/BCAL/digi_scales", scales);
  calibrated_hits::TakeKeys(scales, "/BCAL/digi_scales",
                            {{"BCAL_ADC_ASCALE", &a_scale}, {"BCAL_ADC_TSCALE", &t_scale}});
  if (PRINTCALIBRATION && scales.count("BCAL_ADC_TSCALE")) {
    jout << "DBCALHit_factory >>BCAL_ADC_TSCALE = " << t_scale << endMsg;
  }
  std::map<std::string, double> base_time;
  LoadTable(loop, "/BCAL/base_time_offset", base_time);
  calibrated_hits::TakeKeys(base_time, "/BCAL/base_time_offset",
                            {{"BCAL_BASE_TIME_OFFSET", &t_base}});
  if (PRINTCALIBRATION && base_time.count("BCAL_BASE_TIME_OFFSET")) {
    jout << "DBCALHit_factory >>BCAL_BASE_TIME_OFFSET = " << t_base << endMsg;
  }

  struct PerCellList {
    const char* namepath;
    const char* printed;
    bcal_digi_constants_t* table;
    std::vector<double> raw;
  };
  PerCellList lists[] = {
      {"/BCAL/ADC_gains", "DBCALHit_factory >> raw_gains", &gains, {}},
      {"/BCAL/ADC_pedestals", "DBCALHit_factory >> raw_pedestals", &pedestals, {}},
      {"/BCAL/ADC_timing_offsets", "DBCALHit_factory >> raw_time_offsets", &time_offsets, {}},
  };
  for (PerCellList& list : lists)
    LoadTable(loop, list.namepath, list.raw);
  for (PerCellList& list : lists) {
    if (PRINTCALIBRATION) jout << list.printed << endMsg;
    FillCalibTable(*list.table, list.raw, list.namepath);
  }
  return NOERROR;
}

void DBCALHit_factory::FillCalibTable(bcal_digi_constants_t& table, const std::vector<double>& raw,
                                      const char* namepath) {
  bcal::FillCellPairs(table, raw, BCAL_NUM_LAYERS, namepath, PRINTCALIBRATION);
}

double DBCALHit_factory::GetConstant(const bcal_digi_constants_t& table, int module, int layer,
                                     int sector, int end) const {
  return bcal::CellConstant(table, "DBCALHit_factory", BCAL_NUM_LAYERS, module, layer, sector, end);
}

double DBCALHit_factory::GetConstant(const bcal_digi_constants_t& table,
                                     const DBCALDigiHit* digihit) const {
  return GetConstant(table, digihit->module, digihit->layer, digihit->sector, digihit->end);
}

double DBCALHit_factory::GetConstant(const bcal_digi_constants_t& table,
                                     const DBCALHit* hit) const {
  return GetConstant(table, hit->module, hit->layer, hit->sector, hit->end);
}

std::optional<double> DBCALHit_factory::PedestalWithoutIntegralRecord(
    const DBCALDigiHit& digihit) const {
  // The simulated-event source marks its pulses, whose integrals carry no pedestal, with a
  // pedestal and quality factor of 1. A raw pulse without its integral record has no known
  // pedestal and gives no hit.
  if (digihit.pedestal == 1 && digihit.QF == 1) return 0.0;
  return std::nullopt;
}

DBCALHit* DBCALHit_factory::MakeADCHit(const DBCALDigiHit& digihit, const DADCPulse& pulse) {
  const double gain = GetConstant(gains, &digihit);
  const double energy = digihit.pulse_integral > 0 ? gain * pulse.integral : 0.0;
  const double time = ADCTime(digihit.pulse_time, GetConstant(time_offsets, &digihit));

  auto* hit = new DBCALHit;
  hit->module = digihit.module;
  hit->layer = digihit.layer;
  hit->sector = digihit.sector;
  hit->end = digihit.end;
  hit->E = static_cast<float>(energy);
  hit->t = static_cast<float>(time);
  hit->cellId = DBCALGeometry::cellId(digihit.module, digihit.layer, digihit.sector);
  return hit;
}
