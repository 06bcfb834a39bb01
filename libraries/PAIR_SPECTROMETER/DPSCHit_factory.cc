#include "DPSCHit_factory.h"

using calibrated_hits::Format;

namespace {
constexpr int kModules = DPSGeometry::NUM_COARSE_COLUMNS;
}  // namespace

DPSCHit_factory::DPSCHit_factory() : DCalibratedHitFactory("DPSCHit_factory") {
  join_rule.candidates = DJoinRule::Candidates::kWithADCTime;
  join_rule.winner = DJoinRule::Winner::kFirst;
  join_rule.strict = false;
  join_rule.reference = DJoinRule::Reference::kHitTime;
}

void DPSCHit_factory::DefineParameters() {
  RegisterParameter("PSCHit:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 4.0,
                    "Maximum difference in ns between a (calibrated) fADC time and F1TDC time for "
                    "them to be matched in a single hit");
  RegisterParameter("PSCHit:ADC_THRESHOLD", ADC_THRESHOLD, 500.0,
                    "pedestal-subtracted pulse integral threshold");
  a_scale = 0.0001;
  t_scale = 0.0625;
  t_base = 0;
  t_tdc_base = 0;
}

DPSGeometry::Arm DPSCHit_factory::GetArm(int counter_id, int num_counters_per_arm) {
  return counter_id > num_counters_per_arm ? DPSGeometry::kSouth : DPSGeometry::kNorth;
}

int DPSCHit_factory::GetModule(int counter_id, int num_counters_per_arm) {
  return counter_id > num_counters_per_arm ? counter_id - num_counters_per_arm : counter_id;
}

bool DPSCHit_factory::HasGeometry() const {
  std::vector<const DPSGeometry*> geometries;
  eventLoop->Get(geometries);
  return !geometries.empty();
}

jerror_t DPSCHit_factory::brun(mota::JEventLoop* loop, int32_t run) {
  AnnounceRun(run);
  if (!HasGeometry()) return OBJECT_NOT_AVAILABLE;
  return LoadConstants(loop, run);
}

jerror_t DPSCHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  LoadKeyValues(loop, "/PHOTON_BEAM/pair_spectrometer/digi_scales",
                {{"PSC_ADC_ASCALE", &a_scale}, {"PSC_ADC_TSCALE", &t_scale}});
  LoadKeyValues(
      loop, "/PHOTON_BEAM/pair_spectrometer/base_time_offset",
      {{"PS_COARSE_BASE_TIME_OFFSET", &t_base}, {"PS_COARSE_TDC_BASE_TIME_OFFSET", &t_tdc_base}});
  struct CounterTable {
    const char* path;
    psc_digi_constants_t* table;
    std::vector<double> raw;
  };
  CounterTable tables[] = {
      {"/PHOTON_BEAM/pair_spectrometer/coarse/adc_pedestals", &adc_pedestals, {}},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/adc_gain_factors", &adc_gains, {}},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/adc_timing_offsets", &adc_time_offsets, {}},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/tdc_timing_offsets", &tdc_time_offsets, {}}};
  for (CounterTable& entry : tables)
    LoadTable(loop, entry.path, entry.raw);
  for (CounterTable& entry : tables) {
    // A short table (one that failed to load is empty) has no value for some counters.
    if (entry.raw.size() < static_cast<size_t>(PSC_MAX_CHANNELS)) {
      calibrated_hits::ReportAndThrow(Format("PSC table %s holds %d values (should be at least %d)",
                                             entry.path, static_cast<int>(entry.raw.size()),
                                             PSC_MAX_CHANNELS));
    }
    FillCalibTable(*entry.table, entry.raw);
  }
  return NOERROR;
}

void DPSCHit_factory::FillCalibTable(psc_digi_constants_t& table,
                                     const std::vector<double>& raw_table) {
  table.assign(kModules, {0.0, 0.0});
  for (size_t column = 0; column < static_cast<size_t>(kModules); ++column) {
    if (column + kModules >= raw_table.size()) break;
    table[column] = {raw_table[column], raw_table[column + kModules]};
  }
}

double DPSCHit_factory::GetConstant(const psc_digi_constants_t& the_table,
                                    const DPSCDigiHit* in_digihit) const {
  return GetConstant(the_table, GetArm(in_digihit->counter_id, kModules),
                     GetModule(in_digihit->counter_id, kModules));
}

double DPSCHit_factory::GetConstant(const psc_digi_constants_t& the_table,
                                    const DPSCTDCDigiHit* in_digihit) const {
  return GetConstant(the_table, GetArm(in_digihit->counter_id, kModules),
                     GetModule(in_digihit->counter_id, kModules));
}

double DPSCHit_factory::GetConstant(const psc_digi_constants_t& the_table,
                                    const DPSCHit* in_hit) const {
  return GetConstant(the_table, in_hit->arm, in_hit->module);
}

double DPSCHit_factory::GetConstant(const psc_digi_constants_t& the_table, DPSGeometry::Arm in_arm,
                                    int in_module) const {
  CheckIndex(static_cast<int>(in_arm), 0, 1,
             "Bad arm requested in DPSCHit_factory::GetConstant()! requested=%d , should be 0-%d",
             static_cast<int>(in_arm), 1);
  CheckIndex(in_module, 1, kModules,
             "Bad module # requested in DPSCHit_factory::GetConstant()! requested=%d , should be "
             "1-%d",
             in_module, kModules);
  const std::pair<double, double>& pair = Entry(the_table, static_cast<size_t>(in_module - 1));
  return in_arm == DPSGeometry::kNorth ? pair.first : pair.second;
}

jerror_t DPSCHit_factory::evnt(mota::JEventLoop* loop, int) {
  if (!HasGeometry()) return OBJECT_NOT_AVAILABLE;
  return MakeHits(loop);
}

// Every pulse's counter is tested before any hit is made.
void DPSCHit_factory::OrderADCHits(std::vector<const DPSCDigiHit*>& digihits) const {
  for (const DPSCDigiHit* digihit : digihits) {
    if (digihit->counter_id < 1 || digihit->counter_id > PSC_MAX_CHANNELS) {
      throw mota::JException(Format("DPSCDigiHit sector out of range! sector=%d (should be 1-%d)",
                                    digihit->counter_id, PSC_MAX_CHANNELS));
    }
  }
}

std::optional<double> DPSCHit_factory::PedestalWithoutIntegralRecord(
    const DPSCDigiHit& digihit) const {
  return GetConstant(adc_pedestals, &digihit);
}

DPSCHit* DPSCHit_factory::MakeADCHit(const DPSCDigiHit& digihit, const DADCPulse& pulse) {
  if (pulse.integral < ADC_THRESHOLD) return nullptr;
  auto* hit = new DPSCHit();
  hit->arm = GetArm(digihit.counter_id, kModules);
  hit->module = GetModule(digihit.counter_id, kModules);
  hit->integral = pulse.integral;
  hit->npe_fadc = GetConstant(adc_gains, &digihit) * (pulse.integral * a_scale);
  hit->time_fadc = ADCTime(digihit.pulse_time, GetConstant(adc_time_offsets, &digihit));
  hit->t = hit->time_fadc;
  hit->time_tdc = NaN();
  hit->has_fADC = true;
  hit->has_TDC = false;
  return hit;
}

bool DPSCHit_factory::SameChannel(const DPSCHit& hit, const DPSCTDCDigiHit& digihit) const {
  return hit.arm == GetArm(digihit.counter_id, kModules) &&
         hit.module == GetModule(digihit.counter_id, kModules);
}

double DPSCHit_factory::TDCOffset(const DPSCTDCDigiHit& digihit) const {
  return GetConstant(tdc_time_offsets, &digihit);
}

DPSCHit* DPSCHit_factory::FindMatch(DPSGeometry::Arm arm, int module, double T) const {
  return FindMatchWhere([&](const DPSCHit& hit) { return hit.arm == arm && hit.module == module; },
                        T);
}

DPSCHit* DPSCHit_factory::MakeTDCOnlyHit(const DPSCTDCDigiHit& digihit) {
  auto* hit = new DPSCHit();
  hit->arm = GetArm(digihit.counter_id, kModules);
  hit->module = GetModule(digihit.counter_id, kModules);
  hit->integral = NaN();
  hit->time_fadc = NaN();
  hit->npe_fadc = NaN();
  hit->has_fADC = false;
  return hit;
}

void DPSCHit_factory::SetTDCTime(DPSCHit& hit, double T) {
  hit.time_tdc = T;
  hit.has_TDC = true;
  hit.t = T;
}
