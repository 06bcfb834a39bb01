// The central finder's linking of super-layer seeds, from the inside out, into track circles.
//
// A circle keeps its axial seeds (super layers 1, 4, 7) in one list and its stereo seeds as
// alternative series (2, 3 inner; 5, 6 outer); at each axial super layer a circle is split into
// one circle per distinct axial chain.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;
using Circles = std::deque<Factory::DCDCTrackCircle*>;
using Series = std::deque<Factory::DCDCSuperLayerSeed*>;

namespace {

/// Which stereo series of a circle a link between super layers I and I + 1 extends.
bool UsesInnerSeries(const Factory::DCDCTrackCircle* circle, unsigned int inner_super_layer) {
  if (!circle->dSuperLayerSeeds_Axial.empty())
    return circle->dSuperLayerSeeds_Axial.back()->dSuperLayer == 1;
  return inner_super_layer <= 3;
}

unsigned int LastAxialSuperLayer(const Factory::DCDCTrackCircle* circle) {
  return circle->dSuperLayerSeeds_Axial.empty()
             ? 0
             : circle->dSuperLayerSeeds_Axial.back()->dSuperLayer;
}

}  // namespace

Factory::DCDCTrackCircle* Factory::New_TrackCircle(Circles& circles, DCDCSuperLayerSeed* seed) {
  DCDCTrackCircle* circle = Get_Resource_CDCTrackCircle();
  const unsigned int super_layer = seed->dSuperLayer;
  if (super_layer == 1 || super_layer == 4 || super_layer == 7)
    circle->dSuperLayerSeeds_Axial.push_back(seed);
  else if (super_layer <= 3)
    circle->dSuperLayerSeeds_InnerStereo.push_back({seed});
  else
    circle->dSuperLayerSeeds_OuterStereo.push_back({seed});
  circles.push_back(circle);
  return circle;
}

bool Factory::Build_TrackCircles(Circles& locCDCTrackCircles) {
  locCDCTrackCircles.clear();
  for (unsigned int S = 2; S <= 7; ++S) {
    if (locCDCTrackCircles.empty()) {
      if (S - 1 > MAX_SUPERLAYER_NEW_TRACK) return true;
      const auto& seeds = dSuperLayerSeeds[S - 2];
      if (seeds.empty()) continue;
      for (DCDCSuperLayerSeed* seed : seeds)
        New_TrackCircle(locCDCTrackCircles, seed);
    }
    if (!Link_SuperLayers(locCDCTrackCircles, S)) return false;
  }
  if (locCDCTrackCircles.empty()) {
    if (MAX_SUPERLAYER_NEW_TRACK < 7) return true;
    for (DCDCSuperLayerSeed* seed : dSuperLayerSeeds[6])
      New_TrackCircle(locCDCTrackCircles, seed);
    if (locCDCTrackCircles.empty()) return true;
  }
  if (locCDCTrackCircles.size() >= MAX_ALLOWED_TRACK_CIRCLES) {
    if (DEBUG_LEVEL > 10) std::cout << "Too many track circles; bailing" << std::endl;
    locCDCTrackCircles.clear();
    return true;
  }

  Reject_DefiniteSpiralArms(locCDCTrackCircles);
  if (!locCDCTrackCircles.empty()) Drop_IncompleteGroups(locCDCTrackCircles);
  if (!locCDCTrackCircles.empty()) {
    if (DEBUG_LEVEL > 5) {
      std::cout << "LINKED TRACK CIRCLES" << std::endl;
      Print_TrackCircles(locCDCTrackCircles);
    }
    Fit_Circles(locCDCTrackCircles, false, false, false);
    if (!locCDCTrackCircles.empty()) {
      std::sort(locCDCTrackCircles.begin(), locCDCTrackCircles.end(),
                CDCSortByChiSqPerNDFDecreasing);
      if (DEBUG_LEVEL > 5) {
        std::cout << "post circle fit" << std::endl;
        Print_TrackCircles(locCDCTrackCircles);
      }
    }
  }
  return true;
}

bool Factory::Link_SuperLayers(Circles& locCDCTrackCircles, unsigned int locOuterSuperLayer) {
  const unsigned int S = locOuterSuperLayer;
  if (DEBUG_LEVEL > 3) std::cout << "Linking seeds, locOuterSuperLayer = " << S << std::endl;
  auto print = [&](const char* version) {
    if (DEBUG_LEVEL > 25) {
      std::cout << "Link-to SL" << S << ", " << version << std::endl;
      Print_TrackCircles(locCDCTrackCircles);
    }
  };
  if (S == 2 || S == 5) {
    Link_SuperLayers_FromAxial(locCDCTrackCircles, S, S - 1);
  } else if (S == 3 || S == 6) {
    Link_SuperLayers_FromStereo_ToStereo(locCDCTrackCircles, S, S - 1);
  } else if (!Link_SuperLayers_FromStereo_ToAxial(locCDCTrackCircles, S, S - 1)) {
    return false;
  }
  print("v1");

  if (ENABLE_DEAD_HV_BOARD_LINKING && S != 2) {
    if (DEBUG_LEVEL > 3)
      std::cout << "Try to skip super layer (e.g. HV board dead); new inner super layer = " << S - 2
                << std::endl;
    if (S == 3 || S == 6) {
      Link_SuperLayers_FromAxial(locCDCTrackCircles, S, S - 2);
    } else if (S == 4 || S == 7) {
      if (!Link_SuperLayers_FromStereo_ToAxial(locCDCTrackCircles, S, S - 2)) return false;
    } else {
      Link_SuperLayers_FromStereo_ToStereo(locCDCTrackCircles, 5, 3);
    }
    print("v2");
  }
  if (S > MAX_SUPERLAYER_NEW_TRACK) return true;

  if (DEBUG_LEVEL > 3) std::cout << "Save any unlinked as new track circles" << std::endl;
  for (DCDCSuperLayerSeed* seed : dSuperLayerSeeds[S - 1]) {
    if (seed->linked) continue;
    double first, last;
    Calc_SuperLayerPhiRange(seed, first, last);
    bool crowded = false;
    for (unsigned int inner = 1; inner < S && !crowded; ++inner) {
      auto regions = dRejectedPhiRegions.find(inner);
      if (regions == dRejectedPhiRegions.end()) continue;
      for (const auto& region : regions->second) {
        if (Check_IfPhiRangesOverlap(first, last, region.first, region.second)) {
          crowded = true;
          break;
        }
      }
    }
    if (crowded) continue;
    if (DEBUG_LEVEL > 10)
      std::cout << "Unlinked seed; create new track circle: super layer & seed index = "
                << seed->dSuperLayer << ", " << seed->dSeedIndex << std::endl;
    if (locCDCTrackCircles.size() >= MAX_ALLOWED_TRACK_CIRCLES) {
      if (DEBUG_LEVEL > 10) std::cout << "Too many track circles; bailing" << std::endl;
      locCDCTrackCircles.clear();
      return false;
    }
    New_TrackCircle(locCDCTrackCircles, seed);
  }
  print("v3");
  return true;
}

// The seeds of super layer S that may continue seed 1 outwards, in list order.
template <class OnLink>
void Factory::For_EachLink(DCDCSuperLayerSeed* seed1, unsigned int locOuterSuperLayer,
                           OnLink on_link) {
  for (DCDCSuperLayerSeed* seed2 : dSuperLayerSeeds[locOuterSuperLayer - 1]) {
    if (DEBUG_LEVEL > 10)
      std::cout << "Seed 2 Super Layer, Seed Index = " << seed2->dSuperLayer << ", "
                << seed2->dSeedIndex << std::endl;
    if (!Check_IfShouldAttemptLink(seed2, false)) continue;
    if (DEBUG_LEVEL > 10) std::cout << "Attempting Seed Link" << std::endl;
    if (!Attempt_SeedLink(seed1, seed2)) continue;
    if (DEBUG_LEVEL > 10) std::cout << "LINK SUCCESSFUL" << std::endl;
    seed1->linked = true;
    seed2->linked = true;
    on_link(seed2);
  }
}

void Factory::Link_SuperLayers_FromAxial(Circles& locCDCTrackCircles,
                                         unsigned int locOuterSuperLayer,
                                         unsigned int locInnerSuperLayer) {
  for (DCDCTrackCircle* circle : locCDCTrackCircles) {
    if (circle->dSuperLayerSeeds_Axial.empty()) continue;
    DCDCSuperLayerSeed* seed1 = circle->dSuperLayerSeeds_Axial.back();
    if (seed1->dSuperLayer != locInnerSuperLayer) continue;
    if (DEBUG_LEVEL > 10)
      std::cout << "Seed 1 Super Layer, Seed Index = " << locInnerSuperLayer << ", "
                << seed1->dSeedIndex << std::endl;
    if (!Check_IfShouldAttemptLink(seed1, true)) continue;
    if (locInnerSuperLayer == 1 && !circle->dSuperLayerSeeds_InnerStereo.empty()) continue;
    if (locInnerSuperLayer == 4 && !circle->dSuperLayerSeeds_OuterStereo.empty()) continue;
    auto& side = locOuterSuperLayer > 3 ? circle->dSuperLayerSeeds_OuterStereo
                                        : circle->dSuperLayerSeeds_InnerStereo;
    For_EachLink(seed1, locOuterSuperLayer,
                 [&side](DCDCSuperLayerSeed* seed2) { side.push_back({seed2}); });
  }
}

void Factory::Link_SuperLayers_FromStereo_ToStereo(Circles& locCDCTrackCircles,
                                                   unsigned int locOuterSuperLayer,
                                                   unsigned int locInnerSuperLayer) {
  for (DCDCTrackCircle* circle : locCDCTrackCircles) {
    if (LastAxialSuperLayer(circle) > locInnerSuperLayer) continue;
    auto& side = UsesInnerSeries(circle, locInnerSuperLayer) ? circle->dSuperLayerSeeds_InnerStereo
                                                             : circle->dSuperLayerSeeds_OuterStereo;
    std::deque<Series> old_series;
    old_series.swap(side);
    for (Series& series : old_series) {
      DCDCSuperLayerSeed* seed1 = series.back();
      if (DEBUG_LEVEL > 10)
        std::cout << "Seed 1 Super Layer, Seed Index = " << seed1->dSuperLayer << ", "
                  << seed1->dSeedIndex << std::endl;
      bool linked = false;
      if (seed1->dSuperLayer == locInnerSuperLayer && Check_IfShouldAttemptLink(seed1, true)) {
        For_EachLink(seed1, locOuterSuperLayer, [&](DCDCSuperLayerSeed* seed2) {
          side.push_back(series);
          side.back().push_back(seed2);
          linked = true;
        });
      }
      if (!linked) side.push_back(std::move(series));
    }
  }
}

bool Factory::Link_SuperLayers_FromStereo_ToAxial(Circles& locCDCTrackCircles,
                                                  unsigned int locOuterSuperLayer,
                                                  unsigned int locInnerSuperLayer) {
  Circles regrouped;
  bool over_limit = false;
  bool made_for_current = false;
  // The circle of N with exactly the axial seeds `axial` followed by `added` (when not null) --
  // the last such circle -- or a new one with them.
  auto circle_for = [&](const Series& axial, DCDCSuperLayerSeed* added, const DCDCTrackCircle* from,
                        bool outer_side) -> DCDCTrackCircle* {
    const size_t count = axial.size() + (added ? 1 : 0);
    for (auto it = regrouped.rbegin(); it != regrouped.rend(); ++it) {
      const Series& seeds = (*it)->dSuperLayerSeeds_Axial;
      if (seeds.size() == count && std::equal(axial.begin(), axial.end(), seeds.begin()) &&
          (!added || seeds.back() == added)) {
        return *it;
      }
    }
    if (regrouped.size() >= MAX_ALLOWED_TRACK_CIRCLES) {
      over_limit = true;
      return nullptr;
    }
    DCDCTrackCircle* circle = Get_Resource_CDCTrackCircle();
    circle->dSuperLayerSeeds_Axial = axial;
    if (added) circle->dSuperLayerSeeds_Axial.push_back(added);
    if (outer_side) circle->dSuperLayerSeeds_InnerStereo = from->dSuperLayerSeeds_InnerStereo;
    regrouped.push_back(circle);
    made_for_current = true;
    return circle;
  };

  for (DCDCTrackCircle* circle : locCDCTrackCircles) {
    if (LastAxialSuperLayer(circle) > locInnerSuperLayer) {
      regrouped.push_back(circle);
      continue;
    }
    const bool inner_side = UsesInnerSeries(circle, locInnerSuperLayer);
    const auto& side =
        inner_side ? circle->dSuperLayerSeeds_InnerStereo : circle->dSuperLayerSeeds_OuterStereo;
    if (side.empty()) {
      regrouped.push_back(circle);
      continue;
    }
    made_for_current = false;
    for (const Series& series : side) {
      DCDCSuperLayerSeed* seed1 = series.back();
      if (DEBUG_LEVEL > 10)
        std::cout << "Seed 1 Super Layer, Seed Index = " << seed1->dSuperLayer << ", "
                  << seed1->dSeedIndex << std::endl;
      bool linked = false;
      if (seed1->dSuperLayer == locInnerSuperLayer && Check_IfShouldAttemptLink(seed1, true)) {
        For_EachLink(seed1, locOuterSuperLayer, [&](DCDCSuperLayerSeed* seed2) {
          linked = true;
          if (over_limit) return;
          DCDCTrackCircle* target =
              circle_for(circle->dSuperLayerSeeds_Axial, seed2, circle, !inner_side);
          if (!target) return;
          (inner_side ? target->dSuperLayerSeeds_InnerStereo : target->dSuperLayerSeeds_OuterStereo)
              .push_back(series);
        });
      }
      if (!linked && !over_limit) {
        DCDCTrackCircle* target =
            circle_for(circle->dSuperLayerSeeds_Axial, nullptr, circle, !inner_side);
        if (target)
          (inner_side ? target->dSuperLayerSeeds_InnerStereo : target->dSuperLayerSeeds_OuterStereo)
              .push_back(series);
      }
      if (over_limit) {
        if (DEBUG_LEVEL > 10) std::cout << "Too many track circles; bailing" << std::endl;
        locCDCTrackCircles.clear();
        return false;
      }
    }
    if (!made_for_current) regrouped.push_back(circle);
  }
  locCDCTrackCircles.swap(regrouped);
  return true;
}

// A seed on one arm of a definite spiral turn links only in the direction of its arm.
bool Factory::Check_IfShouldAttemptLink(const DCDCSuperLayerSeed* locSuperLayerSeed,
                                        bool locInnerSeedFlag) {
  const auto& params = locSuperLayerSeed->dSpiralLinkParams;
  if (params.empty()) return true;
  const bool self_linked = params.count(locSuperLayerSeed->dSeedIndex) > 0;
  bool plus = false, minus = false;
  for (const auto& entry : params) {
    if (entry.second.dDefiniteSpiralTurnRingFlag == 1) plus = true;
    if (entry.second.dDefiniteSpiralTurnRingFlag == -1) minus = true;
  }
  if (plus == minus) return true;
  if (locInnerSeedFlag) {
    if ((!self_linked && plus) || (self_linked && minus)) {
      if (DEBUG_LEVEL > 10)
        std::cout << "Seed1 part of spiral turn in different direction, don't link it here."
                  << std::endl;
      return false;
    }
  } else if ((!self_linked && minus) || (self_linked && plus)) {
    if (DEBUG_LEVEL > 10)
      std::cout << "Seed2 part of spiral turn in different direction, don't link it here."
                << std::endl;
    return false;
  }
  return true;
}

bool Factory::Attempt_SeedLink(DCDCSuperLayerSeed* locSuperLayerSeed1,
                               DCDCSuperLayerSeed* locSuperLayerSeed2) {
  return Attempt_SeedLink(
      locSuperLayerSeed1->dCDCRingSeeds.back(), locSuperLayerSeed2->dCDCRingSeeds.front(),
      locSuperLayerSeed1->dWireOrientation, locSuperLayerSeed2->dWireOrientation);
}

// A stereo wire reaches L/2 |sin(stereo)| across its ring at its ends: the allowed distance
// grows by that reach for each stereo wire of a link between different orientations.
bool Factory::Attempt_SeedLink(DCDCRingSeed& locRingSeed1, DCDCRingSeed& locRingSeed2,
                               wire_direction_t locWireDirection1,
                               wire_direction_t locWireDirection2) {
  if (locRingSeed1.hits.empty() || locRingSeed2.hits.empty()) return false;
  const DCDCWire* wire1 = locRingSeed1.hits.front()->hit->wire;
  const DCDCWire* wire2 = locRingSeed2.hits.front()->hit->wire;
  const double locMinDist2 = MinDist2(locRingSeed1, locRingSeed2);
  const double reach1 = 0.5 * wire1->L * std::fabs(std::sin(wire1->stereo));
  const double reach2 = 0.5 * wire2->L * std::fabs(std::sin(wire2->stereo));
  const bool axial1 = locWireDirection1 == WIRE_DIRECTION_AXIAL;
  const bool axial2 = locWireDirection2 == WIRE_DIRECTION_AXIAL;
  double locMaxDist2 = MAX_HIT_DIST2;
  if (axial1 && !axial2) {
    locMaxDist2 = (reach2 + MAX_HIT_DIST) * (reach2 + MAX_HIT_DIST);
  } else if (!axial1 && axial2) {
    locMaxDist2 = (reach1 + MAX_HIT_DIST) * (reach1 + MAX_HIT_DIST);
  } else if (!axial1 && !axial2 && locWireDirection1 != locWireDirection2) {
    const double reach = reach1 + MAX_HIT_DIST + reach2;
    locMaxDist2 = reach * reach;
  }
  const double dr = wire2->origin.Perp() - wire1->origin.Perp();
  if (DEBUG_LEVEL > 20)
    std::cout << "locMinDist2, locMaxDist2, dr = " << locMinDist2 << ", " << locMaxDist2 << ", "
              << dr << std::endl;
  return locMinDist2 - dr * dr < locMaxDist2;
}

void Factory::Recycle_TrackCirclesIf(Circles& circles,
                                     const std::function<bool(const DCDCTrackCircle*)>& drop) {
  for (auto it = circles.begin(); it != circles.end();) {
    if (drop(*it)) {
      Recycle_DCDCTrackCircle(*it);
      it = circles.erase(it);
    } else {
      ++it;
    }
  }
}

// The innermost seed of a circle on one arm of a definite spiral turn: the circle is that arm.
void Factory::Reject_DefiniteSpiralArms(Circles& locCDCTrackCircles) {
  Recycle_TrackCirclesIf(locCDCTrackCircles, [](const DCDCTrackCircle* circle) {
    const DCDCSuperLayerSeed* innermost =
        circle->dSuperLayerSeeds_Axial.empty() ? nullptr : circle->dSuperLayerSeeds_Axial.front();
    auto lower = [&innermost](const std::deque<Series>& series) {
      if (series.empty() || series.front().empty()) return false;
      const DCDCSuperLayerSeed* first = series.front().front();
      if (!innermost || first->dSuperLayer < innermost->dSuperLayer) innermost = first;
      return true;
    };
    if (!lower(circle->dSuperLayerSeeds_InnerStereo)) lower(circle->dSuperLayerSeeds_OuterStereo);
    if (!innermost) return false;
    for (const auto& entry : innermost->dSpiralLinkParams) {
      if (entry.second.dDefiniteSpiralTurnRingFlag != 0) return true;
    }
    return false;
  });
}

void Factory::Drop_IncompleteGroups(Circles& locCDCTrackCircles) {
  Recycle_TrackCirclesIf(locCDCTrackCircles, [](const DCDCTrackCircle* circle) {
    return circle->dSuperLayerSeeds_Axial.empty() ||
           (circle->dSuperLayerSeeds_Axial.front()->dSuperLayer != 1 &&
            circle->dSuperLayerSeeds_InnerStereo.empty() &&
            circle->dSuperLayerSeeds_OuterStereo.empty());
  });
}

void Factory::Print_TrackCircles(Circles& locCDCTrackCircles) {
  std::cout << "Track Circle Super Layer Seeds (Axial, Inner/Outer Stereo):" << std::endl;
  for (size_t i = 0; i < locCDCTrackCircles.size(); ++i) {
    std::cout << "Track Circle Index = " << i << std::endl;
    Print_TrackCircle(locCDCTrackCircles[i]);
  }
}

void Factory::Print_TrackCircle(DCDCTrackCircle* locCDCTrackCircle) {
  for (const DCDCSuperLayerSeed* seed : locCDCTrackCircle->dSuperLayerSeeds_Axial)
    std::cout << "Axial Super Layer, Seed Index = " << seed->dSuperLayer << ", " << seed->dSeedIndex
              << std::endl;
  auto print_series = [](const char* name, const std::deque<Series>& all) {
    for (size_t k = 0; k < all.size(); ++k) {
      std::cout << name << k << ":" << std::endl;
      for (const DCDCSuperLayerSeed* seed : all[k])
        std::cout << "Super Layer, Seed Index = " << seed->dSuperLayer << ", " << seed->dSeedIndex
                  << std::endl;
    }
  };
  print_series("Inner Stereo Series ", locCDCTrackCircle->dSuperLayerSeeds_InnerStereo);
  print_series("Outer Stereo Series ", locCDCTrackCircle->dSuperLayerSeeds_OuterStereo);
  if (const DHelicalFit* fit = locCDCTrackCircle->fit) {
    std::cout << "Fit h, x0, y0, r0, phi = " << fit->h << ", " << fit->x0 << ", " << fit->y0 << ", "
              << fit->r0 << ", " << fit->phi << std::endl;
    std::cout << "Fit Weighted chisq/ndf = " << locCDCTrackCircle->dWeightedChiSqPerDF << std::endl;
    std::cout << "Stereo Weighted chisq/ndf = " << locCDCTrackCircle->dWeightedChiSqPerDF_Stereo
              << std::endl;
  }
}
