#include "DFDCSegment_factory.h"

#include <DRiemannCircleSolver.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

constexpr double kLinkDistance = 2.0;         // cm, largest step between linked points
constexpr double kNeighbourWireDeltaY = 0.3;  // cm
constexpr double kSmallCircle = 1.0;          // cm, radius below which the circle is refitted
constexpr double kSameZ = 0.01;               // cm, points closer in z add no arc step
constexpr double kWeakBeamVariance = 100.0;   // cm^2, the beam point of the retried fits
constexpr double kFieldProbeZ = 65.0;         // cm
constexpr double kTargetWeight = 0.01;        // weight of the target in the small-circle line fit
// Variances of a pseudo-point across (1/12 cm^2) and along (0.0075 cm^2) its wire, as the
// helical fit's first pass weights them.
constexpr double kAcrossVariance = 0.08333;
constexpr double kAlongVariance = 0.0075;

double WireZ(const DFDCPseudo* point) {
  return point->wire->origin.z();
}

/// The arc length on a circle of diameter `two_rc` between two points a chord `chord` apart.
double ArcStep(double chord, double two_rc) {
  const double ratio = chord / two_rc;
  return ratio > 1.0 ? two_rc * M_PI_2 : two_rc * std::asin(ratio);
}

/// Weighted sums of a straight-line fit of s against z.
struct LineSums {
  double v = 0.0, x = 0.0, y = 0.0, xx = 0.0, xy = 0.0;
  void Add(double z, double s, double inv_var) {
    v += inv_var;
    x += z * inv_var;
    y += s * inv_var;
    xx += z * z * inv_var;
    xy += s * z * inv_var;
  }
};

}  // namespace

DFDCSegment_factory::DFDCSegment_factory()
    : _log(std::make_unique<mota::JStreamLog>(std::cout, "FDCSEGMENT >>")) {
  *_log << "File initialized." << endMsg;
}

DFDCSegment_factory::~DFDCSegment_factory() = default;

jerror_t DFDCSegment_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException("DFDCSegment_factory: the event loop's application is no DApplication");
  const unsigned int run = static_cast<unsigned int>(runnumber);
  const double Bz = app->GetBfield(run)->GetBz(0.0, 0.0, kFieldProbeZ);
  RotationSenseToCharge = Bz > 0.0 ? -1.0 : 1.0;
  app->GetDGeometry(run)->GetTargetZ(TARGET_Z);

  DEBUG_LEVEL = 0;
  BEAM_VARIANCE = 1.0;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("FDC:DEBUG_LEVEL", DEBUG_LEVEL, "");
    gPARMS->SetDefaultParameter("FDC:BEAM_VARIANCE", BEAM_VARIANCE, "");
  }
  return NOERROR;
}

jerror_t DFDCSegment_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DFDCPseudo*> pseudos;
  loop->Get(pseudos);
  if (pseudos.size() < 3) return NOERROR;

  std::vector<const DFDCPseudo*> packages[4];
  for (const DFDCPseudo* point : pseudos) {
    const int layer = point->wire->layer;
    if (layer < 1 || layer > 24) continue;  // no package holds it
    packages[(layer - 1) / 6].push_back(point);
  }
  for (auto& package : packages) {
    std::sort(package.begin(), package.end(), DFDCSegment_package_cmp);
    if (package.size() >= 3) FindSegments(package);
  }
  return NOERROR;
}

// ---------------------------------------------------------------------------------------------
// Segment search

jerror_t DFDCSegment_factory::FindSegments(std::vector<const DFDCPseudo*> points) {
  const unsigned int n_points = static_cast<unsigned int>(points.size());
  used.assign(n_points, false);

  // Start indices of the runs of equal wire z (plane groups), closed by the list's size.
  std::vector<unsigned int> x_list{0};
  for (unsigned int i = 1; i < n_points; ++i) {
    if (WireZ(points[i]) != WireZ(points[i - 1])) x_list.push_back(i);
  }
  x_list.push_back(n_points);

  for (size_t group = 0; group + 1 < x_list.size(); ++group) {
    const auto n_used = static_cast<unsigned int>(std::count(used.begin(), used.end(), true));
    if (n_points - n_used < 3) break;
    for (unsigned int seed = x_list[group]; seed < x_list[group + 1]; ++seed) {
      if (used[seed]) continue;
      used[seed] = true;
      std::vector<const DFDCPseudo*> neighbors{points[seed]};
      LinkPlaneGroups(points, x_list, seed, neighbors);
      if (neighbors.size() < 3) continue;
      PickUpNeighbouringWires(points, neighbors);

      const size_t n = neighbors.size();
      std::vector<xyz_t> XYZ(n + 1);
      Variances CR(n + 1, 0.0);
      ref_plane = 0;
      if (RiemannHelicalFit(neighbors, CR, XYZ) != NOERROR) continue;
      MakeSegment(neighbors);
    }
  }
  return NOERROR;
}

void DFDCSegment_factory::LinkPlaneGroups(const std::vector<const DFDCPseudo*>& points,
                                          const std::vector<unsigned int>& x_list,
                                          unsigned int seed,
                                          std::vector<const DFDCPseudo*>& neighbors) {
  DVector2 XY = points[seed]->xy;
  for (size_t group = 0; group + 1 < x_list.size(); ++group) {
    if (x_list[group] == 0) continue;
    double closest = kLinkDistance;
    int match = -1;
    for (unsigned int m = x_list[group]; m < x_list[group + 1]; ++m) {
      const double delta = (XY - points[m]->xy).Mod();
      if (delta < closest) {
        closest = delta;
        match = static_cast<int>(m);
      }
    }
    // A closest point that is taken already bars the group: the next closest is not tried.
    if (match < 0 || used[static_cast<size_t>(match)]) continue;
    used[static_cast<size_t>(match)] = true;
    neighbors.push_back(points[static_cast<size_t>(match)]);
    XY = points[static_cast<size_t>(match)]->xy;
  }
}

void DFDCSegment_factory::PickUpNeighbouringWires(const std::vector<const DFDCPseudo*>& points,
                                                  std::vector<const DFDCPseudo*>& neighbors) {
  const size_t num_neighbors = neighbors.size();
  for (size_t k = 0; k < points.size(); ++k) {
    if (used[k]) continue;
    const DFDCPseudo* candidate = points[k];
    for (size_t i = 0; i < num_neighbors; ++i) {
      const DFDCPseudo* member = neighbors[i];
      if (std::fabs(candidate->xy.Y() - member->xy.Y()) < kNeighbourWireDeltaY &&
          std::abs(candidate->wire->wire - member->wire->wire) <= 1 &&
          WireZ(candidate) == WireZ(member)) {
        used[k] = true;
        neighbors.push_back(candidate);
        break;  // one entry per point
      }
    }
  }
  if (neighbors.size() > num_neighbors) {
    std::sort(neighbors.begin(), neighbors.end(), DFDCSegment_package_cmp);
  }
}

void DFDCSegment_factory::MakeSegment(const std::vector<const DFDCPseudo*>& neighbors) {
  const double charge = RotationSenseToCharge * rotation_sense;
  if (rc < kSmallCircle) SmallCircleRefit(neighbors);

  // Direction at the beam line and signed distance of closest approach.
  phi0 = std::atan2(-xc, yc);
  if (rotation_sense < 0) phi0 += M_PI;
  D = -rotation_sense * rc - xc / std::sin(phi0);

  auto* segment = new DFDCSegment;
  segment->q = charge;
  segment->phi0 = phi0;
  segment->D = D;
  segment->tanl = tanl;
  segment->z_vertex = zvertex;
  segment->hits = neighbors;
  segment->xc = xc;
  segment->yc = yc;
  segment->rc = rc;
  segment->Phi1 = Phi1;
  segment->chisq = chisq;
  segment->Ndof = Ndof;
  segment->package = static_cast<uint32_t>((neighbors[0]->wire->layer - 1) / 6);
  _data.push_back(segment);
}

// A circle through the origin, then the line of z against arc length with the target as a
// weak extra point.
void DFDCSegment_factory::SmallCircleRefit(const std::vector<const DFDCPseudo*>& neighbors) {
  CircleFit(neighbors);

  const double two_rc = 2.0 * rc;
  DVector2 oldxy = neighbors[0]->xy;
  double zlast = 0.0;
  double sperp = 0.0;
  double sperp_old = 0.0;
  LineSums sums;
  for (size_t k = 1; k < neighbors.size(); ++k) {
    const DFDCPseudo* hit = neighbors[k];
    const double z = WireZ(hit);
    const bool last = k + 1 == neighbors.size();
    if (std::fabs(z - zlast) >= kSameZ) {
      const double Phi = hit->xy.Phi();
      const double cosPhi = std::cos(Phi);
      const double sinPhi = std::sin(Phi);
      const double var = cosPhi * cosPhi * hit->covxx + 2.0 * sinPhi * cosPhi * hit->covxy +
                         sinPhi * sinPhi * hit->covyy;
      sperp_old = sperp;
      sperp += ArcStep((hit->xy - oldxy).Mod(), two_rc);
      sums.Add(z, sperp, 1.0 / var);
      oldxy = hit->xy;
    }
    if (!last) zlast = z;
  }

  const double T = TARGET_Z;
  const double w = kTargetWeight;
  const double s_target = oldxy.Mod() / two_rc + sperp;
  const double Delta = (sums.xx + w * T * T) * (sums.v + w) - (sums.x + w * T) * (sums.x + w * T);
  if (std::fabs(Delta) > 1e-8) {
    const double denom =
        (sums.xy + w * T * s_target) * (sums.v + w) - (sums.y + w * s_target) * (sums.x + w * T);
    if (std::fabs(denom) > 1e-8) {
      tanl = -Delta / denom;
      zvertex = zlast - (s_target - sperp_old) * tanl;
    }
  }
}

jerror_t DFDCSegment_factory::CircleFit(std::vector<const DFDCPseudo*> points) {
  if (points.empty()) return UNRECOVERABLE_ERROR;
  double alpha = 0.0, beta = 0.0, gamma = 0.0, deltax = 0.0, deltay = 0.0;
  for (const DFDCPseudo* point : points) {
    const double x = point->xy.X();
    const double y = point->xy.Y();
    const double half_r2 = 0.5 * (x * x + y * y);
    alpha += x * x;
    beta += y * y;
    gamma += x * y;
    deltax += x * half_r2;
    deltay += y * half_r2;
  }
  const double denom = alpha * beta - gamma * gamma;
  if (std::fabs(denom) < 1e-20) return UNRECOVERABLE_ERROR;
  xc = (beta * deltax - deltay * gamma) / denom;
  yc = (deltay * alpha - gamma * deltax) / denom;
  rc = std::sqrt(xc * xc + yc * yc);
  return NOERROR;
}

// ---------------------------------------------------------------------------------------------
// Riemann helix fit

jerror_t DFDCSegment_factory::ReportCircleFailure(jerror_t error, int line) const {
  if (DEBUG_LEVEL > 0) {
    std::cerr << "libraries/FDC/DFDCSegment_factory:" << line << " Circle fit failed..."
              << std::endl;
  }
  return error;
}

void DFDCSegment_factory::Restore(const Solution& s) {
  rc = s.rc;
  xc = s.xc;
  yc = s.yc;
  tanl = s.tanl;
  zvertex = s.zvertex;
  Phi1 = s.Phi1;
  rotation_sense = s.rotation_sense;
}

void DFDCSegment_factory::Propagate(unsigned int n, std::vector<xyz_t>& XYZ, Variances& CR,
                                    Variances& CRPhi) {
  rotation_sense = GetRotationSense(n, XYZ, CR, CRPhi);
  const double r1sq = XYZ[ref_plane].xy.Mod2();
  UpdatePositionsAndCovariance(n + 1, r1sq, XYZ, CRPhi, CR);
}

/// Helix position at `z`:  phi = (z - z_ref) * rotation_sense / tanl / rc + Phi1,
/// (xc + rc cos phi, yc + rc sin phi).
DVector2 DFDCSegment_factory::HelixXY(double z, double z_ref) const {
  const double phi = (z - z_ref) * rotation_sense / tanl / rc + Phi1;
  return DVector2(xc + rc * std::cos(phi), yc + rc * std::sin(phi));
}

double DFDCSegment_factory::HitChiSquare(const std::vector<const DFDCPseudo*>& points,
                                         const std::vector<xyz_t>& XYZ, const Variances& CR) const {
  double sum = 0.0;
  for (size_t m = 0; m < points.size(); ++m) {
    const DVector2 residual = HelixXY(XYZ[m].z, XYZ[ref_plane].z) - points[m]->xy;
    sum += residual.Mod2() / CR[m];
  }
  return sum;
}

jerror_t DFDCSegment_factory::RiemannHelicalFit(std::vector<const DFDCPseudo*> points,
                                                Variances& CR, std::vector<xyz_t>& XYZ) {
  const unsigned int n = static_cast<unsigned int>(points.size());
  Variances CRPhi(n + 1, 0.0);

  // Variances of the measured hits from their errors across (u) and along (v) the wire, turned
  // into r-phi and r with the hit's azimuth.
  for (unsigned int m = 0; m < n; ++m) {
    const DFDCPseudo* hit = points[m];
    XYZ[m].z = WireZ(hit);
    const double Phi = hit->xy.Phi();
    const double u = hit->w;
    const double v = hit->s;
    const double temp1 = u * Phi - v;
    const double temp2 = Phi * v + u;
    const double one_over_R2 = 1.0 / hit->xy.Mod2();
    CRPhi[m] = (kAlongVariance * temp1 * temp1 + kAcrossVariance * temp2 * temp2) * one_over_R2;
    CR[m] = (kAcrossVariance * u * u + kAlongVariance * v * v) * one_over_R2;
    XYZ[m].covr = CR[m];
    XYZ[m].covrphi = CRPhi[m];
  }
  XYZ[n].z = TARGET_Z;
  CR[n] = CRPhi[n] = BEAM_VARIANCE;

  jerror_t error = RiemannCircleFit(points, CRPhi);
  if (error != NOERROR) return ReportCircleFailure(error, __LINE__);
  if (RiemannLineFit(points, CR, XYZ) == VALUE_OUT_OF_RANGE) {
    // Some hit missed the circle: retry with the measured variances and a weak beam point.
    for (unsigned int m = 0; m < n; ++m) {
      CR[m] = XYZ[m].covr;
      CRPhi[m] = XYZ[m].covrphi;
    }
    CR[n] = CRPhi[n] = kWeakBeamVariance;
    error = RiemannCircleFit(points, CRPhi);
    if (error != NOERROR) return ReportCircleFailure(error, __LINE__);
    RiemannLineFit(points, CR, XYZ);
  }
  Propagate(n, XYZ, CR, CRPhi);
  const Solution first = Current();
  const double chisq0 = HitChiSquare(points, XYZ, CR);

  error = RiemannCircleFit(points, CRPhi);
  if (error != NOERROR) return ReportCircleFailure(error, __LINE__);
  RiemannLineFit(points, CR, XYZ);
  Propagate(n, XYZ, CR, CRPhi);
  const Solution second = Current();
  const double chisq_ = HitChiSquare(points, XYZ, CR);
  if (chisq_ > chisq0) {
    Restore(first);
    chisq = chisq0;
    Ndof = static_cast<int>(n) - 2;
    return NOERROR;
  }

  error = RiemannCircleFit(points, CRPhi);
  if (error != NOERROR) return ReportCircleFailure(error, __LINE__);
  RiemannLineFit(points, CR, XYZ);
  Propagate(n, XYZ, CR, CRPhi);
  chisq = HitChiSquare(points, XYZ, CR) + HelixXY(XYZ[n].z, XYZ[ref_plane].z).Mod2() / CR[n];
  if (chisq > chisq_) {
    Restore(second);
    chisq = chisq_;
  }
  Ndof = static_cast<int>(n) - 2;
  return NOERROR;
}

jerror_t DFDCSegment_factory::RiemannCircleFit(std::vector<const DFDCPseudo*> points,
                                               const Variances& CRPhi) {
  DRiemannCircleSolver solver;
  for (size_t i = 0; i < points.size(); ++i)
    solver.Add(points[i]->xy.X(), points[i]->xy.Y(), 1.0 / CRPhi[i]);
  solver.Add(0.0, 0.0, 1.0 / CRPhi[points.size()]);  // the beam line

  const DRiemannCircleSolver::Result circle = solver.Solve();
  if (circle.status == DRiemannCircleSolver::kDegenerate) return UNRECOVERABLE_ERROR;
  if (circle.status == DRiemannCircleSolver::kNoThreeRealRoots) return VALUE_OUT_OF_RANGE;
  for (int i = 0; i < 3; ++i) {
    N[i] = circle.N[i];
    xavg[i] = circle.xavg[i];
  }
  var_avg = circle.var_avg;
  dist_to_origin = circle.c;
  xc = circle.xc;
  yc = circle.yc;
  rc = circle.rc;
  return NOERROR;
}

jerror_t DFDCSegment_factory::RiemannLineFit(std::vector<const DFDCPseudo*> points,
                                             const Variances& CR, std::vector<xyz_t>& XYZ) {
  const size_t n = points.size();
  const double c = dist_to_origin;
  std::vector<bool> bad(n, false);
  bool bad_intersection = false;

  // Where the fitted plane cuts the paraboloid at each hit's height r^2: the line
  // N0 x + N1 y + (N2 r^2 + c) = 0, met with the circle x^2 + y^2 = r^2 through the hit.
  for (size_t m = 0; m < n; ++m) {
    const DVector2& hit_xy = points[m]->xy;
    const double r2 = hit_xy.Mod2();
    const double denom = N[0] * N[0] + N[1] * N[1];
    const double numer = r2 * N[2] + c;
    const DVector2 xy_int0(-N[0] * numer / denom, -N[1] * numer / denom);
    const double temp = denom * r2 - numer * numer;
    if (temp < 0.0) {
      bad[m] = true;
      bad_intersection = true;
      XYZ[m].xy = hit_xy;
      continue;
    }
    const DVector2 delta = DVector2(N[1], -N[0]) * (std::sqrt(temp) / denom);
    const DVector2 xy1 = xy_int0 + delta;
    const DVector2 xy2 = xy_int0 - delta;
    XYZ[m].xy = (xy1 - hit_xy).Mod2() <= (xy2 - hit_xy).Mod2() ? xy1 : xy2;
  }
  XYZ[n].xy.Set(0.0, 0.0);

  // Arc length from the first point toward the beam-line point, against z.
  const double two_rc = 2.0 * rc;
  DVector2 oldxy = XYZ[0].xy;
  double zlast = 0.0;
  double sperp = 0.0;
  double sperp_old = 0.0;
  LineSums sums;
  for (size_t k = 0; k <= n; ++k) {
    const double z = XYZ[k].z;
    if (std::fabs(z - zlast) >= kSameZ) {
      const double var = (k < n && bad[k]) ? XYZ[k].covr : CR[k];
      sperp_old = sperp;
      sperp += ArcStep((XYZ[k].xy - oldxy).Mod(), two_rc);
      sums.Add(z, sperp, 1.0 / var);
      oldxy = XYZ[k].xy;
    }
    if (k != n) zlast = z;
  }

  const double Delta = sums.v * sums.xx - sums.x * sums.x;
  const double denom = sums.v * sums.xy - sums.x * sums.y;
  if (std::fabs(Delta) > 1e-8 && std::fabs(denom) > 1e-8) {
    tanl = -Delta / denom;
    var_tanl = sums.v / Delta * std::pow(tanl, 4);
    zvertex = zlast - (sperp - sperp_old) * tanl;
  } else {
    zvertex = TARGET_Z;
    tanl = sperp < 1e-8 ? 57.3 : (zlast - TARGET_Z) / sperp;
    var_tanl = 100.0;
  }
  return bad_intersection ? VALUE_OUT_OF_RANGE : NOERROR;
}

double DFDCSegment_factory::GetRotationSense(unsigned int n, const std::vector<xyz_t>& XYZ,
                                             const Variances& CR, const Variances& CRPhi) {
  double phi_old = XYZ[0].xy.Phi();
  LineSums sums;
  for (unsigned int k = 0; k < n; ++k) {
    const double tempz = XYZ[k].z;
    // Unwrap the azimuth against the previous point's, in whichever direction it jumped.
    double phi_z = XYZ[k].xy.Phi();
    while (phi_z - phi_old > M_PI)
      phi_z -= 2.0 * M_PI;
    while (phi_z - phi_old < -M_PI)
      phi_z += 2.0 * M_PI;
    const double r2 = XYZ[k].xy.Mod2();
    sums.Add(tempz, phi_z, r2 / (phi_z * phi_z * CR[k] + CRPhi[k]));
    phi_old = phi_z;
  }
  const double slope = (sums.v * sums.xy - sums.y * sums.x) / (sums.v * sums.xx - sums.x * sums.x);
  return slope < 0.0 ? -1.0 : 1.0;
}

jerror_t DFDCSegment_factory::UpdatePositionsAndCovariance(unsigned int n, double r1sq,
                                                           std::vector<xyz_t>& XYZ,
                                                           Variances& CRPhi, Variances& CR) {
  const double x1 = XYZ[ref_plane].xy.X();
  const double y1 = XYZ[ref_plane].xy.Y();
  const double z1 = XYZ[ref_plane].z;
  const double delta_x = x1 - xc;
  const double delta_y = y1 - yc;
  const double denom = delta_x * delta_x + delta_y * delta_y;
  const double r1 = std::sqrt(r1sq);
  Phi1 = std::atan2(delta_y, delta_x);
  const double var_R1 = CR[ref_plane];

  // Variances of the reference position from its radial variance, through the plane (N, c) and
  // the circle of radius r1 about the origin.
  const double N0 = N[0], N1 = N[1], N2 = N[2];
  const double cdist = dist_to_origin + N2 * r1sq;
  const double da = -r1 * (2.0 * N1 * N2 * x1 + 2.0 * N2 * cdist - N0 * N0) /
                    (x1 * (N0 * N0 + N1 * N1) + N1 * cdist);
  const double db = -r1 * (2.0 * N0 * N2 * y1 + 2.0 * N2 * cdist - N1 * N1) /
                    (y1 * (N0 * N0 + N1 * N1) + N0 * cdist);
  const double var_a = var_R1 * da * da;
  const double var_b = var_R1 * db * db;

  for (unsigned int k = 0; k < n; ++k) {
    const double sperp = (XYZ[k].z - z1) * rotation_sense / tanl;
    const double phi_s = sperp / rc + Phi1;
    const double sinp = std::sin(phi_s);
    const double cosp = std::cos(phi_s);
    XYZ[k].xy.Set(xc + rc * cosp, yc + rc * sinp);

    const double Phi = XYZ[k].xy.Phi();
    const double sinPhi = std::sin(Phi);
    const double cosPhi = std::cos(Phi);
    const double dRPhi_dx = Phi * cosPhi - sinPhi;
    const double dRPhi_dy = Phi * sinPhi + cosPhi;

    const double rc_sinphi_over_denom = rc * sinp / denom;
    const double rc_cosphi_over_denom = rc * cosp / denom;
    const double dx_dx1 = rc_sinphi_over_denom * delta_y;
    const double dx_dy1 = -rc_sinphi_over_denom * delta_x;
    const double dx_dtanl = sinp * sperp / tanl;
    const double dy_dx1 = -rc_cosphi_over_denom * delta_y;
    const double dy_dy1 = rc_cosphi_over_denom * delta_x;
    const double dy_dtanl = -cosp * sperp / tanl;

    const double dRPhi_dx1 = dRPhi_dx * dx_dx1 + dRPhi_dy * dy_dx1;
    const double dRPhi_dy1 = dRPhi_dx * dx_dy1 + dRPhi_dy * dy_dy1;
    const double dRPhi_dtanl = dRPhi_dx * dx_dtanl + dRPhi_dy * dy_dtanl;
    const double dR_dx1 = cosPhi * dx_dx1 + sinPhi * dy_dx1;
    const double dR_dy1 = cosPhi * dx_dy1 + sinPhi * dy_dy1;
    const double dR_dtanl = cosPhi * dx_dtanl + sinPhi * dy_dtanl;

    const double var_rphi = dRPhi_dx1 * dRPhi_dx1 * var_b + dRPhi_dy1 * dRPhi_dy1 * var_a +
                            dRPhi_dtanl * dRPhi_dtanl * var_tanl;
    const double var_r =
        dR_dx1 * dR_dx1 * var_b + dR_dy1 * dR_dy1 * var_a + dR_dtanl * dR_dtanl * var_tanl;
    CR[k] = var_r;

    // r-phi variance of the point on the circle mixed with its radial one, stemp = |xy| / (4 rc).
    const double stemp = XYZ[k].xy.Mod() / (4.0 * rc);
    const double ctemp = 1.0 - stemp * stemp;
    CRPhi[k] = ctemp > 0.0 ? ctemp * var_rphi + stemp * stemp * var_r : var_rphi;
  }
  return NOERROR;
}
