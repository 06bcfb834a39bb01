// The central finder's ring seeds (runs of adjacent hit straws in one ring) and super-layer
// seeds (chains of ring seeds through the rings of one super layer, outermost ring first).
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <cmath>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

int Ring(const Factory::DCDCTrkHit* hit) {
  return hit->hit->wire->ring;
}
int Straw(const Factory::DCDCTrkHit* hit) {
  return hit->hit->wire->straw;
}
double Radius(const Factory::DCDCTrkHit* hit) {
  return hit->hit->wire->origin.Perp();
}

Factory::wire_direction_t Orientation(unsigned int super_layer) {
  switch (super_layer) {
    case 2:
    case 6:
      return Factory::WIRE_DIRECTION_STEREOLEFT;
    case 3:
    case 5:
      return Factory::WIRE_DIRECTION_STEREORIGHT;
    default:
      return Factory::WIRE_DIRECTION_AXIAL;
  }
}

}  // namespace

// The straws of a ring form a closed circle: when its first and last straws are both hit, the
// last run is joined in front of the first, so that the merged run crosses straw 1.
void Factory::CloseRing(DCDCRingSeed& locCDCRingSeed, std::deque<DCDCRingSeed>& locCDCRingSeeds,
                        std::deque<std::deque<DCDCRingSeed>>& rings) {
  if (!locCDCRingSeed.hits.empty()) locCDCRingSeeds.push_back(locCDCRingSeed);
  if (locCDCRingSeeds.size() > 1) {
    const DCDCTrkHit* first_hit = locCDCRingSeeds.front().hits.front();
    const unsigned int locMinStraw = Straw(first_hit);
    const unsigned int locMaxStraw = Straw(locCDCRingSeeds.back().hits.back());
    const int ring = Ring(first_hit);
    const unsigned int locNumStrawsInRing =
        ring >= 1 && ring <= static_cast<int>(dNumStrawsPerRing.size())
            ? dNumStrawsPerRing[ring - 1]
            : 0;
    if (locMinStraw + locNumStrawsInRing - locMaxStraw <= 1) {
      if (DEBUG_LEVEL > 20) std::cout << "straw boundary: merge ringseeds" << std::endl;
      auto& last_hits = locCDCRingSeeds.back().hits;
      auto& first_hits = locCDCRingSeeds.front().hits;
      first_hits.insert(first_hits.begin(), last_hits.begin(), last_hits.end());
      locCDCRingSeeds.pop_back();
    }
  }
  if (!locCDCRingSeeds.empty()) rings.push_back(locCDCRingSeeds);
}

void Factory::Find_SuperLayerSeeds(std::deque<DCDCTrkHit*>& locSuperLayerHits,
                                   unsigned int locSuperLayer) {
  std::deque<DCDCSuperLayerSeed*>& seeds = dSuperLayerSeeds[locSuperLayer - 1];
  seeds.clear();
  DCDCRingSeed locCDCRingSeed;
  std::deque<DCDCRingSeed> locCDCRingSeeds;
  std::deque<std::deque<DCDCRingSeed>> rings;
  int last_ring = -1;

  for (DCDCTrkHit* record : locSuperLayerHits) {
    const int ring = Ring(record);
    const int straw = Straw(record);
    if (DEBUG_LEVEL > 20)
      std::cout << "track hit ring, straw = " << ring << ", " << straw << std::endl;
    if (ring == last_ring) {
      if (std::abs(straw - Straw(locCDCRingSeed.hits.back())) <= 1) {
        locCDCRingSeed.hits.push_back(record);
      } else {
        if (DEBUG_LEVEL > 20) std::cout << "straw diff" << std::endl;
        if (!locCDCRingSeed.hits.empty()) locCDCRingSeeds.push_back(locCDCRingSeed);
        if (DEBUG_LEVEL > 3)
          std::cout << "ringseed hits: " << locCDCRingSeed.hits.size() << std::endl;
        locCDCRingSeed.hits.clear();
        locCDCRingSeed.linked = false;
        locCDCRingSeed.hits.push_back(record);
      }
      if (DEBUG_LEVEL > 20) std::cout << "push back hit straw = " << straw << std::endl;
    } else {
      if (DEBUG_LEVEL > 20)
        std::cout << "new ring, last ring = " << ring << ", " << last_ring << std::endl;
      CloseRing(locCDCRingSeed, locCDCRingSeeds, rings);
      if (DEBUG_LEVEL > 3) {
        std::cout << "  ringseed hits:" << locCDCRingSeed.hits.size() << std::endl;
        std::cout << "  locCDCRingSeeds:" << locCDCRingSeeds.size() << std::endl;
      }
      locCDCRingSeeds.clear();
      locCDCRingSeed.hits.clear();
      locCDCRingSeed.hits.push_back(record);
      locCDCRingSeed.linked = false;
      locCDCRingSeed.ring = ring;
    }
    last_ring = ring;
  }
  CloseRing(locCDCRingSeed, locCDCRingSeeds, rings);
  if (DEBUG_LEVEL > 3) {
    std::cout << "  ringseed hits:" << locCDCRingSeed.hits.size() << std::endl;
    std::cout << "  ringseeds:" << locCDCRingSeeds.size() << std::endl;
    std::cout << "rings: " << rings.size() << std::endl;
  }
  if (DEBUG_LEVEL > 45) {
    for (size_t k = 0; k < rings.size(); ++k) {
      for (size_t l = 0; l < rings[k].size(); ++l) {
        std::cout << "hits for ringseed ring, seed indices " << k << ", " << l << ":" << std::endl;
        for (const DCDCTrkHit* hit : rings[k][l].hits)
          std::cout << "wire ring, straw = " << Ring(hit) << ", " << Straw(hit) << std::endl;
      }
    }
  }

  for (auto ring = rings.begin(); ring != rings.end(); ++ring) {
    for (DCDCRingSeed& start : *ring) {
      if (start.linked) continue;
      std::deque<DCDCRingSeed*> chain{&start};
      Link_RingSeeds(chain, std::next(ring), rings.end(), locSuperLayer, 0);
    }
  }

  for (size_t i = 0; i < seeds.size(); ++i) {
    seeds[i]->dSuperLayer = locSuperLayer;
    seeds[i]->dSeedIndex = i;
    seeds[i]->dWireOrientation = Orientation(locSuperLayer);
  }
}

// A chain grows inwards by every ring seed of the next ring entry whose distance from its
// innermost seed, less their radial gap, is within MAX_HIT_DIST; it may step over entries.
void Factory::Link_RingSeeds(std::deque<DCDCRingSeed*>& parent,
                             std::deque<std::deque<DCDCRingSeed>>::iterator ring,
                             std::deque<std::deque<DCDCRingSeed>>::iterator ringend,
                             unsigned int locSuperLayer,
                             unsigned int locNumPreviousRingsWithoutHit) {
  if (parent.empty()) {
    std::cout << "parent has no ringseeds!!" << std::endl;
    return;
  }
  if (ring != ringend) {
    const DCDCRingSeed* parent_ringseed = parent.back();
    const double r_parent = Radius(parent_ringseed->hits.front());
    std::deque<DCDCRingSeed>& locCDCRingSeeds = *ring;
    ++ring;
    bool seed_extended = false;
    for (DCDCRingSeed& candidate : locCDCRingSeeds) {
      const double dr = r_parent - Radius(candidate.hits.front());
      const double locTransverseDist2 = std::fabs(MinDist2(candidate, *parent_ringseed) - dr * dr);
      if (DEBUG_LEVEL > 20) {
        std::cout << "ring1, ring2, locTransverseDist2, MAX_HIT_DIST2, dr*dr = "
                  << Ring(candidate.hits.front()) << ", " << Ring(parent_ringseed->hits.front())
                  << ", " << locTransverseDist2 << ", " << MAX_HIT_DIST2 << ", " << dr * dr
                  << std::endl;
      }
      if (locTransverseDist2 < MAX_HIT_DIST2) {
        std::deque<DCDCRingSeed*> chain = parent;
        chain.push_back(&candidate);
        candidate.linked = true;
        Link_RingSeeds(chain, ring, ringend, locSuperLayer, 0);
        seed_extended = true;
      }
    }
    if (seed_extended) return;
    if (locNumPreviousRingsWithoutHit < MAX_NUM_RINGSEED_RINGS_SKIPABLE) {
      Link_RingSeeds(parent, ring, ringend, locSuperLayer, locNumPreviousRingsWithoutHit + 1);
      return;
    }
  }
  End_RingSeedChain(parent, locSuperLayer);
}

// A ring seed of MIN_STRAWS_DEFINITE_SPIRAL_TURN hits or more among rings of fewer than two hits
// on average is the turn of a curling track: it becomes a seed of its own.
void Factory::End_RingSeedChain(const std::deque<DCDCRingSeed*>& parent,
                                unsigned int locSuperLayer) {
  std::deque<DCDCSuperLayerSeed*>& seeds = dSuperLayerSeeds[locSuperLayer - 1];
  int locSpiralRingIndex = -1;
  for (size_t i = 0; i < parent.size(); ++i) {
    if (parent[i]->hits.size() >= MIN_STRAWS_DEFINITE_SPIRAL_TURN) {
      locSpiralRingIndex = static_cast<int>(i);
      break;
    }
  }

  bool locSeparateSeedsFlag = false;
  if (locSpiralRingIndex != -1 && parent.size() >= 2) {
    unsigned int other_hits = 0;
    for (size_t i = 0; i < parent.size(); ++i) {
      if (static_cast<int>(i) != locSpiralRingIndex) other_hits += parent[i]->hits.size();
    }
    const double locAvgNumHitsInNonSpiralRing =
        static_cast<double>(other_hits) / static_cast<double>(parent.size() - 1);
    if (locAvgNumHitsInNonSpiralRing < 2.0) {
      const DCDCRingSeed* spiral = parent[locSpiralRingIndex];
      if (spiral->hits.size() >= MIN_SEED_HITS) {
        DCDCSuperLayerSeed* seed = Get_Resource_CDCSuperLayerSeed();
        for (DCDCTrkHit* hit : spiral->hits)
          hit->flags |= USED;
        seeds.push_back(seed);
        seed->dCDCRingSeeds.push_back(*spiral);
      }
      locSeparateSeedsFlag = true;
    }
  }

  unsigned int locTotalNumHits = 0;
  for (size_t i = 0; i < parent.size(); ++i) {
    if (locSeparateSeedsFlag && static_cast<int>(i) == locSpiralRingIndex) continue;
    locTotalNumHits += parent[i]->hits.size();
  }
  if (locTotalNumHits >= MIN_SEED_HITS) {
    DCDCSuperLayerSeed* seed = Get_Resource_CDCSuperLayerSeed();
    for (size_t i = 0; i < parent.size(); ++i) {
      if (locSeparateSeedsFlag && static_cast<int>(i) == locSpiralRingIndex) continue;
      seed->dCDCRingSeeds.push_front(*parent[i]);
      for (DCDCTrkHit* hit : parent[i]->hits)
        hit->flags |= USED;
    }
    seeds.push_back(seed);
  } else if (DEBUG_LEVEL > 10) {
    std::cout << "rejecting seed due to too few hits (have " << locTotalNumHits << " need "
              << MIN_SEED_HITS << ")" << std::endl;
  }
}

// The wire azimuths of the end hits of two runs, continued by 2 pi where a run crosses the end
// of the range of wire azimuths so that the two ranges compare; true when they overlap.
bool Factory::Continued_PhiRanges(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                                  const std::deque<DCDCTrkHit*>& locOuterSeedHits, float& iF,
                                  float& iL, float& oF, float& oL) const {
  const DCDCTrkHit* inner_first = locInnerSeedHits.front();
  const DCDCTrkHit* inner_last = locInnerSeedHits.back();
  const DCDCTrkHit* outer_first = locOuterSeedHits.front();
  const DCDCTrkHit* outer_last = locOuterSeedHits.back();
  iF = inner_first->hit->wire->phi;
  iL = inner_last->hit->wire->phi;
  oF = outer_first->hit->wire->phi;
  oL = outer_last->hit->wire->phi;
  const bool inner_crosses = iF > iL;
  const bool outer_crosses = oF > oL;

  auto print_rings = [&](const char* inner_heading, const char* outer_heading) {
    std::cout << inner_heading << Ring(inner_first) << ", " << Straw(inner_first) << ", "
              << Straw(inner_last) << ", " << iF << ", " << iL << std::endl;
    std::cout << outer_heading << Ring(outer_first) << ", " << Straw(outer_first) << ", "
              << Straw(outer_last) << ", " << oF << ", " << oL << std::endl;
  };
  if (DEBUG_LEVEL > 100) {
    print_rings("inner ring: ring, first/last straws & phis = ",
                "outer ring: ring, first/last straws & phis = ");
    std::cout << "in/out boundary flags = " << inner_crosses << ", " << outer_crosses << std::endl;
  }
  auto continued = [](float phi) { return static_cast<float>(phi + kTwoPi); };
  if (outer_crosses) oL = continued(oL);
  if (inner_crosses) {
    iL = continued(iL);
    if (!outer_crosses && iL - oL > kPi) {
      oF = continued(oF);
      oL = continued(oL);
    }
  }
  if (!inner_crosses && outer_crosses && oL - iL > kPi) {
    iF = continued(iF);
    iL = continued(iL);
  }
  if (DEBUG_LEVEL > 100)
    print_rings("final inner ring: ring, first/last straws & phis = ",
                "final outer ring: ring, first/last straws & phis = ");
  auto within = [](float phi, float lo, float hi) { return phi >= lo && phi <= hi; };
  return within(oF, iF, iL) || within(oL, iF, iL) || within(iF, oF, oL);
}

// Side by side (overlapping azimuths) only the radial gap counts; otherwise the nearest pair of
// end straws, in three dimensions. Azimuths of seeds that run across the end of the range of
// wire azimuths are continued by 2 pi first.
double Factory::MinDist2(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                         const std::deque<DCDCTrkHit*>& locOuterSeedHits) {
  if (locInnerSeedHits.empty() || locOuterSeedHits.empty()) {
    std::cout << "Number of seed hits 0! (Ninner = " << locInnerSeedHits.size()
              << " ,Nouter = " << locOuterSeedHits.size() << ")" << std::endl;
    return 1e10;
  }
  const DCDCTrkHit* inner_first = locInnerSeedHits.front();
  const DCDCTrkHit* inner_last = locInnerSeedHits.back();
  const DCDCTrkHit* outer_first = locOuterSeedHits.front();
  const DCDCTrkHit* outer_last = locOuterSeedHits.back();
  float iF, iL, oF, oL;
  const bool overlap = Continued_PhiRanges(locInnerSeedHits, locOuterSeedHits, iF, iL, oF, oL);
  if (overlap) {
    const double dr = Radius(outer_last) - Radius(inner_first);
    return dr * dr;
  }

  auto dist2 = [](const DCDCTrkHit* a, const DCDCTrkHit* b) {
    return (a->hit->wire->origin - b->hit->wire->origin).Mag2();
  };
  double min_dist2 = dist2(outer_first, inner_first);
  const bool outer_ends_differ = outer_first != outer_last;
  const bool inner_ends_differ = inner_first != inner_last;
  if (outer_ends_differ) min_dist2 = std::min(min_dist2, dist2(outer_last, inner_first));
  if (inner_ends_differ) min_dist2 = std::min(min_dist2, dist2(outer_first, inner_last));
  if (outer_ends_differ && inner_ends_differ)
    min_dist2 = std::min(min_dist2, dist2(outer_last, inner_last));
  return min_dist2;
}

void Factory::Print_SuperLayerSeeds() {
  std::cout << "HITS BY SUPER LAYER & SEED INDEX:" << std::endl;
  for (unsigned int n = 1; n <= dSuperLayerSeeds.size(); ++n) {
    std::cout << "   SUPER LAYER " << n << ":" << std::endl;
    const auto& seeds = dSuperLayerSeeds[n - 1];
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::cout << "      Seed Index " << i << ":" << std::endl;
      std::deque<DCDCTrkHit*> hits;
      seeds[i]->Get_Hits(hits);
      for (const DCDCTrkHit* hit : hits) {
        std::cout << "ring, straw, E (keV) = " << Ring(hit) << ", " << Straw(hit) << ", "
                  << hit->hit->dE * 1.0e6 << std::endl;
      }
      for (const auto& entry : seeds[i]->dSpiralLinkParams) {
        std::cout << "dSpiralLinkSeedIndex, dSpiralTurnRingFlag, dSpiralTurnRing, "
                     "dDefiniteSpiralTurnRingFlag = "
                  << entry.first << ", " << entry.second.dSpiralTurnRingFlag << ", "
                  << entry.second.dSpiralTurnRing << ", "
                  << entry.second.dDefiniteSpiralTurnRingFlag << std::endl;
      }
    }
  }
}
