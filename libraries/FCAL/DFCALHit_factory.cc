#include "DFCALHit_factory.h"

#include <FCAL/DFCALGeometry.h>

#include <atomic>
#include <cstdint>
#include <iostream>

using calibrated_hits::Format;
using mota::JException;

namespace {

constexpr int kBlocksPerSide = DFCALGeometry::kBlocksWide;

// Pulses met without their records in the whole process; each kind is reported 20 times.
std::atomic<int64_t> nWarningsFCALIntegral{0};
std::atomic<int64_t> nWarningsFCALPedestal{0};
constexpr int64_t kReportedWarnings = 20;

void Warn(std::atomic<int64_t>& count, const char* text) {
  const int64_t seen = ++count;
  if (seen > kReportedWarnings) return;
  std::cerr << text << std::endl;
  if (seen == kReportedWarnings) {
    std::cerr << "DFCALHit_factory: LAST WARNING (others will be suppressed)" << std::endl;
  }
}

}  // namespace

jerror_t DFCALHit_factory::init() {
  DCalibratedHitFactory::init();
  for (fcal_digi_constants_t* table : {&gains, &pedestals, &time_offsets, &block_qualities})
    table->assign(kBlocksPerSide, std::vector<double>(kBlocksPerSide, 0.0));
  a_scale = 0;
  return NOERROR;
}

const DFCALGeometry* DFCALHit_factory::Geometry(mota::JEventLoop* loop) const {
  std::vector<const DFCALGeometry*> geometries;
  loop->Get(geometries);
  return geometries.empty() ? nullptr : geometries.front();
}

jerror_t DFCALHit_factory::brun(mota::JEventLoop* loop, int32_t run) {
  // The run counts as announced even when there is no geometry to load constants for.
  static std::mutex entry_mutex;
  static std::set<int32_t> runs_entered;
  bool entered = false;
  {
    std::lock_guard<std::mutex> lock(entry_mutex);
    entered = runs_entered.insert(run).second;
  }
  if (!Geometry(loop)) return OBJECT_NOT_AVAILABLE;
  if (entered) AnnounceRun(run);
  return LoadConstants(loop, run);
}

jerror_t DFCALHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  const DFCALGeometry& geometry = *Geometry(loop);
  LoadKeyValues(loop, "/FCAL/digi_scales",
                {{"FCAL_ADC_ASCALE", &a_scale}, {"FCAL_ADC_TSCALE", &t_scale}});
  LoadKeyValues(loop, "/FCAL/base_time_offset", {{"FCAL_BASE_TIME_OFFSET", &t_base}});

  struct BlockTable {
    const char* path;
    fcal_digi_constants_t* table;
    std::vector<double> raw;
  };
  BlockTable tables[] = {{"/FCAL/gains", &gains, {}},
                         {"/FCAL/pedestals", &pedestals, {}},
                         {"/FCAL/timing_offsets", &time_offsets, {}},
                         {"/FCAL/block_quality", &block_qualities, {}}};
  for (BlockTable& entry : tables)
    LoadTable(loop, entry.path, entry.raw);
  for (BlockTable& entry : tables)
    FillCalibTable(*entry.table, entry.raw, geometry);
  return NOERROR;
}

void DFCALHit_factory::FillCalibTable(fcal_digi_constants_t& table, const std::vector<double>& raw,
                                      const DFCALGeometry& fcalGeom) {
  CheckCount(static_cast<size_t>(fcalGeom.numActiveBlocks()), FCAL_MAX_CHANNELS, false,
             "FCAL geometry is wrong size! channels=%d (should be %d)", fcalGeom.numActiveBlocks(),
             FCAL_MAX_CHANNELS);
  CheckCount(raw.size(), FCAL_MAX_CHANNELS, false,
             "FCAL constant table is wrong size! channels=%d (should be %d)",
             static_cast<int>(raw.size()), FCAL_MAX_CHANNELS);
  table.assign(kBlocksPerSide, std::vector<double>(kBlocksPerSide, 0.0));
  for (int channel = 0; channel < FCAL_MAX_CHANNELS; ++channel) {
    const int row = fcalGeom.row(channel);
    const int column = fcalGeom.column(channel);
    if (!fcalGeom.isBlockActive(row, column)) {
      throw JException(
          Format("Loading FCAL constant for inactive channel!  row=%d, col=%d", row, column));
    }
    table[row][column] = raw[channel];
  }
}

double DFCALHit_factory::GetConstant(const fcal_digi_constants_t& the_table,
                                     const DFCALDigiHit* the_digihit) const {
  return GetConstant(the_table, the_digihit->row, the_digihit->column);
}

double DFCALHit_factory::GetConstant(const fcal_digi_constants_t& the_table,
                                     const DFCALHit* the_hit) const {
  return GetConstant(the_table, the_hit->row, the_hit->column);
}

double DFCALHit_factory::GetConstant(const fcal_digi_constants_t& the_table, int in_row,
                                     int in_column) const {
  CheckIndex(in_row, 0, kBlocksPerSide - 1,
             "Bad row # requested in DFCALHit_factory::GetConstant()! requested=%d , should be %ud",
             in_row, kBlocksPerSide);
  CheckIndex(
      in_column, 0, kBlocksPerSide - 1,
      "Bad column # requested in DFCALHit_factory::GetConstant()! requested=%d , should be %ud",
      in_column, kBlocksPerSide);
  return Entry(Entry(the_table, static_cast<size_t>(in_row)), static_cast<size_t>(in_column));
}

jerror_t DFCALHit_factory::evnt(mota::JEventLoop* loop, int) {
  geometry_ = Geometry(eventLoop);
  if (!geometry_) return OBJECT_NOT_AVAILABLE;
  const jerror_t result = MakeHits(loop);
  geometry_ = nullptr;
  return result;
}

DFCALHit* DFCALHit_factory::MakeADCHit(const DFCALDigiHit& digihit, const DADCPulse& pulse) {
  const int row = digihit.row;
  const int column = digihit.column;
  if (!geometry_->isBlockActive(row, column)) {
    throw JException(
        Format("DFCALHit corresponds to inactive channel!  row=%d, col=%d", row, column));
  }
  const int quality = static_cast<int>(block_qualities[row][column]);
  if (quality == BAD || quality == NOISY) return nullptr;

  // The block's pedestal per sample; where its table holds 0, the pulse's own.
  double pedestal_per_sample = pedestals[row][column];
  const Df250PulseIntegral* integral_record = nullptr;
  digihit.GetSingle(integral_record);
  double total_pedestal = 0;
  if (integral_record) {
    if (pedestal_per_sample == 0) {
      pedestal_per_sample =
          static_cast<double>(integral_record->pedestal) / integral_record->nsamples_pedestal;
    }
    total_pedestal = pedestal_per_sample * integral_record->nsamples_integral;
  } else {
    Warn(nWarningsFCALIntegral, "ERROR! no associated FCAL integral object.");
  }
  double amplitude = 0;
  if (pulse.pedestal_record) {
    amplitude = pulse.pedestal_record->pulse_peak - pedestal_per_sample;
  } else {
    Warn(nWarningsFCALPedestal, "ERROR! no associated FCAL pedestal object.");
  }
  const double integral = digihit.pulse_integral - total_pedestal;

  auto* hit = new DFCALHit();
  hit->row = row;
  hit->column = column;
  hit->E = static_cast<float>(a_scale * gains[row][column] * integral);
  hit->t = static_cast<float>(ADCTime(digihit.pulse_time, time_offsets[row][column]));
  const DVector2 centre = geometry_->positionOnFace(row, column);
  hit->x = static_cast<float>(centre.X());
  hit->y = static_cast<float>(centre.Y());
  hit->intOverPeak = static_cast<float>(integral / amplitude);
  if (hit->E > 0 && digihit.pulse_time != 0) return hit;
  delete hit;
  return nullptr;
}
