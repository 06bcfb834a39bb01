#include "DSCHit_factory.h"

#include <algorithm>
#include <cmath>
#include <utility>

using calibrated_hits::Format;

bool DSCHit_fadc_cmp(const DSCDigiHit* a, const DSCDigiHit* b) {
  if (a->sector != b->sector) return a->sector < b->sector;
  return a->pulse_time < b->pulse_time;
}

bool DSCHit_tdc_cmp(const DSCTDCDigiHit* a, const DSCTDCDigiHit* b) {
  if (a->sector != b->sector) return a->sector < b->sector;
  return a->time < b->time;
}

void DSCHit_factory::DefineParameters() {
  RegisterParameter(
      "SC:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 20.0,
      "Maximum difference in ns between a (calibrated) fADC time and F1TDC time for them to be "
      "matched in a single hit");
  RegisterParameter("SC:HIT_TIME_WINDOW", HIT_TIME_WINDOW, 60.0,
                    "Time window of trigger corrected TDC time in which a hit in in the TDC will "
                    "match to a hit in the fADC to form an ST hit");
  RegisterParameter("SC:ADC_THRESHOLD", ADC_THRESHOLD, 120.0, "Software pulse integral threshold");
  t_base = 0;
  a_scale = 1.0e-4;
  t_scale = 0.0625;
  t_tdc_base = 0;
}

jerror_t DSCHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  LoadKeyValues(loop, "/START_COUNTER/digi_scales",
                {{"SC_ADC_ASCALE", &a_scale}, {"SC_ADC_TSCALE", &t_scale}});
  LoadKeyValues(loop, "/START_COUNTER/base_time_offset",
                {{"SC_BASE_TIME_OFFSET", &t_base}, {"SC_TDC_BASE_TIME_OFFSET", &t_tdc_base}});
  LoadTable(loop, "/START_COUNTER/gains", a_gains);
  LoadTable(loop, "/START_COUNTER/pedestals", a_pedestals);
  LoadTable(loop, "/START_COUNTER/adc_timing_offsets", adc_time_offsets);
  LoadTable(loop, "/START_COUNTER/tdc_timing_offsets", tdc_time_offsets);
  LoadTable(loop, "/START_COUNTER/timewalk_parms", timewalk_parameters);

  // The hit making reads one entry a sector of these; a short table stops the run here.
  const std::pair<const char*, size_t> used[] = {
      {"/START_COUNTER/gains", a_gains.size()},
      {"/START_COUNTER/adc_timing_offsets", adc_time_offsets.size()},
      {"/START_COUNTER/tdc_timing_offsets", tdc_time_offsets.size()},
      {"/START_COUNTER/timewalk_parms", timewalk_parameters.size()},
  };
  for (const auto& [path, entries] : used) {
    if (entries < MAX_SECTORS) {
      calibrated_hits::ReportAndThrow(
          Format("Bad # of sectors in %s! found=%zu , should be %d", path, entries, MAX_SECTORS));
    }
  }
  for (size_t k = 0; k < MAX_SECTORS; ++k) {
    if (timewalk_parameters[k].size() < 4) {
      calibrated_hits::ReportAndThrow(
          Format("Bad # of parameters in /START_COUNTER/timewalk_parms for sector %zu! found=%zu "
                 ", should be 4",
                 k + 1, timewalk_parameters[k].size()));
    }
  }
  return NOERROR;
}

void DSCHit_factory::OrderADCHits(std::vector<const DSCDigiHit*>& digihits) const {
  std::sort(digihits.begin(), digihits.end(), DSCHit_fadc_cmp);
}

void DSCHit_factory::OrderTDCHits(std::vector<const DSCTDCDigiHit*>& digihits) const {
  std::sort(digihits.begin(), digihits.end(), DSCHit_tdc_cmp);
}

DSCHit* DSCHit_factory::MakeADCHit(const DSCDigiHit& digihit, const DADCPulse& pulse) {
  if (!pulse.integral_record) return nullptr;
  if (digihit.pulse_time == 0) return nullptr;
  auto* hit = new DSCHit;
  hit->sector = digihit.sector;
  hit->dE = static_cast<float>(pulse.integral);  // scaled once the TDC times are in
  hit->t_fADC = static_cast<float>(
      ADCTime(digihit.pulse_time, GetConstant(adc_time_offsets, digihit.sector)));
  hit->t_TDC = static_cast<float>(NaN());
  hit->has_TDC = false;
  hit->has_fADC = true;
  hit->t = hit->t_fADC;
  hit->pulse_height = static_cast<float>(static_cast<double>(pulse.pedestal_record->pulse_peak) -
                                         static_cast<double>(pulse.pedestal_record->pedestal));
  return hit;
}

DSCHit* DSCHit_factory::MakeTDCOnlyHit(const DSCTDCDigiHit& digihit) {
  auto* hit = new DSCHit;
  hit->sector = digihit.sector;
  hit->dE = 0.0f;
  hit->t_fADC = static_cast<float>(NaN());
  hit->has_fADC = false;
  return hit;
}

DSCHit* DSCHit_factory::FindMatch(int sector, double T) const {
  return FindMatchWhere([sector](const DSCHit& hit) { return hit.sector == sector; }, T);
}

void DSCHit_factory::SetTDCTime(DSCHit& hit, double T) {
  hit.has_TDC = true;
  hit.t_TDC = static_cast<float>(T);
  if (hit.dE > 0) T -= TimeWalk(hit);
  hit.t = static_cast<float>(T);
}

double DSCHit_factory::TimeWalk(const DSCHit& hit) const {
  const double A = hit.pulse_height;
  if (!(A > 0)) return 0.0;
  const std::vector<double>& row = Entry(timewalk_parameters, CheckedIndex(hit.sector));
  const double c0 = row[0];
  const double c1 = row[1];
  const double c2 = row[2];
  const double c3 = row[3];
  const double walk = c0 * (std::pow(A / c2, c1) - std::pow(c3 / c2, c1));
  return std::isfinite(walk) ? walk : 0.0;
}

void DSCHit_factory::FinishEvent(mota::JEventLoop*) {
  for (DSCHit* hit : _data)
    hit->dE = static_cast<float>(hit->dE * (a_scale * GetConstant(a_gains, hit->sector)));
}

double DSCHit_factory::GetConstant(const std::vector<double>& table, const DSCHit* hit) const {
  return GetConstant(table, hit->sector);
}

double DSCHit_factory::GetConstant(const std::vector<double>& table,
                                   const DSCDigiHit* digihit) const {
  return GetConstant(table, digihit->sector);
}

double DSCHit_factory::GetConstant(const std::vector<double>& table, int sector) const {
  return Entry(table, CheckedIndex(sector));
}

size_t DSCHit_factory::CheckedIndex(int sector) const {
  CheckIndex(
      sector, 1, MAX_SECTORS,
      "Bad sector # requested in DSCHit_factory::GetConstant()! requested=%d , should be %ud",
      sector, MAX_SECTORS);
  return static_cast<size_t>(sector - 1);
}
