#include "DTOFHit_factory.h"

#include <TOF/DTOFGeometry.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

using calibrated_hits::Format;
using calibrated_hits::ReportAndThrow;

namespace {

// Cosmic mode, once switched on by any factory's parameter, holds for the whole process.
std::atomic<bool> COSMIC_DATA{false};

constexpr double kCosmicTDCShift = 110.0;        // ns
constexpr double kCosmicPedestalSamples = 55.0;  // samples of the cosmic pulse window
constexpr int kEndsPerPlane = 88;                // 2 ends x 44 bars

}  // namespace

void DTOFHit_factory::DefineParameters() {
  RegisterParameter(
      "TOF:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 10.0,
      "Maximum difference in ns between a (calibrated) fADC time and F1TDC time for them to be "
      "matched in a single hit");
  int analyze_cosmic_data = 0;
  RegisterParameter("TOF:COSMIC_DATA", analyze_cosmic_data, 0,
                    "Special settings for analysing cosmic data");
  if (analyze_cosmic_data > 0) COSMIC_DATA = true;
  tdc_adc_time_offset = COSMIC_DATA ? kCosmicTDCShift : 0.0;

  a_scale = 1.0 / 2.6e6;
  t_scale = 0.0625;
  t_base = 0.0;
  t_base_tdc = 0.0;
  TOF_NUM_PLANES = 2;
  TOF_NUM_BARS = 44;
}

jerror_t DTOFHit_factory::brun(mota::JEventLoop* loop, int32_t run) {
  // The run is claimed before the geometry is looked for: a run without geometry is never
  // announced in this process.
  static std::set<int> runs_announced;
  static std::mutex print_mutex;
  bool announce = false;
  {
    std::lock_guard<std::mutex> lock(print_mutex);
    announce = runs_announced.insert(run).second;
  }
  std::vector<const DTOFGeometry*> geometries;
  loop->Get(geometries);
  if (geometries.empty()) return OBJECT_NOT_AVAILABLE;
  if (announce) jout << "In DTOFHit_factory, loading constants..." << endMsg;
  return LoadConstants(loop, run);
}

jerror_t DTOFHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  std::vector<const DTOFGeometry*> geometries;
  loop->Get(geometries);
  const DTOFGeometry& geometry = *geometries.front();

  // The scales must be present, but the calibrated values of `init` stay in force.
  double unused_ascale = a_scale;
  double unused_tscale = t_scale;
  LoadKeyValues(loop, "/TOF/digi_scales",
                {{"TOF_ADC_ASCALE", &unused_ascale}, {"TOF_ADC_TSCALE", &unused_tscale}});
  LoadKeyValues(loop, "/TOF/base_time_offset",
                {{"TOF_BASE_TIME_OFFSET", &t_base}, {"TOF_TDC_BASE_TIME_OFFSET", &t_base_tdc}});

  struct PerEndTable {
    const char* path;
    const char* name;
    tof_digi_constants_t* table;
  };
  const PerEndTable tables[] = {
      {"TOF/pedestals", "/TOF/pedestals", &adc_pedestals},
      {"TOF/gains", "/TOF/gains", &adc_gains},
      {"TOF/adc_timing_offsets", "/TOF/adc_timing_offsets", &adc_time_offsets},
      {"TOF/timing_offsets", "/TOF/timing_offsets", &tdc_time_offsets},
  };
  std::vector<double> raw[4];
  for (size_t k = 0; k < 4; ++k) {
    if (loop->GetCalib(tables[k].path, raw[k])) calibrated_hits::ReportUnreadable(tables[k].name);
  }
  if (loop->GetCalib("TOF/timewalk_parms", timewalk_parameters)) {
    calibrated_hits::ReportUnreadable("/TOF/timewalk_parms");
  }
  for (size_t k = 0; k < 4; ++k) {
    const size_t needed = static_cast<size_t>(2 * geometry.NLAYERS * TOF_NUM_BARS);
    if (raw[k].size() < needed) {
      ReportAndThrow(Format("Too few values in %s! found=%zu (should be %zu)", tables[k].name,
                            raw[k].size(), needed));
    }
    FillCalibTable(*tables[k].table, raw[k], geometry);
  }
  if (timewalk_parameters.size() < TOF_MAX_CHANNELS) {
    ReportAndThrow(Format("Too few rows in /TOF/timewalk_parms! found=%zu (should be %d)",
                          timewalk_parameters.size(), TOF_MAX_CHANNELS));
  }
  for (size_t k = 0; k < TOF_MAX_CHANNELS; ++k) {
    if (timewalk_parameters[k].size() < 4) {
      ReportAndThrow(
          Format("Too few values in row %zu of /TOF/timewalk_parms! found=%zu (should "
                 "be 4)",
                 k, timewalk_parameters[k].size()));
    }
  }
  return NOERROR;
}

void DTOFHit_factory::FillCalibTable(tof_digi_constants_t& table, std::vector<double>& raw_table,
                                     const DTOFGeometry& tofGeom) {
  table.clear();
  int channel = 0;
  for (int plane = 0; plane < tofGeom.NLAYERS; ++plane) {
    table.emplace_back(TOF_NUM_BARS, std::make_pair(0.0, 0.0));
    const size_t plane_start = static_cast<size_t>(2 * plane * TOF_NUM_BARS);
    for (int i = 0; i < TOF_NUM_BARS; ++i) {
      table.back()[i] = {Entry(raw_table, plane_start + i),
                         Entry(raw_table, plane_start + TOF_NUM_BARS + i)};
      channel += 2;
    }
  }
  CheckCount(static_cast<size_t>(channel), TOF_MAX_CHANNELS, true,
             "Not enough channels for TOF table! channel=%d (should be %d)", channel,
             TOF_MAX_CHANNELS);
}

double DTOFHit_factory::GetConstant(const tof_digi_constants_t& the_table,
                                    const DTOFDigiHit* in_digihit) const {
  return GetConstant(the_table, in_digihit->plane, in_digihit->bar, in_digihit->end);
}

double DTOFHit_factory::GetConstant(const tof_digi_constants_t& the_table,
                                    const DTOFTDCDigiHit* in_digihit) const {
  return GetConstant(the_table, in_digihit->plane, in_digihit->bar, in_digihit->end);
}

double DTOFHit_factory::GetConstant(const tof_digi_constants_t& the_table,
                                    const DTOFHit* in_hit) const {
  return GetConstant(the_table, in_hit->plane, in_hit->bar, in_hit->end);
}

double DTOFHit_factory::GetConstant(const tof_digi_constants_t& the_table, int in_plane, int in_bar,
                                    int in_end) const {
  CheckIndex(in_plane, 0, TOF_NUM_PLANES - 1,
             "Bad plane # requested in DTOFHit_factory::GetConstant()! requested=%d , should be "
             "0-%d",
             in_plane, TOF_NUM_PLANES - 1);
  CheckIndex(in_bar, 1, TOF_NUM_BARS,
             "Bad layer # requested in DTOFHit_factory::GetConstant()! requested=%d , should be "
             "1-%d",
             in_bar, TOF_NUM_BARS);
  CheckIndex(in_end, 0, 1,
             "Bad end # requested in DTOFHit_factory::GetConstant()! requested=%d , should be 0-1",
             in_end);
  const auto& row = Entry(the_table, static_cast<size_t>(in_plane));
  const auto& ends = Entry(row, static_cast<size_t>(in_bar - 1));
  return in_end == 0 ? ends.first : ends.second;
}

std::optional<double> DTOFHit_factory::PedestalWithoutIntegralRecord(
    const DTOFDigiHit& digihit) const {
  return GetConstant(adc_pedestals, &digihit);
}

DTOFHit* DTOFHit_factory::MakeADCHit(const DTOFDigiHit& digihit, const DADCPulse& pulse) {
  const double adc_offset = GetConstant(adc_time_offsets, &digihit);  // tests the channel
  const double pedestal = pulse.pedestal;
  const double A = static_cast<double>(digihit.pulse_integral);
  const double dA = A - pedestal;
  if (dA < 0) return nullptr;

  auto* hit = new DTOFHit;
  hit->plane = digihit.plane;
  hit->bar = digihit.bar;
  hit->end = digihit.end;
  hit->dE = static_cast<float>(COSMIC_DATA ? A - kCosmicPedestalSamples * pedestal : dA);
  hit->t_TDC = static_cast<float>(NaN());
  hit->t_fADC = static_cast<float>(ADCTime(digihit.pulse_time, adc_offset));
  hit->t = hit->t_fADC;
  hit->has_fADC = true;
  hit->has_TDC = false;
  return hit;
}

double DTOFHit_factory::TDCTime(const DTTabUtilities& converter,
                                const DTOFTDCDigiHit& digihit) const {
  return converter.Convert_DigiTimeToNs_CAEN1290TDC(&digihit) +
         ((t_base_tdc - GetConstant(tdc_time_offsets, &digihit)) + tdc_adc_time_offset);
}

bool DTOFHit_factory::AcceptTDCTime(double T, const DTOFTDCDigiHit&) const {
  // A time that could not be converted would overwrite the ADC time of the first hit of its end.
  return !std::isnan(T);
}

DTOFHit* DTOFHit_factory::FindMatch(int plane, int bar, int end, double T) const {
  return FindMatchWhere(
      [&](const DTOFHit& hit) { return hit.plane == plane && hit.bar == bar && hit.end == end; },
      T);
}

DTOFHit* DTOFHit_factory::MakeTDCOnlyHit(const DTOFTDCDigiHit& digihit) {
  auto* hit = new DTOFHit;
  hit->plane = digihit.plane;
  hit->bar = digihit.bar;
  hit->end = digihit.end;
  hit->dE = 0.0f;
  hit->t_fADC = static_cast<float>(NaN());
  hit->has_fADC = false;
  return hit;
}

void DTOFHit_factory::SetTDCTime(DTOFHit& hit, double T) {
  hit.has_TDC = true;
  hit.t_TDC = static_cast<float>(T);
  if (hit.dE > 0) T -= TimeWalk(hit);
  hit.t = static_cast<float>(T);
}

double DTOFHit_factory::TimeWalk(const DTOFHit& hit) const {
  // Walk of a leading-edge time with the (still unscaled) amplitude A:  C1 (A^C2 - A0^C2), ns.
  const size_t row_index =
      static_cast<size_t>(kEndsPerPlane * hit.plane + TOF_NUM_BARS * hit.end + hit.bar - 1);
  const std::vector<double>& row = Entry(timewalk_parameters, row_index);
  if (row.size() < 4) {
    throw mota::JException(
        Format("TOF/timewalk_parms row %zu holds %zu values (should be 4)", row_index, row.size()));
  }
  const double C1 = row[1];
  const double C2 = row[2];
  const double A0 = row[3];
  return C1 * (std::pow(hit.dE, C2) - std::pow(A0, C2));
}

void DTOFHit_factory::FinishEvent(mota::JEventLoop*) {
  for (DTOFHit* hit : _data)
    hit->dE = static_cast<float>(hit->dE * a_scale);
}
