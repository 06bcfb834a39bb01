// The central finder's working records and their pools.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

using Factory = DTrackCandidate_factory_CDC;

namespace {

/// Hands out the most recently freed object, or a new one; resets it either way.
template <class T>
T* Take(std::deque<T*>& available, std::deque<T*>& all) {
  T* object;
  if (available.empty()) {
    object = new T;
    all.push_back(object);
  } else {
    object = available.back();
    available.pop_back();
  }
  object->Reset();
  return object;
}

/// Deletes the objects made after the first `limit`, then frees every one that is left.
template <class T>
void TrimAndFree(std::deque<T*>& available, std::deque<T*>& all, size_t limit) {
  if (all.size() > limit) {
    for (size_t i = limit; i < all.size(); ++i)
      delete all[i];
    all.resize(limit);
  }
  available = all;
}

}  // namespace

void Factory::DCDCTrkHit::Reset() {
  hit = nullptr;
  index = 0;
  flags = NONE;
  var_z = 0.0f;
  dStereoHitPos.SetXYZ(0.0, 0.0, 0.0);
  dPhiStereo = 0.0f;
  dValidStereoHitPosFlag = false;
}

void Factory::DCDCSuperLayerSeed::Reset() {
  dSuperLayer = 0;
  dSeedIndex = 0;
  linked = false;
  dSpiralLinkParams.clear();
  dCDCRingSeeds.clear();
}

void Factory::DCDCSuperLayerSeed::Get_Hits(std::deque<DCDCTrkHit*>& locHits) const {
  locHits.clear();
  for (const DCDCRingSeed& ring_seed : dCDCRingSeeds)
    locHits.insert(locHits.end(), ring_seed.hits.begin(), ring_seed.hits.end());
}

void Factory::DCDCTrackCircle::Reset() {
  dSuperLayerSeeds_Axial.clear();
  dSuperLayerSeeds_InnerStereo.clear();
  dSuperLayerSeeds_OuterStereo.clear();
  HitBitPattern.clear();
  dTruncationSourceCircles.clear();
  dStrippedStereoSeeds.clear();
  fit = nullptr;
  dWeightedChiSqPerDF = 0.0f;
  dWeightedChiSqPerDF_Stereo = 0.0f;
  dAverageDriftTime = 0.0f;
  dTheta = 0.0f;
  dVertexZ = 0.0f;
  dSpiralTurnRing = -1;
  dHasNonTruncatedSeedsFlag_InnerStereo = false;
  dHasNonTruncatedSeedsFlag_OuterStereo = false;
}

// Seeds of super layers 5 and 6 join the outer series when the circle has a super-layer-4 seed
// or no inner series; otherwise they stay with the inner series.
void Factory::DCDCTrackCircle::Add_LastSuperLayerSeed(DCDCSuperLayerSeed* seed) {
  const unsigned int super_layer = seed->dSuperLayer;
  if (super_layer == 1 || super_layer == 4 || super_layer == 7) {
    dSuperLayerSeeds_Axial.push_back(seed);
    return;
  }
  if (super_layer == 2 || super_layer == 3) {
    if (dSuperLayerSeeds_InnerStereo.empty()) dSuperLayerSeeds_InnerStereo.emplace_back();
    dSuperLayerSeeds_InnerStereo.front().push_back(seed);
    return;
  }
  const unsigned int last_axial =
      dSuperLayerSeeds_Axial.empty() ? 0 : dSuperLayerSeeds_Axial.back()->dSuperLayer;
  if (dSuperLayerSeeds_InnerStereo.empty() || last_axial == 4) {
    if (dSuperLayerSeeds_OuterStereo.empty()) dSuperLayerSeeds_OuterStereo.emplace_back();
    dSuperLayerSeeds_OuterStereo.front().push_back(seed);
  } else {
    dSuperLayerSeeds_InnerStereo.front().push_back(seed);
  }
}

Factory::DCDCSuperLayerSeed* Factory::DCDCTrackCircle::Get_LastSuperLayerSeed() const {
  if (!dSuperLayerSeeds_Axial.empty()) return dSuperLayerSeeds_Axial.back();
  if (!dSuperLayerSeeds_OuterStereo.empty() && !dSuperLayerSeeds_OuterStereo.front().empty())
    return dSuperLayerSeeds_OuterStereo.front().back();
  if (!dSuperLayerSeeds_InnerStereo.empty() && !dSuperLayerSeeds_InnerStereo.front().empty())
    return dSuperLayerSeeds_InnerStereo.front().back();
  return nullptr;
}

Factory::DCDCSuperLayerSeed* Factory::DCDCTrackCircle::Get_SuperLayerSeed(
    unsigned int locSuperLayer) const {
  auto first_of =
      [locSuperLayer](const std::deque<DCDCSuperLayerSeed*>& seeds) -> DCDCSuperLayerSeed* {
    for (DCDCSuperLayerSeed* seed : seeds) {
      if (seed->dSuperLayer == locSuperLayer) return seed;
    }
    return nullptr;
  };
  if (locSuperLayer == 1 || locSuperLayer == 4 || locSuperLayer == 7)
    return first_of(dSuperLayerSeeds_Axial);
  if (locSuperLayer == 2 || locSuperLayer == 3)
    return dSuperLayerSeeds_InnerStereo.empty() ? nullptr
                                                : first_of(dSuperLayerSeeds_InnerStereo.front());
  if (!dSuperLayerSeeds_OuterStereo.empty()) {
    if (DCDCSuperLayerSeed* seed = first_of(dSuperLayerSeeds_OuterStereo.front())) return seed;
  }
  return dSuperLayerSeeds_InnerStereo.empty() ? nullptr
                                              : first_of(dSuperLayerSeeds_InnerStereo.front());
}

void Factory::DCDCTrackCircle::Get_AllStereoSuperLayerSeeds(
    std::deque<DCDCSuperLayerSeed*>& locStereoSuperLayerSeeds) {
  locStereoSuperLayerSeeds.clear();
  if (!dSuperLayerSeeds_InnerStereo.empty())
    locStereoSuperLayerSeeds = dSuperLayerSeeds_InnerStereo.front();
  if (!dSuperLayerSeeds_OuterStereo.empty()) {
    const auto& outer = dSuperLayerSeeds_OuterStereo.front();
    locStereoSuperLayerSeeds.insert(locStereoSuperLayerSeeds.begin(), outer.begin(), outer.end());
  }
}

unsigned int Factory::DCDCTrackCircle::Get_NumStereoSuperLayerSeeds() {
  unsigned int count = 0;
  if (!dSuperLayerSeeds_InnerStereo.empty()) count += dSuperLayerSeeds_InnerStereo.front().size();
  if (!dSuperLayerSeeds_OuterStereo.empty()) count += dSuperLayerSeeds_OuterStereo.front().size();
  return count;
}

Factory::DCDCTrkHit* Factory::Get_Resource_CDCTrkHit() {
  return Take(dCDCTrkHitPool_Available, dCDCTrkHitPool_All);
}

Factory::DCDCSuperLayerSeed* Factory::Get_Resource_CDCSuperLayerSeed() {
  return Take(dCDCSuperLayerSeedPool_Available, dCDCSuperLayerSeedPool_All);
}

Factory::DCDCTrackCircle* Factory::Get_Resource_CDCTrackCircle() {
  return Take(dCDCTrackCirclePool_Available, dCDCTrackCirclePool_All);
}

DHelicalFit* Factory::Get_Resource_HelicalFit() {
  return Take(dHelicalFitPool_Available, dHelicalFitPool_All);
}

void Factory::Recycle_DCDCTrackCircle(DCDCTrackCircle* locCDCTrackCircle) {
  if (locCDCTrackCircle->fit) {
    dHelicalFitPool_Available.push_back(locCDCTrackCircle->fit);
    locCDCTrackCircle->fit = nullptr;
  }
  locCDCTrackCircle->Reset();
  dCDCTrackCirclePool_Available.push_back(locCDCTrackCircle);
}

// The seed's hits are per-circle copies of stereo hits, counted by the seeds that hold them: a
// copy goes back to its pool with its last holder.
void Factory::Recycle_DCDCSuperLayerSeed(DCDCSuperLayerSeed* locCDCSuperLayerSeed) {
  std::deque<DCDCTrkHit*> hits;
  locCDCSuperLayerSeed->Get_Hits(hits);
  for (DCDCTrkHit* hit : hits) {
    auto counted = dStereoHitNumUsedMap.find(hit);
    if (counted == dStereoHitNumUsedMap.end() || counted->second == 0) continue;  // not a copy
    unsigned int& holders = counted->second;
    if (holders == 1)
      dCDCTrkHitPool_Available.push_back(hit);
    else
      --holders;
  }
  dCDCSuperLayerSeedPool_Available.push_back(locCDCSuperLayerSeed);
}

void Factory::Reset_Pools() {
  TrimAndFree(dCDCTrkHitPool_Available, dCDCTrkHitPool_All, MAX_DCDCTrkHitPoolSize);
  TrimAndFree(dCDCSuperLayerSeedPool_Available, dCDCSuperLayerSeedPool_All,
              MAX_DCDCSuperLayerSeedPoolSize);
  TrimAndFree(dHelicalFitPool_Available, dHelicalFitPool_All, MAX_HelicalFitPoolSize);
  TrimAndFree(dCDCTrackCirclePool_Available, dCDCTrackCirclePool_All, MAX_DCDCTrackCirclePoolSize);
}
