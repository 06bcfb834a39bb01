// The central finder's truncation and absorption: of two circles ending in the same super-layer-7
// seed, or sharing their super-layer-4 seed, the worse one is cut back to its inner part; circles
// that then agree in their axial seeds merge, subsets go, and what changed is refitted.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <algorithm>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;
using Circles = std::deque<Factory::DCDCTrackCircle*>;
using Series = std::deque<Factory::DCDCSuperLayerSeed*>;

namespace {

void PrintAxialSeeds(const char* heading, const Factory::DCDCTrackCircle* circle) {
  std::cout << heading << std::endl;
  for (const Factory::DCDCSuperLayerSeed* seed : circle->dSuperLayerSeeds_Axial)
    std::cout << "Axial Super Layer, Seed Index = " << seed->dSuperLayer << ", " << seed->dSeedIndex
              << std::endl;
}

/// The last circle after `it` (scanning from the back) that `matches`.
template <class Match>
Circles::iterator ScanBackwards(Circles& circles, Circles::iterator it, Match matches) {
  for (auto later = circles.end(); later - 1 != it;) {
    --later;
    if (matches(*later)) return later;
  }
  return circles.end();
}

}  // namespace

void Factory::Truncate_TrackCircles(Circles& locCDCTrackCircles) {
  if (locCDCTrackCircles.empty()) return;

  for (DCDCTrackCircle* circle : locCDCTrackCircles) {
    if (!circle->dSuperLayerSeeds_InnerStereo.empty())
      circle->dHasNonTruncatedSeedsFlag_InnerStereo = true;
    const DCDCSuperLayerSeed* last = circle->Get_LastSuperLayerSeed();
    if (!circle->dSuperLayerSeeds_OuterStereo.empty() || (last && last->dSuperLayer >= 5))
      circle->dHasNonTruncatedSeedsFlag_OuterStereo = true;
  }

  if (Truncate_AtSharedSL7Seeds(locCDCTrackCircles))
    Refit_TruncatedCircles(locCDCTrackCircles, true, "Post-SL7-turncation track circles");
  if (Truncate_AtSharedSL4Seeds(locCDCTrackCircles))
    Refit_TruncatedCircles(locCDCTrackCircles, false, "Post-SL4-turncation track circles");
}

// A circle that shares its super-layer-7 seed with an earlier one keeps its seeds up to super
// layer 2 when their super-layer-4 seeds are the same too, else up to super layer 5.
bool Factory::Truncate_AtSharedSL7Seeds(Circles& locCDCTrackCircles) {
  bool locTruncationPerformedFlag = false;
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end(); ++it) {
    DCDCTrackCircle* V = *it;
    if (DEBUG_LEVEL > 10)
      PrintAxialSeeds("validating: search for SL7 truncation for circle with axial seeds:", V);
    const DCDCSuperLayerSeed* sl7 = V->Get_SuperLayerSeed(7);
    if (!sl7) continue;
    auto found = ScanBackwards(locCDCTrackCircles, it, [&](const DCDCTrackCircle* W) {
      if (DEBUG_LEVEL > 10)
        PrintAxialSeeds("to-compare-to: search for SL7 truncation for circle with axial seeds:", W);
      return W->Get_SuperLayerSeed(7) == sl7;
    });
    if (found == locCDCTrackCircles.end()) continue;
    DCDCTrackCircle* W = *found;
    if (W->Get_SuperLayerSeed(4) == V->Get_SuperLayerSeed(4)) {
      if (DEBUG_LEVEL > 5) std::cout << "SL7's and SL4's identical: truncate to SL2" << std::endl;
      V->Truncate_Circle(2);
    } else {
      if (DEBUG_LEVEL > 5)
        std::cout << "SL7's identical (but not SL4's): truncate to SL5" << std::endl;
      V->Truncate_Circle(5);
    }
    if (DEBUG_LEVEL > 20) {
      std::cout << "post truncate" << std::endl;
      Print_TrackCircle(V);
    }
    if (V->fit) dHelicalFitPool_Available.push_back(V->fit);
    V->fit = nullptr;
    V->dTruncationSourceCircles.push_back(W);
    locTruncationPerformedFlag = true;
  }
  return locTruncationPerformedFlag;
}

// A circle without super-layer-7 seed that shares its super-layer-4 seed with an earlier one is
// rejected when their super-layer-1 seeds are the same too, else kept up to super layer 2.
bool Factory::Truncate_AtSharedSL4Seeds(Circles& locCDCTrackCircles) {
  bool locTruncationPerformedFlag = false;
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end();) {
    DCDCTrackCircle* V = *it;
    if (DEBUG_LEVEL > 10)
      PrintAxialSeeds("validating: search for SL4 truncation for circle with axial seeds:", V);
    const DCDCSuperLayerSeed* sl4 = V->Get_SuperLayerSeed(4);
    if (!sl4 || V->Get_SuperLayerSeed(7)) {
      ++it;
      continue;
    }
    auto found = ScanBackwards(locCDCTrackCircles, it, [&](const DCDCTrackCircle* W) {
      if (DEBUG_LEVEL > 10)
        PrintAxialSeeds("to-compare-to: search for SL4 truncation for circle with axial seeds:", W);
      return W->Get_SuperLayerSeed(4) == sl4;
    });
    if (found == locCDCTrackCircles.end()) {
      ++it;
      continue;
    }
    DCDCTrackCircle* W = *found;
    if (W->Get_SuperLayerSeed(1) == V->Get_SuperLayerSeed(1)) {
      if (DEBUG_LEVEL > 5)
        std::cout << "SL1 and SL4 are identical, while SL7 of validating is missing: reject "
                     "validating track"
                  << std::endl;
      Recycle_DCDCTrackCircle(V);
      it = locCDCTrackCircles.erase(it);
      continue;
    }
    if (DEBUG_LEVEL > 5)
      std::cout << "SL4 is identical, SL1 is not, while SL7 of validating is missing: truncate to "
                   "SL2"
                << std::endl;
    V->Truncate_Circle(2);
    if (V->fit) {
      dHelicalFitPool_Available.push_back(V->fit);
      V->fit = nullptr;
    }
    const bool locIsAlreadyTruncationSourceFlag =
        std::find(V->dTruncationSourceCircles.begin(), V->dTruncationSourceCircles.end(), W) !=
        V->dTruncationSourceCircles.end();
    if (!locIsAlreadyTruncationSourceFlag) V->dTruncationSourceCircles.push_back(W);
    locTruncationPerformedFlag = true;
    ++it;
  }
  return locTruncationPerformedFlag;
}

// Truncated circles may now equal or lie within others: merged, removed, refitted and sorted
// again.
void Factory::Refit_TruncatedCircles(Circles& locCDCTrackCircles, bool locAfterSL7Flag,
                                     const char* locReport) {
  Merge_IdenticalCircles(locCDCTrackCircles, locAfterSL7Flag);
  Remove_SubsetCircles(locCDCTrackCircles, locAfterSL7Flag);
  Fit_Circles(locCDCTrackCircles, true, false, false);
  std::sort(locCDCTrackCircles.begin(), locCDCTrackCircles.end(), CDCSortByChiSqPerNDFDecreasing);
  if (DEBUG_LEVEL > 5) {
    std::cout << locReport << std::endl;
    Print_TrackCircles(locCDCTrackCircles);
  }
}

// A circle whose axial seeds a later circle repeats exactly is absorbed into that circle.
void Factory::Merge_IdenticalCircles(Circles& locCDCTrackCircles, bool locPrintFlag) {
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end();) {
    DCDCTrackCircle* V = *it;
    auto found = ScanBackwards(locCDCTrackCircles, it, [V](const DCDCTrackCircle* W) {
      return W->dSuperLayerSeeds_Axial == V->dSuperLayerSeeds_Axial;
    });
    if (found == locCDCTrackCircles.end()) {
      ++it;
      continue;
    }
    DCDCTrackCircle* W = *found;
    if (locPrintFlag && DEBUG_LEVEL > 20) {
      std::cout << "sl7 merging circles: validating = " << std::endl;
      Print_TrackCircle(V);
      std::cout << "sl7 merging circles: to-compare-to = " << std::endl;
      Print_TrackCircle(W);
    }
    W->Absorb_TrackCircle(V);
    if (locPrintFlag && DEBUG_LEVEL > 20) {
      std::cout << "sl7 merge circles: output = " << std::endl;
      Print_TrackCircle(W);
    }
    Recycle_DCDCTrackCircle(V);
    it = locCDCTrackCircles.erase(it);
  }
}

// After a super-layer-7 truncation circles of three axial seeds are never subsets.
void Factory::Remove_SubsetCircles(Circles& locCDCTrackCircles, bool locAfterSuperLayer7Flag) {
  const char* validating = locAfterSuperLayer7Flag ? "sl7 checking-for-subsets: validating = "
                                                   : "sl4 checking-for-subsets: validating = ";
  const char* compared = locAfterSuperLayer7Flag ? "sl7 checking-for-subsets: to-compare-to = "
                                                 : "sl4 checking-for-subsets: to-compare-to = ";
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end();) {
    DCDCTrackCircle* V = *it;
    if (locAfterSuperLayer7Flag && V->dSuperLayerSeeds_Axial.size() == 3) {
      ++it;
      continue;
    }
    if (DEBUG_LEVEL > 20) {
      std::cout << validating << std::endl;
      Print_TrackCircle(V);
    }
    bool subset = false;
    for (const DCDCTrackCircle* W : locCDCTrackCircles) {
      if (W == V) continue;
      if (DEBUG_LEVEL > 20) {
        std::cout << compared << std::endl;
        Print_TrackCircle(const_cast<DCDCTrackCircle*>(W));
      }
      if (W->Check_IfInputIsSubset(V)) {
        subset = true;
        break;
      }
    }
    if (subset) {
      if (DEBUG_LEVEL > 10) std::cout << "rejecting subset circle" << std::endl;
      Recycle_DCDCTrackCircle(V);
      it = locCDCTrackCircles.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

/// Cuts every series at its first seed beyond super layer N; false when some series kept all
/// its seeds (the region still has seeds that no truncation clipped).
bool ClipSeries(std::deque<Series>& all_series, unsigned int N) {
  bool locClippedEveryStereoSeedFlag = true;
  for (size_t k = 0; k < all_series.size();) {
    Series& series = all_series[k];
    auto beyond = std::find_if(
        series.begin(), series.end(),
        [N](const Factory::DCDCSuperLayerSeed* seed) { return seed->dSuperLayer > N; });
    if (beyond == series.end()) {
      locClippedEveryStereoSeedFlag = false;
      if (series.empty())
        all_series.erase(all_series.begin() + k);
      else
        ++k;
      continue;
    }
    if (beyond == series.begin()) {
      all_series.erase(all_series.begin() + k);
      continue;
    }
    series.erase(beyond, series.end());
    bool duplicate = false;
    for (size_t other = 0; other < all_series.size() && !duplicate; ++other)
      duplicate = other != k && all_series[other] == series;
    if (duplicate)
      all_series.erase(all_series.begin() + k);
    else
      ++k;
  }
  return locClippedEveryStereoSeedFlag;
}

}  // namespace

void Factory::DCDCTrackCircle::Truncate_Circle(unsigned int locNewLastSuperLayer) {
  const unsigned int N = locNewLastSuperLayer;
  auto beyond = std::find_if(dSuperLayerSeeds_Axial.begin(), dSuperLayerSeeds_Axial.end(),
                             [N](const DCDCSuperLayerSeed* seed) { return seed->dSuperLayer > N; });
  dSuperLayerSeeds_Axial.erase(beyond, dSuperLayerSeeds_Axial.end());
  if (N >= 7) return;
  if (N >= 5) {
    if (ClipSeries(dSuperLayerSeeds_OuterStereo, N)) dHasNonTruncatedSeedsFlag_OuterStereo = false;
    if (ClipSeries(dSuperLayerSeeds_InnerStereo, N)) dHasNonTruncatedSeedsFlag_InnerStereo = false;
    return;
  }
  dSuperLayerSeeds_OuterStereo.clear();
  if (N <= 1) {
    dSuperLayerSeeds_InnerStereo.clear();
    return;
  }
  if (ClipSeries(dSuperLayerSeeds_InnerStereo, N)) dHasNonTruncatedSeedsFlag_InnerStereo = false;
}

void Factory::DCDCTrackCircle::Absorb_TrackCircle(const DCDCTrackCircle* locTrackCircle) {
  auto absorb = [](std::deque<Series>& mine, const std::deque<Series>& theirs) {
    for (const Series& S : theirs) {
      bool present = false;
      for (const Series& T : mine) {
        if (T == S || (S.size() == 1 && !T.empty() && T.front() == S.front())) {
          present = true;
          break;
        }
      }
      if (mine.empty() || !present) mine.push_back(S);
    }
  };
  absorb(dSuperLayerSeeds_InnerStereo, locTrackCircle->dSuperLayerSeeds_InnerStereo);
  absorb(dSuperLayerSeeds_OuterStereo, locTrackCircle->dSuperLayerSeeds_OuterStereo);
  if (locTrackCircle->dHasNonTruncatedSeedsFlag_InnerStereo)
    dHasNonTruncatedSeedsFlag_InnerStereo = true;
  if (locTrackCircle->dHasNonTruncatedSeedsFlag_OuterStereo)
    dHasNonTruncatedSeedsFlag_OuterStereo = true;
  for (const DCDCTrackCircle* source : locTrackCircle->dTruncationSourceCircles) {
    if (std::find(dTruncationSourceCircles.begin(), dTruncationSourceCircles.end(), source) ==
        dTruncationSourceCircles.end())
      dTruncationSourceCircles.push_back(source);
  }
}

bool Factory::DCDCTrackCircle::Check_IfInputIsSubset(const DCDCTrackCircle* locTrackCircle) const {
  if (locTrackCircle->dSuperLayerSeeds_Axial.empty()) return false;
  const DCDCSuperLayerSeed* last = locTrackCircle->Get_LastSuperLayerSeed();
  if (last->dSuperLayer == 7) return false;
  if (locTrackCircle->dSuperLayerSeeds_Axial.size() >= dSuperLayerSeeds_Axial.size()) return false;
  for (const DCDCSuperLayerSeed* seed : locTrackCircle->dSuperLayerSeeds_Axial) {
    if (Get_SuperLayerSeed(seed->dSuperLayer) != seed) return false;
  }
  if (last->dSuperLayer == 4 || last->dSuperLayer == 1) return true;
  if (locTrackCircle->dSuperLayerSeeds_Axial.back()->dSuperLayer == 4)
    return locTrackCircle->dHasNonTruncatedSeedsFlag_OuterStereo;
  return locTrackCircle->dHasNonTruncatedSeedsFlag_InnerStereo;
}
