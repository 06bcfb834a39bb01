// The central finder's stereo phase: stereo seeds chosen for every circle, and the clones
// removed by truncation, by shared axial hits and by shared stereo seeds.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>
#include <DRiemannCircleSolver.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

using Factory = DTrackCandidate_factory_CDC;
using Circles = std::deque<Factory::DCDCTrackCircle*>;

void Factory::Handle_StereoAndFilter(Circles& locCDCTrackCircles, bool locFinalPassFlag) {
  if (!locFinalPassFlag) {
    Truncate_TrackCircles(locCDCTrackCircles);
    Set_HitBitPattern_Axial(locCDCTrackCircles);
    Filter_TrackCircles_Axial(locCDCTrackCircles);
    Filter_TrackCircles_NestedTurns(locCDCTrackCircles);
    if (DEBUG_LEVEL > 5) {
      std::cout << "post filter clone seeds" << std::endl;
      Print_TrackCircles(locCDCTrackCircles);
    }
  }
  unsigned int n = 0;
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end(); ++n) {
    if (DEBUG_LEVEL > 5)
      std::cout << "Create new Super Layer Seeds for Track Circle " << n << std::endl;
    dStereoLineKnown = locFinalPassFlag;
    Create_NewCDCSuperLayerSeeds(*it);
    dStereoLineKnown = false;
    if (DEBUG_LEVEL > 5)
      std::cout << "Select Super Layer Seeds for Track Circle " << n << std::endl;
    if (Select_CDCSuperLayerSeeds(*it, locFinalPassFlag)) {
      ++it;
    } else {
      Recycle_DCDCTrackCircle(*it);
      it = locCDCTrackCircles.erase(it);
    }
  }
  if (!locFinalPassFlag) {
    Set_HitBitPattern_All(locCDCTrackCircles);
    if (DEBUG_LEVEL > 5) {
      std::cout << "stereo-selected track circles" << std::endl;
      Print_TrackCircles(locCDCTrackCircles);
    }
    Filter_TrackCircles_Stereo(locCDCTrackCircles);
    if (DEBUG_LEVEL > 5) {
      std::cout << "stereo-filtered track circles" << std::endl;
      Print_TrackCircles(locCDCTrackCircles);
    }
  }
}

// One bit a chamber hit: hit index i is bit i mod 32 of word i / 32.
void Factory::Set_HitBitPattern(DCDCTrackCircle* circle, bool locAllSeedsFlag) {
  circle->HitBitPattern.assign(dNumCDCHits / 32 + 1, 0u);
  std::deque<DCDCTrkHit*> hits;
  auto mark = [&](const DCDCSuperLayerSeed* seed) {
    seed->Get_Hits(hits);
    for (const DCDCTrkHit* hit : hits)
      circle->HitBitPattern[hit->index / 32] |= 1u << (hit->index % 32);
  };
  for (const DCDCSuperLayerSeed* seed : circle->dSuperLayerSeeds_Axial)
    mark(seed);
  if (!locAllSeedsFlag) return;
  for (const auto* side :
       {&circle->dSuperLayerSeeds_InnerStereo, &circle->dSuperLayerSeeds_OuterStereo}) {
    if (side->empty()) continue;
    for (const DCDCSuperLayerSeed* seed : side->front())
      mark(seed);
  }
}

void Factory::Set_HitBitPattern_Axial(Circles& locCDCTrackCircles) {
  for (DCDCTrackCircle* circle : locCDCTrackCircles)
    Set_HitBitPattern(circle, false);
}

void Factory::Set_HitBitPattern_All(Circles& locCDCTrackCircles) {
  for (DCDCTrackCircle* circle : locCDCTrackCircles)
    Set_HitBitPattern(circle, true);
}

// The list comes sorted worst first: a circle that shares more than MAX_COMMON_HIT_FRACTION of
// its axial hits with a later, better circle is a clone.
void Factory::Filter_TrackCircles_Axial(Circles& locCDCTrackCircles) {
  std::deque<DCDCTrkHit*> hits;
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end();) {
    DCDCTrackCircle* V = *it;
    if (V->dSuperLayerSeeds_Axial.empty()) {
      ++it;
      continue;
    }
    unsigned int locNumHits_Validating = 0;
    for (const DCDCSuperLayerSeed* seed : V->dSuperLayerSeeds_Axial) {
      seed->Get_Hits(hits);
      locNumHits_Validating += hits.size();
    }
    bool clone = false;
    for (auto later = locCDCTrackCircles.end() - 1; later != it && !clone; --later) {
      const DCDCTrackCircle* W = *later;
      if (W->dSuperLayerSeeds_Axial.empty()) continue;
      unsigned int locNumCommonHits = 0;
      for (size_t word = 0; word < V->HitBitPattern.size(); ++word) {
        const unsigned int other = word < W->HitBitPattern.size() ? W->HitBitPattern[word] : 0u;
        locNumCommonHits += std::bitset<32>(V->HitBitPattern[word] & other).count();
      }
      const double locHitFraction =
          static_cast<double>(locNumCommonHits) / static_cast<double>(locNumHits_Validating);
      clone = locHitFraction > MAX_COMMON_HIT_FRACTION;
    }
    if (clone) {
      Recycle_DCDCTrackCircle(V);
      it = locCDCTrackCircles.erase(it);
    } else {
      ++it;
    }
  }
}

// A stereo seed shared with a circle of better stereo quality is stripped from the worse one
// while it keeps two or more, and the worse one's stereo selection is redone.
void Factory::Filter_TrackCircles_Stereo(Circles& locCDCTrackCircles) {
  if (locCDCTrackCircles.empty()) return;
  std::sort(locCDCTrackCircles.begin(), locCDCTrackCircles.end(),
            CDCSortByStereoChiSqPerNDFIncreasing);
  if (DEBUG_LEVEL > 5) {
    std::cout << "filter stereo, circles sorted by stereo chisq/ndf" << std::endl;
    Print_TrackCircles(locCDCTrackCircles);
  }
  for (size_t i = 0; i + 1 < locCDCTrackCircles.size(); ++i) {
    std::deque<DCDCSuperLayerSeed*> S;
    locCDCTrackCircles[i]->Get_AllStereoSuperLayerSeeds(S);
    bool locSeedsStrippedFlag_AnyCircle = false;
    for (size_t j = i + 1; j < locCDCTrackCircles.size(); ++j) {
      DCDCTrackCircle* B = locCDCTrackCircles[j];
      if (B->Get_NumStereoSuperLayerSeeds() <= 1 || S.empty()) continue;
      bool locSeedsStrippedFlag = false;
      for (DCDCSuperLayerSeed* s : S) {
        if (B->Get_NumStereoSuperLayerSeeds() < 2) break;
        const DCDCSuperLayerSeed* shared = B->Get_SuperLayerSeed(s->dSuperLayer);
        if (!shared || shared->dSuperLayer != s->dSuperLayer || shared->dSeedIndex != s->dSeedIndex)
          continue;
        if (DEBUG_LEVEL > 10)
          std::cout << "strip SL" << s->dSuperLayer << " from track circle " << j << std::endl;
        B->Strip_StereoSuperLayerSeed(s->dSuperLayer);
        B->dStrippedStereoSeeds.push_back(s);
        locSeedsStrippedFlag = true;
        locSeedsStrippedFlag_AnyCircle = true;
      }
      if (locSeedsStrippedFlag) Select_CDCSuperLayerSeeds(B, false);
    }
    if (locSeedsStrippedFlag_AnyCircle)
      std::sort(locCDCTrackCircles.begin() + i + 1, locCDCTrackCircles.end(),
                CDCSortByStereoChiSqPerNDFIncreasing);
  }
  std::sort(locCDCTrackCircles.begin(), locCDCTrackCircles.end(), CDCSortByChiSqPerNDFDecreasing);
  if (DEBUG_LEVEL > 5) {
    std::cout << "filter stereo, circles sorted by axial chisq/ndf" << std::endl;
    Print_TrackCircles(locCDCTrackCircles);
  }
}

namespace {

/// The circle's seed of its outermost super layer: of its axial seeds and its first stereo
/// series, and with `given_up` of the stereo seeds it gave up to circles of better stereo
/// quality, the one of the highest super layer; null for a circle without seeds.
Factory::DCDCSuperLayerSeed* OutermostSeed(const Factory::DCDCTrackCircle& circle, bool given_up) {
  Factory::DCDCSuperLayerSeed* outermost = nullptr;
  auto consider = [&outermost](const std::deque<Factory::DCDCSuperLayerSeed*>& seeds) {
    for (Factory::DCDCSuperLayerSeed* seed : seeds) {
      if (!outermost || seed->dSuperLayer > outermost->dSuperLayer) outermost = seed;
    }
  };
  consider(circle.dSuperLayerSeeds_Axial);
  if (given_up) consider(circle.dStrippedStereoSeeds);
  if (!circle.dSuperLayerSeeds_InnerStereo.empty())
    consider(circle.dSuperLayerSeeds_InnerStereo.front());
  if (!circle.dSuperLayerSeeds_OuterStereo.empty())
    consider(circle.dSuperLayerSeeds_OuterStereo.front());
  return outermost;
}

}  // namespace

namespace {

/// Scale of the Riemann fit's cubic roots for moments of the chamber's size (as the finder's own
/// circle fits take it).
constexpr double kRootScale = 1000.0;

/// A wire's position in the transverse plane, cm.
struct WirePoint {
  double x, y;
};

/// The wires of a circle's in-time axial hits; their centres lie where the track crossed them,
/// which a stereo wire's does not.
std::vector<WirePoint> AxialWires(const Factory::DCDCTrackCircle& circle) {
  std::vector<WirePoint> wires;
  std::deque<Factory::DCDCTrkHit*> hits;
  for (const Factory::DCDCSuperLayerSeed* seed : circle.dSuperLayerSeeds_Axial) {
    seed->Get_Hits(hits);
    for (const Factory::DCDCTrkHit* hit : hits) {
      if (hit->flags & Factory::OUT_OF_TIME) continue;
      const DVector3& origin = hit->hit->wire->origin;
      wires.push_back({origin.X(), origin.Y()});
    }
  }
  return wires;
}

/// The circle through the wires fitted without the beam line, cm; its radius is not a number
/// where the wires give no circle (fewer than three, or a line).
struct FreeCircle {
  double xc = 0.0, yc = 0.0, rc = std::numeric_limits<double>::quiet_NaN();
  /// How far the circle passes from the beam line, ||c| - r|.
  double BeamLineMiss() const { return std::fabs(std::hypot(xc, yc) - rc); }
};
FreeCircle FitFreeCircle(const std::vector<WirePoint>& wires) {
  DRiemannCircleSolver solver;
  for (const WirePoint& wire : wires)
    solver.Add(wire.x, wire.y, 1.0);
  if (solver.size() < 3) return {};
  const DRiemannCircleSolver::Result circle = solver.Solve(kRootScale);
  if (circle.status != DRiemannCircleSolver::kSolved) return {};
  return {circle.xc, circle.yc, circle.rc};
}

/// Inner radius of a straw, cm: a wire that registered a track lies within it of the track's path.
constexpr double kStrawRadius = 0.78;

/// Largest distance of the wires of one track from the circle fitted through them, cm: each lies
/// within a straw's radius of the track, and the fit within one of the track.
constexpr double kOneTrackWireSpread = 2.0 * kStrawRadius;

/// The largest distance of the wires from the circle, cm; not a number where there is no circle.
double WiresOffTheirCircle(const std::vector<WirePoint>& wires, const FreeCircle& circle) {
  double largest = std::isfinite(circle.rc) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  for (const WirePoint& wire : wires)
    largest = std::max(largest,
                       std::fabs(std::hypot(wire.x - circle.xc, wire.y - circle.yc) - circle.rc));
  return largest;
}

/// Of wires none of which lies `margin` (cm) or more outside the circle, how many lie farther
/// than `margin` inside it; -1 when one lies outside.
int WiresInsideCircle(const std::vector<WirePoint>& wires, const DHelicalFit& fit, double margin) {
  int deep = 0;
  for (const WirePoint& wire : wires) {
    const double outside = std::hypot(wire.x - fit.x0, wire.y - fit.y0) - fit.r0;
    if (outside >= margin) return -1;
    deep += outside < -margin;
  }
  return deep;
}

}  // namespace

bool Factory::Curls(const DHelicalFit& fit) const {
  return std::hypot(fit.x0, fit.y0) + fit.r0 < dOuterRingRadius + MAX_HIT_DIST;
}

// Read from the beam line, a track's returning half and its next turn start a turn along the
// helix from its vertex at the target, 2 pi r tan(lambda) farther in z: a start farther from the
// target than the first way out's by more than half of that (and by more than MAX_HIT_DIST, the
// scale to which the circles' stereo hits place it) lies a turn along.
bool Factory::Starts_ATurnFarther(const DCDCTrackCircle& later,
                                  const DCDCTrackCircle& first) const {
  if (!first.fit) return false;
  const double half_turn = M_PI * first.fit->r0 * std::fabs(std::tan(M_PI_2 - first.dTheta));
  return std::fabs(later.dVertexZ - TARGET_Z) - std::fabs(first.dVertexZ - TARGET_Z) >
         std::max(MAX_HIT_DIST, half_turn);
}

// Two circles about centres c1, c2 of radii r1, r2 are nowhere farther apart than
// |c1 - c2| + |r1 - r2|. A circle through the beam line that turns back inside the chamber
// (Curls) leaves its two arms on one circle. Two arms of one circle that turns outside the
// chamber are not taken for one track: read from the beam line they are what a pair of
// opposite charges leaving back to back makes. Read as a track from the beam line, the
// returning arm starts a whole turn along the helix from the vertex, 2 pi r tan(lambda) away in
// z: of two arms the one whose vertex lies nearer the target is the outgoing one. At 90 degrees
// the arms are mirror images, and the better fit is kept.
//
// A track that slows down in the material turns on shrinking circles (a slow pion loses 20-30%
// of its pt a turn), so that its arms' circles differ by more than the hits' scale. Its returning
// arm still runs within MAX_HIT_DIST of the outgoing arm's circle for the half turn the radius
// shrinks by a few centimetres, though its own fit, held at the beam line that the arm misses,
// lies off it: two curling circles are arms of one track when the axial wires of one all lie
// within MAX_HIT_DIST of the other's circle. Where it turned back it ran along one ring, which
// the spiral search records: two curling circles also end
// where one track turned when their outermost seeds are one seed, or two seeds of one super
// layer joined by a turn on their outer side, or when one ends in a definite turn that refuses
// to link outward and the other ends a super layer inside it, within linking reach of it (the
// turn's seed went to one arm only). Two tracks from the target that both curl end at one turn
// only where their circles meet at their farthest points, as the two arms of one circle do.
void Factory::Filter_TrackCircles_CurlingArms(Circles& locCDCTrackCircles) {
  auto same_circle = [this](const DHelicalFit& a, const DHelicalFit& b) {
    return std::hypot(a.x0 - b.x0, a.y0 - b.y0) + std::fabs(a.r0 - b.r0) <= MAX_HIT_DIST;
  };
  // A returning arm's own fit, held at the beam line that the arm of a slowing track misses, may
  // lie far from the circle its wires run along.
  auto along = [this](const DCDCTrackCircle& a, const DCDCTrackCircle& b) {
    return WiresInsideCircle(AxialWires(b), *a.fit, MAX_HIT_DIST) == 0 ||
           WiresInsideCircle(AxialWires(a), *b.fit, MAX_HIT_DIST) == 0;
  };
  auto end_at_one_turn = [this](const DCDCTrackCircle& a, const DCDCTrackCircle& b, bool given_up) {
    DCDCSuperLayerSeed* outer = OutermostSeed(a, given_up);
    DCDCSuperLayerSeed* inner = OutermostSeed(b, given_up);
    if (!outer || !inner) return false;
    if (outer->dSuperLayer < inner->dSuperLayer) std::swap(outer, inner);
    if (outer == inner) return true;
    if (outer->dSuperLayer == inner->dSuperLayer) {
      const auto turn = outer->dSpiralLinkParams.find(static_cast<int>(inner->dSeedIndex));
      return turn != outer->dSpiralLinkParams.end() && turn->second.dSpiralTurnRingFlag == 1;
    }
    return outer->dSuperLayer == inner->dSuperLayer + 1 &&
           !Check_IfShouldAttemptLink(outer, true) && Attempt_SeedLink(inner, outer);
  };
  // The returning arm of a slowing track, read from the beam line, passes it within MAX_HIT_DIST
  // and turns about nearly the outgoing arm's centre, on a circle inside the outgoing one: its
  // wires, fitted free of the beam line, give a centre no farther from the curling circle's than
  // the radii differ (within MAX_HIT_DIST). Its own fit, held at the beam line, comes out wider
  // and may leave the chamber; but its wires end where the curling circle turned back. Near the
  // turn the outgoing arm's stereo positions, on a circle that does not shrink, fit worse than
  // those of a circle that mixes turns, which may take the turn's stereo seeds from it: the
  // seeds it gave up still mark how far out it ran.
  auto returning_arm = [this, &end_at_one_turn](const DCDCTrackCircle& curling,
                                                const DCDCTrackCircle& other) {
    if (!end_at_one_turn(curling, other, true)) return false;
    const FreeCircle free = FitFreeCircle(AxialWires(other));
    const DHelicalFit& first = *curling.fit;
    const double shift = std::hypot(free.xc - first.x0, free.yc - first.y0);
    return free.BeamLineMiss() <= MAX_HIT_DIST &&
           shift <= std::fabs(first.r0 - free.rc) + MAX_HIT_DIST;
  };
  // Read from the beam line, the returning arm starts a turn along the helix from the vertex,
  // 2 pi r tan(lambda) away in z. Where the two vertices lie within MAX_HIT_DIST in z, as the
  // mirror-image arms of a track at 90 degrees do, the outgoing arm is the one that leaves from
  // the beam line: a slowing track's returning arm misses it by twice what the radius has lost,
  // and its wires, fitted free of the beam line, tell it. Without that measure the better fit
  // is kept.
  auto other_is_outgoing = [this](const DCDCTrackCircle& kept, const DCDCTrackCircle& other) {
    if (std::fabs(kept.dVertexZ - other.dVertexZ) > MAX_HIT_DIST)
      return std::fabs(other.dVertexZ - TARGET_Z) < std::fabs(kept.dVertexZ - TARGET_Z);
    const double kept_miss = FitFreeCircle(AxialWires(kept)).BeamLineMiss();
    const double other_miss = FitFreeCircle(AxialWires(other)).BeamLineMiss();
    if (std::isfinite(kept_miss) && std::isfinite(other_miss) && kept_miss != other_miss)
      return other_miss < kept_miss;
    return other.dWeightedChiSqPerDF < kept.dWeightedChiSqPerDF;
  };
  for (size_t i = 0; i < locCDCTrackCircles.size(); ++i) {
    DCDCTrackCircle* kept = locCDCTrackCircles[i];
    if (!kept->fit) continue;
    for (size_t j = i + 1; j < locCDCTrackCircles.size();) {
      DCDCTrackCircle* other = locCDCTrackCircles[j];
      if (!other->fit) {
        ++j;
        continue;
      }
      const bool kept_curls = Curls(*kept->fit), other_curls = Curls(*other->fit);
      const bool arms = kept_curls && other_curls &&
                        (same_circle(*kept->fit, *other->fit) || along(*kept, *other) ||
                         end_at_one_turn(*kept, *other, false) || returning_arm(*kept, *other) ||
                         returning_arm(*other, *kept));
      // Of a curling circle and one that would run on out of the chamber, the curling one is
      // the outgoing arm.
      const bool kept_returns = !kept_curls && other_curls && returning_arm(*other, *kept);
      const bool other_returns = kept_curls && !other_curls && returning_arm(*kept, *other);
      if (!arms && !kept_returns && !other_returns) {
        ++j;
        continue;
      }
      if (DEBUG_LEVEL > 5) std::cout << "arms of one curling track: keep the better" << std::endl;
      const bool replaced = kept_returns || (arms && other_is_outgoing(*kept, *other));
      if (replaced) std::swap(kept, other);
      locCDCTrackCircles[i] = kept;
      Recycle_DCDCTrackCircle(other);
      locCDCTrackCircles.erase(locCDCTrackCircles.begin() + j);
      // The circles passed over were compared with the one given up, not with its successor.
      if (replaced) j = i + 1;
    }
  }
}

// A slow pion loses 20-30% of its pt a turn in the chamber's material, and its circle's centre
// moves by a few per cent of the radius a turn, far less than the radius shrinks: each later turn
// lies inside the one before, and misses the beam line by about what the radius has lost since
// the first. Read from the beam line, the hits of its later turns, and of their outgoing and
// returning halves mixed, make circles of their own, of either charge and of any momentum; so
// does the first turn's returning half, which runs along the first circle but already misses the
// beam line. A track from the target passes the beam line. A circle whose axial wires, fitted
// free of the beam line, miss it by more than MAX_HIT_DIST, and which lie inside a curling
// circle whose own wires pass the beam line, none of them MAX_HIT_DIST or more outside it, is a
// later part of the track that circle is the first turn of: when a seed's worth of its wires
// (MIN_SEED_HITS) lie farther than that inside, or when they span two axial super layers, an arc
// long enough for its miss to be measured; and when its centre lies no farther from that circle's
// than their radii differ, within MAX_HIT_DIST: a track's centre of curvature moves by no more
// than its radius changes. A track from a vertex away from the beam line (a decay's) whose wires
// lie inside a slow track's circle turns about a centre of its own, mostly farther off.
//
// Held at the beam line, the hits of a returning half or of a later turn often give a circle so
// wide that it would leave the chamber, though none of its wires lies outside the curling
// circle, which a track that leaves must cross. Such a circle is the curling track's on an arc
// of any length when its wires turn about the curling circle's centre as above, and also when
// they lie on no one circle at all: the wires a track crosses lie within a straw's radius of
// its path, so none lies farther than a straw's diameter from the circle fitted through them,
// while those of two turns lie rings apart.
//
// The first turn's own circle may take axial seeds of its next turn, which crosses the inner
// super layers a few straws beside it: its wires then miss the beam line by more than
// MAX_HIT_DIST, while its returning half, read from the beam line, passes within it, and the
// circle went as a later turn of that half (pions of 0.15 GeV/c at 60 degrees in 2 T through the
// material: in 26 of 300 events). A circle whose vertex lies a turn farther from the target than
// another's (Starts_ATurnFarther) is no first turn of it: later parts of a track, read from the
// beam line, start a turn along the helix from the vertex.
void Factory::Filter_TrackCircles_LaterTurns(Circles& locCDCTrackCircles) {
  const size_t n = locCDCTrackCircles.size();
  std::vector<std::vector<WirePoint>> wires(n);
  std::vector<FreeCircle> free(n);
  std::vector<double> miss(n);
  for (size_t i = 0; i < n; ++i) {
    wires[i] = AxialWires(*locCDCTrackCircles[i]);
    free[i] = FitFreeCircle(wires[i]);
    miss[i] = free[i].BeamLineMiss();
  }
  auto first_turn = [&](size_t i) {
    const DHelicalFit* fit = locCDCTrackCircles[i]->fit;
    return fit && Curls(*fit) && miss[i] <= MAX_HIT_DIST;
  };
  // Wires of one axial super layer cover too short an arc to tell by themselves whether they
  // pass the beam line: such a circle counts as a later turn only well inside the first.
  auto long_arc = [&](size_t k) {
    const auto& axial = locCDCTrackCircles[k]->dSuperLayerSeeds_Axial;
    return std::any_of(axial.begin(), axial.end(), [&axial](const DCDCSuperLayerSeed* seed) {
      return seed->dSuperLayer != axial.front()->dSuperLayer;
    });
  };
  auto runs_out = [&](size_t k) {
    const DHelicalFit* fit = locCDCTrackCircles[k]->fit;
    return fit && !Curls(*fit);
  };
  auto about_centre_of = [&](size_t k, const DHelicalFit& first) {
    const double shift = std::hypot(free[k].xc - first.x0, free[k].yc - first.y0);
    return shift <= std::fabs(first.r0 - free[k].rc) + MAX_HIT_DIST;
  };
  std::vector<bool> later(n, false);
  for (size_t k = 0; k < n; ++k) {
    if (!(miss[k] > MAX_HIT_DIST)) continue;
    const bool of_several_turns = WiresOffTheirCircle(wires[k], free[k]) > kOneTrackWireSpread;
    for (size_t i = 0; i < n && !later[k]; ++i) {
      if (i == k || !first_turn(i)) continue;
      if (Starts_ATurnFarther(*locCDCTrackCircles[i], *locCDCTrackCircles[k])) continue;
      const DHelicalFit& first = *locCDCTrackCircles[i]->fit;
      const int deep = WiresInsideCircle(wires[k], first, MAX_HIT_DIST);
      if (deep < 0) continue;
      const bool concentric = about_centre_of(k, first);
      if (runs_out(k)) {
        later[k] = concentric || of_several_turns;
      } else {
        later[k] = concentric && (deep >= static_cast<int>(MIN_SEED_HITS) || long_arc(k));
      }
    }
  }
  std::vector<const DCDCTrackCircle*> later_turns;
  for (size_t k = 0; k < n; ++k) {
    if (later[k]) later_turns.push_back(locCDCTrackCircles[k]);
  }
  Recycle_TrackCirclesIf(locCDCTrackCircles, [&later_turns](const DCDCTrackCircle* circle) {
    return std::find(later_turns.begin(), later_turns.end(), circle) != later_turns.end();
  });
}

// A slow pion's next turn starts a few centimetres from the beam line, where its first turn
// started, and runs inside the first turn's circle, by about what the radius has lost since: its
// seeds lie within linking reach of the first turn's near the beam line, so that the first turn's
// innermost axial seed links outward both along the first turn and, through the stereo super
// layers, along the next. The circles that take the next turn's outer axial seeds fit the beam
// line as well as the first turn's does, but their wires beyond the link lie inside the first
// turn's circle by more than MAX_HIT_DIST, where no wire of the first turn lies, and they turn
// about a centre no farther from the first turn's than their radii differ (within MAX_HIT_DIST),
// as a slowing track's centre of curvature does. One track leaves one seed in a super layer: two
// circles that start on one seed are alternatives, and the one that runs inside the other's
// curling circle is the later turn's.
void Factory::Filter_TrackCircles_NestedTurns(Circles& locCDCTrackCircles) {
  const size_t n = locCDCTrackCircles.size();
  std::vector<std::vector<WirePoint>> wires(n);
  std::vector<FreeCircle> free(n);
  for (size_t i = 0; i < n; ++i) {
    wires[i] = AxialWires(*locCDCTrackCircles[i]);
    free[i] = FitFreeCircle(wires[i]);
  }
  auto first_seed = [&](size_t i) -> const DCDCSuperLayerSeed* {
    const auto& axial = locCDCTrackCircles[i]->dSuperLayerSeeds_Axial;
    return axial.empty() ? nullptr : axial.front();
  };
  std::vector<bool> nested(n, false);
  for (size_t i = 0; i < n; ++i) {
    const DHelicalFit* first = locCDCTrackCircles[i]->fit;
    if (!first || !first_seed(i) || !Curls(*first) || !(free[i].BeamLineMiss() <= MAX_HIT_DIST))
      continue;
    for (size_t k = 0; k < n; ++k) {
      if (k == i || nested[k] || first_seed(k) != first_seed(i)) continue;
      const double shift = std::hypot(free[k].xc - first->x0, free[k].yc - first->y0);
      if (!(shift <= std::fabs(first->r0 - free[k].rc) + MAX_HIT_DIST)) continue;
      nested[k] =
          WiresInsideCircle(wires[k], *first, MAX_HIT_DIST) >= static_cast<int>(MIN_SEED_HITS);
    }
  }
  std::vector<const DCDCTrackCircle*> later_turns;
  for (size_t k = 0; k < n; ++k) {
    if (nested[k]) later_turns.push_back(locCDCTrackCircles[k]);
  }
  if (DEBUG_LEVEL > 5)
    std::cout << "circles along a later turn from a first turn's seed: " << later_turns.size()
              << std::endl;
  Recycle_TrackCirclesIf(locCDCTrackCircles, [&later_turns](const DCDCTrackCircle* circle) {
    return std::find(later_turns.begin(), later_turns.end(), circle) != later_turns.end();
  });
}

void Factory::DCDCTrackCircle::Strip_StereoSuperLayerSeed(unsigned int locSuperLayer) {
  for (auto* side : {&dSuperLayerSeeds_OuterStereo, &dSuperLayerSeeds_InnerStereo}) {
    if (side->empty()) continue;
    auto& series = side->front();
    auto found =
        std::find_if(series.begin(), series.end(), [locSuperLayer](const DCDCSuperLayerSeed* seed) {
          return seed->dSuperLayer == locSuperLayer;
        });
    if (found == series.end()) continue;
    series.erase(found);
    if (series.empty()) side->clear();
    return;
  }
}
