// The central finder's factory: parameters, run set-up and clean-up.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/finding/DFinderServices.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

/// Where the field's sign is read, cm: the solenoid's centre on the beam line.
constexpr double kFieldProbeZ = 65.0;

constexpr unsigned int kNumRings = 28;
constexpr unsigned int kNumSuperLayers = 7;

template <class T>
void Delete(std::deque<T*>& objects) {
  for (T* object : objects)
    delete object;
}

}  // namespace

DTrackCandidate_factory_CDC::DTrackCandidate_factory_CDC() = default;

jerror_t DTrackCandidate_factory_CDC::init() {
  DEBUG_LEVEL = 0;
  MAX_ALLOWED_CDC_HITS = 10000;
  MAX_NUM_RINGSEED_RINGS_SKIPABLE = 1;
  MAX_HIT_DIST = 4.0;
  MAX_HIT_DIST2 = 16.0;
  MIN_SEED_HITS = 2;
  MAX_STRAWS_BETWEEN_LINK_SPIRAL_TURN = 6;
  MIN_STRAWS_POTENTIAL_SPIRAL_TURN = 4;
  MIN_STRAWS_DEFINITE_SPIRAL_TURN = 6;
  MIN_STRAWS_ADJACENT_TO_SPIRAL_TURN = 3;
  SEED_DENSITY_BIN_STRAW_WIDTH = 8;
  MAX_SEEDS_IN_STRAW_BIN = 15;
  MAX_ALLOWED_TRACK_CIRCLES = 5000;
  ENABLE_DEAD_HV_BOARD_LINKING = false;
  MAX_SUPERLAYER_NEW_TRACK = 4;
  MAX_COMMON_HIT_FRACTION = 0.49;
  MIN_CIRCLE_ASYMMETRY = 0.1;
  MAX_DRIFT_TIME = 1000.0;
  MAX_SEED_TIME_DIFF = 1000.0;
  MIN_PRUNED_STEREO_HITS = 4;
  MAX_UNUSED_HIT_LINK_ANGLE = 10.0;
  VERTEX_Z_MIN = -100.0;
  VERTEX_Z_MAX = 200.0;
  TARGET_Z = 65.0;

  MAX_DCDCTrkHitPoolSize = 200;
  MAX_DCDCSuperLayerSeedPoolSize = 50;
  MAX_DCDCTrackCirclePoolSize = 100;
  MAX_HelicalFitPoolSize = 100;

  cdchits_by_superlayer.resize(kNumSuperLayers);
  dSuperLayerSeeds.resize(kNumSuperLayers);
  for (unsigned int super_layer = 1; super_layer <= kNumSuperLayers; ++super_layer)
    superlayer_boundaries.push_back(4 * super_layer);
  dNumStrawsPerRing.resize(kNumRings, 0);
  dNumSeedDensityPhiBins = 360;
  return NOERROR;
}

jerror_t DTrackCandidate_factory_CDC::brun(mota::JEventLoop* loop, int32_t runnumber) {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIND:DEBUG_LEVEL", DEBUG_LEVEL, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_ALLOWED_CDC_HITS", MAX_ALLOWED_CDC_HITS, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_ALLOWED_TRACK_CIRCLES", MAX_ALLOWED_TRACK_CIRCLES, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_HIT_DIST", MAX_HIT_DIST, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_NUM_RINGSEED_RINGS_SKIPABLE",
                                MAX_NUM_RINGSEED_RINGS_SKIPABLE, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_SEED_HITS", MIN_SEED_HITS, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_STRAWS_POTENTIAL_SPIRAL_TURN",
                                MIN_STRAWS_POTENTIAL_SPIRAL_TURN, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_STRAWS_DEFINITE_SPIRAL_TURN",
                                MIN_STRAWS_DEFINITE_SPIRAL_TURN, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_STRAWS_ADJACENT_TO_SPIRAL_TURN",
                                MIN_STRAWS_ADJACENT_TO_SPIRAL_TURN, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_STRAWS_BETWEEN_LINK_SPIRAL_TURN",
                                MAX_STRAWS_BETWEEN_LINK_SPIRAL_TURN, "");
    gPARMS->SetDefaultParameter("TRKFIND:SEED_DENSITY_BIN_STRAW_WIDTH",
                                SEED_DENSITY_BIN_STRAW_WIDTH, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_SEEDS_IN_STRAW_BIN", MAX_SEEDS_IN_STRAW_BIN, "");
    gPARMS->SetDefaultParameter("TRKFIND:ENABLE_DEAD_HV_BOARD_LINKING",
                                ENABLE_DEAD_HV_BOARD_LINKING, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_SUPERLAYER_NEW_TRACK", MAX_SUPERLAYER_NEW_TRACK, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_COMMON_HIT_FRACTION", MAX_COMMON_HIT_FRACTION, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_CIRCLE_ASYMMETRY", MIN_CIRCLE_ASYMMETRY, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_DRIFT_TIME", MAX_DRIFT_TIME, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_SEED_TIME_DIFF", MAX_SEED_TIME_DIFF, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_PRUNED_STEREO_HITS", MIN_PRUNED_STEREO_HITS, "");
    gPARMS->SetDefaultParameter("TRKFIND:MAX_UNUSED_HIT_LINK_ANGLE", MAX_UNUSED_HIT_LINK_ANGLE, "");
    gPARMS->SetDefaultParameter("TRKFIND:VERTEX_Z_MIN", VERTEX_Z_MIN, "");
    gPARMS->SetDefaultParameter("TRKFIND:VERTEX_Z_MAX", VERTEX_Z_MAX, "");
  }
  MAX_HIT_DIST2 = MAX_HIT_DIST * MAX_HIT_DIST;

  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException(
        "DTrackCandidate_factory_CDC: the event loop's application is no DApplication");
  const unsigned int run = static_cast<unsigned int>(runnumber);
  dMagneticField = app->GetBfield(run);
  dFactorForSenseOfRotation = dMagneticField->GetBz(0.0, 0.0, kFieldProbeZ) > 0.0 ? -1.0 : 1.0;

  TARGET_Z = finder_services::ReadTargetZ(*app, run);
  const DGeometry* geometry = app->GetDGeometry(run);

  // Straws per ring; a description with more rings than the chamber's 28 leaves the extra ones
  // out.
  std::vector<std::vector<DCDCWire*>> rings;
  geometry->GetCDCWires(rings);
  dOuterRingRadius = 0.0;
  for (size_t i = 0; i < rings.size(); ++i) {
    if (i < dNumStrawsPerRing.size()) dNumStrawsPerRing[i] = rings[i].size();
    for (DCDCWire* wire : rings[i]) {
      if (i < kNumRings) dOuterRingRadius = std::max(dOuterRingRadius, wire->origin.Perp());
      delete wire;
    }
  }
  return NOERROR;
}

jerror_t DTrackCandidate_factory_CDC::erun() {
  return NOERROR;
}

jerror_t DTrackCandidate_factory_CDC::fini() {
  Delete(dCDCTrkHitPool_All);
  Delete(dCDCSuperLayerSeedPool_All);
  Delete(dHelicalFitPool_All);
  Delete(dCDCTrackCirclePool_All);
  dCDCTrkHitPool_All.clear();
  dCDCSuperLayerSeedPool_All.clear();
  dHelicalFitPool_All.clear();
  dCDCTrackCirclePool_All.clear();
  dCDCTrkHitPool_Available.clear();
  dCDCSuperLayerSeedPool_Available.clear();
  dHelicalFitPool_Available.clear();
  dCDCTrackCirclePool_Available.clear();
  return NOERROR;
}

unsigned int DTrackCandidate_factory_CDC::SuperLayerOfRing(int ring) const {
  for (size_t k = 0; k < superlayer_boundaries.size(); ++k) {
    if (static_cast<int>(superlayer_boundaries[k]) >= ring) return k + 1;
  }
  return superlayer_boundaries.size();
}
