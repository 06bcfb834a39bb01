#include "DPSHit_factory.h"

using calibrated_hits::Format;

namespace {
constexpr int kArms = DPSGeometry::NUM_ARMS;
constexpr int kColumns = DPSGeometry::NUM_FINE_COLUMNS;
}  // namespace

void DPSHit_factory::DefineParameters() {
  RegisterParameter("PSHit:ADC_THRESHOLD", ADC_THRESHOLD, 500.0,
                    "pedestal-subtracted pulse integral threshold");
  t_base = 0;
  a_scale = 0.0001;
  t_scale = 0.0625;
}

const DPSGeometry* DPSHit_factory::Geometry() const {
  std::vector<const DPSGeometry*> geometries;
  eventLoop->Get(geometries);
  return geometries.empty() ? nullptr : geometries.front();
}

jerror_t DPSHit_factory::brun(mota::JEventLoop* loop, int32_t run) {
  AnnounceRun(run);
  if (!Geometry()) return OBJECT_NOT_AVAILABLE;
  return LoadConstants(loop, run);
}

jerror_t DPSHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  const DPSGeometry& geometry = *Geometry();
  LoadKeyValues(loop, "/PHOTON_BEAM/pair_spectrometer/digi_scales",
                {{"PS_ADC_ASCALE", &a_scale}, {"PS_ADC_TSCALE", &t_scale}});
  LoadKeyValues(loop, "/PHOTON_BEAM/pair_spectrometer/base_time_offset",
                {{"PS_FINE_BASE_TIME_OFFSET", &t_base}});
  FillCalibTable(adc_pedestals, "/PHOTON_BEAM/pair_spectrometer/fine/adc_pedestals", geometry);
  FillCalibTable(adc_gains, "/PHOTON_BEAM/pair_spectrometer/fine/adc_gain_factors", geometry);
  FillCalibTable(adc_time_offsets, "/PHOTON_BEAM/pair_spectrometer/fine/adc_timing_offsets",
                 geometry);
  return NOERROR;
}

void DPSHit_factory::FillCalibTable(ps_digi_constants_t& table, const std::string& name,
                                    const DPSGeometry&) {
  LoadTable(eventLoop, name, table);
  CheckCount(table.size(), kColumns, true,
             "PS table loaded with wrong size! number of columns=%d (should be %d)",
             static_cast<int>(table.size()), kColumns);
  for (size_t column = 0; column < table.size(); ++column) {
    CheckCount(table[column].size(), kArms, true,
               "PS table loaded with wrong size! column=%d number of arms=%d (should be %d)",
               static_cast<int>(column), static_cast<int>(table[column].size()), kArms);
  }
}

double DPSHit_factory::GetConstant(const ps_digi_constants_t& the_table,
                                   const DPSDigiHit* the_digihit,
                                   const DPSGeometry& geometry) const {
  return GetConstant(the_table, the_digihit->arm, the_digihit->column, geometry);
}

double DPSHit_factory::GetConstant(const ps_digi_constants_t& the_table, const DPSHit* the_hit,
                                   const DPSGeometry& geometry) const {
  return GetConstant(the_table, the_hit->arm, the_hit->column, geometry);
}

double DPSHit_factory::GetConstant(const ps_digi_constants_t& the_table, DPSGeometry::Arm in_arm,
                                   int in_column, const DPSGeometry&) const {
  // The arm is tested as an unsigned number, so a negative arm fails too.
  const unsigned int arm = static_cast<unsigned int>(in_arm);
  if (arm > 1u) {
    calibrated_hits::ReportAndThrow(
        Format("Bad arm requested in DPSHit_factory::GetConstant()! requested=%d , should be 0-%d",
               static_cast<int>(in_arm), kArms - 1));
  }
  CheckIndex(in_column, 1, kColumns,
             "Bad column # requested in DPSHit_factory::GetConstant()! requested=%d , should be "
             "1-%d",
             in_column, kColumns);
  return Entry(Entry(the_table, static_cast<size_t>(in_column - 1)), arm);
}

jerror_t DPSHit_factory::evnt(mota::JEventLoop* loop, int) {
  geometry_ = Geometry();
  if (!geometry_) return OBJECT_NOT_AVAILABLE;
  const jerror_t result = MakeHits(loop);
  geometry_ = nullptr;
  return result;
}

// Every pulse's arm and column are tested before any hit is made.
void DPSHit_factory::OrderADCHits(std::vector<const DPSDigiHit*>& digihits) const {
  for (const DPSDigiHit* digihit : digihits) {
    const int arm = static_cast<int>(digihit->arm);
    if (arm < 0 || arm >= kArms) {
      throw mota::JException(
          Format("DPSDigiHit arm out of range! arm=%d (should be 0-%d)", arm, kArms - 1));
    }
    if (digihit->column < 1 || digihit->column > kColumns) {
      throw mota::JException(Format("DPSDigiHit column out of range! column=%d (should be 1-%d)",
                                    digihit->column, kColumns));
    }
  }
}

std::optional<double> DPSHit_factory::PedestalWithoutIntegralRecord(
    const DPSDigiHit& digihit) const {
  return GetConstant(adc_pedestals, &digihit, *geometry_);
}

DPSHit* DPSHit_factory::MakeADCHit(const DPSDigiHit& digihit, const DADCPulse& pulse) {
  if (pulse.integral < ADC_THRESHOLD) return nullptr;
  auto* hit = new DPSHit();
  hit->arm = digihit.arm;
  hit->column = digihit.column;
  hit->integral = pulse.integral;
  hit->npix_fadc = ADCEnergy(GetConstant(adc_gains, &digihit, *geometry_), pulse);
  hit->t = ADCTime(digihit.pulse_time, GetConstant(adc_time_offsets, &digihit, *geometry_));
  hit->E = 0.5 * (geometry_->getElow(digihit.arm, digihit.column) +
                  geometry_->getEhigh(digihit.arm, digihit.column));
  return hit;
}
