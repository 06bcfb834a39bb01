// The central finder's stereo seeds: per-circle copies of the stereo seeds with each hit placed
// where its wire crosses the circle, and the choice of the inner and outer series that fit the
// circle best in theta and z.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <set>

using Factory = DTrackCandidate_factory_CDC;
using Series = std::deque<Factory::DCDCSuperLayerSeed*>;

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kDegreesPerRadian = 57.29577951308232;

/// z of a stereo hit comes from its straw's width across the wire's tilt:
///   var_z = (d_straw / sin(stereo))^2 / 12,  d_straw = 1.6 cm.
constexpr double kStrawDiameter = 1.6;

/// Radius above which a circle's pruning window grows from 5 to 10 degrees, cm.
constexpr float kPruningRadius = 32.5f;

/// The chi-square that Find_ThetaZ gives a histogram result; regressions come out below it.
constexpr double kNoThetaZLineChiSq = 990000.0;

/// Chi-square probability above which a line of stereo hits fits as well as its errors allow.
constexpr double kMinThetaZLineProbability = 0.001;

/// Where the wire O + dz D, D = u / u_z (one step per cm of z), meets the circle of radius R about
/// the fit's centre c, |O + dz D - c|^2 = R^2: at dz1 and dz2 when A >= 0, A / a being the squared
/// half chord of the projected wire in the circle, dz in cm of z from the wire's centre.
struct WireCrossings {
  WireCrossings(const DCDCWire& wire, const DHelicalFit& fit, double R)
      : D(wire.udir * (1.0 / wire.udir.Z())) {
    const double x0 = fit.x0;
    const double y0 = fit.y0;
    const double dx = wire.origin.X() - x0;
    const double dy = wire.origin.Y() - y0;
    a = D.X() * D.X() + D.Y() * D.Y();
    const double h = dy * D.X() - dx * D.Y();
    A = R * R * a - h * h;
    if (A < 0.0) return;
    const double b = -(D.X() * dx + D.Y() * dy);
    dz1 = (b - std::sqrt(A)) / a;
    dz2 = (b + std::sqrt(A)) / a;
  }
  /// The crossing nearer the wire's centre (dz1 on a tie).
  double Nearer() const { return std::fabs(dz2) < std::fabs(dz1) ? dz2 : dz1; }

  DVector3 D;
  double a = 0.0, A = -1.0, dz1 = 0.0, dz2 = 0.0;
};

/// Turning angle about the circle's centre from the beam line to the point `at`, folded by the
/// sense of rotation into [0, 2 pi] or [-2 pi, 0], radians.
double TurningAngle(const DHelicalFit& fit, const DVector3& at) {
  const double x0 = fit.x0;
  const double y0 = fit.y0;
  double phi_hit = std::atan2(at.Y() - y0, at.X() - x0);
  double phi_beam = std::atan2(-y0, -x0);
  if (phi_hit < 0.0) phi_hit += kTwoPi;
  if (phi_beam < 0.0) phi_beam += kTwoPi;
  double phi = phi_hit - phi_beam;
  const double lower = fit.h > 0.0f ? 0.0 : -kTwoPi;
  const double upper = lower + kTwoPi;
  while (phi < lower)
    phi += kTwoPi;
  while (phi > upper)
    phi -= kTwoPi;
  return phi;
}

}  // namespace

bool CDCSort_DeltaPhis(const std::pair<Factory::DCDCTrkHit*, double>& locDeltaPhiPair1,
                       const std::pair<Factory::DCDCTrkHit*, double>& locDeltaPhiPair2) {
  return locDeltaPhiPair1.second < locDeltaPhiPair2.second;
}

bool CDCSortByStereoChiSqPerNDFIncreasing(const Factory::DCDCTrackCircle* locTrackCircle1,
                                          const Factory::DCDCTrackCircle* locTrackCircle2) {
  return locTrackCircle1->dWeightedChiSqPerDF_Stereo < locTrackCircle2->dWeightedChiSqPerDF_Stereo;
}

void Factory::Create_NewCDCSuperLayerSeeds(DCDCTrackCircle* locCDCTrackCircle) {
  std::map<DCDCSuperLayerSeed*, DCDCSuperLayerSeed*> locConvertedSuperLayerSeeds;
  std::map<DCDCTrkHit*, DCDCTrkHit*> locProjectedStereoHitMap;
  for (auto* side : {&locCDCTrackCircle->dSuperLayerSeeds_InnerStereo,
                     &locCDCTrackCircle->dSuperLayerSeeds_OuterStereo}) {
    for (Series& series : *side) {
      for (DCDCSuperLayerSeed*& seed : series) {
        auto converted = locConvertedSuperLayerSeeds.find(seed);
        if (converted != locConvertedSuperLayerSeeds.end()) {
          seed = converted->second;
          continue;
        }
        DCDCSuperLayerSeed* copy =
            Create_NewStereoSuperLayerSeed(seed, locCDCTrackCircle, locProjectedStereoHitMap);
        locConvertedSuperLayerSeeds[seed] = copy;
        seed = copy;
      }
    }
  }
}

Factory::DCDCSuperLayerSeed* Factory::Create_NewStereoSuperLayerSeed(
    DCDCSuperLayerSeed* locCDCSuperLayerSeed, const DCDCTrackCircle* locCDCTrackCircle,
    std::map<DCDCTrkHit*, DCDCTrkHit*>& locProjectedStereoHitMap) {
  DCDCSuperLayerSeed* copy = Get_Resource_CDCSuperLayerSeed();
  *copy = *locCDCSuperLayerSeed;
  for (size_t r = 0; r < locCDCSuperLayerSeed->dCDCRingSeeds.size(); ++r) {
    std::deque<DCDCTrkHit*>& projected_hits = copy->dCDCRingSeeds[r].hits;
    projected_hits.clear();
    for (DCDCTrkHit* source : locCDCSuperLayerSeed->dCDCRingSeeds[r].hits) {
      const float time_difference = source->hit->tdrift - locCDCTrackCircle->dAverageDriftTime;
      if (std::fabs(time_difference) > MAX_SEED_TIME_DIFF) continue;
      auto known = locProjectedStereoHitMap.find(source);
      if (known != locProjectedStereoHitMap.end()) {
        ++dStereoHitNumUsedMap[known->second];
        projected_hits.push_back(known->second);
        continue;
      }
      DCDCTrkHit* projected = Get_Resource_CDCTrkHit();
      *projected = *source;
      DVector3 pos(0.0, 0.0, 0.0);
      double var_z = 9.9e9;
      double phi_stereo = 0.0;
      projected->dValidStereoHitPosFlag = Calc_StereoPosition(
          source->hit->wire, locCDCTrackCircle->fit, pos, var_z, phi_stereo, 0.0);
      if (projected->dValidStereoHitPosFlag && dStereoLineKnown)
        Take_CrossingNearerLine(source->hit->wire, locCDCTrackCircle, pos, phi_stereo);
      projected->dStereoHitPos = pos;
      projected->var_z = static_cast<float>(var_z);
      projected->dPhiStereo = static_cast<float>(phi_stereo);
      dStereoHitNumUsedMap[projected] = 1;
      locProjectedStereoHitMap[source] = projected;
      projected_hits.push_back(projected);
    }
  }
  return copy;
}

// The wire meets the circle of radius R = r0 - d (WireCrossings); of the two crossings the one
// nearer the wire's centre.
//
// The z variance: the straw places the track within its diameter across the track, which moves
// the crossing along the projected wire by that much over sin(beta), beta the angle between the
// projected wire and the circle's tangent, and z by that over |D_xy| = tan(stereo):
//   var_z = (1.6 / sin(stereo))^2 / 12 / sin^2(beta),  sin^2(beta) = A / (R^2 a),
// A / a being the squared half chord of the projected wire in the circle. A track that crosses a
// ring at a grazing angle, near the turning point of a curling track, thus measures z poorly;
// z is never known worse than the wire's length allows, L^2 / 12.
bool Factory::Calc_StereoPosition(const DCDCWire* wire, const DHelicalFit* fit, DVector3& pos,
                                  double& var_z, double& locPhiStereo, double d) {
  const double R = fit->r0 - d;
  const WireCrossings crossings(*wire, *fit, R);
  if (crossings.A < 0.0) return false;

  const double across = kStrawDiameter / std::sin(wire->stereo);
  const double sin2_beta = crossings.A / (R * R * crossings.a);
  const double on_wire = wire->L * wire->L / 12.0;
  var_z = across * across / 12.0;
  var_z = var_z < on_wire * sin2_beta ? var_z / sin2_beta : std::max(var_z, on_wire);
  const double dz1 = crossings.dz1, dz2 = crossings.dz2;
  if (DEBUG_LEVEL > 15) std::cout << "dz1=" << dz1 << " dz2=" << dz2 << std::endl;
  const double dz = crossings.Nearer();
  pos = wire->origin + dz * crossings.D;
  if (DEBUG_LEVEL > 15)
    std::cout << "s=" << dz / std::cos(wire->stereo) << " ring=" << wire->ring
              << " straw=" << wire->straw << " stereo=" << wire->stereo << std::endl;

  locPhiStereo = TurningAngle(*fit, pos);
  return true;
}

// A circle that turns back inside the chamber meets a stereo wire near its turning radius twice,
// on its way out and on its way back, both within the wire's length: there the crossing nearer
// the wire's centre is as often the other arm's as the track's own. The track passes the wire
// where its helix does, at z = z_vertex + s tan(lambda), s = r0 |phi_stereo| the path from the
// beam line: of the two crossings the one nearer that line, from the theta and vertex z that the
// first pass measured on this circle.
bool Factory::Take_CrossingNearerLine(const DCDCWire* wire,
                                      const DCDCTrackCircle* locCDCTrackCircle, DVector3& pos,
                                      double& locPhiStereo) const {
  const DHelicalFit* fit = locCDCTrackCircle->fit;
  const double theta = locCDCTrackCircle->dTheta;
  if (!Curls(*fit) || !(theta > 0.0 && theta < M_PI)) return false;
  const WireCrossings crossings(*wire, *fit, fit->r0);
  if (!(crossings.A > 0.0)) return false;
  const double other = crossings.Nearer() == crossings.dz2 ? crossings.dz1 : crossings.dz2;
  // The wire runs over half its length L/2 either side of its centre, |dz| <= L/2 |u_z| in z.
  if (std::fabs(other) > 0.5 * wire->L * std::fabs(wire->udir.Z())) return false;

  const double tanl = std::tan(M_PI_2 - theta);
  auto off_line = [&](const DVector3& at, double phi) {
    return std::fabs(at.Z() - locCDCTrackCircle->dVertexZ - fit->r0 * std::fabs(phi) * tanl);
  };
  const DVector3 at_other = wire->origin + other * crossings.D;
  const double phi_other = TurningAngle(*fit, at_other);
  if (!(off_line(at_other, phi_other) < off_line(pos, locPhiStereo))) return false;
  pos = at_other;
  locPhiStereo = phi_other;
  return true;
}

// Find_ThetaZ reports half the regression's chi-square, over n - 2 degrees of freedom; its
// histogram and one-hit results (990000 and above) are no fit.
bool Factory::Is_GoodThetaZLine(double locChiSqPerNDF, size_t n) {
  if (n < 3 || !(locChiSqPerNDF < kNoThetaZLineChiSq)) return false;
  return TMath::Prob(2.0 * locChiSqPerNDF, static_cast<int>(n) - 2) >= kMinThetaZLineProbability;
}

bool Factory::Select_CDCSuperLayerSeeds(DCDCTrackCircle* locCDCTrackCircle, bool locFinalPassFlag) {
  auto& inner = locCDCTrackCircle->dSuperLayerSeeds_InnerStereo;
  auto& outer = locCDCTrackCircle->dSuperLayerSeeds_OuterStereo;
  if (inner.empty() && outer.empty()) return !locFinalPassFlag;

  const char* try_message;
  const char* good_message;
  std::deque<std::pair<int, int>> combinations;
  if (inner.empty()) {
    try_message = "out-only try theta/z, num stereo hits = ";
    good_message = "out-only good theta/z: theta, z, chisq, best-chisq = ";
    for (size_t j = 0; j < outer.size(); ++j)
      combinations.emplace_back(-1, j);
  } else if (outer.empty()) {
    try_message = "in-only try theta/z, num stereo hits = ";
    good_message = "in-only good theta/z: theta, z, chisq, best-chisq = ";
    for (size_t i = 0; i < inner.size(); ++i)
      combinations.emplace_back(i, -1);
  } else {
    try_message = "in/out try theta/z, num stereo hits = ";
    good_message = "in/out good theta/z: theta, z, chisq, best-chisq = ";
    for (size_t i = 0; i < inner.size(); ++i) {
      for (size_t j = 0; j < outer.size(); ++j)
        combinations.emplace_back(i, j);
    }
  }

  double best_theta = 0.0, best_z = TARGET_Z, best_chisq = 9.9e99;
  Series best_inner, best_outer;
  bool locGoodStereoComboFoundFlag = false;
  // A circle that turns back inside the chamber is crossed again a whole turn further along the
  // helix, 2 pi r tan(lambda) away in z, by the same track: stereo hits of a later turn read as
  // a line in (s, z) as well as the first turn's do, with the vertex one turn away. Of the
  // combinations whose line fits as well as the line fit's errors allow, the one whose vertex
  // lies nearest the target is the first turn.
  const bool curling = Curls(*locCDCTrackCircle->fit);
  double best_target_distance = std::numeric_limits<double>::infinity();
  bool best_fits_well = false;
  std::deque<DCDCTrkHit*> hits;
  for (const auto& combination : combinations) {
    Select_ThetaZStereoHits(locCDCTrackCircle, combination.first, combination.second,
                            locFinalPassFlag, hits);
    double theta = 0.0, z = TARGET_Z, chisq = 9.9e50;
    if (DEBUG_LEVEL > 5) std::cout << try_message << hits.size() << std::endl;
    if (!Find_ThetaZ(locCDCTrackCircle->fit, hits, theta, z, chisq)) continue;
    if (!(chisq < 1.0 || chisq > -1.0)) continue;  // NaN
    if (DEBUG_LEVEL > 5)
      std::cout << good_message << theta << ", " << z << ", " << chisq << ", " << best_chisq
                << std::endl;
    locGoodStereoComboFoundFlag = true;
    const bool fits_well = curling && Is_GoodThetaZLine(chisq, hits.size());
    const double target_distance = std::fabs(z - TARGET_Z);
    const bool better =
        fits_well || best_fits_well
            ? fits_well && (!best_fits_well || target_distance < best_target_distance)
            : chisq < best_chisq;
    if (better) {
      best_inner = combination.first >= 0 ? inner[combination.first] : Series();
      best_outer = combination.second >= 0 ? outer[combination.second] : Series();
      best_theta = theta;
      best_z = z;
      best_chisq = chisq;
      best_fits_well = fits_well;
      best_target_distance = target_distance;
    }
  }
  locCDCTrackCircle->dTheta = static_cast<float>(best_theta);
  locCDCTrackCircle->dVertexZ = static_cast<float>(best_z);
  const double num_seeds = best_inner.size() + best_outer.size();
  locCDCTrackCircle->dWeightedChiSqPerDF_Stereo =
      static_cast<float>(best_chisq / (num_seeds * num_seeds));

  for (auto [all_series, best] :
       {std::make_pair(&inner, &best_inner), std::make_pair(&outer, &best_outer)}) {
    if (all_series->empty()) continue;
    std::set<DCDCSuperLayerSeed*> locAlreadyRecycledSuperLayerSeeds;
    for (const Series& series : *all_series) {
      for (DCDCSuperLayerSeed* seed : series) {
        if (std::find(best->begin(), best->end(), seed) != best->end()) continue;
        if (!locAlreadyRecycledSuperLayerSeeds.insert(seed).second) continue;
        Recycle_DCDCSuperLayerSeed(seed);
      }
    }
    all_series->clear();
    if (locGoodStereoComboFoundFlag) all_series->push_back(*best);
  }
  return locGoodStereoComboFoundFlag;
}

void Factory::Select_ThetaZStereoHits(const DCDCTrackCircle* locCDCTrackCircle,
                                      int locInnerSeedSeriesIndex, int locOuterSeedSeriesIndex,
                                      bool locFinalPassFlag,
                                      std::deque<DCDCTrkHit*>& locComboHits) {
  locComboHits.clear();
  Series seeds;
  if (locInnerSeedSeriesIndex >= 0) {
    const auto& series = locCDCTrackCircle->dSuperLayerSeeds_InnerStereo[locInnerSeedSeriesIndex];
    seeds.insert(seeds.end(), series.begin(), series.end());
  }
  if (locOuterSeedSeriesIndex >= 0) {
    const auto& series = locCDCTrackCircle->dSuperLayerSeeds_OuterStereo[locOuterSeedSeriesIndex];
    seeds.insert(seeds.end(), series.begin(), series.end());
  }

  std::map<unsigned int, std::deque<DCDCTrkHit*>> locHitsBySuperLayer;
  unsigned int locTotalNumStereoHits = 0;
  std::deque<DCDCTrkHit*> hits, valid;
  for (const DCDCSuperLayerSeed* seed : seeds) {
    seed->Get_Hits(hits);
    valid.clear();
    for (DCDCTrkHit* hit : hits) {
      if (hit->dValidStereoHitPosFlag) valid.push_back(hit);
    }
    locTotalNumStereoHits += valid.size();
    // A one-hit seed that the unused-hit step added to a super layer the circle already has
    // joins that super layer's hits instead of replacing them.
    auto& super_layer_hits = locHitsBySuperLayer[seed->dSuperLayer];
    super_layer_hits.insert(super_layer_hits.end(), valid.begin(), valid.end());
  }

  if (!locFinalPassFlag || locTotalNumStereoHits <= MIN_PRUNED_STEREO_HITS) {
    for (const auto& entry : locHitsBySuperLayer)
      locComboHits.insert(locComboHits.end(), entry.second.begin(), entry.second.end());
    if (DEBUG_LEVEL > 10)
      std::cout << "no more pruning, total num stereo hits = " << locTotalNumStereoHits
                << std::endl;
    return;
  }

  std::deque<std::pair<DCDCTrkHit*, double>> locDeltaPhis;
  std::set<unsigned int> done;
  for (const DCDCSuperLayerSeed* seed : seeds) {
    if (!done.insert(seed->dSuperLayer).second) continue;
    Calc_StereoHitDeltaPhis(seed->dSuperLayer, locHitsBySuperLayer[seed->dSuperLayer],
                            locCDCTrackCircle, locDeltaPhis);
  }
  std::sort(locDeltaPhis.begin(), locDeltaPhis.end(), CDCSort_DeltaPhis);
  if (locDeltaPhis.size() <= MIN_PRUNED_STEREO_HITS) {
    for (const auto& entry : locDeltaPhis)
      locComboHits.push_back(entry.first);
    return;
  }

  double locDeltaPhiRangeExtension = locCDCTrackCircle->fit->r0 > kPruningRadius ? 10.0 : 5.0;
  const DCDCSuperLayerSeed* last_seed = locCDCTrackCircle->Get_LastSuperLayerSeed();
  if (last_seed && (last_seed->dSuperLayer == 4 || last_seed->dSuperLayer == 7) &&
      locCDCTrackCircle->dSpiralTurnRing != -1)
    locDeltaPhiRangeExtension = M_PI;
  const double locMaxHitDeltaPhi =
      locDeltaPhis[MIN_PRUNED_STEREO_HITS - 1].second + locDeltaPhiRangeExtension;
  if (DEBUG_LEVEL > 10)
    std::cout << "prune with max delta-phi, fit circle r0 = " << locMaxHitDeltaPhi << ", "
              << locCDCTrackCircle->fit->r0 << std::endl;

  size_t taken = 0;
  while (taken < locDeltaPhis.size() && locDeltaPhis[taken].second <= locMaxHitDeltaPhi) {
    locComboHits.push_back(locDeltaPhis[taken].first);
    ++taken;
  }
  for (size_t k = 0; k < taken && !locHitsBySuperLayer.empty(); ++k) {
    const int ring = locDeltaPhis[k].first->hit->wire->ring;
    locHitsBySuperLayer.erase((ring - 1) / 4 + 1);
  }
  for (const auto& entry : locHitsBySuperLayer) {
    for (size_t k = taken; k < locDeltaPhis.size(); ++k) {
      const DCDCWire* wire = locDeltaPhis[k].first->hit->wire;
      if (static_cast<unsigned int>((wire->ring - 1) / 4 + 1) != entry.first) continue;
      locComboHits.push_back(locDeltaPhis[k].first);
      if (DEBUG_LEVEL > 10)
        std::cout << "Add stereo hit on SL" << entry.first << ": ring, straw = " << wire->ring
                  << ", " << wire->straw << std::endl;
      break;
    }
  }
  if (DEBUG_LEVEL > 10) std::cout << "final #hits = " << locComboHits.size() << std::endl;
}

// The track moves in azimuth as it goes out along its circle: seen from the beam line, its point
// at radius r lies at the azimuth phi_c - h gamma(r) of the circle's centre (at distance d_c,
// radius R, sense of rotation h), cos gamma = (r^2 + d_c^2 - R^2) / (2 r d_c). A stereo hit is
// compared with the neighbouring axial hits moved along the circle to its own radius, so that a
// curling track's hits are judged as a straight track's are. Radii the circle does not reach
// take its nearest or farthest point.
static double AzimuthAtRadius(const DHelicalFit& fit, double r) {
  const double centre = std::hypot(fit.x0, fit.y0);
  if (!(centre > 0.0) || !(r > 0.0)) return 0.0;
  const double cos_gamma = (r * r + centre * centre - fit.r0 * fit.r0) / (2.0 * r * centre);
  const double gamma = std::acos(std::clamp(cos_gamma, -1.0, 1.0));
  return fit.h < 0.0f ? gamma : -gamma;
}

/// Azimuth the track travels along `fit` from radius `from` to radius `to`, radians.
static double AzimuthTravel(const DHelicalFit& fit, double from, double to) {
  return AzimuthAtRadius(fit, to) - AzimuthAtRadius(fit, from);
}

/// Azimuthal distance of `phi` from the range of wire azimuths of a ring seed's hits, which run
/// in straw order from the first to the last hit (through 0 when the first is the larger); 0
/// inside it, radians.
static double DistanceFromRange(double phi, const std::deque<Factory::DCDCTrkHit*>& ring) {
  const double first = ring.front()->hit->wire->phi;
  const double width = std::remainder(ring.back()->hit->wire->phi - first, kTwoPi);
  double along = phi - first;
  along -= kTwoPi * std::floor(along / kTwoPi);
  const double span = width < 0.0 ? width + kTwoPi : width;
  if (along <= span) return 0.0;
  return std::min(along - span, kTwoPi - along);
}

/// Where a stereo hit's wire comes nearest to the track: its crossing with the circle, or the
/// wire's end beyond which the crossing lies.
static DVector3 NearestOnWire(const Factory::DCDCTrkHit& hit) {
  const DCDCWire* wire = hit.hit->wire;
  if (!hit.dValidStereoHitPosFlag) return wire->origin;
  const double along = (hit.dStereoHitPos - wire->origin).Dot(wire->udir);
  const double half = 0.5 * wire->L;
  if (std::fabs(along) <= half) return hit.dStereoHitPos;
  return wire->origin + std::copysign(half, along) * wire->udir;
}

void Factory::Calc_StereoHitDeltaPhis(unsigned int locSuperLayer, std::deque<DCDCTrkHit*>& locHits,
                                      const DCDCTrackCircle* locCDCTrackCircle,
                                      std::deque<std::pair<DCDCTrkHit*, double>>& locDeltaPhis) {
  if (DEBUG_LEVEL > 10)
    std::cout << "Calc_StereoHitDeltaPhis, SL = " << locSuperLayer << ", #hits = " << locHits.size()
              << std::endl;
  const DCDCSuperLayerSeed* prior = nullptr;
  const DCDCSuperLayerSeed* next = nullptr;
  for (const DCDCSuperLayerSeed* seed : locCDCTrackCircle->dSuperLayerSeeds_Axial) {
    if (seed->dSuperLayer < locSuperLayer) prior = seed;
    if (seed->dSuperLayer > locSuperLayer && !next) next = seed;
  }
  const DCDCRingSeed* locPriorAxialRingSeed = prior ? &prior->dCDCRingSeeds.back() : nullptr;
  const DCDCRingSeed* locNextAxialRingSeed = next ? &next->dCDCRingSeeds.front() : nullptr;
  if (locPriorAxialRingSeed && DEBUG_LEVEL > 10)
    std::cout << "Prior axial ring = " << locPriorAxialRingSeed->ring << std::endl;
  if (locNextAxialRingSeed && DEBUG_LEVEL > 10)
    std::cout << "Next axial ring = " << locNextAxialRingSeed->ring << std::endl;
  if (!prior && !next) return;

  const DHelicalFit* fit = locCDCTrackCircle->fit;
  for (DCDCTrkHit* hit : locHits) {
    const DVector3 point = NearestOnWire(*hit);
    double delta_phi = M_PI;
    for (const DCDCRingSeed* axial : {locPriorAxialRingSeed, locNextAxialRingSeed}) {
      if (!axial || axial->hits.empty()) continue;
      const double travel =
          fit ? AzimuthTravel(*fit, axial->hits.front()->hit->wire->origin.Perp(), point.Perp())
              : 0.0;
      delta_phi = std::min(delta_phi, DistanceFromRange(point.Phi() - travel, axial->hits));
    }
    delta_phi *= kDegreesPerRadian;
    if (DEBUG_LEVEL > 10)
      std::cout << "Ring, Straw, min delta phi = " << hit->hit->wire->ring << ", "
                << hit->hit->wire->straw << ", " << delta_phi << std::endl;
    locDeltaPhis.emplace_back(hit, delta_phi);
  }
}

double Factory::MinDeltaPhi(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                            const std::deque<DCDCTrkHit*>& locOuterSeedHits) {
  if (locInnerSeedHits.empty() || locOuterSeedHits.empty()) {
    std::cout << "Number of seed hits 0! (Ninner = " << locInnerSeedHits.size()
              << " ,Nouter = " << locOuterSeedHits.size() << ")" << std::endl;
    return M_PI;
  }
  float iF, iL, oF, oL;
  const bool overlap = Continued_PhiRanges(locInnerSeedHits, locOuterSeedHits, iF, iL, oF, oL);
  if (overlap) return 0.0;
  auto distance = [](float a, float b) {
    double diff = std::fabs(a - b);
    if (diff > M_PI) diff = std::fabs(diff - kTwoPi);
    return diff;
  };
  const bool outer_ends_differ = locOuterSeedHits.front() != locOuterSeedHits.back();
  const bool inner_ends_differ = locInnerSeedHits.front() != locInnerSeedHits.back();
  double result = distance(iF, oF);
  if (outer_ends_differ) result = std::min(result, distance(iF, oL));
  if (inner_ends_differ) result = std::min(result, distance(iL, oF));
  if (outer_ends_differ && inner_ends_differ) result = std::min(result, distance(iL, oL));
  return result;
}
