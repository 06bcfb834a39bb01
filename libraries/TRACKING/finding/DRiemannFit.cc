#include <DRiemannCircleSolver.h>
#include <TRACKING/finding/DRiemannFit.h>

#include <algorithm>
#include <cmath>

namespace {

/// z of the target centre, cm: of the two ways round the circle the vertex nearer it is taken.
constexpr double kTargetZ = 65.0;

/// Arc length along a circle of diameter two_r subtending a chord; a chord longer than the
/// diameter counts as a half turn.
double ArcLength(double chord, double two_r) {
  const double ratio = chord / two_r;
  return ratio > 1.0 ? two_r * M_PI_2 : two_r * std::asin(ratio);
}

}  // namespace

bool DRiemannFit_hit_cmp(const DRiemannHit_t* a, const DRiemannHit_t* b) {
  return a->z > b->z;
}

jerror_t DRiemannFit::AddHitXYZ(double x, double y, double z) {
  return AddHit(x, y, z, 1.0, 1.0, 0.0);
}

jerror_t DRiemannFit::AddHit(double r, double phi_hit, double z) {
  return AddHitXYZ(r * std::cos(phi_hit), r * std::sin(phi_hit), z);
}

jerror_t DRiemannFit::AddHit(double x, double y, double z, double covx, double covy, double covxy) {
  Point point;
  point.hit = DRiemannHit_t{x, y, z, covx, covy, covxy};
  hits.push_back(point);
  return NOERROR;
}

// var_rphi = A^2 covx + B^2 covy + 2 A B covxy with A = Phi c - s, B = Phi s + c (the
// derivatives of r Phi at r = 1); var_r = c^2 covx + s^2 covy + 2 s c covxy.
void DRiemannFit::CacheVariances() {
  for (Point& point : hits) {
    if (point.cached) continue;
    const DRiemannHit_t& h = point.hit;
    const double Phi = std::atan2(h.y, h.x);
    const double c = std::cos(Phi);
    const double s = std::sin(Phi);
    const double A = Phi * c - s;
    const double B = Phi * s + c;
    point.cov_rphi = A * A * h.covx + B * B * h.covy + 2.0 * B * A * h.covxy;
    point.cov_r = c * c * h.covx + s * s * h.covy + 2.0 * s * c * h.covxy;
    point.cached = true;
  }
}

void DRiemannFit::SortByDecreasingZ() {
  std::stable_sort(hits.begin(), hits.end(), [](const Point& a, const Point& b) {
    return DRiemannFit_hit_cmp(&a.hit, &b.hit);
  });
}

// With a radius estimate the azimuthal variance mixes in the radial one by the crossing angle:
//   var_rphi' = (1 - s^2) var_rphi + s^2 var_r,   s = r / (4 rc),   where 1 - s^2 > 0.
void DRiemannFit::CorrectAzimuthalVariances(double rc_estimate) {
  SortByDecreasingZ();
  CacheVariances();
  for (Point& point : hits) {
    const double r = std::sqrt(point.hit.x * point.hit.x + point.hit.y * point.hit.y);
    const double stemp = 0.25 * r / rc_estimate;
    const double ctemp = 1.0 - stemp * stemp;
    if (ctemp > 0.0) point.cov_rphi = ctemp * point.cov_rphi + stemp * stemp * point.cov_r;
  }
}

jerror_t DRiemannFit::FitCircle() {
  if (hits.empty()) return RESOURCE_UNAVAILABLE;
  SortByDecreasingZ();
  CacheVariances();

  DRiemannCircleSolver solver;
  for (const Point& point : hits)
    solver.Add(point.hit.x, point.hit.y, 1.0 / point.cov_rphi);
  const DRiemannCircleSolver::Result plane = solver.Solve(100.0);
  if (plane.status == DRiemannCircleSolver::kDegenerate) return UNRECOVERABLE_ERROR;
  if (plane.status == DRiemannCircleSolver::kNoThreeRealRoots) return VALUE_OUT_OF_RANGE;

  for (int i = 0; i < 3; ++i)
    N[i] = plane.N[i];
  dist_to_origin = plane.c;
  xc = plane.xc;
  yc = plane.yc;
  rc = plane.rc;
  return NOERROR;
}

jerror_t DRiemannFit::FitCircle(double rc_estimate) {
  CorrectAzimuthalVariances(rc_estimate);
  return FitCircle();
}

// Each point is projected onto the fitted circle along the circle of its own radius about the
// origin; points whose circle misses the fitted one are left out. With the points in decreasing
// z the arc grows towards smaller z:  tanl = -dz/ds.
jerror_t DRiemannFit::FitLine() {
  if (hits.empty()) return NOERROR;
  CacheVariances();
  const double denom = N[0] * N[0] + N[1] * N[1];
  std::vector<bool> missed(hits.size(), false);
  projections.clear();
  for (size_t i = 0; i < hits.size(); ++i) {
    const DRiemannHit_t& h = hits[i].hit;
    const double r2 = h.x * h.x + h.y * h.y;
    const double numer = r2 * N[2] + dist_to_origin;
    DRiemannHit_t projection{0.0, 0.0, h.z, 0.0, 0.0, 0.0};
    if (r2 != 0.0) {
      const double d = denom * r2 - numer * numer;
      const double x_int0 = -N[0] * numer / denom;
      const double y_int0 = -N[1] * numer / denom;
      if (d < 0.0) {
        missed[i] = true;
        projection.x = x_int0;
        projection.y = y_int0;
      } else {
        const double temp = std::sqrt(d) / denom;
        const double x1 = x_int0 + N[1] * temp, y1 = y_int0 - N[0] * temp;
        const double x2 = x_int0 - N[1] * temp, y2 = y_int0 + N[0] * temp;
        const double d1 = (x1 - h.x) * (x1 - h.x) + (y1 - h.y) * (y1 - h.y);
        const double d2 = (x2 - h.x) * (x2 - h.x) + (y2 - h.y) * (y2 - h.y);
        projection.x = d1 > d2 ? x2 : x1;
        projection.y = d1 > d2 ? y2 : y1;
      }
    }
    projections.push_back(projection);
  }

  size_t start = 0;
  while (start < hits.size() && missed[start])
    ++start;
  if (start == hits.size()) start = 0;
  const DRiemannHit_t& first = projections[start];

  const double two_rc = 2.0 * rc;
  double sumv = 0.0, sumx = 0.0, sumy = 0.0, sumxx = 0.0, sumxy = 0.0;
  for (size_t k = start; k < hits.size(); ++k) {
    if (missed[k]) continue;
    const double chord = std::hypot(projections[k].x - first.x, projections[k].y - first.y);
    const double sperp = ArcLength(chord, two_rc);
    const double weight = 1.0 / hits[k].cov_r;
    const double z = projections[k].z;
    sumv += weight;
    sumx += sperp * weight;
    sumy += z * weight;
    sumxx += z * z * weight;
    sumxy += sperp * z * weight;
  }
  tanl = -(sumv * sumxx - sumy * sumy) / (sumv * sumxy - sumx * sumy);

  const double s0 = ArcLength(std::hypot(first.x, first.y), two_rc);
  zvertex = first.z - s0 * tanl;
  const double other_way = first.z - (2.0 * M_PI * rc - s0) * tanl;
  if (std::fabs(other_way - kTargetZ) < std::fabs(zvertex - kTargetZ)) zvertex = other_way;
  return NOERROR;
}

// phi = phi0 + slope z, each point weighted by 1 / var(phi) = r^2 / (phi^2 var_r + var_rphi).
double DRiemannFit::GetCharge() {
  CacheVariances();
  double sumv = 0.0, sumx = 0.0, sumy = 0.0, sumxx = 0.0, sumxy = 0.0;
  double phi_old = hits.empty() ? 0.0 : std::atan2(hits.front().hit.y, hits.front().hit.x);
  for (const Point& point : hits) {
    const DRiemannHit_t& h = point.hit;
    double phi_hit = std::atan2(h.y, h.x);
    if (std::fabs(phi_hit - phi_old) > M_PI) phi_hit += phi_old < 0.0 ? -2.0 * M_PI : 2.0 * M_PI;
    const double w = (h.x * h.x + h.y * h.y) / (phi_hit * phi_hit * point.cov_r + point.cov_rphi);
    sumv += w;
    sumy += phi_hit * w;
    sumx += h.z * w;
    sumxx += h.z * h.z * w;
    sumxy += h.z * phi_hit * w;
    phi_old = phi_hit;
  }
  const double slope = (sumv * sumxy - sumy * sumx) / (sumv * sumxx - sumx * sumx);
  return slope < 0.0 ? -1.0 : 1.0;
}

double DRiemannFit::GetCharge(double rc_input) {
  CorrectAzimuthalVariances(rc_input);
  return GetCharge();
}

jerror_t DRiemannFit::DoFit(double rc_input) {
  for (Point& point : hits)
    point.cached = false;
  FitCircle(rc_input);
  const jerror_t error = FitLine();
  q = GetCharge();
  return error;
}

void DRiemannFit::GetPlaneParameters(double& c, DVector3& n) const {
  c = dist_to_origin;
  n.SetXYZ(N[0], N[1], N[2]);
}
