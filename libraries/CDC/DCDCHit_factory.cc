#include "DCDCHit_factory.h"

#include <DAQ/DCDCDigiHit.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DCalibratedHitFactory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>

using calibrated_hits::Format;
using calibrated_hits::ReportAndThrow;
using mota::JException;

namespace {

// Charge threshold shared by the factories of every event loop.
std::atomic<double> DIGI_THRESHOLD{-1000000.0};
std::mutex threshold_mutex;

constexpr unsigned int kDefaultStraws = 3522;

}  // namespace

jerror_t DCDCHit_factory::init() {
  if (gPARMS) {
    std::lock_guard<std::mutex> lock(threshold_mutex);
    double threshold = DIGI_THRESHOLD.load();
    gPARMS->SetDefaultParameter(
        "CDC:DIGI_THRESHOLD", threshold,
        "Do not convert CDC digitized hits into DCDCHit objects that would have q less than this");
    DIGI_THRESHOLD.store(threshold);
  }
  Nrings = 0;
  maxChannels = kDefaultStraws;
  a_scale = 40.0;
  t_scale = 0.8;
  t_base = 0.0;
  return NOERROR;
}

jerror_t DCDCHit_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  static std::set<int32_t> runs_announced;
  static std::mutex print_mutex;
  bool announce = false;
  {
    std::lock_guard<std::mutex> lock(print_mutex);
    announce = runs_announced.insert(runnumber).second;
  }

  CalcNstraws(loop, runnumber, Nstraws);
  Nrings = static_cast<unsigned int>(Nstraws.size());
  if (announce) jout << "In DCDCHit_factory, loading constants..." << endMsg;

  LoadScales(loop);

  struct PerStrawTable {
    const char* path;
    cdc_digi_constants_t* table;
  };
  const PerStrawTable per_straw[] = {
      {"/CDC/wire_gains", &gains},
      {"/CDC/pedestals", &pedestals},
      {"/CDC/timing_offsets", &time_offsets},
  };
  for (const PerStrawTable& entry : per_straw) {
    std::vector<double> raw;
    if (loop->GetCalib(entry.path, raw)) calibrated_hits::ReportUnreadable(entry.path);
    FillCalibTable(*entry.table, raw, Nstraws);
  }
  CheckTables();
  return NOERROR;
}

void DCDCHit_factory::LoadScales(mota::JEventLoop* loop) {
  std::map<std::string, double> scales;
  if (loop->GetCalib("/CDC/digi_scales", scales))
    calibrated_hits::ReportUnreadable("/CDC/digi_scales");
  calibrated_hits::TakeKeys(scales, "/CDC/digi_scales",
                            {{"CDC_ADC_ASCALE", &a_scale}, {"CDC_ADC_TSCALE", &t_scale}});

  std::map<std::string, double> base_time;
  if (loop->GetCalib("/CDC/base_time_offset", base_time)) {
    calibrated_hits::ReportUnreadable("/CDC/base_time_offset");
  }
  calibrated_hits::TakeKeys(base_time, "/CDC/base_time_offset",
                            {{"CDC_BASE_TIME_OFFSET", &t_base}});
}

void DCDCHit_factory::CheckTables() const {
  struct Check {
    const cdc_digi_constants_t* table;
    const char* message;
  };
  const Check checks[] = {
      {&gains, "Bad # of straws for CDC gain from KESTO! KESTO=%zu , should be %d for ring %d"},
      {&pedestals,
       "Bad # of straws for CDC pedestal from KESTO! KESTO=%zu , should be %d for ring %d"},
      {&time_offsets,
       "Bad # of straws for CDC time_offset from KESTO! KESTO=%zu , should be %d for ring %d"},
  };
  for (unsigned int iring = 0; iring < Nrings; ++iring) {
    for (const Check& check : checks) {
      const size_t found = (*check.table)[iring].size();
      if (found != Nstraws[iring]) {
        ReportAndThrow(Format(check.message, found, static_cast<int>(Nstraws[iring]),
                              static_cast<int>(iring + 1)));
      }
    }
  }
}

void DCDCHit_factory::CalcNstraws(mota::JEventLoop* loop, int32_t runnumber,
                                  std::vector<unsigned int>& straw_counts) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app) throw JException("DCDCHit_factory: the event loop's application is no DApplication");
  DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber));
  std::vector<std::vector<DCDCWire*>> rings;
  geometry->GetCDCWires(rings);

  maxChannels = 0;
  straw_counts.clear();
  for (auto& ring : rings) {
    straw_counts.push_back(static_cast<unsigned int>(ring.size()));
    maxChannels += static_cast<unsigned int>(ring.size());
    for (DCDCWire* wire : ring)
      delete wire;
  }
}

void DCDCHit_factory::FillCalibTable(cdc_digi_constants_t& table,
                                     const std::vector<double>& raw_table,
                                     const std::vector<unsigned int>& straw_counts) {
  table.assign(straw_counts.size(), {});
  if (raw_table.empty() || maxChannels == 0) return;
  const size_t usable = std::min<size_t>(raw_table.size(), maxChannels);
  size_t next = 0;
  for (size_t iring = 0; iring < straw_counts.size() && next < usable; ++iring) {
    for (unsigned int istraw = 0; istraw < straw_counts[iring] && next < usable; ++istraw) {
      table[iring].push_back(raw_table[next++]);
    }
  }
}

jerror_t DCDCHit_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DCDCDigiHit*> digihits;
  loop->Get(digihits);
  const double threshold = DIGI_THRESHOLD.load();
  for (const DCDCDigiHit* digihit : digihits) {
    if (digihit->pulse_time == 0) continue;  // no time measured
    const int ring = digihit->ring;
    const int straw = digihit->straw;
    if (ring < 1 || ring > static_cast<int>(Nrings)) {
      throw JException(
          Format("DCDCDigiHit ring out of range! ring=%d (should be 1-%d)", ring, Nrings));
    }
    const int nstraws = static_cast<int>(Nstraws[ring - 1]);
    if (straw < 1 || straw > nstraws) {
      throw JException(
          Format("DCDCDigiHit straw out of range! straw=%d for ring=%d (should be 1-%d)", straw,
                 ring, nstraws));
    }
    if (DCDCHit* hit = Calibrate(*digihit, threshold)) _data.push_back(hit);
  }
  return NOERROR;
}

DCDCHit* DCDCHit_factory::Calibrate(const DCDCDigiHit& digihit, double threshold) const {
  const auto pulse = calibrated_hits::F125PulseOf(digihit);
  if (!pulse) return nullptr;

  const int iring = digihit.ring - 1;
  const int istraw = digihit.straw - 1;
  const double gain = a_scale * gains[iring][istraw];
  const double q = (static_cast<double>(digihit.pulse_integral) - pulse->window_pedestal) * gain;
  if (q < threshold) return nullptr;

  auto* hit = new DCDCHit;
  hit->ring = digihit.ring;
  hit->straw = digihit.straw;
  hit->q = static_cast<float>(q);
  hit->t = static_cast<float>(static_cast<double>(digihit.pulse_time) * t_scale -
                              time_offsets[iring][istraw] + t_base);
  hit->d = 0.0f;
  hit->itrack = -1;
  hit->ptype = 0;
  hit->AddAssociatedObject(&digihit);
  return hit;
}

double DCDCHit_factory::GetConstant(const cdc_digi_constants_t& table, const DCDCHit* hit) const {
  return GetConstant(table, hit->ring, hit->straw);
}

double DCDCHit_factory::GetConstant(const cdc_digi_constants_t& table,
                                    const DCDCDigiHit* hit) const {
  return GetConstant(table, hit->ring, hit->straw);
}

double DCDCHit_factory::GetConstant(const cdc_digi_constants_t& table, int ring, int straw) const {
  if (ring < 1 || ring > static_cast<int>(Nrings)) {
    ReportAndThrow(Format(
        "Bad ring # requested in DCDCHit_factory::GetConstant()! requested=%d , should be %ud",
        ring, Nrings));
  }
  const unsigned int nstraws = Nstraws[ring - 1];
  if (straw < 1 || straw > static_cast<int>(nstraws)) {
    ReportAndThrow(Format(
        "Bad straw # requested in DCDCHit_factory::GetConstant()! requested=%d , should be %ud",
        straw, nstraws));
  }
  const auto& row = table.at(static_cast<size_t>(ring - 1));
  return row.at(static_cast<size_t>(straw - 1));
}
