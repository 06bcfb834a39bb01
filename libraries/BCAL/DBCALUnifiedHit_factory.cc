#include "DBCALUnifiedHit_factory.h"

#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALTDCHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/Df250PulsePedestal.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JParameterManager.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// TDC hits without fADC hits are reported this many times per process.
constexpr int kMaxWarnings = 10;
std::atomic<int> orphan_tdc_warnings{0};

constexpr int kTimewalkColumns = 8;

/// Rounds a table value that stands for a whole number.
int Whole(float value) {
  return static_cast<int>(value + 0.5f);
}

/// Pulse height above pedestal from the pedestal record of the hit's digitised pulse; 0 when
/// there is none (simulated data). `found` says whether there was one.
float PulseHeight(const DBCALHit& hit, bool& found) {
  found = false;
  const DBCALDigiHit* digihit = nullptr;
  hit.GetSingle(digihit);
  if (!digihit) return 0.0f;
  const Df250PulsePedestal* pedestal = nullptr;
  digihit->GetSingle(pedestal);
  if (!pedestal) return 0.0f;
  found = true;
  return static_cast<float>(pedestal->pulse_peak) - static_cast<float>(pedestal->pedestal);
}

}  // namespace

DBCALUnifiedHit_factory::DBCALUnifiedHit_factory() {
  if (gPARMS)
    gPARMS->SetDefaultParameter("BCALUNIFIEDHIT:VERBOSE", VERBOSE, "Set level of verbosity.");
}

jerror_t DBCALUnifiedHit_factory::init() {
  USE_TDC = false;
  if (gPARMS) gPARMS->SetDefaultParameter("BCAL:USE_TDC", USE_TDC, "Set to 1 to use TDC times");
  if (USE_TDC) {
    jout << "DBCALUnifiedHit_factory: Using TDC times when available." << endMsg;
  } else {
    jout << "DBCALUnifiedHit_factory: Using ADC times only." << endMsg;
  }
  return NOERROR;
}

jerror_t DBCALUnifiedHit_factory::brun(mota::JEventLoop* loop, int32_t) {
  if (!USE_TDC) return NOERROR;
  std::vector<std::vector<float>> rows;
  if (mota::JCalibration* calibration = loop->GetJCalibration()) {
    calibration->Get("BCAL/timewalk_tdc", rows, 0);
  }
  for (const std::vector<float>& row : rows) {
    if (row.size() != kTimewalkColumns) {
      std::cout << "DBCALUnifiedHit_factory: Wrong number of values in timewalk_tdc table "
                   "(should be 8)"
                << std::endl;
      continue;
    }
    const int cell = DBCALGeometry::cellId(Whole(row[0]), Whole(row[1]), Whole(row[2]));
    const DBCALGeometry::End end =
        Whole(row[3]) != 0 ? DBCALGeometry::kDownstream : DBCALGeometry::kUpstream;
    timewalk_coefficients& coefficients = tdc_timewalk_map[readout_channel(cell, end)];
    coefficients.a_thresh = row[7];
    coefficients.c0 = row[4];
    coefficients.c1 = row[5];
    coefficients.c2 = row[6];
  }

  for (int module = 1; module <= DBCALGeometry::NBCALMODS; ++module) {
    for (int sector = 1; sector <= 4; ++sector) {
      for (int layer = 1; layer <= 3; ++layer) {
        const int cell = DBCALGeometry::cellId(module, layer, sector);
        for (DBCALGeometry::End end : {DBCALGeometry::kUpstream, DBCALGeometry::kDownstream}) {
          if (tdc_timewalk_map.count(readout_channel(cell, end)) != 0) continue;
          std::cout << "DBCALUnifiedHit_factory: Channel missing in timewalk_tdc_table: "
                    << std::endl
                    << " module " << module << " layer " << layer << " sector " << sector
                    << (end == DBCALGeometry::kUpstream ? " upstream" : " downstream") << std::endl;
        }
      }
    }
  }
  return NOERROR;
}

jerror_t DBCALUnifiedHit_factory::evnt(mota::JEventLoop* loop, int eventnumber) {
  std::vector<const DBCALHit*> hits;
  std::vector<const DBCALTDCHit*> tdc_hits;
  loop->Get(hits);
  loop->Get(tdc_hits);
  if (hits.empty() && tdc_hits.empty()) return NOERROR;

  std::map<readout_channel, cellHits> channels;
  for (const DBCALHit* hit : hits) {
    const int cell = DBCALGeometry::cellId(hit->module, hit->layer, hit->sector);
    channels[readout_channel(cell, hit->end)].hits.push_back(hit);
  }
  for (const DBCALTDCHit* hit : tdc_hits) {
    const int cell = DBCALGeometry::cellId(hit->module, hit->layer, hit->sector);
    channels[readout_channel(cell, hit->end)].tdc_hits.push_back(hit);
  }

  for (const auto& [channel, members] : channels) {
    const int module = DBCALGeometry::module(channel.cellId);
    const int layer = DBCALGeometry::layer(channel.cellId);
    const int sector = DBCALGeometry::sector(channel.cellId);
    if (members.hits.empty()) {
      const int count = ++orphan_tdc_warnings;
      if (count <= kMaxWarnings) {
        std::cout << "DBCALUnifiedHit_factory (event " << eventnumber
                  << "): TDC hits without ADC hits" << std::endl;
        if (count == kMaxWarnings) {
          std::cout << "DBCALUnifiedHit_factory: LAST WARNING (others will be suppressed)"
                    << std::endl;
        }
      }
      continue;
    }
    const bool has_TDC = !members.tdc_hits.empty();
    for (const DBCALHit* hit : members.hits) {
      bool has_pedestal = false;
      const float pulse_height = PulseHeight(*hit, has_pedestal);
      const float t_ADC = hit->t;
      float t_TDC = 0.0f;
      const DBCALTDCHit* tdc_hit = nullptr;
      if (has_TDC) {
        tdc_hit = members.tdc_hits[ClosestTDCHit(members, t_ADC, eventnumber, module, layer, sector,
                                                 channel.end)];
        t_TDC = tdc_hit->t;
        if (USE_TDC && has_pedestal) t_TDC = CorrectTimeWalk(channel, t_TDC, pulse_height);
      }

      auto* unified = new DBCALUnifiedHit;
      unified->E = hit->E;
      unified->t = USE_TDC && has_TDC ? t_TDC : t_ADC;
      unified->t_ADC = t_ADC;
      unified->t_TDC = t_TDC;
      unified->has_TDC_hit = has_TDC;
      unified->cellId = channel.cellId;
      unified->module = module;
      unified->layer = layer;
      unified->sector = sector;
      unified->end = channel.end;
      unified->AddAssociatedObject(hit);
      if (tdc_hit) unified->AddAssociatedObject(tdc_hit);
      _data.push_back(unified);
    }
  }
  return NOERROR;
}

size_t DBCALUnifiedHit_factory::ClosestTDCHit(const cellHits& channel, float t_ADC, int eventnumber,
                                              int module, int layer, int sector, int end) const {
  float best_difference = 100000.0f;  // ns
  size_t best = 0;
  for (size_t i = 0; i < channel.tdc_hits.size(); ++i) {
    const float t_tdc = channel.tdc_hits[i]->t;
    const float difference = t_tdc - t_ADC;
    if (std::fabs(best_difference) > std::fabs(difference)) {
      best_difference = difference;
      best = i;
    }
    if (VERBOSE > 5) {
      std::printf(
          "DBCALUnifiedHit_factory  event %5i (%2i,%i,%i,%i) TDC %i %6.1f  ADC %6.1f "
          "diff %6.1f    best %2i %6.1f\n",
          eventnumber, module, layer, sector, end, static_cast<int>(i), t_tdc, t_ADC, difference,
          static_cast<int>(best), best_difference);
    }
  }
  return best;
}

float DBCALUnifiedHit_factory::CorrectTimeWalk(const readout_channel& channel, float t_TDC,
                                               float pulse_height) {
  // A pulse at or below its pedestal has no defined walk: (h / a)^c2 would not be finite.
  if (!(pulse_height > 0.0f)) return t_TDC;
  const timewalk_coefficients& walk = tdc_timewalk_map[channel];
  const float scaled = std::pow(pulse_height / walk.a_thresh, walk.c2);
  return t_TDC - (walk.c0 + walk.c1 / scaled);
}
