// The central finder's spiral turns: where a curling track turns back it runs along one ring and
// fires a long run of straws there; its two arms become two seeds of one super layer that share
// or flank that run. The turns found are recorded in the seeds' dSpiralLinkParams for linking.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <cstdlib>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;

namespace {

const std::deque<Factory::DCDCTrkHit*> kNoHits;

/// The hits of the seed's first ring seed on ring R; none when it has no such ring seed.
const std::deque<Factory::DCDCTrkHit*>& HitsOnRing(const Factory::DCDCSuperLayerSeed* seed,
                                                   int ring) {
  for (const Factory::DCDCRingSeed& ring_seed : seed->dCDCRingSeeds) {
    if (ring_seed.ring == ring) return ring_seed.hits;
  }
  return kNoHits;
}

/// One of the two inner rings of its super layer.
bool InnerHalfOfSuperLayer(int ring) {
  return (ring - 1) % 4 == 0 || (ring - 1) % 4 == 1;
}

/// Turn side of the ring seed at position i: toward the neighbour with more hits, or by the
/// ring's place in the super layer for a single ring seed.
int SideFlag(const Factory::DCDCSuperLayerSeed* seed, size_t i) {
  const auto& rings = seed->dCDCRingSeeds;
  const size_t n = rings.size();
  if (n == 1) return InnerHalfOfSuperLayer(rings[i].ring) ? -1 : 1;
  if (i == 0) return -1;
  if (i == n - 1) return 1;
  return rings[i + 1].hits.size() > rings[i - 1].hits.size() ? -1 : 1;
}

void Record(Factory::DCDCSuperLayerSeed* seed1, Factory::DCDCSuperLayerSeed* seed2, int flag,
            int definite, int ring) {
  const Factory::DSpiralParams_t params{flag, definite, ring};
  seed1->dSpiralLinkParams[seed2->dSeedIndex] = params;
  seed2->dSpiralLinkParams[seed1->dSeedIndex] = params;
}

void PrintLink(const Factory::DCDCSuperLayerSeed* seed1, const Factory::DCDCSuperLayerSeed* seed2,
               const char* kind, int ring) {
  std::cout << "SL" << seed1->dSuperLayer << " Seed" << seed1->dSeedIndex << " Spiral-linked to SL"
            << seed2->dSuperLayer << " Seed" << seed2->dSeedIndex << kind << ring << std::endl;
}

}  // namespace

bool Factory::DCDCSuperLayerSeed::Are_AllHitsOnRingShared(
    const DCDCSuperLayerSeed* locCDCSuperLayerSeed, int locRing) const {
  return HitsOnRing(this, locRing) == HitsOnRing(locCDCSuperLayerSeed, locRing);
}

namespace {

bool SameAtBothEnds(const Factory::DCDCSuperLayerSeed* seed1,
                    const Factory::DCDCSuperLayerSeed* seed2) {
  const int first = seed1->dCDCRingSeeds.front().ring;
  const int last = seed1->dCDCRingSeeds.back().ring;
  if (seed2->dCDCRingSeeds.empty()) return false;
  if (first != seed2->dCDCRingSeeds.front().ring || last != seed2->dCDCRingSeeds.back().ring)
    return false;
  return seed1->Are_AllHitsOnRingShared(seed2, first) &&
         seed1->Are_AllHitsOnRingShared(seed2, last);
}

}  // namespace

void Factory::Set_SpiralLinkParams() {
  for (auto& seeds : dSuperLayerSeeds) {
    for (size_t j = 0; j < seeds.size(); ++j) {
      for (size_t k = j + 1; k < seeds.size(); ++k) {
        if (SearchFor_SpiralTurn_TwoSeedsSharingManyHits(seeds[j], seeds[k])) continue;
        if (SearchFor_SpiralTurn_TwoSeedsSharingFewHits(seeds[j], seeds[k])) continue;
        SearchFor_SpiralTurn_MissingOrBetweenRings(seeds[j], seeds[k]);
      }
      if (seeds[j]->dSpiralLinkParams.empty()) SearchFor_SpiralTurn_SingleSeed(seeds[j]);
    }
  }
}

bool Factory::SearchFor_SpiralTurn_ManyHitsAdjacentRing(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                        DCDCSuperLayerSeed* locSuperLayerSeed2,
                                                        int locRingToCheck,
                                                        int locMinStrawsAdjacentRing,
                                                        int& locMaxSpiralNumHits) {
  if (locSuperLayerSeed1->Are_AllHitsOnRingShared(locSuperLayerSeed2, locRingToCheck)) return false;
  const auto& hits1 = HitsOnRing(locSuperLayerSeed1, locRingToCheck);
  const auto& hits2 = HitsOnRing(locSuperLayerSeed2, locRingToCheck);
  if (hits1.empty() || hits2.empty()) return false;
  const int n1 = static_cast<int>(hits1.size());
  const int n2 = static_cast<int>(hits2.size());
  if (n2 < locMinStrawsAdjacentRing || n1 < locMinStrawsAdjacentRing) return false;
  if (SameAtBothEnds(locSuperLayerSeed1, locSuperLayerSeed2)) return false;
  locMaxSpiralNumHits = std::max(n1, n2);
  return true;
}

bool Factory::SearchFor_SpiralTurn_TwoSeedsSharingManyHits(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                           DCDCSuperLayerSeed* locSuperLayerSeed2) {
  if (locSuperLayerSeed1->dCDCRingSeeds.empty()) return false;
  const int potential = static_cast<int>(MIN_STRAWS_POTENTIAL_SPIRAL_TURN);
  const int definite = static_cast<int>(MIN_STRAWS_DEFINITE_SPIRAL_TURN);
  const int adjacent = static_cast<int>(MIN_STRAWS_ADJACENT_TO_SPIRAL_TURN);
  int best = 0;
  const auto& rings = locSuperLayerSeed1->dCDCRingSeeds;
  for (size_t i = 0; i < rings.size(); ++i) {
    const int ring = rings[i].ring;
    const int n = static_cast<int>(rings[i].hits.size());
    if (!locSuperLayerSeed1->Are_AllHitsOnRingShared(locSuperLayerSeed2, ring)) continue;
    if (n < best || n < potential) continue;
    if (SameAtBothEnds(locSuperLayerSeed1, locSuperLayerSeed2)) continue;
    const int place = (ring - 1) % 4;
    if (place != 0 && place != 3) {
      int scratch = 0;
      if (!SearchFor_SpiralTurn_ManyHitsAdjacentRing(locSuperLayerSeed1, locSuperLayerSeed2,
                                                     ring + 1, adjacent, scratch) &&
          !SearchFor_SpiralTurn_ManyHitsAdjacentRing(locSuperLayerSeed1, locSuperLayerSeed2,
                                                     ring - 1, adjacent, scratch))
        continue;
    }
    const int flag = SideFlag(locSuperLayerSeed1, i);
    Record(locSuperLayerSeed1, locSuperLayerSeed2, flag, n >= definite ? flag : 0, ring);
    best = n;
    if (DEBUG_LEVEL > 10)
      PrintLink(locSuperLayerSeed1, locSuperLayerSeed2, ": Share Many Hits, Ring = ", ring);
  }
  return best > 0;
}

bool Factory::SearchFor_SpiralTurn_TwoSeedsSharingFewHits(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                          DCDCSuperLayerSeed* locSuperLayerSeed2) {
  if (locSuperLayerSeed1->dCDCRingSeeds.empty()) return false;
  const int potential = static_cast<int>(MIN_STRAWS_POTENTIAL_SPIRAL_TURN);
  const int definite = static_cast<int>(MIN_STRAWS_DEFINITE_SPIRAL_TURN);
  int best = 0;
  for (const DCDCRingSeed& ring_seed : locSuperLayerSeed1->dCDCRingSeeds) {
    const int ring = ring_seed.ring;
    if (!locSuperLayerSeed1->Are_AllHitsOnRingShared(locSuperLayerSeed2, ring)) continue;
    // The arms inside (flag +1) or outside (flag -1) the shared ring.
    for (const int side : {+1, -1}) {
      int t = 0;
      if (SearchFor_SpiralTurn_ManyHitsAdjacentRing(locSuperLayerSeed1, locSuperLayerSeed2,
                                                    ring - side, potential, t) &&
          t > best) {
        Record(locSuperLayerSeed1, locSuperLayerSeed2, side, t > definite ? side : 0, ring);
        best = t;
        if (DEBUG_LEVEL > 10)
          PrintLink(locSuperLayerSeed1, locSuperLayerSeed2, ": Share Few Hits, Ring = ", ring);
      }
    }
  }
  return best > 0;
}

bool Factory::SearchFor_SpiralTurn_MissingOrBetweenRings(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                         DCDCSuperLayerSeed* locSuperLayerSeed2) {
  if (locSuperLayerSeed1->dCDCRingSeeds.empty()) return false;
  const int potential = static_cast<int>(MIN_STRAWS_POTENTIAL_SPIRAL_TURN);
  const int definite = static_cast<int>(MIN_STRAWS_DEFINITE_SPIRAL_TURN);
  int best = 0;
  const auto& rings = locSuperLayerSeed1->dCDCRingSeeds;
  for (size_t i = 0; i < rings.size(); ++i) {
    const int ring = rings[i].ring;
    const auto& H1 = rings[i].hits;
    const int c1 = static_cast<int>(H1.size());
    if (c1 < potential) continue;
    for (const DCDCRingSeed& other : locSuperLayerSeed2->dCDCRingSeeds) {
      if (other.ring != ring) continue;
      const auto& H2 = other.hits;
      const int c2 = static_cast<int>(H2.size());
      if (H2 == H1) break;
      if (c2 < potential) break;
      const int num_straws = ring >= 1 && ring <= static_cast<int>(dNumStrawsPerRing.size())
                                 ? static_cast<int>(dNumStrawsPerRing[ring - 1])
                                 : 0;
      int gap = std::abs(H2.front()->hit->wire->straw - H1.back()->hit->wire->straw);
      if (gap > num_straws / 2) gap = num_straws - gap;
      if (gap - 1 > static_cast<int>(MAX_STRAWS_BETWEEN_LINK_SPIRAL_TURN)) break;
      if (SameAtBothEnds(locSuperLayerSeed1, locSuperLayerSeed2)) continue;
      if (c1 >= best || c2 >= best) {
        best = std::max({c1, c2, best});
        const int flag = SideFlag(locSuperLayerSeed1, i);
        Record(locSuperLayerSeed1, locSuperLayerSeed2, flag,
               (c1 >= definite || c2 >= definite) ? flag : 0, ring);
        if (DEBUG_LEVEL > 10)
          PrintLink(locSuperLayerSeed1, locSuperLayerSeed2, ": Share No Hits, Ring = ", ring);
      }
    }
  }
  return best > 0;
}

bool Factory::SearchFor_SpiralTurn_SingleSeed(DCDCSuperLayerSeed* locSuperLayerSeed) {
  if (locSuperLayerSeed->dCDCRingSeeds.empty()) return false;
  const int potential = static_cast<int>(MIN_STRAWS_POTENTIAL_SPIRAL_TURN);
  const int definite = static_cast<int>(MIN_STRAWS_DEFINITE_SPIRAL_TURN);
  int best = 0;
  for (const DCDCRingSeed& ring_seed : locSuperLayerSeed->dCDCRingSeeds) {
    const int ring = ring_seed.ring;
    const int n = static_cast<int>(ring_seed.hits.size());
    if (n < best || n < potential) continue;
    const int flag = InnerHalfOfSuperLayer(ring) ? -1 : 1;
    locSuperLayerSeed->dSpiralLinkParams[locSuperLayerSeed->dSeedIndex] =
        DSpiralParams_t{flag, n >= definite ? flag : 0, ring};
    best = n;
    if (DEBUG_LEVEL > 10) {
      std::cout << "SL" << locSuperLayerSeed->dSuperLayer << " Seed"
                << locSuperLayerSeed->dSeedIndex << " Self-spiral-linked: Ring = " << ring
                << std::endl;
    }
  }
  return best > 0;
}
