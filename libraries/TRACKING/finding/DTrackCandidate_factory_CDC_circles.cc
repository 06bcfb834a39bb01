// The central finder's circle fits: every track circle's axial wires (and, once stereo seeds are
// chosen, the points between the stereo super layers) fitted with the beam line.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>

#include <cmath>
#include <iostream>

using Factory = DTrackCandidate_factory_CDC;

namespace {

/// x and y variance of a wire position in the circle fit, cm^2 (a straw's 1.6 cm diameter over
/// the uniform spread sqrt(12), and some).
constexpr float kAxialStrawVariance = 0.214401f;

/// Beam width of the Riemann fit per axial seed of the circle, cm.
constexpr float kBeamRMSPerAxialSeed = 0.5f;

/// Weighted chi-square of a circle without a usable one.
constexpr double kNoChiSq = 9.9e50;

}  // namespace

bool CDCSortByChiSqPerNDFDecreasing(const Factory::DCDCTrackCircle* locTrackCircle1,
                                    const Factory::DCDCTrackCircle* locTrackCircle2) {
  return locTrackCircle1->dWeightedChiSqPerDF > locTrackCircle2->dWeightedChiSqPerDF;
}

bool CDCSort_Intersections(const Factory::intersection_t& locIntersection1,
                           const Factory::intersection_t& locIntersection2) {
  return locIntersection1.perp2 < locIntersection2.perp2;
}

// Closest approach of the lines P + s u and Q + t w:
//   s = (a c - b) / (1 - a^2),  t = (c - a b) / (1 - a^2),  a = u.w, b = u.(P - Q), c = w.(P - Q).
DVector3 Factory::Find_IntersectionBetweenSuperLayers(
    const DCDCSuperLayerSeed* locInnerSuperLayerSeed,
    const DCDCSuperLayerSeed* locOuterSuperLayerSeed) const {
  const DCDCWire* wire1 = locInnerSuperLayerSeed->dCDCRingSeeds.back().hits.front()->hit->wire;
  const DCDCWire* wire2 = locOuterSuperLayerSeed->dCDCRingSeeds.front().hits.front()->hit->wire;
  const DVector3& P = wire1->origin;
  const DVector3& Q = wire2->origin;
  const DVector3& u = wire1->udir;
  const DVector3& w = wire2->udir;
  const DVector3 diff = P - Q;
  const double a = u.Dot(w);
  const double b = u.Dot(diff);
  const double c = w.Dot(diff);
  const double scale = 1.0 / (1.0 - a * a);
  const double s = scale * (a * c - b);
  const double t = scale * (c - a * b);
  const DVector3 midpoint = 0.5 * ((P + s * u) + (Q + t * w));
  if (DEBUG_LEVEL > 10)
    std::cout << "XYZ intersection between SL" << locInnerSuperLayerSeed->dSuperLayer << " and SL"
              << locOuterSuperLayerSeed->dSuperLayer << ": " << midpoint.X() << ", " << midpoint.Y()
              << ", " << midpoint.Z() << std::endl;
  return midpoint;
}

void Factory::Fit_Circles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                          bool locFitOnlyIfNullFitFlag, bool locAddStereoLayerIntersectionsFlag,
                          bool locFitDuringLinkingFlag) {
  for (auto it = locCDCTrackCircles.begin(); it != locCDCTrackCircles.end();) {
    DCDCTrackCircle* circle = *it;
    const unsigned int locNumAxialSuperLayers = circle->dSuperLayerSeeds_Axial.size();
    // While linking, a circle of one axial seed waits for more; one without axial seeds goes.
    const bool left_alone = (locFitDuringLinkingFlag && locNumAxialSuperLayers <= 1) ||
                            (locNumAxialSuperLayers > 0 && locFitOnlyIfNullFitFlag && circle->fit);
    const bool kept = left_alone || (locNumAxialSuperLayers > 0 &&
                                     Fit_TrackCircle(circle, locAddStereoLayerIntersectionsFlag));
    if (kept) {
      ++it;
      continue;
    }
    Recycle_DCDCTrackCircle(*it);
    it = locCDCTrackCircles.erase(it);
  }
}

// The circle through the axial wires of the seeds (and the stereo intersections when asked),
// kept when enough of the seeds' hits lie on it; its weighted chi-square per degree of freedom
// is chi2 / (n_axial^2 ndof).
bool Factory::Fit_TrackCircle(DCDCTrackCircle* circle, bool locAddStereoLayerIntersectionsFlag) {
  const unsigned int locNumAxialSuperLayers = circle->dSuperLayerSeeds_Axial.size();
  DHelicalFit* fit = Get_Resource_HelicalFit();
  Add_CircleFitPoints(circle, locAddStereoLayerIntersectionsFlag, fit);
  double locAverageDriftTime = 0.0;
  if (!Fit_Circle(fit, locNumAxialSuperLayers) ||
      !Has_EnoughHitsOnCircle(circle, fit, locAverageDriftTime)) {
    dHelicalFitPool_Available.push_back(fit);
    return false;
  }

  if (circle->fit) dHelicalFitPool_Available.push_back(circle->fit);
  circle->fit = fit;
  double locWeightedChiSqPerDF = kNoChiSq;
  if (std::fabs(fit->chisq) > 0.0f && fit->ndof > 0) {
    const float weight = static_cast<float>(locNumAxialSuperLayers * locNumAxialSuperLayers *
                                            static_cast<unsigned int>(fit->ndof));
    locWeightedChiSqPerDF = fit->chisq / weight;
  }
  if (DEBUG_LEVEL > 10)
    std::cout << "chisq, ndof, numaxial, weightedchisq = " << fit->chisq << ", " << fit->ndof
              << ", " << locNumAxialSuperLayers << ", " << locWeightedChiSqPerDF << std::endl;
  circle->dWeightedChiSqPerDF = static_cast<float>(locWeightedChiSqPerDF);
  circle->dAverageDriftTime = static_cast<float>(locAverageDriftTime);
  return true;
}

void Factory::Add_CircleFitPoints(const DCDCTrackCircle* circle,
                                  bool locAddStereoLayerIntersectionsFlag, DHelicalFit* fit) {
  std::deque<DCDCTrkHit*> hits;
  for (const DCDCSuperLayerSeed* seed : circle->dSuperLayerSeeds_Axial) {
    seed->Get_Hits(hits);
    for (const DCDCTrkHit* hit : hits) {
      if (hit->flags & OUT_OF_TIME) continue;
      const DVector3& origin = hit->hit->wire->origin;
      fit->AddHitXYZ(origin.X(), origin.Y(), origin.Z(), kAxialStrawVariance, kAxialStrawVariance,
                     0.0f, false);
    }
  }
  if (!locAddStereoLayerIntersectionsFlag) return;
  for (const unsigned int inner : {2u, 5u}) {
    const DCDCSuperLayerSeed* seed_in = circle->Get_SuperLayerSeed(inner);
    const DCDCSuperLayerSeed* seed_out = circle->Get_SuperLayerSeed(inner + 1);
    if (!seed_in || !seed_out) continue;
    const DVector3 point = Find_IntersectionBetweenSuperLayers(seed_in, seed_out);
    fit->AddHitXYZ(point.X(), point.Y(), point.Z(), kAxialStrawVariance, kAxialStrawVariance, 0.0f,
                   false);
  }
}

// Hits on the circle: in-time axial hits within MAX_HIT_DIST of it, at least MIN_SEED_HITS and
// half of all the seeds' hits; `locAverageDriftTime` (ns) is their mean drift time.
bool Factory::Has_EnoughHitsOnCircle(const DCDCTrackCircle* circle, const DHelicalFit* fit,
                                     double& locAverageDriftTime) {
  std::deque<DCDCTrkHit*> hits;
  unsigned int locTotalNumHits = 0;
  unsigned int locNumHitsCloseToCircle = 0;
  double locDriftTimeSum = 0.0;
  for (const DCDCSuperLayerSeed* seed : circle->dSuperLayerSeeds_Axial) {
    seed->Get_Hits(hits);
    locTotalNumHits += hits.size();
    for (const DCDCTrkHit* hit : hits) {
      if (hit->flags & OUT_OF_TIME) continue;
      const DVector3& origin = hit->hit->wire->origin;
      const double dx = origin.X() - fit->x0;
      const double dy = origin.Y() - fit->y0;
      const double d = std::sqrt(dx * dx + dy * dy) - fit->r0;
      if (DEBUG_LEVEL > 15) std::cout << "dist = " << d << std::endl;
      if (std::fabs(d) <= MAX_HIT_DIST) {
        ++locNumHitsCloseToCircle;
        locDriftTimeSum += hit->hit->tdrift;
      }
    }
  }
  if (DEBUG_LEVEL > 3)
    std::cout << "Circle fit: Nhits=" << fit->GetNhits() << " h=" << fit->h
              << " N=" << locNumHitsCloseToCircle << " phi=" << fit->phi << std::endl;
  const bool too_few = locNumHitsCloseToCircle < MIN_SEED_HITS;
  const bool minority = !too_few && locNumHitsCloseToCircle < locTotalNumHits / 2;
  if (too_few || minority) {
    if (DEBUG_LEVEL > 3) {
      if (too_few)
        std::cout << "Rejected circle fit due to too few hits on track (N="
                  << locNumHitsCloseToCircle << " MIN_SEED_HITS=" << MIN_SEED_HITS << ")"
                  << std::endl;
      else
        std::cout << "Rejected circle fit due to minority of hits on track (N="
                  << locNumHitsCloseToCircle << " locTotalNumHits/2=" << locTotalNumHits / 2 << ")"
                  << std::endl;
    }
    return false;
  }
  locAverageDriftTime = locDriftTimeSum / locNumHitsCloseToCircle;
  return true;
}

// The beam-constrained Riemann fit, then the circle through the origin, then the scan of
// straight tracks. Points without z (axial wires at z = 0) carry no dip, so after the circle
// through the origin the sense of rotation comes from the side of the points, not from their z.
bool Factory::Fit_Circle(DHelicalFit* fit, unsigned int locNumAxialSuperLayers) {
  const float locBeamRMS = kBeamRMSPerAxialSeed * locNumAxialSuperLayers;
  if (fit->FitCircleRiemann(static_cast<float>(TARGET_Z), locBeamRMS) == NOERROR) {
    fit->GuessChargeFromCircleFit();
    return true;
  }
  if (DEBUG_LEVEL > 3) std::cout << "Riemann fit failed. Attempting regression fit..." << std::endl;
  if (fit->FitCircle() == NOERROR) {
    fit->GuessChargeFromCircleFit();
    return true;
  }
  if (DEBUG_LEVEL > 3)
    std::cout << "Regression circle fit failed. Trying straight line." << std::endl;
  if (fit->FitCircleStraightTrack() == NOERROR) return true;
  if (DEBUG_LEVEL > 3) std::cout << "Trying straight line fit failed. Giving up." << std::endl;
  return false;
}
