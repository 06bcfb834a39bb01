// The central finder's azimuth ranges of seeds and the rejection of seeds in crowded azimuths.
//
// An azimuthal range (first, last) lies in [0, 2 pi); first > last means it wraps through 0,
// covering [first, 2 pi) and [0, last].
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

using Factory = DTrackCandidate_factory_CDC;

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

/// A wire's azimuth in [0, 2 pi).
double Azimuth(const Factory::DCDCTrkHit* hit) {
  double phi = hit->hit->wire->phi;
  if (phi < 0.0) phi += kTwoPi;
  return phi;
}

}  // namespace

void Factory::Calc_SuperLayerPhiRange(DCDCSuperLayerSeed* locSuperLayerSeed,
                                      double& locSeedFirstPhi, double& locSeedLastPhi) {
  locSeedFirstPhi = 9.9e9;
  locSeedLastPhi = -9.9e9;
  bool first_ring = true;
  for (const DCDCRingSeed& ring_seed : locSuperLayerSeed->dCDCRingSeeds) {
    const double ring_first = Azimuth(ring_seed.hits.front());
    const double ring_last = Azimuth(ring_seed.hits.back());
    if (first_ring) {
      locSeedFirstPhi = ring_first;
      locSeedLastPhi = ring_last;
      first_ring = false;
      continue;
    }
    const bool seed_wraps = locSeedFirstPhi > locSeedLastPhi;
    const bool ring_wraps = ring_first > ring_last;
    if (!seed_wraps && ring_wraps) {
      locSeedFirstPhi = ring_first;
      if (ring_last > locSeedLastPhi) locSeedLastPhi = ring_last;
    } else if (seed_wraps && !ring_wraps) {
      if (ring_first > M_PI && ring_first < locSeedFirstPhi) {
        locSeedFirstPhi = ring_first;
      } else if (ring_last < M_PI && ring_last > locSeedLastPhi) {
        locSeedLastPhi = ring_last;
      }
    } else {
      if (ring_first < locSeedFirstPhi) locSeedFirstPhi = ring_first;
      if (ring_last > locSeedLastPhi) locSeedLastPhi = ring_last;
    }
  }
}

bool Factory::Check_IfPhiRangesOverlap(double s1, double s2, double t1, double t2) {
  if (s1 > s2) return t1 > t2 || t2 > s1 || t1 < s2;
  if (t1 > t2) return s2 > t1 || s1 < t2;
  return (t1 > s1 && t1 < s2) || (t2 > s1 && t2 < s2) || (s1 > t1 && s1 < t2);
}

// Windows W = 2 pi SEED_DENSITY_BIN_STRAW_WIDTH / (straws of an average ring of the super layer)
// wide, started at 360 azimuths; a window overlapping more than MAX_SEEDS_IN_STRAW_BIN seeds
// marks them all. Of each group of neighbouring marked seeds the first and last are kept, and
// the group's azimuths are recorded as a crowded region.
void Factory::Reject_SuperLayerSeeds_HighSeedDensity(unsigned int locSuperLayer) {
  if (SEED_DENSITY_BIN_STRAW_WIDTH == 0) return;
  std::deque<DCDCSuperLayerSeed*>& seeds = dSuperLayerSeeds[locSuperLayer - 1];
  if (seeds.size() <= MAX_SEEDS_IN_STRAW_BIN) return;

  SeedPhiRanges locMapPhiRanges;
  for (DCDCSuperLayerSeed* seed : seeds) {
    double first, last;
    Calc_SuperLayerPhiRange(seed, first, last);
    locMapPhiRanges[seed->dSeedIndex] = {first, last};
    if (DEBUG_LEVEL > 20) {
      std::cout << "super layer, seed index, first phi, last phi = " << locSuperLayer << ", "
                << seed->dSeedIndex << ", " << first << ", " << last << std::endl;
    }
  }

  const unsigned int outer_ring = superlayer_boundaries[locSuperLayer - 1];
  const unsigned int inner_ring = outer_ring - 3;
  const unsigned int locAverageNumStrawsInRing =
      (dNumStrawsPerRing[inner_ring - 1] + dNumStrawsPerRing[outer_ring - 1]) / 2;
  const double locSearchBinPhiSize =
      kTwoPi * SEED_DENSITY_BIN_STRAW_WIDTH / locAverageNumStrawsInRing;

  const std::set<unsigned int> locSeedsToReject =
      Seeds_InCrowdedWindows(locMapPhiRanges, locSearchBinPhiSize);
  if (locSeedsToReject.empty()) return;
  const std::set<unsigned int> locSeedsToNotReject =
      Crowded_GroupEdges(locSuperLayer, locMapPhiRanges, locSeedsToReject, locSearchBinPhiSize);

  for (auto it = seeds.begin(); it != seeds.end();) {
    const unsigned int index = (*it)->dSeedIndex;
    if (locSeedsToReject.count(index) && !locSeedsToNotReject.count(index)) {
      if (DEBUG_LEVEL > 10)
        std::cout << "seed density too high, reject seed: " << index << std::endl;
      dCDCSuperLayerSeedPool_Available.push_back(*it);
      it = seeds.erase(it);
    } else {
      ++it;
    }
  }
}

std::set<unsigned int> Factory::Seeds_InCrowdedWindows(const SeedPhiRanges& locMapPhiRanges,
                                                       double locSearchBinPhiSize) {
  std::set<unsigned int> locSeedsToReject;
  for (unsigned int k = 0; k < dNumSeedDensityPhiBins; ++k) {
    const double window_first = k * kTwoPi / dNumSeedDensityPhiBins;
    double window_last = window_first + locSearchBinPhiSize;
    if (window_last > kTwoPi) window_last -= kTwoPi;
    std::deque<unsigned int> inside;
    for (const auto& entry : locMapPhiRanges) {
      if (Check_IfPhiRangesOverlap(entry.second.first, entry.second.second, window_first,
                                   window_last))
        inside.push_back(entry.first);
    }
    if (inside.size() > MAX_SEEDS_IN_STRAW_BIN)
      locSeedsToReject.insert(inside.begin(), inside.end());
  }
  return locSeedsToReject;
}

// Neighbouring marked seeds lie within a window of each other; when the first and last groups
// meet across phi = 0, their outer edges are not kept.
std::set<unsigned int> Factory::Crowded_GroupEdges(unsigned int locSuperLayer,
                                                   SeedPhiRanges& locMapPhiRanges,
                                                   const std::set<unsigned int>& locSeedsToReject,
                                                   double locSearchBinPhiSize) {
  std::set<unsigned int> locSeedsToNotReject;
  auto& regions = dRejectedPhiRegions[locSuperLayer];
  const unsigned int locFirstIndex = *locSeedsToReject.begin();
  unsigned int locBeginIndex = locFirstIndex;
  unsigned int locPreviousIndex = locFirstIndex;
  for (const unsigned int index : locSeedsToReject) {
    if (DEBUG_LEVEL > 15)
      std::cout << "Marked for rejection: super layer, seed index = " << locSuperLayer << ", "
                << index << std::endl;
    if (index == locFirstIndex) {
      locSeedsToNotReject.insert(index);
      if (DEBUG_LEVEL > 15) std::cout << "don't reject: " << index << std::endl;
      continue;
    }
    const auto& current = locMapPhiRanges[index];
    const auto& previous = locMapPhiRanges[locPreviousIndex];
    if (DEBUG_LEVEL > 30) {
      std::cout << "window size, current phis, previous phis = " << locSearchBinPhiSize << ", "
                << current.first << ", " << current.second << ", " << previous.first << ", "
                << previous.second << std::endl;
    }
    const bool neighbour =
        Check_IfPhiRangesOverlap(current.first, current.second, previous.first,
                                 previous.second + locSearchBinPhiSize) ||
        Check_IfPhiRangesOverlap(current.first, current.second,
                                 previous.first - locSearchBinPhiSize, previous.second);
    if (!neighbour) {
      if (DEBUG_LEVEL > 15)
        std::cout << "Unmark for rejection: super layer, seed indexes = " << locSuperLayer << ", "
                  << locBeginIndex << ", " << locPreviousIndex << std::endl;
      regions.emplace_back(locMapPhiRanges[locBeginIndex].first, previous.second);
      locSeedsToNotReject.insert(locPreviousIndex);
      locSeedsToNotReject.insert(index);
      locBeginIndex = index;
    }
    locPreviousIndex = index;
  }
  const unsigned int locEndIndex = locPreviousIndex;
  regions.emplace_back(locMapPhiRanges[locBeginIndex].first, locMapPhiRanges[locEndIndex].second);
  locSeedsToNotReject.insert(locEndIndex);
  const auto& first_range = locMapPhiRanges[locFirstIndex];
  const auto& end_range = locMapPhiRanges[locEndIndex];
  if (DEBUG_LEVEL > 30) {
    std::cout << "first phis, last phis = " << first_range.first << ", " << first_range.second
              << ", " << end_range.first << ", " << end_range.second << std::endl;
  }

  // The first and last groups meet across phi = 0.
  if (Check_IfPhiRangesOverlap(first_range.first, first_range.second, end_range.first,
                               end_range.second)) {
    locSeedsToNotReject.erase(locFirstIndex);
    locSeedsToNotReject.erase(locEndIndex);
    if (DEBUG_LEVEL > 15)
      std::cout << "re-reject first/last = " << locFirstIndex << ", " << locEndIndex << std::endl;
  }
  return locSeedsToNotReject;
}
