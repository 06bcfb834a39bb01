// The central finder's theta and vertex z from the stereo hits placed on a circle.
//
// Each hit gives a point (s, z), s the transverse path length along the circle from the beam
// line; the track is the line z = z_vertex + s tan(lambda), lambda = pi/2 - theta. A weighted
// regression with a minimisation over the dip angle is tried first, then histograms of the
// theta and z ranges allowed by the vertex window, then the first hit alone.
#include <DBrentMinimiser.h>
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

using Factory = DTrackCandidate_factory_CDC;

namespace {

/// Variance of a straw position across the straw, cm^2:  1.6^2 / 12.
constexpr double kStrawPositionVariance = 0.21333333333333337;

/// Chi-squares of the fall-backs, in the order they rank.
constexpr double kChiSqHistogram = 990000.0;
constexpr double kChiSqFallback = 9.9e8;
constexpr double kChiSqOnePoint = 9.9e9;

/// Successive points farther apart than this fraction of the diameter break the regression.
constexpr double kMaxChordRatio = 0.999;

constexpr int kNumThetaBins = 1000;
constexpr double kThetaBinWidth = 2.0 * M_PI / kNumThetaBins;
constexpr int kNumZBins = 300;
constexpr double kZBinWidth = 0.5;  // cm

/// First, last and highest counter of a histogram; max 0 when it is empty.
struct Peak {
  unsigned int max = 0;
  int istart = 0, iend = 0;
};

template <class PrintNewMax>
Peak FindPeak(const unsigned int* counts, int n, PrintNewMax print) {
  Peak peak;
  for (int i = 0; i < n; ++i) {
    if (counts[i] > peak.max) {
      peak.max = counts[i];
      peak.istart = i;
      print(i, counts[i]);
    }
    if (counts[i] == peak.max && peak.max > 0) peak.iend = i;
  }
  return peak;
}

}  // namespace

// chi^2(lambda) = sum w (z - z0 - s t)^2,  w = 1 / (t^2 var_s + var_z),  t = tan(lambda),
// with z0 the weighted intercept at that slope.
double Factory::DCDCLineFit::ChiXY(double lambda) {
  const double t = std::tan(lambda);
  double sum_w = 0.0, sum_wz = 0.0, sum_ws = 0.0;
  for (unsigned int i = 0; i < n; ++i) {
    w[i] = static_cast<float>(1.0 / (t * t * var_s[i] + var_z[i]));
    sum_w += w[i];
    sum_wz += w[i] * z[i];
    sum_ws += w[i] * s[i];
  }
  z0 = static_cast<float>(sum_wz / sum_w - t * sum_ws / sum_w);
  double chisq = 0.0;
  for (unsigned int i = 0; i < n; ++i) {
    const double residual = z[i] - z0 - s[i] * t;
    chisq += w[i] * residual * residual;
  }
  return chisq;
}

void Factory::DCDCLineFit::BracketMinimumChisq(double& a, double& b, double& c, double& chi2a,
                                               double& chi2b, double& chi2c) {
  const DBrentMinimiser::Bracket bracket =
      DBrentMinimiser::FindBracket(a, b, [this](double x) { return ChiXY(x); });
  a = bracket.a;
  b = bracket.b;
  c = bracket.c;
  chi2a = bracket.fa;
  chi2b = bracket.fb;
  chi2c = bracket.fc;
}

double Factory::DCDCLineFit::FindMinimumChisq(double ax, double bx, double cx, double& xmin) {
  const DBrentMinimiser brent(100, 0.001);
  const DBrentMinimiser::Result result =
      brent.Minimise(ax, bx, cx, ChiXY(bx), [this](double u, double& fu) {
        fu = ChiXY(u);
        return true;
      });
  xmin = result.x;
  return result.fx;
}

bool Factory::Find_ThetaZ(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
                          double& locTheta, double& locZ, double& locChiSqPerNDF) {
  if (locStereoHits.empty()) return false;
  if (Find_ThetaZ_Regression(locFit, locStereoHits, locTheta, locZ, locChiSqPerNDF)) return true;
  double theta_min, theta_max;
  if (Find_Theta(locFit, locStereoHits, locTheta, theta_min, theta_max, locChiSqPerNDF)) {
    if (!Find_Z(locFit, locStereoHits, theta_min, theta_max, locZ)) {
      locChiSqPerNDF = kChiSqFallback;
      locZ = TARGET_Z;
    }
    return true;
  }
  // The first hit alone, with the vertex at the target.
  locChiSqPerNDF = kChiSqFallback;
  locZ = TARGET_Z;
  const DVector3& pos = locStereoHits.front()->dStereoHitPos;
  const double two_r0 = 2.0 * locFit->r0;
  const double ratio = pos.Perp() / two_r0;
  if (ratio >= 1.0) return false;
  const double tanl = (pos.Z() - TARGET_Z) / (two_r0 * std::asin(ratio));
  locTheta = M_PI_2 - std::atan(tanl);
  return true;
}

bool Factory::Find_ThetaZ_Regression(const DHelicalFit* locFit,
                                     const std::deque<DCDCTrkHit*>& locStereoHits, double& locTheta,
                                     double& locZ, double& locChiSqPerNDF) {
  if (DEBUG_LEVEL > 3)
    std::cout << "Finding theta and z via linear regression method." << std::endl;
  if (locStereoHits.empty() || locFit->normal.Mag() == 0.0) return false;

  std::vector<intersection_t> points;
  points.reserve(locStereoHits.size());
  for (const DCDCTrkHit* hit : locStereoHits) {
    intersection_t point;
    point.x = static_cast<float>(hit->dStereoHitPos.X());
    point.y = static_cast<float>(hit->dStereoHitPos.Y());
    point.z = static_cast<float>(hit->dStereoHitPos.Z());
    point.perp2 = point.x * point.x + point.y * point.y;
    point.var_z = hit->var_z;
    points.push_back(point);
  }
  std::sort(points.begin(), points.end(), CDCSort_Intersections);

  const double xc = locFit->x0, yc = locFit->y0, rc = locFit->r0;
  const double two_rc = 2.0 * rc;
  const double phi_centre = std::atan2(yc, xc);
  const double x_near = xc - rc * std::cos(phi_centre);
  const double y_near = yc - rc * std::sin(phi_centre);
  const double ratio0 = std::hypot(points[0].x - x_near, points[0].y - y_near) / two_rc;
  double s = ratio0 >= 1.0 ? two_rc * M_PI_2 : two_rc * std::asin(ratio0);
  if (points.size() == 1) {
    locChiSqPerNDF = kChiSqOnePoint;
    locZ = TARGET_Z;
    locTheta = M_PI_2 - std::atan((points[0].z - TARGET_Z) / s);
    return true;
  }

  DCDCLineFit line;
  line.n = points.size();
  double sum_var_s = 0.0, sum_var_z = 0.0;
  for (size_t m = 0; m < points.size(); ++m) {
    double ratio = ratio0;
    if (m > 0) {
      ratio = std::hypot(points[m].x - points[m - 1].x, points[m].y - points[m - 1].y) / two_rc;
      if (ratio > kMaxChordRatio) return false;
      s += two_rc * std::asin(ratio);
    }
    line.s.push_back(static_cast<float>(s));
    line.var_s.push_back(static_cast<float>(kStrawPositionVariance / (1.0 - ratio * ratio)));
    line.z.push_back(points[m].z);
    line.var_z.push_back(points[m].var_z);
    line.w.push_back(0.0f);
    sum_var_s += line.var_s.back();
    sum_var_z += points[m].var_z;
    if (DEBUG_LEVEL > 5)
      std::cout << "Using CDC hit " << m << " z=" << points[m].z << " s=" << s << std::endl;
  }

  // z scaled so that the z variances add up to the s variances.
  const double scale = std::sqrt(sum_var_s / sum_var_z);
  double S = 0.0, Sx = 0.0, Sy = 0.0, Sxx = 0.0, Sxy = 0.0;
  for (unsigned int m = 0; m < line.n; ++m) {
    line.z[m] = static_cast<float>(line.z[m] * scale);
    line.var_z[m] = static_cast<float>(line.var_z[m] * scale * scale);
    const double d = line.var_s[m] + line.var_z[m];
    S += 1.0 / d;
    Sx += line.s[m] / d;
    Sy += line.z[m] / d;
    Sxx += line.s[m] * line.s[m] / d;
    Sxy += line.s[m] * line.z[m] / d;
  }
  const double Delta = S * Sxx - Sx * Sx;
  if (Delta == 0.0) return false;
  line.z0 = static_cast<float>((Sxx * Sy - Sx * Sxy) / Delta);
  const double slope = (S * Sxy - Sx * Sy) / Delta;

  double a = 0.0, b = std::atan(slope), c = 1.571;
  double chi2a = line.ChiXY(a), chi2b = line.ChiXY(b), chi2c = line.ChiXY(c);
  line.BracketMinimumChisq(a, b, c, chi2a, chi2b, chi2c);
  double lambda_min = 0.0;
  const double chisq_min = line.FindMinimumChisq(a, b, c, lambda_min);

  locChiSqPerNDF = chisq_min * 0.5;
  locZ = line.z0 / scale;
  locTheta = M_PI_2 - std::atan(std::tan(lambda_min) / scale);
  return true;
}

// Each hit at (alpha, z), alpha the signed path length from the beam line, allows the thetas of
// lines through it from any vertex in [VERTEX_Z_MIN, VERTEX_Z_MAX]; the most allowed theta bins
// give the range.
bool Factory::Find_Theta(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
                         double& locTheta, double& locThetaMin, double& locThetaMax,
                         double& locChiSqPerNDF) {
  if (locStereoHits.empty()) return false;
  unsigned int counts[kNumThetaBins] = {};
  for (const DCDCTrkHit* hit : locStereoHits) {
    double alpha = hit->dPhiStereo * locFit->r0;
    if (locFit->h < 0.0f) alpha = -alpha;
    const double z_hit = hit->dStereoHitPos.Z();
    const double theta_a = std::atan2(alpha, z_hit - VERTEX_Z_MIN);
    const double theta_b = std::atan2(alpha, z_hit - VERTEX_Z_MAX);
    const double lo = std::min(theta_a, theta_b), hi = std::max(theta_a, theta_b);
    if (DEBUG_LEVEL > 3) {
      std::cout << " -- phi_stereo=" << hit->dPhiStereo << " z_stereo=" << z_hit
                << "  alpha=" << alpha << std::endl;
      std::cout << " -- tmin=" << lo << "  tmax=" << hi << std::endl;
    }
    const double bin_lo = std::floor((M_PI + lo) / kThetaBinWidth);
    const double bin_hi = std::floor((M_PI + hi) / kThetaBinWidth);
    if (!(bin_lo >= 0.0 && bin_lo <= kNumThetaBins - 1)) continue;
    const int i_lo = static_cast<int>(bin_lo);
    const int i_hi = static_cast<int>(std::min(bin_hi, double(kNumThetaBins - 1)));
    for (int i = i_lo; i <= i_hi; ++i)
      ++counts[i];
  }
  const Peak peak = FindPeak(counts, kNumThetaBins, [&](int i, unsigned int count) {
    if (DEBUG_LEVEL > 3)
      std::cout << " -- istart=" << i << " (theta=" << (i + 0.5) * kThetaBinWidth - M_PI
                << " , N=" << count << ")" << std::endl;
  });
  if (peak.max == 0) return false;
  locThetaMin = (peak.istart + 0.5) * kThetaBinWidth - M_PI;
  locThetaMax = (peak.iend + 0.5) * kThetaBinWidth - M_PI;
  locTheta = 0.5 * (locThetaMin + locThetaMax);
  locChiSqPerNDF = kChiSqHistogram;
  if (DEBUG_LEVEL > 3)
    std::cout << "istart=" << peak.istart << " iend=" << peak.iend << " theta_min=" << locThetaMin
              << " theta_max=" << locThetaMax << std::endl;
  return true;
}

// Each hit allows the vertex z of lines through it with theta in the range found; the most
// allowed z bins give the vertex.
bool Factory::Find_Z(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
                     double locThetaMin, double locThetaMax, double& locZ) {
  if (locStereoHits.empty()) return false;
  unsigned int counts[kNumZBins] = {};
  const double tan_alpha_min = std::tan(locThetaMin) / locFit->r0;
  const double tan_alpha_max = std::tan(locThetaMax) / locFit->r0;
  for (const DCDCTrkHit* hit : locStereoHits) {
    const double q = locFit->h > 0.0f ? 1.0 : -1.0;
    const double z_hit = hit->dStereoHitPos.Z();
    const double z_a = z_hit - q * hit->dPhiStereo / tan_alpha_min;
    const double z_b = z_hit - q * hit->dPhiStereo / tan_alpha_max;
    const double lo = std::min(z_a, z_b), hi = std::max(z_a, z_b);
    if (DEBUG_LEVEL > 3) {
      std::cout << " -- phi_stereo=" << hit->dPhiStereo << " z_stereo=" << z_hit << std::endl;
      std::cout << " -- zmin=" << lo << "  zmax=" << hi << std::endl;
    }
    const double bin_lo = std::floor(lo / kZBinWidth);
    const double bin_hi = std::floor(hi / kZBinWidth);
    if (!(bin_lo >= 0.0 && bin_lo <= kNumZBins - 1) || bin_hi == 0.0) continue;
    const int i_lo = static_cast<int>(bin_lo);
    const int i_hi = static_cast<int>(std::min(bin_hi, double(kNumZBins - 1)));
    for (int i = i_lo; i <= i_hi; ++i)
      ++counts[i];
  }
  const Peak peak = FindPeak(counts, kNumZBins, [&](int i, unsigned int count) {
    if (DEBUG_LEVEL > 3)
      std::cout << " -- istart=" << i << " (z=" << (i + 0.5) * kZBinWidth << " , N=" << count << ")"
                << std::endl;
  });
  if (peak.max == 0) return false;
  const double z_min = (peak.istart + 0.5) * kZBinWidth;
  const double z_max = (peak.iend + 0.5) * kZBinWidth;
  locZ = 0.5 * (z_min + z_max);
  if (DEBUG_LEVEL > 3)
    std::cout << "istart=" << peak.istart << " iend=" << peak.iend << " z_min=" << z_min
              << " z_max=" << z_max << " hits[istart]=" << counts[peak.istart] << std::endl;
  return true;
}
