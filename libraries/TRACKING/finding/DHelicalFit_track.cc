// The Riemann circle and line fits of DHelicalFit and the helix fits that pair the circle through
// the origin with a line of z against the turning angle.
#include <DRiemannCircleSolver.h>
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/HelixFitSteps.h>

#include <algorithm>
#include <cmath>

namespace {

using helix_fit::Wrapped;

/// Roots of the characteristic cubic are scaled by 1/1000 to keep their cubes in range.
constexpr double kRiemannRootScale = 1000.0;

/// Arc length along a circle of diameter two_r0 subtending a chord; a chord longer than the
/// diameter counts as a half turn.
double ArcLength(double chord, double two_r0) {
  const double ratio = chord / two_r0;
  return ratio > 1.0 ? two_r0 * M_PI_2 : two_r0 * std::asin(ratio);
}

}  // namespace

// Points p = (x, y, x^2 + y^2) on the paraboloid, weighted by 1 / var_rphi; the plane of least
// weighted distance, N.p + c = 0, cuts out the circle (DRiemannCircleSolver). With a radius
// estimate rc the variance mixes in the radial one by the crossing angle at the point:
//   var = (1 - s^2) var_rphi + s^2 var_r,   s = r / (4 rc).
jerror_t DHelicalFit::FitCircleRiemann(float rc) {
  std::sort(hits.begin(), hits.end(), RiemannFit_hit_cmp);

  DRiemannCircleSolver solver;
  for (const DHFHit_t* hit : hits) {
    double variance = hit->covrphi;
    if (rc > 0.0f) {
      const float r = std::sqrt(hit->x * hit->x + hit->y * hit->y);
      const double stemp = r / (4.0 * rc);
      const double ctemp = 1.0 - stemp * stemp;
      if (ctemp > 0.0) variance = ctemp * hit->covrphi + stemp * stemp * hit->covr;
    }
    solver.Add(hit->x, hit->y, 1.0 / variance);
  }
  const DRiemannCircleSolver::Result plane = solver.Solve(kRiemannRootScale);
  if (plane.status == DRiemannCircleSolver::kDegenerate) return UNRECOVERABLE_ERROR;
  if (plane.status == DRiemannCircleSolver::kNoThreeRealRoots) return VALUE_OUT_OF_RANGE;

  for (int i = 0; i < 3; ++i) {
    N[i] = plane.N[i];
    xavg[i] = plane.xavg[i];
  }
  var_avg = plane.var_avg;
  c_origin = plane.c;
  x0 = static_cast<float>(plane.xc);
  y0 = static_cast<float>(plane.yc);
  r0 = static_cast<float>(plane.rc);
  phi = Wrapped(std::atan2(-static_cast<double>(x0), static_cast<double>(y0)));
  ChisqCircle();
  chisq_source = CIRCLE;
  ndof = GetNhits() - 3;
  return NOERROR;
}

jerror_t DHelicalFit::FitCircleRiemann(float z_vertex_in, float BeamRMS) {
  chisq_source = NOFIT;
  const float beam_var = BeamRMS * BeamRMS;
  AddHitXYZ(0.0f, 0.0f, z_vertex_in, beam_var, beam_var, 0.0f, false);
  const jerror_t error = FitCircleRiemann(0.0f);
  if (error != NOERROR) return error;
  ndof = GetNhits() - 3;
  phi = Wrapped(std::atan2(-static_cast<double>(x0), static_cast<double>(y0)));
  normal.SetXYZ(N[0], N[1], N[2]);
  return NOERROR;
}

// Each point with z is projected onto the fitted circle along the circle of its own radius about
// the origin; z is then fitted against the arc length s along the circle:  s = (z - z_vertex) /
// tanl.
jerror_t DHelicalFit::FitLineRiemann() {
  if (hits.empty()) return RESOURCE_UNAVAILABLE;
  const double denom = N[0] * N[0] + N[1] * N[1];

  std::vector<DHFProjection_t> projections;
  projections.reserve(hits.size());
  for (const DHFHit_t* hit : hits) {
    if (hit->is_axial) continue;
    const float r2 = hit->x * hit->x + hit->y * hit->y;
    const double numer = N[2] * r2 + c_origin;
    const double d = denom * r2 - numer * numer;
    if (d < 0.0) continue;
    const double temp = std::sqrt(d) / denom;
    const double x_int0 = -N[0] * numer / denom;
    const double y_int0 = -N[1] * numer / denom;
    const double x1 = x_int0 + N[1] * temp, y1 = y_int0 - N[0] * temp;
    const double x2 = x_int0 - N[1] * temp, y2 = y_int0 + N[0] * temp;
    const double d1 = (x1 - hit->x) * (x1 - hit->x) + (y1 - hit->y) * (y1 - hit->y);
    const double d2 = (x2 - hit->x) * (x2 - hit->x) + (y2 - hit->y) * (y2 - hit->y);
    DHFProjection_t projection;
    projection.xy = d1 > d2 ? DVector2(x2, y2) : DVector2(x1, y1);
    projection.covR = static_cast<float>(hit->covr);
    projection.z = hit->z;
    projections.push_back(projection);
  }
  if (projections.empty()) return RESOURCE_UNAVAILABLE;
  std::sort(projections.begin(), projections.end(), DHFProjection_cmp);

  const double two_r0 = 2.0 * r0;
  // A short step along the circle (a turn of less than a quarter about the centre) counts with
  // the sign of its turn, relative to the sense in which such steps turn as z grows: points that
  // scatter back and forth about the track then cancel instead of lengthening the arc by every
  // excursion. A longer step, whose turn the chord cannot tell from its complement, counts
  // forward.
  const DVector2 centre(x0, y0);
  auto turn = [&centre](const DVector2& from, const DVector2& to) {
    const DVector2 a = from - centre, b = to - centre;
    return std::atan2(a.X() * b.Y() - a.Y() * b.X(), a.X() * b.X() + a.Y() * b.Y());
  };
  auto is_short = [](double angle) { return std::fabs(angle) < M_PI_2; };
  double short_turns = 0.0;
  for (size_t k = 1; k < projections.size(); ++k) {
    const double angle = turn(projections[k - 1].xy, projections[k].xy);
    if (is_short(angle)) short_turns += angle;
  }
  const double sense = short_turns < 0.0 ? -1.0 : 1.0;
  DVector2 old_proj = projections.front().xy;
  double sperp = 0.0;
  double sumv = 0.0, sumx = 0.0, sumy = 0.0, sumxx = 0.0, sumxy = 0.0;
  for (const DHFProjection_t& projection : projections) {
    const double step = ArcLength((projection.xy - old_proj).Mod(), two_r0);
    const double angle = sense * turn(old_proj, projection.xy);
    sperp += is_short(angle) && angle < 0.0 ? -step : step;
    const double weight = 1.0 / projection.covR;
    const double z = projection.z;
    sumv += weight;
    sumx += sperp * weight;
    sumy += z * weight;
    sumxx += z * z * weight;
    sumxy += sperp * z * weight;
    old_proj = projection.xy;
  }
  const double Delta = sumv * sumxx - sumy * sumy;
  if (std::fabs(Delta) < 1.0e-8) return VALUE_OUT_OF_RANGE;
  const double tanl_denom = sumv * sumxy - sumx * sumy;
  if (std::fabs(tanl_denom) < 1.0e-8) return VALUE_OUT_OF_RANGE;

  tanl = static_cast<float>(Delta / tanl_denom);
  const double s0 = ArcLength(projections.front().xy.Mod(), two_r0);
  z_vertex = static_cast<float>(projections.front().z - tanl * s0);
  theta = static_cast<float>(M_PI_2 - std::atan(tanl));
  return NOERROR;
}

jerror_t DHelicalFit::FitCircleAndLineRiemann(float rc_input) {
  const jerror_t error = FitCircleRiemann(rc_input);
  if (error != NOERROR) return error;
  return FitLineRiemann();
}

jerror_t DHelicalFit::FitTrackRiemann(float rc_input) {
  const jerror_t error = FitCircleRiemann(rc_input);
  if (error != NOERROR) return error;
  const jerror_t line_error = FitLineRiemann();
  FindSenseOfRotation();
  return line_error;
}

// z = z_vertex + dzdphi * phi_circle, fitted with z as the measured coordinate.
jerror_t DHelicalFit::FitTrack() {
  std::sort(hits.begin(), hits.end(), DHFHitLessThanZ_C);
  FitCircle();
  Fill_phi_circle(hits, x0, y0);
  dzdphi = helix_fit::SlopeOfZAgainstTurningAngle(hits, z_mean, phi_mean);
  z_vertex = z_mean - dzdphi * phi_mean;
  return FillTrackParams();
}

jerror_t DHelicalFit::FitLine_FixedZvertex(float z_vertex_in) {
  std::sort(hits.begin(), hits.end(), DHFHitLessThanZ_C);
  z_vertex = z_vertex_in;
  Fill_phi_circle(hits, x0, y0);
  const float r0_origin = std::sqrt(x0 * x0 + y0 * y0);
  dzdphi =
      static_cast<float>(helix_fit::CotThetaThroughVertex(hits, r0_origin, z_vertex) * r0_origin);
  return FillTrackParams();
}

jerror_t DHelicalFit::FitTrack_FixedZvertex(float z_vertex_in) {
  FitCircle();
  return FitLine_FixedZvertex(z_vertex_in);
}

jerror_t DHelicalFit::FillTrackParams() {
  helix_fit::TrackParams(x0, y0, dzdphi, z_vertex, z_mean, theta, phi, h);
  chisq_source = TRACK;
  tanl = static_cast<float>(std::tan(M_PI_2 - theta));
  return NOERROR;
}
