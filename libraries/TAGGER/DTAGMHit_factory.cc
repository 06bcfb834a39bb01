#include "DTAGMHit_factory.h"

#include <TAGGER/DTaggerTables.h>

namespace {
constexpr int kLastRow = DTAGMHit_factory::kRows - 1;
constexpr int kLastColumn = DTAGMGeometry::kColumnCount;
}  // namespace

DTAGMHit_factory::DTAGMHit_factory()
    : DTaggerHitFactory("DTAGMHit_factory", "/PHOTON_BEAM/microscope/base_time_offset",
                        "TAGM_BASE_TIME_OFFSET", "TAGM_TDC_BASE_TIME_OFFSET") {}

void DTAGMHit_factory::DefineParameters() {
  RegisterParameter("TAGMHit:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 10.0,
                    "Maximum difference in ns between a (calibrated) fADC time and F1TDC time for "
                    "them to be matched in a single hit");
}

void DTAGMHit_factory::ClearTables() {
  for (auto* table :
       {fadc_gains, fadc_pedestals, fadc_time_offsets, tdc_time_offsets, fiber_quality}) {
    for (int r = 0; r < kRows; ++r)
      std::fill(table[r], table[r] + kColumns, 0.0);
  }
}

bool DTAGMHit_factory::LoadChannelTables() {
  return load_kesto_constants("fadc_gains", "gain", fadc_gains) &&
         load_kesto_constants("fadc_pedestals", "pedestal", fadc_pedestals) &&
         load_kesto_constants("fadc_time_offsets", "offset", fadc_time_offsets) &&
         load_kesto_constants("tdc_time_offsets", "offset", tdc_time_offsets) &&
         load_kesto_constants("fiber_quality", "code", fiber_quality);
}

bool DTAGMHit_factory::load_kesto_constants(std::string table_name, std::string column_name,
                                            double (*dest)[kColumns]) {
  return tagger_tables::LoadRows(
      eventLoop, "/PHOTON_BEAM/microscope/" + table_name, column_name,
      {{"row", kLastRow}, {"column", kLastColumn}},
      [dest](const int* index, double value) { dest[index[0]][index[1]] = value; });
}

void DTAGMHit_factory::OrderADCHits(std::vector<const DTAGMDigiHit*>& digihits) const {
  for (const DTAGMDigiHit* digihit : digihits) {
    tagger_tables::CheckChannel("DTAGMDigiHit", "row", digihit->row, 0, kLastRow);
    tagger_tables::CheckChannel("DTAGMDigiHit", "column", digihit->column, 1, kLastColumn);
  }
}

void DTAGMHit_factory::OrderTDCHits(std::vector<const DTAGMTDCDigiHit*>& digihits) const {
  for (const DTAGMTDCDigiHit* digihit : digihits) {
    tagger_tables::CheckChannel("DTAGMTDCDigiHit", "row", digihit->row, 0, kLastRow);
    tagger_tables::CheckChannel("DTAGMTDCDigiHit", "column", digihit->column, 1, kLastColumn);
  }
}

DTAGMHit* DTAGMHit_factory::MakeADCHit(const DTAGMDigiHit& digihit, const DADCPulse& pulse) {
  const int r = digihit.row;
  const int k = digihit.column;
  if (Excluded(fiber_quality[r][k])) return nullptr;
  auto* hit = new DTAGMHit();
  hit->row = r;
  hit->column = k;
  hit->E = 0.5 * (geometry_->getElow(k) + geometry_->getEhigh(k));
  hit->integral = pulse.integral;
  hit->npix_fadc = pulse.integral * fadc_a_scale * fadc_gains[r][k];
  hit->time_fadc = FADCTime(digihit.pulse_time, fadc_time_offsets[r][k]);
  hit->t = hit->time_fadc;
  hit->time_tdc = NaN();
  hit->has_fADC = true;
  hit->has_TDC = false;
  return hit;
}

DTAGMHit* DTAGMHit_factory::MakeTDCOnlyHit(const DTAGMTDCDigiHit& digihit) {
  const int k = digihit.column;
  auto* hit = new DTAGMHit();
  hit->row = digihit.row;
  hit->column = k;
  hit->E = 0.5 * (geometry_->getElow(k) + geometry_->getEhigh(k));
  hit->time_fadc = 0;
  hit->npix_fadc = 0;
  hit->integral = 0;
  hit->has_fADC = false;
  return hit;
}
