// The central finder's unused hits: each circle may gain, in the super layer after its last
// seed, the best hit that no seed used and that links to its last ring seed.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <cmath>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;

namespace {

constexpr double kNoDeltaPhi = 9.9e9;
constexpr double kDegreesPerRadian = 57.29577951308232;

Factory::wire_direction_t OrientationOf(unsigned int super_layer) {
  if (super_layer == 2 || super_layer == 6) return Factory::WIRE_DIRECTION_STEREOLEFT;
  if (super_layer == 3 || super_layer == 5) return Factory::WIRE_DIRECTION_STEREORIGHT;
  return Factory::WIRE_DIRECTION_AXIAL;
}

/// Azimuth difference, degrees, between an axial wire and the nearest point of the circle.
double AxialDeltaPhi(const DCDCWire* wire, const DHelicalFit* fit) {
  const double xw = wire->origin.X(), yw = wire->origin.Y();
  const double D = std::hypot(xw - fit->x0, yw - fit->y0);
  const double px = fit->x0 + (xw - fit->x0) * fit->r0 / D;
  const double py = fit->y0 + (yw - fit->y0) * fit->r0 / D;
  double a = std::atan2(py, px);
  if (a < 0.0) a += 2.0 * M_PI;
  const double b = std::atan2(yw, xw);
  double d = std::fabs(a - b);
  while (d > M_PI)
    d -= 2.0 * M_PI;
  return d * kDegreesPerRadian;
}

}  // namespace

void Factory::Add_UnusedHits(std::deque<DCDCTrackCircle*>& locCDCTrackCircles) {
  if (DEBUG_LEVEL > 5) std::cout << "Add unused hits" << std::endl;
  for (size_t i = 0; i < locCDCTrackCircles.size(); ++i) {
    DCDCTrackCircle* circle = locCDCTrackCircles[i];
    DCDCSuperLayerSeed* L = circle->Get_LastSuperLayerSeed();
    if (!L || L->dCDCRingSeeds.empty() || !circle->fit) continue;
    const unsigned int SL = L->dSuperLayer;
    if (DEBUG_LEVEL > 5) std::cout << "i, last super layer = " << i << ", " << SL << std::endl;
    if (SL >= 7) continue;
    const unsigned int T = SL + 1;

    if (Is_InRejectedPhiRegion(L, T)) {
      if (DEBUG_LEVEL > 5) std::cout << "hit density too high, don't add unused hits" << std::endl;
      continue;
    }
    const int missing = static_cast<int>(SL * 4) - L->dCDCRingSeeds.back().ring;
    if (missing > static_cast<int>(MAX_NUM_RINGSEED_RINGS_SKIPABLE)) {
      if (DEBUG_LEVEL > 5)
        std::cout << "too many rings missing at the end of the last super layer: actual, max = "
                  << missing << ", " << MAX_NUM_RINGSEED_RINGS_SKIPABLE << std::endl;
      continue;
    }
    if (DCDCTrkHit* best = Find_BestUnusedHit(circle, L, T)) Append_UnusedHitSeed(circle, best, T);
  }
}

bool Factory::Is_InRejectedPhiRegion(DCDCSuperLayerSeed* locSuperLayerSeed,
                                     unsigned int locSuperLayer) {
  const auto regions = dRejectedPhiRegions.find(locSuperLayer);
  if (regions == dRejectedPhiRegions.end()) return false;
  double first, last;
  Calc_SuperLayerPhiRange(locSuperLayerSeed, first, last);
  for (const auto& region : regions->second) {
    if (Check_IfPhiRangesOverlap(first, last, region.first, region.second)) return true;
  }
  return false;
}

// The best hit is on the lowest ring; on one ring, an axial hit with the smallest azimuth
// difference wins, while two stereo hits cannot be told apart and leave that ring ambiguous.
Factory::DCDCTrkHit* Factory::Find_BestUnusedHit(const DCDCTrackCircle* circle,
                                                 DCDCSuperLayerSeed* L, unsigned int T) {
  DCDCRingSeed& last_ring_seed = L->dCDCRingSeeds.back();
  const int R = last_ring_seed.ring;
  const bool axial = T == 4 || T == 7;
  DCDCTrkHit* locBestTrkHit = nullptr;
  double locBestDeltaPhi = kNoDeltaPhi;
  int locAmbiguousHitRing = -1;
  for (DCDCTrkHit* h : cdchits_by_superlayer[T - 1]) {
    const int ring = h->hit->wire->ring;
    if ((h->flags & USED) || ring == locAmbiguousHitRing) continue;
    const int locNumRingsSkipped = ring - R - 1;
    if (locNumRingsSkipped > static_cast<int>(MAX_NUM_RINGSEED_RINGS_SKIPABLE)) {
      if (DEBUG_LEVEL > 5)
        std::cout << "would skip too many rings: actual, max = " << locNumRingsSkipped << ", "
                  << MAX_NUM_RINGSEED_RINGS_SKIPABLE << std::endl;
      continue;
    }
    DCDCRingSeed single;
    single.hits.push_back(h);
    single.linked = false;
    single.ring = ring;
    if (!Attempt_SeedLink(last_ring_seed, single, L->dWireOrientation, OrientationOf(T))) {
      if (DEBUG_LEVEL > 5)
        std::cout << "new hit isn't close to wires in previous seed" << std::endl;
      continue;
    }
    if (DEBUG_LEVEL > 5)
      std::cout << "hit is close to wires in previous seed, ring = " << ring << std::endl;
    double locDeltaPhi = kNoDeltaPhi;
    if (axial) {
      locDeltaPhi = AxialDeltaPhi(h->hit->wire, circle->fit);
      if (DEBUG_LEVEL > 5)
        std::cout << "hit is axial, check if delta phi is close enough: " << std::fabs(locDeltaPhi)
                  << ", " << MAX_UNUSED_HIT_LINK_ANGLE << std::endl;
      if (std::fabs(locDeltaPhi) > MAX_UNUSED_HIT_LINK_ANGLE) continue;
    }

    if (!locBestTrkHit) {
      locBestTrkHit = h;
      locBestDeltaPhi = locDeltaPhi;
      if (DEBUG_LEVEL > 5)
        std::cout << "brand new track hit, delta phi = " << locDeltaPhi << std::endl;
      continue;
    }
    const int best_ring = locBestTrkHit->hit->wire->ring;
    if (ring > best_ring) {
      if (DEBUG_LEVEL > 5) std::cout << "new hit not as good as the current best one" << std::endl;
    } else if (ring < best_ring) {
      locBestTrkHit = h;
      locBestDeltaPhi = locDeltaPhi;
      locAmbiguousHitRing = -1;
      if (DEBUG_LEVEL > 5)
        std::cout << "new best track hit (better ring), delta phi = " << locDeltaPhi << std::endl;
    } else if (axial) {
      if (locDeltaPhi < locBestDeltaPhi) {
        locBestTrkHit = h;
        locBestDeltaPhi = locDeltaPhi;
        if (DEBUG_LEVEL > 5)
          std::cout << "new best track hit (same ring), delta phi = " << locDeltaPhi << std::endl;
      } else if (DEBUG_LEVEL > 5) {
        std::cout << "axial, not the best hit, phis = " << locDeltaPhi << ", " << locBestDeltaPhi
                  << std::endl;
      }
    } else {
      locBestTrkHit = nullptr;
      locBestDeltaPhi = kNoDeltaPhi;
      locAmbiguousHitRing = ring;
      if (DEBUG_LEVEL > 5)
        std::cout << "stereo, can't tell which hit is best, label ring " << ring << " as ambiguous"
                  << std::endl;
    }
  }
  return locBestTrkHit;
}

void Factory::Append_UnusedHitSeed(DCDCTrackCircle* circle, DCDCTrkHit* hit, unsigned int T) {
  hit->flags |= USED;
  DCDCSuperLayerSeed* seed = Get_Resource_CDCSuperLayerSeed();
  DCDCRingSeed ring_seed;
  ring_seed.hits.push_back(hit);
  ring_seed.linked = true;
  ring_seed.ring = hit->hit->wire->ring;
  seed->dCDCRingSeeds.push_back(ring_seed);
  seed->dSuperLayer = T;
  seed->dSeedIndex = dSuperLayerSeeds[T - 1].size();
  seed->linked = true;
  seed->dWireOrientation = OrientationOf(T);
  dSuperLayerSeeds[T - 1].push_back(seed);
  circle->Add_LastSuperLayerSeed(seed);
}
