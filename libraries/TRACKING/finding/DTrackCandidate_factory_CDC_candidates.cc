// The central finder's event driver and its last step: one candidate per remaining track circle.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

using Factory = DTrackCandidate_factory_CDC;

namespace {

/// The candidate sits where the circle crosses this radius squared, cm^2 (r about 9.49 cm).
constexpr double kReferenceRadius2 = 90.0;
constexpr double kOnRadiusTolerance = 0.001;  // cm^2

/// p_t (GeV/c) = k |Bz| (T) r (cm).
constexpr double kCurvature = k_pt_per_tesla_cm;

/// Drift-circle agreement of one passage of a track through adjacent straws, cm.
constexpr double kOnePassageTolerance = 0.25;

/// Offset of an axial wire across the circle, cm: |wire - centre| - r0, negative inside.
double OffsetAcrossCircle(const DCDCWire& wire, const DHelicalFit& fit) {
  return std::hypot(wire.origin.X() - fit.x0, wire.origin.Y() - fit.y0) - fit.r0;
}

/// Whether one passage explains the drift distances of the straws from `first` on, each (d, rho):
/// an axial wire at offset d across the circle whose drift distance is rho lies on a passage at
/// offset u when | |d - u| - rho | is within kOnePassageTolerance, the drift distances' precision
/// (0.015-0.05 cm each) and the fitted circle's direction over the run's few centimetres of ring.
/// Two turns of a looper pass millimetres to centimetres apart, which no one u explains; u is
/// sought among the two sides of each wire, d +- rho.
bool OnePassageExplains(const std::vector<std::pair<double, double>>& straws, size_t first) {
  auto explains = [&](double u) {
    for (size_t i = first; i < straws.size(); ++i) {
      const auto [d, rho] = straws[i];
      if (std::fabs(std::fabs(d - u) - rho) >= kOnePassageTolerance) return false;
    }
    return true;
  };
  for (size_t k = first; k < straws.size(); ++k) {
    const auto [d, rho] = straws[k];
    if (explains(d - rho) || explains(d + rho)) return true;
  }
  return false;
}

}  // namespace

jerror_t Factory::evnt(mota::JEventLoop* loop, int) {
  dRejectedPhiRegions.clear();
  Reset_Pools();
  if (Get_CDCHits(loop) != NOERROR) {
    Reset_Pools();
    return RESOURCE_UNAVAILABLE;
  }
  for (unsigned int n = 1; n <= 7; ++n) {
    if (DEBUG_LEVEL > 3) std::cout << "Find Seeds, Super Layer = " << n << std::endl;
    Find_SuperLayerSeeds(cdchits_by_superlayer[n - 1], n);
    Reject_SuperLayerSeeds_HighSeedDensity(n);
  }
  Set_SpiralLinkParams();
  if (DEBUG_LEVEL > 5) {
    std::cout << "init super layers" << std::endl;
    Print_SuperLayerSeeds();
  }

  std::deque<DCDCTrackCircle*> circles;
  if (!Build_TrackCircles(circles)) {
    Reset_Pools();
    return OBJECT_NOT_AVAILABLE;
  }
  if (!circles.empty()) {
    Handle_StereoAndFilter(circles, false);
    Add_UnusedHits(circles);
    Fit_Circles(circles, false, true, false);
    if (DEBUG_LEVEL > 5) {
      std::cout << "final fit track circles" << std::endl;
      Print_TrackCircles(circles);
    }
    std::sort(circles.begin(), circles.end(), CDCSortByChiSqPerNDFDecreasing);
    Handle_StereoAndFilter(circles, true);
    Filter_TrackCircles_LaterTurns(circles);
    Filter_TrackCircles_CurlingArms(circles);
    if (DEBUG_LEVEL > 5) {
      std::cout << "final track circles" << std::endl;
      Print_TrackCircles(circles);
    }
    for (DCDCTrackCircle* circle : circles)
      Create_TrackCandidiate(circle);
  }
  Reset_Pools();
  return NOERROR;
}

void Factory::Create_TrackCandidiate(DCDCTrackCircle* locCDCTrackCircle) {
  DVector3 pos, mom;
  if (!Calc_PositionAndMomentum(locCDCTrackCircle, pos, mom)) {
    if (DEBUG_LEVEL > 5)
      std::cout << "Track momentum not greater than zero (or NaN), DTrackCandidate object not "
                   "created."
                << std::endl;
    return;
  }
  const DHelicalFit* fit = locCDCTrackCircle->fit;
  auto* candidate = new DTrackCandidate;
  candidate->setCharge(fit->h * dFactorForSenseOfRotation);
  candidate->chisq = fit->chisq;
  candidate->Ndof = fit->ndof;
  candidate->setPosition(pos);
  candidate->setMomentum(mom);

  const bool curls = Curls(*fit);
  auto attach = [&](const DCDCSuperLayerSeed* seed) {
    const bool axial = seed->dWireOrientation == WIRE_DIRECTION_AXIAL;
    for (const DCDCRingSeed& ring_seed : seed->dCDCRingSeeds) {
      const double inner_passage = curls && axial ? Inner_PassageOffset(ring_seed, *fit)
                                                  : -std::numeric_limits<double>::infinity();
      for (const DCDCTrkHit* hit : ring_seed.hits) {
        if (curls && !Is_OnFirstWayOut(*hit->hit->wire, locCDCTrackCircle)) continue;
        if (OffsetAcrossCircle(*hit->hit->wire, *fit) < inner_passage) continue;
        candidate->AddAssociatedObject(hit->hit);
        candidate->used_cdc_indexes.push_back(hit->index);
      }
    }
  };
  for (const DCDCSuperLayerSeed* seed : Get_CandidateSeeds(locCDCTrackCircle))
    attach(seed);
  if (DEBUG_LEVEL > 3)
    std::cout << "Final Candidate parameters: p=" << mom.Mag() << " theta=" << mom.Theta()
              << "  phi=" << mom.Phi() << " z=" << pos.Z() << std::endl;
  _data.push_back(candidate);
}

// A point (xc + rc cos f, yc + rc sin f) of the circle lies at radius^2 r2 where
//   xc cos f + yc sin f = a,  a = (r2 - xc^2 - yc^2 - rc^2) / (2 rc).
// Of the two crossings the one nearer the circle's first hit is taken; the track runs along the
// tangent there, its z from the vertex by the arc length from the point nearest the beam line.
bool Factory::Calc_PositionAndMomentum(DCDCTrackCircle* locCDCTrackCircle, DVector3& pos,
                                       DVector3& mom) {
  const DHelicalFit* fit = locCDCTrackCircle->fit;
  const double xc = fit->x0, yc = fit->y0, rc = fit->r0;
  const double tanl = std::tan(M_PI_2 - locCDCTrackCircle->dTheta);
  const double psi = std::atan2(yc, xc);
  const double xv = xc - rc * std::cos(psi);
  const double yv = yc - rc * std::sin(psi);
  const double centre2 = xc * xc + yc * yc;
  const double a = (kReferenceRadius2 - centre2 - rc * rc) / (2.0 * rc);
  const double temp1 = xc * a;
  const double temp2 = yc * std::sqrt(centre2 - a * a);

  if (!std::isfinite(temp1) || !std::isfinite(temp2)) {
    pos.SetXYZ(xv, yv, locCDCTrackCircle->dVertexZ);
    const double bz =
        Mean_FieldAlongCircle(locCDCTrackCircle, xv, yv, tanl,
                              std::fabs(dMagneticField->GetBz(pos.X(), pos.Y(), pos.Z())));
    const double pt = bz * kCurvature * rc;
    mom.SetXYZ(pt * std::cos(fit->phi), pt * std::sin(fit->phi), pt * tanl);
    return mom.Mag() > 0.0;
  }

  // The crossing's angle about the centre: the sign of acos that puts it on the radius.
  auto crossing = [&](double cos_phi, double& x, double& y) {
    double phi = -std::acos(cos_phi);
    x = xc + rc * std::cos(phi);
    y = yc + rc * std::sin(phi);
    if (std::fabs(x * x + y * y - kReferenceRadius2) > kOnRadiusTolerance) {
      phi = std::acos(cos_phi);
      y = yc + rc * std::sin(phi);
    }
    return phi;
  };
  double x_plus, y_plus, x_minus, y_minus;
  const double phi_plus = crossing((temp1 + temp2) / centre2, x_plus, y_plus);
  const double phi_minus = crossing((temp1 - temp2) / centre2, x_minus, y_minus);

  const DCDCSuperLayerSeed* first_seed =
      !locCDCTrackCircle->dSuperLayerSeeds_Axial.empty()
          ? locCDCTrackCircle->dSuperLayerSeeds_Axial.front()
          : locCDCTrackCircle->dSuperLayerSeeds_InnerStereo.front().front();
  const DVector3& first_wire = first_seed->dCDCRingSeeds.front().hits.front()->hit->wire->origin;
  const double d_plus = std::pow(x_plus - first_wire.X(), 2) + std::pow(y_plus - first_wire.Y(), 2);
  const double d_minus =
      std::pow(x_minus - first_wire.X(), 2) + std::pow(y_minus - first_wire.Y(), 2);
  const bool minus = d_plus > d_minus;
  const double x = minus ? x_minus : x_plus;
  const double y = minus ? y_minus : y_plus;
  const double phi = minus ? phi_minus : phi_plus;

  const double ratio = std::hypot(x - xv, y - yv) / (2.0 * rc);
  const double s = ratio < 1.0 ? 2.0 * rc * std::asin(ratio) : M_PI * rc;
  pos.SetXYZ(x, y, locCDCTrackCircle->dVertexZ + s * tanl);
  const double mu = fit->h >= 0.0f ? -phi : M_PI - phi;
  const double bz = Mean_FieldAlongCircle(
      locCDCTrackCircle, xv, yv, tanl, std::fabs(dMagneticField->GetBz(pos.X(), pos.Y(), pos.Z())));
  const double pt = bz * kCurvature * rc;
  mom.SetXYZ(pt * std::sin(mu), pt * std::cos(mu), pt * tanl);
  return mom.Mag() > 0.0;
}

// The radius of a circle fitted to hits is the one of the field along those hits,
// rc = p_t / (k |Bz|): the field at the candidate's own point, inside the first ring and for a
// track that leaves the solenoid's centre several per cent weaker than along the hits, would
// give too low a p_t. Each hit counts where the helix passes its wire: the wire's projection on
// the circle, at z = dVertexZ + s tanl with s the arc length from the point nearest the beam line.
double Factory::Mean_FieldAlongCircle(const DCDCTrackCircle* locCDCTrackCircle, double xv,
                                      double yv, double tanl, double fallback) const {
  const DHelicalFit* fit = locCDCTrackCircle->fit;
  const double xc = fit->x0, yc = fit->y0, rc = fit->r0;
  double sum = 0.0;
  unsigned int count = 0;
  std::deque<DCDCTrkHit*> hits;
  auto add = [&](const DCDCSuperLayerSeed* seed) {
    seed->Get_Hits(hits);
    for (const DCDCTrkHit* hit : hits) {
      const DVector3& origin = hit->hit->wire->origin;
      const double dx = origin.X() - xc, dy = origin.Y() - yc;
      const double d = std::hypot(dx, dy);
      if (!(d > 0.0)) continue;
      const double x = xc + rc * dx / d, y = yc + rc * dy / d;
      const double ratio = std::hypot(x - xv, y - yv) / (2.0 * rc);
      const double s = ratio < 1.0 ? 2.0 * rc * std::asin(ratio) : M_PI * rc;
      const double bz =
          std::fabs(dMagneticField->GetBz(x, y, locCDCTrackCircle->dVertexZ + s * tanl));
      if (!std::isfinite(bz)) continue;
      sum += bz;
      ++count;
    }
  };
  for (const DCDCSuperLayerSeed* seed : Get_CandidateSeeds(locCDCTrackCircle))
    add(seed);
  return count > 0 ? sum / count : fallback;
}

// Along the circle about (x0, y0), in the sense of rotation h, the angle from the point nearest
// the beam line to a point is psi, in [0, 2 pi); the first way out runs from psi = 0 to the
// farthest point, psi = pi, and the helix is at z = z_vertex + psi r0 tan(lambda).
// A stereo wire is taken where the helix meets it: at the z of the psi of its centre, and then
// at the z of the psi found there.
bool Factory::Is_OnFirstWayOut(const DCDCWire& wire,
                               const DCDCTrackCircle* locCDCTrackCircle) const {
  const DHelicalFit& fit = *locCDCTrackCircle->fit;
  const double nearest = std::atan2(-fit.y0, -fit.x0);
  auto psi_of = [&](const DVector3& at) {
    const double ccw =
        std::remainder(std::atan2(at.Y() - fit.y0, at.X() - fit.x0) - nearest, 2.0 * M_PI);
    const double psi = fit.h > 0.0 ? ccw : -ccw;
    return psi < 0.0 ? psi + 2.0 * M_PI : psi;
  };
  double psi = psi_of(wire.origin);
  if (wire.stereo != 0.0f && wire.udir.Z() != 0.0) {
    const double tanl = std::tan(M_PI_2 - locCDCTrackCircle->dTheta);
    for (int pass = 0; pass < 2; ++pass) {
      const double z = locCDCTrackCircle->dVertexZ + psi * fit.r0 * tanl;
      psi = psi_of(wire.origin + wire.udir * ((z - wire.origin.Z()) / wire.udir.Z()));
    }
  }
  return psi <= M_PI;
}

// The run's straws from the innermost across the circle, each (d, rho): those inside the largest
// outer part that one passage explains are of a later turn (its outermost straw stands alone).
double Factory::Inner_PassageOffset(const DCDCRingSeed& locRingSeed, const DHelicalFit& fit) const {
  std::vector<std::pair<double, double>> straws;
  for (const DCDCTrkHit* hit : locRingSeed.hits)
    straws.emplace_back(OffsetAcrossCircle(*hit->hit->wire, fit), hit->hit->dist);
  std::sort(straws.begin(), straws.end());
  if (straws.empty()) return -std::numeric_limits<double>::infinity();
  size_t first = 0;
  while (first + 1 < straws.size() && !OnePassageExplains(straws, first))
    ++first;
  return straws[first].first;
}

std::vector<const Factory::DCDCSuperLayerSeed*> Factory::Get_CandidateSeeds(
    const DCDCTrackCircle* locCDCTrackCircle) const {
  std::vector<const DCDCSuperLayerSeed*> seeds(locCDCTrackCircle->dSuperLayerSeeds_Axial.begin(),
                                               locCDCTrackCircle->dSuperLayerSeeds_Axial.end());
  for (const auto* side : {&locCDCTrackCircle->dSuperLayerSeeds_InnerStereo,
                           &locCDCTrackCircle->dSuperLayerSeeds_OuterStereo}) {
    if (!side->empty()) seeds.insert(seeds.end(), side->front().begin(), side->front().end());
  }
  return seeds;
}
