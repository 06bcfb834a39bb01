#include <TRACKING/finding/DTrackCandidate_factory_StraightLine.h>

#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/jerror.h>
#include <TRACKING/finding/DFinderServices.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DParticleID.h>
#include <ZTGEOMETRY/DApplication.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace {

/// Tracks are searched for only with at least this many hits of their kind.
constexpr size_t kMinHits = 5;
constexpr double kNoTime = 1000000.0;

}  // namespace

bool DTrackCandidate_StraightLine_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  return a->wire->origin.Y() > b->wire->origin.Y();
}

bool DTrackCandidate_StraightLine_cdc_hit_reverse_cmp(const DCDCTrackHit* a,
                                                      const DCDCTrackHit* b) {
  return a->wire->origin.Y() < b->wire->origin.Y();
}

bool DTrackCandidate_StraightLine_cdc_hit_radius_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  return a->wire->origin.Perp2() < b->wire->origin.Perp2();
}

bool DTrackCandidate_StraightLine_fdc_hit_cmp(const DFDCPseudo* a, const DFDCPseudo* b) {
  return a->wire->origin.Z() < b->wire->origin.Z();
}

jerror_t DTrackCandidate_factory_StraightLine::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException(
        "DTrackCandidate_factory_StraightLine: the event loop's application is no DApplication");
  mota::JCalibration* calibration = app->GetJCalibration(static_cast<unsigned int>(runnumber));

  cdc_drift_table.clear();
  std::vector<std::map<std::string, double>> rows;
  if (!calibration || calibration->Get("CDC/cdc_drift_table::NoBField", rows)) {
    // A run without its drift table cannot be reconstructed: a failed job.
    throw mota::JFatalError(
        " CDC time-to-distance table not available... bailing... "
        "(\"CDC/cdc_drift_table::NoBField\")");
  }
  for (auto& row : rows)
    cdc_drift_table.push_back(1000.0 * row["t"]);

  std::map<std::string, double> resolution;
  calibration->Get("CDC/cdc_resolution_parms", resolution);
  auto value = [&resolution](const char* key) {
    auto entry = resolution.find(key);
    return entry == resolution.end() ? 0.0 : entry->second;
  };
  CDC_RES_PAR1 = value("res_par1");
  CDC_RES_PAR2 = value("res_par2");

  COSMICS = false;
  CHI2CUT = 20.0f;
  DO_PRUNING = 1;
  DEBUG_HISTS = false;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIND:COSMICS", COSMICS, "");
    gPARMS->SetDefaultParameter("TRKFIT:CHI2CUT", CHI2CUT, "");
    gPARMS->SetDefaultParameter("TRKFIT:DO_PRUNING", DO_PRUNING, "");
    gPARMS->SetDefaultParameter("TRKFIND:DEBUG_HISTS", DEBUG_HISTS, "");
  }

  std::vector<const DTrackFinder*> finders;
  loop->Get(finders);
  if (finders.empty()) {
    std::cerr << "libraries/TRACKING/DTrackCandidate_factory_StraightLine"
              << ":" << 101 << " "
              << "Unable to get a DTrackFinder object!" << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // The finder is the loop's working object, reset and filled by its users every event.
  finder = const_cast<DTrackFinder*>(finders[0]);

  dParticleID = nullptr;
  loop->GetSingle(dParticleID);

  if (DEBUG_HISTS) {
    app->Lock();
    Hvres = finder_services::FindOrMakeHistogram("Hvres", "Residual along wire", 100, -0.25, 0.25,
                                                 24, 0.5, 24.5, nullptr, nullptr);
    app->Unlock("app");
  }
  return NOERROR;
}

jerror_t DTrackCandidate_factory_StraightLine::evnt(mota::JEventLoop* loop, int) {
  if (!finder) return NOERROR;
  std::vector<const DCDCTrackHit*> cdchits;
  loop->Get(cdchits);
  finder->Reset();

  if (cdchits.size() >= kMinHits) {
    for (const DCDCTrackHit* hit : cdchits)
      finder->AddHit(hit);
    finder->FindAxialSegments();
    finder->LinkCDCSegments();
    const std::vector<DTrackFinder::cdc_track_t> tracks = finder->GetCDCTracks();
    for (const DTrackFinder::cdc_track_t& track : tracks) {
      double z0 = track.z;
      DMatrix4x1 S = track.S;
      std::vector<const DCDCTrackHit*> hits = track.axial_hits;
      hits.insert(hits.end(), track.stereo_hits.begin(), track.stereo_hits.end());
      double dzsign = 1.0;
      if (COSMICS) {
        dzsign = S[state_ty] > 0.0 ? -1.0 : 1.0;
        std::sort(hits.begin(), hits.end(), DTrackCandidate_StraightLine_cdc_hit_cmp);
      } else {
        DVector3 pos;
        finder->FindDoca(z0, S, DVector3(0, 0, 1), DVector3(0, 0, 0), &pos);
        S[state_x] = pos.X();
        S[state_y] = pos.Y();
        std::sort(hits.begin(), hits.end(), DTrackCandidate_StraightLine_cdc_hit_radius_cmp);
        dzsign = z0 < pos.Z() ? -1.0 : 1.0;
        z0 = pos.Z();
      }
      // t0 = min over the hits of tdrift - L / c, L the x-y distance from the first wire.
      double t0 = kNoTime;
      const DVector3& first = hits[0]->wire->origin;
      for (const DCDCTrackHit* hit : hits) {
        const double L = (hit->wire->origin - first).Perp();
        t0 = std::min(t0, hit->tdrift - L / kSpeedOfLight);
      }
      DoFilter(t0, z0, S, hits, dzsign);
    }
  }

  std::vector<const DFDCPseudo*> pseudos;
  loop->Get(pseudos);
  if (pseudos.size() >= kMinHits) {
    for (const DFDCPseudo* hit : pseudos)
      finder->AddHit(hit);
    finder->FindFDCSegments();
    finder->LinkFDCSegments();
    const std::vector<DTrackFinder::fdc_segment_t> tracks = finder->GetFDCTracks();
    for (const DTrackFinder::fdc_segment_t& track : tracks) {
      std::vector<const DFDCPseudo*> hits = track.hits;
      std::sort(hits.begin(), hits.end(), DTrackCandidate_StraightLine_fdc_hit_cmp);
      DMatrix4x1 S = track.S;
      const double my_z = hits[0]->wire->origin.Z() - 1.0;
      S[state_x] += my_z * S[state_tx];
      S[state_y] += my_z * S[state_ty];
      const double dsdz = std::sqrt(1.0 + S[state_tx] * S[state_tx] + S[state_ty] * S[state_ty]);
      double t0 = kNoTime;
      for (const DFDCPseudo* hit : hits) {
        if (t0 > hit->time) t0 = hit->time - (hit->wire->origin.Z() - my_z) * dsdz / kSpeedOfLight;
      }
      DoFilter(t0, my_z, S, hits);
    }
  }

  for (DTrackCandidate* can : _data)
    finder_services::SetHitPatterns(*dParticleID, can);
  return NOERROR;
}

unsigned int DTrackCandidate_factory_StraightLine::Locate(std::vector<double>& xx, double x) {
  return finder_services::Locate(xx, x);
}

double DTrackCandidate_factory_StraightLine::CDCDriftDistance(double t) {
  return finder_services::DriftDistance(cdc_drift_table, t);
}
