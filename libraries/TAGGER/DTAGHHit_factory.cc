#include "DTAGHHit_factory.h"

#include <TAGGER/DTaggerTables.h>

namespace {
constexpr int kCounters = DTAGHGeometry::kCounterCount;
}  // namespace

DTAGHHit_factory::DTAGHHit_factory()
    : DTaggerHitFactory("DTAGHHit_factory", "/PHOTON_BEAM/hodoscope/base_time_offset",
                        "TAGH_BASE_TIME_OFFSET", "TAGH_TDC_BASE_TIME_OFFSET") {}

void DTAGHHit_factory::DefineParameters() {
  RegisterParameter("TAGHHit:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 10.0,
                    "Maximum difference in ns between a (calibrated) fADC time and F1TDC time for "
                    "them to be matched in a single hit");
  RegisterParameter("TAGHHit:ADC_THRESHOLD", ADC_THRESHOLD, 1000.0,
                    "pedestal-subtracted pulse integral threshold");
}

void DTAGHHit_factory::ClearTables() {
  for (double* table :
       {fadc_gains, fadc_pedestals, fadc_time_offsets, tdc_time_offsets, counter_quality}) {
    std::fill(table, table + kTableSize, 0.0);
  }
}

bool DTAGHHit_factory::LoadChannelTables() {
  return load_kesto_constants("fadc_gains", "gain", fadc_gains) &&
         load_kesto_constants("fadc_pedestals", "pedestal", fadc_pedestals) &&
         load_kesto_constants("fadc_time_offsets", "offset", fadc_time_offsets) &&
         load_kesto_constants("tdc_time_offsets", "offset", tdc_time_offsets) &&
         load_kesto_constants("counter_quality", "code", counter_quality);
}

bool DTAGHHit_factory::load_kesto_constants(std::string table_name, std::string column,
                                            double* dest) {
  return tagger_tables::LoadRows(
      eventLoop, "/PHOTON_BEAM/hodoscope/" + table_name, column, {{"id", kCounters}},
      [dest](const int* index, double value) { dest[index[0]] = value; });
}

void DTAGHHit_factory::OrderADCHits(std::vector<const DTAGHDigiHit*>& digihits) const {
  for (const DTAGHDigiHit* digihit : digihits)
    tagger_tables::CheckChannel("DTAGHDigiHit", "counter_id", digihit->counter_id, 1, kCounters);
}

void DTAGHHit_factory::OrderTDCHits(std::vector<const DTAGHTDCDigiHit*>& digihits) const {
  for (const DTAGHTDCDigiHit* digihit : digihits)
    tagger_tables::CheckChannel("DTAGHTDCDigiHit", "counter_id", digihit->counter_id, 1, kCounters);
}

DTAGHHit* DTAGHHit_factory::MakeADCHit(const DTAGHDigiHit& digihit, const DADCPulse& pulse) {
  const int n = digihit.counter_id;
  if (Excluded(counter_quality[n])) return nullptr;
  if (pulse.integral < ADC_THRESHOLD) return nullptr;
  auto* hit = new DTAGHHit();
  hit->counter_id = n;
  hit->E = 0.5 * (geometry_->getElow(n) + geometry_->getEhigh(n));
  hit->integral = pulse.integral;
  hit->npe_fadc = pulse.integral * fadc_a_scale * fadc_gains[n];
  hit->time_fadc = FADCTime(digihit.pulse_time, fadc_time_offsets[n]);
  hit->time_tdc = NaN();
  hit->t = hit->time_fadc;
  hit->has_fADC = true;
  hit->has_TDC = false;
  return hit;
}

DTAGHHit* DTAGHHit_factory::MakeTDCOnlyHit(const DTAGHTDCDigiHit& digihit) {
  const int n = digihit.counter_id;
  auto* hit = new DTAGHHit();
  hit->counter_id = n;
  hit->E = 0.5 * (geometry_->getElow(n) + geometry_->getEhigh(n));
  hit->time_fadc = NaN();
  hit->integral = NaN();
  hit->npe_fadc = NaN();
  hit->has_fADC = false;
  return hit;
}
