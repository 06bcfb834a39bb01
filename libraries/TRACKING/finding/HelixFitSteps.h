// Steps shared by the helix fits of the finders (DHelicalFit, DQuickFit): the algebraic circle
// through the origin, turning angles along a circle, the lines of z against turning angle or arc
// length, and the track parameters that follow from them. Templates over the point record, which
// needs float members x, y, z and phi_circle.
//
// Sums are single precision, as the fits store their results.
#ifndef TRACKING_FINDING_HELIXFITSTEPS_H
#define TRACKING_FINDING_HELIXFITSTEPS_H

#include <units.h>
#include <cmath>
#include <iostream>
#include <vector>

namespace helix_fit {

constexpr double kTwoPi = 2.0 * M_PI;

/// Fixed-field scans take |Bz| = 2 T:  pt (GeV/c) = k * 2 * R (cm).
constexpr double kPtOverRadius = k_pt_per_tesla_cm * 2.0;

/// Brings an azimuth into [0, 2 pi) by one correction each way.
inline float Wrapped(double angle) {
  if (angle < 0.0) angle += kTwoPi;
  if (angle >= kTwoPi) angle -= kTwoPi;
  return static_cast<float>(angle);
}

/// Least squares for a circle through the origin, 2 p.c = |p|^2:
///   [alpha gamma; gamma beta] (x0, y0) = (deltax, deltay).
/// False (and x0, y0 untouched) without points or for a singular system.
template <class Hit>
bool CircleThroughOrigin(const std::vector<Hit*>& hits, float& x0, float& y0) {
  if (hits.empty()) return false;
  float alpha = 0.0f, beta = 0.0f, gamma = 0.0f, deltax = 0.0f, deltay = 0.0f;
  for (const Hit* hit : hits) {
    const float x = hit->x;
    const float y = hit->y;
    const float r2 = x * x + y * y;
    alpha += x * x;
    beta += y * y;
    gamma += x * y;
    deltax += 0.5f * x * r2;
    deltay += 0.5f * y * r2;
  }
  const float denom = alpha * beta - gamma * gamma;
  if (std::fabs(denom) < 1.0e-20) return false;
  x0 = (deltax * beta - deltay * gamma) / denom;
  y0 = (deltay * alpha - deltax * gamma) / denom;
  return true;
}

/// Direction of the radius-weighted mean position, the straight-track estimate of phi.
template <class Hit>
float MeanDirection(const std::vector<Hit*>& hits) {
  if (hits.empty()) return 0.0f;
  double X = 0.0, Y = 0.0;
  for (const Hit* hit : hits) {
    const double r =
        std::sqrt(static_cast<double>(hit->x) * hit->x + static_cast<double>(hit->y) * hit->y);
    X += r * hit->x;
    Y += r * hit->y;
  }
  return Wrapped(std::atan2(Y, X));
}

/// The best of the circles tangent at the origin to the direction phi, for pt = step, 2 step,
/// ... up to pt_max, the centre on either side (+1: at phi + pi/2 first, so ties keep it).
/// `chisq(x0, y0, r0)` evaluates one circle. Without any circle below 1e6 everything is 0.
struct TangentCircle {
  float x0 = 0.0f, y0 = 0.0f, r0 = 0.0f;
  float side = 0.0f;  ///< +1 or -1; 0 when nothing was kept
  double ptrans = 0.0;
};

template <class ChisqOfCircle>
TangentCircle BestTangentCircle(float phi, double ptrans_max, double ptrans_step,
                                ChisqOfCircle chisq) {
  TangentCircle best;
  double min_chisq = 1.0e6;
  for (double ptrans = ptrans_step; ptrans <= ptrans_max; ptrans += ptrans_step) {
    const float r0 = static_cast<float>(ptrans / kPtOverRadius);
    for (const float side : {+1.0f, -1.0f}) {
      const double centre_phi = phi + side * M_PI_2;
      const float x0 = static_cast<float>(r0 * std::cos(centre_phi));
      const float y0 = static_cast<float>(r0 * std::sin(centre_phi));
      const double trial = chisq(x0, y0, r0);
      if (trial < min_chisq) {
        min_chisq = trial;
        best = TangentCircle{x0, y0, r0, side, ptrans};
      }
    }
  }
  return best;
}

/// The tangent-circle scan on a fit with public x0, y0, r0, phi and ChisqCircle(): leaves the
/// best circle in the fit, and chisq and the points' chisq at the last circle evaluated.
template <class Fit>
TangentCircle ScanTangentCircles(Fit& fit, double ptrans_max, double ptrans_step) {
  const TangentCircle best =
      BestTangentCircle(fit.phi, ptrans_max, ptrans_step, [&fit](float xc, float yc, float rc) {
        fit.x0 = xc;
        fit.y0 = yc;
        fit.r0 = rc;
        return fit.ChisqCircle();
      });
  fit.x0 = best.x0;
  fit.y0 = best.y0;
  fit.r0 = best.r0;
  return best;
}

/// Number of points on the clockwise side of the line from the origin to the centre,
/// x y0 - y x0 < 0.
template <class Hit>
int PointsOnNegativeSide(const std::vector<Hit*>& hits, float x0, float y0) {
  int count = 0;
  for (const Hit* hit : hits) {
    if (static_cast<double>(hit->x) * y0 - static_cast<double>(hit->y) * x0 < 0.0) ++count;
  }
  return count;
}

/// phi + pi, less 2 pi when above 2 pi: the direction of the reversed sense.
inline float Reversed(float phi) {
  double turned = phi + M_PI;
  if (turned > kTwoPi) turned -= kTwoPi;
  return static_cast<float>(turned);
}

/// The fits own their points: copies, deletion and removal of one.
template <class Hit>
void AppendCopies(std::vector<Hit*>& to, const std::vector<Hit*>& from) {
  for (const Hit* hit : from)
    to.push_back(new Hit(*hit));
}

template <class Hit>
void DeletePoints(std::vector<Hit*>& hits) {
  for (Hit* hit : hits)
    delete hit;
  hits.clear();
}

/// False, changing nothing, for an index outside the list.
template <class Hit>
bool DeletePoint(std::vector<Hit*>& hits, int idx) {
  if (idx < 0 || idx >= static_cast<int>(hits.size())) return false;
  delete hits[idx];
  hits.erase(hits.begin() + idx);
  return true;
}

/// Turning angle of each point seen from the centre (xc, yc), measured from the origin and
/// growing as the points advance clockwise seen from +z; returns the means of z and of the angle.
template <class Hit>
void FillPhiCircle(const std::vector<Hit*>& points, float xc, float yc, float& z_mean,
                   float& phi_mean) {
  z_mean = 0.0f;
  phi_mean = 0.0f;
  double x_last = -xc;
  double y_last = -yc;
  float phi_last = 0.0f;
  for (Hit* hit : points) {
    const double dx = hit->x - xc;
    const double dy = hit->y - yc;
    const double dphi = std::atan2(y_last * dx - x_last * dy, x_last * dx + y_last * dy);
    hit->phi_circle = static_cast<float>(phi_last + dphi);
    phi_last = hit->phi_circle;
    z_mean += hit->z;
    phi_mean += hit->phi_circle;
    x_last = dx;
    y_last = dy;
  }
  z_mean /= points.size();
  phi_mean /= points.size();
}

/// Slope of z against turning angle, z the measured coordinate:  dzdphi = Syy / Sxy.
template <class Hit>
float SlopeOfZAgainstTurningAngle(const std::vector<Hit*>& hits, float z_mean, float phi_mean) {
  float Syy = 0.0f, Sxy = 0.0f;
  for (const Hit* hit : hits) {
    const float dz = hit->z - z_mean;
    Syy += dz * dz;
    Sxy += (hit->phi_circle - phi_mean) * dz;
  }
  return Syy / Sxy;
}

/// cot(theta) of the line through (s, z) = (0, z_vertex), s = phi_circle r0, with the slope of
/// least orthogonal distance, cot = -k +- sqrt(k^2 + 1), k = (Sxx - Syy) / (2 Sxy); of the two
/// roots the one nearer the plain ratio Sy / Sx.
template <class Hit>
double CotThetaThroughVertex(const std::vector<Hit*>& hits, float r0, float z_vertex) {
  float Sx = 0.0f, Sy = 0.0f, Sxx = 0.0f, Syy = 0.0f, Sxy = 0.0f;
  for (const Hit* hit : hits) {
    const float s = hit->phi_circle * r0;
    const float dz = hit->z - z_vertex;
    Sx += s;
    Sy += dz;
    Sxx += s * s;
    Syy += dz * dz;
    Sxy += s * dz;
  }
  const double k = (Sxx - Syy) / (2.0 * Sxy);
  const double root = std::sqrt(k * k + 1.0);
  const double cot_theta1 = root - k;
  const double cot_theta2 = -k - root;
  const double cot_theta_lin = Sy / Sx;
  return std::fabs(cot_theta_lin - cot_theta1) < std::fabs(cot_theta_lin - cot_theta2) ? cot_theta1
                                                                                       : cot_theta2;
}

/// theta, phi and the sense from dzdphi and the side of the vertex:
/// dzdphi < 0 turns phi by pi, otherwise the sense flips; a vertex downstream of the points'
/// mean z reverses the track (theta -> pi - theta, phi + pi, sense flips).
inline void TrackParams(float x0, float y0, float dzdphi, float z_vertex, float z_mean,
                        float& theta, float& phi, float& sense) {
  const double r0 = std::sqrt(static_cast<double>(x0) * x0 + static_cast<double>(y0) * y0);
  theta = static_cast<float>(std::atan(r0 / std::fabs(dzdphi)));
  if (dzdphi < 0.0f)
    phi = Wrapped(phi + M_PI);
  else
    sense = -sense;
  if (z_vertex > z_mean) {
    theta = static_cast<float>(M_PI - theta);
    phi = Wrapped(phi + M_PI);
    sense = -sense;
  }
}

/// "NOFIT", "CIRCLE" or "TRACK" for the values 0, 1, 2 of a fit's chi-square source.
inline const char* ChiSqSourceName(int source) {
  static const char* const kNames[] = {"NOFIT", "CIRCLE", "TRACK"};
  return source >= 0 && source < 3 ? kNames[source] : "";
}

/// One line a point on standard output.
template <class Hit>
void DumpPoints(const std::vector<Hit*>& hits) {
  for (const Hit* hit : hits) {
    std::cout << " x=" << hit->x << " y=" << hit->y << " z=" << hit->z
              << " phi_circle=" << hit->phi_circle << " chisq=" << hit->chisq << std::endl;
  }
}

/// The points' chi-square contributions and their total on standard output, under the heading
/// (which ends in "(source=").
template <class Hit>
void PrintChiSqVector(const char* heading, int source, const std::vector<Hit*>& hits, float chisq) {
  std::cout << heading << ChiSqSourceName(source) << ")" << std::endl;
  std::cout << "----------------------------" << std::endl;
  for (size_t i = 0; i < hits.size(); ++i)
    std::cout << i << "  " << hits[i]->chisq << std::endl;
  std::cout << "Total: " << chisq << std::endl << std::endl;
}

}  // namespace helix_fit

#endif  // TRACKING_FINDING_HELIXFITSTEPS_H
