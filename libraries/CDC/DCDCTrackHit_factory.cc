#include "DCDCTrackHit_factory.h"
#include <MOTA/JFatalError.h>

#include <CDC/DCDCDriftTable.h>
#include <CDC/DCDCHit.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrackHitMatch.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

using mota::JException;

namespace {

/// Energy per unit of charge: dE = q * 2.95e-8 / (1.6022 * 10) GeV.
constexpr double kChargeToEnergy = 2.95e-8;
constexpr double kChargeDivisor = 1.6022 * 10;
/// Drift radius estimated from the drift time for the truth match: r = 0.0279 sqrt(t) cm, t in ns.
constexpr double kRadiusPerRootNs = 0.0279;

bool IsStereoRing(int ring) {
  return (ring >= 5 && ring <= 12) || (ring >= 17 && ring <= 24);
}

}  // namespace

DCDCTrackHit_factory::~DCDCTrackHit_factory() {
  DeleteWires();
}

jerror_t DCDCTrackHit_factory::init() {
  MATCH_TRUTH_HITS = false;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("CDC:MATCH_TRUTH_HITS", MATCH_TRUTH_HITS,
                                "Match truth hits to CDC hits (DEF=false)");
  }
  return NOERROR;
}

jerror_t DCDCTrackHit_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  TakeWires(loop, runnumber);
  LoadDriftTable(loop);
  return NOERROR;
}

void DCDCTrackHit_factory::TakeWires(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app) {
    throw JException("DCDCTrackHit_factory: the event loop's application is no DApplication");
  }
  dgeom = app->GetDGeometry(static_cast<unsigned int>(runnumber));
  DeleteWires();  // a second load of the same run must not stack the straws
  dgeom->GetCDCWires(cdcwires);
  // The chamber has 28 rings; the ring test of every hit and the straw counts rely on it.
  if (cdcwires.size() != kNrings) {
    const std::string text = "DCDCTrackHit_factory: the geometry of run " +
                             std::to_string(runnumber) + " gives " +
                             std::to_string(cdcwires.size()) + " central-chamber rings, not 28";
    DeleteWires();
    throw JException(text);
  }
  for (size_t iring = 0; iring < cdcwires.size(); ++iring) {
    Nstraws[iring] = static_cast<int>(cdcwires[iring].size());
  }
}

void DCDCTrackHit_factory::LoadDriftTable(mota::JEventLoop* loop) {
  mota::JCalibration* calib = loop->GetJCalibration();
  std::map<std::string, double> parms;
  std::vector<std::map<std::string, double>> rows;
  if (calib) {
    calib->Get("CDC/cdc_drift_parms", parms);
    if (calib->Get("CDC/cdc_drift_table", rows)) rows.clear();
  }
  CDC_DRIFT_BSCALE_PAR1 = parms.count("bscale_par1") ? parms["bscale_par1"] : 0.0;
  CDC_DRIFT_BSCALE_PAR2 = parms.count("bscale_par2") ? parms["bscale_par2"] : 0.0;

  cdc_drift_table.clear();
  for (size_t irow = 0; irow < rows.size(); ++irow) {
    const auto t = rows[irow].find("t");
    if (t == rows[irow].end()) {
      throw JException("CDC/cdc_drift_table: row " + std::to_string(irow + 1) + " has no column t");
    }
    cdc_drift_table.push_back(1000.0 * t->second);  // us -> ns
  }

  if (cdc_drift_table.empty()) {
    throw mota::JFatalError(
        "\n No values found for \"CDC/cdc_drift_table\"!\n\n"
        " This probably means you'r using an old calibration DB.\n"
        " Check your MOTA_CALIB_URL environment variable.\n"
        " (This message printed from DCDCTrackHit_factory::brun())");
  }
  if (cdc_drift_table.size() < 2) {
    throw JException("CDC/cdc_drift_table: a single entry gives no drift-time interval");
  }
  cdc_drift::RequireWholeTable(cdc_drift_table.size());
  cdc_drift_table_min = cdc_drift_table.front();
  cdc_drift_table_max = cdc_drift_table.back();
}

jerror_t DCDCTrackHit_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DCDCHit*> cdchits;
  loop->Get(cdchits);
  if (cdchits.empty()) return NOERROR;

  std::vector<const DMCTrackHit*> truth_hits;
  if (MATCH_TRUTH_HITS) loop->Get(truth_hits);

  for (const DCDCHit* cdchit : cdchits) {
    const int ring = cdchit->ring;
    const int straw = cdchit->straw;
    const bool ring_ok = ring >= 1 && ring <= kNrings;
    if (!ring_ok || straw < 1 || straw > Nstraws[ring - 1]) {
      // Without a ring there is no straw count to show: 0 stands for it.
      std::cerr << "libraries/CDC/DCDCTrackHit_factory:" << __LINE__
                << " Ring or straw out of range! ring=" << ring << " (should be 1-" << kNrings
                << ")  straw=" << straw << " (should be 1-" << (ring_ok ? Nstraws[ring - 1] : 0)
                << ")" << std::endl;
      continue;
    }

    auto* hit = new DCDCTrackHit;
    hit->wire = cdcwires[ring - 1][straw - 1];
    hit->is_stereo = IsStereoRing(ring);
    hit->tdrift = cdchit->t;
    hit->dE = static_cast<float>(static_cast<double>(cdchit->q) * kChargeToEnergy / kChargeDivisor);

    const double tdrift = hit->tdrift;
    const double t = tdrift - (CDC_DRIFT_BSCALE_PAR1 + 2.0 * CDC_DRIFT_BSCALE_PAR2) * tdrift;
    hit->dist = static_cast<float>(cdc_drift::DriftDistance(cdc_drift_table, t));

    hit->AddAssociatedObject(cdchit);
    if (MATCH_TRUTH_HITS && !truth_hits.empty()) {
      const float root_t = cdchit->t > 0.0f ? std::sqrt(cdchit->t) : 0.0f;
      const double radius = kRadiusPerRootNs * root_t;
      if (const DMCTrackHit* truth = FindMCTrackHit(*hit->wire, radius, truth_hits, -1)) {
        hit->AddAssociatedObject(truth);
      }
    }
    _data.push_back(hit);
  }
  return NOERROR;
}

jerror_t DCDCTrackHit_factory::erun() {
  DeleteWires();
  return NOERROR;
}

void DCDCTrackHit_factory::DeleteWires() {
  for (auto& ring : cdcwires) {
    for (DCDCWire* wire : ring)
      delete wire;
  }
  cdcwires.clear();
}

unsigned int DCDCTrackHit_factory::locate(const std::vector<double>& xx, double x) const {
  return cdc_drift::locate(xx, x);
}
