#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/fitting/DTrackFitterRiemann.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DLorentzDeflections.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TDecompLU.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kCurvatureConstant = k_pt_per_tesla_cm;  ///< GeV/c per tesla per cm
constexpr double kLightSpeed = 29.98;                     ///< cm/ns
constexpr double kDriftVelocity = 0.0055;                 ///< cm/ns
constexpr double kMaxSeedMomentum = 8.0;                  ///< GeV/c
constexpr double kStereoLimit = 1e-8;                     ///< rad: smaller stereo angles are axial
/// The stereo straws' z range and the target centre, cm.
constexpr double kStereoZMin = 17.0;
constexpr double kStereoZMax = 167.3;
constexpr double kTargetZ = 65.0;
constexpr double kVertexZMin = 50.0;
constexpr double kVertexZMax = 80.0;
constexpr double kTargetPointWeight = 1000.0;
/// Variance of a stereo straw's position across the track before drift times, cm^2.
constexpr double kStrawVariance = 0.2133;
/// Forward-chamber variances across the wire and along it, cm^2, and the along-wire terms per
/// unit drift and from the dip.
constexpr double kFdcVarAcross = 0.0004;
constexpr double kFdcVarDriftTerm = 2.2e-6;
constexpr double kFdcVarDipTerm = 0.0064;
/// Scattering model: F is the fraction of the scattered distribution kept.
constexpr double kScatterF = 0.99;
/// The cubic's roots are scaled by this so that their powers stay in range.
constexpr double kRootScale = 100.0;
constexpr double kDepressedCubicLimit = 1e-8;
constexpr double kMinCos = 1e-8;

/// Straw resolution, cm^2, at drift distance d_mm (mm, clamped to the straw):
///   sigma = (7.62391 d + 108.55 + 556.176 exp(-1.12566 d^1.29645)) 10^-4 cm.
double StrawVariance(double d_mm) {
  const double d = std::clamp(d_mm, 0.0, 7.895);
  const double sigma =
      (7.62391 * d + 108.55 + 556.176 * std::exp(-1.12566 * std::pow(d, 1.29645))) * 0.0001;
  return sigma * sigma;
}

/// Path along a circle of radius rc between two points a chord apart.
double ArcLength(double chord, double rc) {
  const double ratio = chord / (2.0 * rc);
  return ratio > 1.0 ? 2.0 * rc * M_PI_2 : 2.0 * rc * std::asin(ratio);
}

double FiniteOrZero(double x) {
  return std::isnan(x) ? 0.0 : x;
}

/// Adds the multiple scattering at every hit i to the covariance of the later hits m, k:
///   C(m, k) += (x_k - x_i) (x_m - x_i) theta2_i / divisor,  i < m <= k,
/// x being the lever coordinate along the track (radius, z or path length).
void AddScatteringTerms(TMatrixD& C, const std::vector<double>& x,
                        const std::vector<double>& theta2, double divisor) {
  const int n = static_cast<int>(x.size());
  for (int m = 0; m < n; ++m) {
    for (int k = m; k < n; ++k) {
      double sum = 0.0;
      for (int i = 0; i < m; ++i)
        sum += (x[k] - x[i]) * (x[m] - x[i]) * theta2[i] / divisor;
      C(m, k) += sum;
      if (k != m) C(k, m) += sum;
    }
  }
}

}  // namespace

DTrackFitterRiemann::DTrackFitterRiemann(mota::JEventLoop* event_loop) : DTrackFitter(event_loop) {}

DTrackFitterRiemann::~DTrackFitterRiemann() = default;

double DTrackFitterRiemann::RadialVariance(const DRiemannHit_t& hit) {
  const double Phi = hit.XY.Phi();
  const double cosPhi = std::cos(Phi);
  const double sinPhi = std::sin(Phi);
  return cosPhi * cosPhi * hit.covx + sinPhi * sinPhi * hit.covy +
         2.0 * sinPhi * cosPhi * hit.covxy;
}

jerror_t DTrackFitterRiemann::SetSeed(double my_q, const DVector3& pos, const DVector3& mom,
                                      double mass) {
  if (!std::isfinite(pos.Mag()) || !std::isfinite(mom.Mag())) {
    TRKFIT_DIAG << "Invalid seed data." << std::endl;
    return UNRECOVERABLE_ERROR;
  }
  mass2 = mass * mass;
  p = std::min(mom.Mag(), kMaxSeedMomentum);
  q = my_q;
  theta = mom.Theta();
  tanl = std::tan(M_PI_2 - theta);
  one_over_vcosl = std::sqrt(1.0 + mass2 / (p * p)) / (std::sin(theta) * kLightSpeed);
  phi0 = mom.Phi();
  z_vertex = pos.Z();

  B = bfield ? bfield->GetBz(pos.X(), pos.Y(), pos.Z()) : 0.0;
  if (fit_type == kTimeBased && !fdchits.empty() && bfield) {
    double sum = B;
    for (const DFDCPseudo* hit : fdchits) {
      const double sina = hit->wire->udir.X();
      const double cosa = hit->wire->udir.Y();
      const double x = cosa * hit->w + sina * hit->s;
      const double y = cosa * hit->s - sina * hit->w;
      sum += bfield->GetBz(x, y, hit->wire->origin.Z());
    }
    B = sum / (fdchits.size() + 1.0);
  }
  field_sign = B < 0.0 ? -1.0 : 1.0;

  rc = p * std::sin(theta) / std::fabs(kCurvatureConstant * B);
  xc = pos.X() - std::sin(phi0) * rc * Sense();
  yc = pos.Y() + std::cos(phi0) * rc * Sense();
  // Signed distance of the seed from the beam line across its direction; the same as
  // -x / sin(phi0) for a seed at its closest approach, and defined for any direction.
  D = -pos.X() * std::sin(phi0) + pos.Y() * std::cos(phi0);
  return NOERROR;
}

DVector2 DTrackFitterRiemann::GetHelicalPosition(double path) const {
  const double k2 = Sense() / rc;
  const double sinphi = std::sin(phi0);
  const double cosphi = std::cos(phi0);
  const double two_ks = k2 * path;
  const double X =
      (cosphi * std::sin(two_ks) - sinphi * (1.0 - std::cos(two_ks))) / k2 - D * sinphi;
  const double Y =
      D * cosphi + (sinphi * std::sin(two_ks) + cosphi * (1.0 - std::cos(two_ks))) / k2;
  return DVector2(X, Y);
}

jerror_t DTrackFitterRiemann::GetAxialPosition(double& sperp, DVector2& XYold,
                                               DRiemannHit_t* hit) const {
  const DVector2 XY(hit->cdc->wire->origin.X(), hit->cdc->wire->origin.Y());
  const DVector2 centre(xc, yc);
  const DVector2 dir = (XY - centre).Unit();
  // Inside the circle, the track passes the wire on its outer side.
  const double sign = (XY - centre).Mod() < rc ? 1.0 : -1.0;
  sperp += ArcLength((XY - XYold).Mod(), rc);
  const double d = kDriftVelocity * (hit->cdc->tdrift - sperp * one_over_vcosl);
  hit->XY = XY + sign * d * dir;
  const double var = StrawVariance(10.0 * d);
  hit->covx = dir.X() * dir.X() * var;
  hit->covy = dir.Y() * dir.Y() * var;
  hit->covxy = 0.0;
  XYold = hit->XY;
  return NOERROR;
}

namespace {

/// Where a stereo wire (origin O, direction u) meets the circle: the z nearest the target of its
/// two crossings, or of its closest approach to the centre when it misses, with dz/dx and dz/dy.
struct StereoCrossing {
  double z, dzdx, dzdy;
};

StereoCrossing CrossStereoWire(const DVector3& O, const DVector3& u, double xc, double yc,
                               double rc) {
  const double ux = u.X() / u.Z();
  const double uy = u.Y() / u.Z();
  const double denom = ux * ux + uy * uy;
  const double dx0 = xc - O.X();
  const double dy0 = yc - O.Y();
  StereoCrossing c{(dx0 * ux + dy0 * uy) / denom + O.Z(), ux / denom, uy / denom};
  const double temp = dx0 * uy - dy0 * ux;
  const double rootz2 = rc * rc * denom - temp * temp;
  if (rootz2 > 0.0) {
    const double rootz = std::sqrt(rootz2) / denom;
    const double temp1 = temp / (rootz * denom * denom);
    if (std::fabs(c.z - rootz - kTargetZ) > std::fabs(c.z + rootz - kTargetZ)) {
      c.z += rootz;
      c.dzdx += temp1 * uy;
      c.dzdy -= temp1 * ux;
    } else {
      c.z -= rootz;
      c.dzdy += temp1 * ux;
      c.dzdx -= temp1 * uy;
    }
  }
  return c;
}

}  // namespace

jerror_t DTrackFitterRiemann::GetStereoPosition(double&, DVector2& XYold,
                                                DRiemannHit_t* hit) const {
  const DVector3& O = hit->cdc->wire->origin;
  const DVector3& u = hit->cdc->wire->udir;
  const StereoCrossing c = CrossStereoWire(O, u, xc, yc, rc);
  const double z = std::clamp(c.z, kStereoZMin, kStereoZMax);
  hit->z = z;
  const double ux = u.X() / u.Z();
  const double uy = u.Y() / u.Z();
  hit->XY.Set(O.X() + ux * (z - O.Z()), O.Y() + uy * (z - O.Z()));
  const DVector2 dir = (hit->XY - DVector2(xc, yc)).Unit();
  hit->covx = kStrawVariance * dir.X() * dir.X();
  hit->covy = kStrawVariance * dir.Y() * dir.Y();
  hit->covxy = 0.0;
  hit->covz = c.dzdx * c.dzdx * hit->covx + c.dzdy * c.dzdy * hit->covy;
  XYold = hit->XY;
  return NOERROR;
}

double DTrackFitterRiemann::GetStereoZ(double dx, double dy, const DRiemannHit_t* hit) const {
  const DVector3 O = hit->cdc->wire->origin + DVector3(dx, dy, 0.0);
  return CrossStereoWire(O, hit->cdc->wire->udir, xc, yc, rc).z;
}

jerror_t DTrackFitterRiemann::GetFDCPosition(DRiemannHit_t* hit) const {
  const DFDCPseudo* pseudo = hit->fdc;
  hit->z = pseudo->wire->origin.Z();
  const double path = (hit->z - z_vertex) / tanl;
  const DVector2 XYp = GetHelicalPosition(path);
  const double cosa = pseudo->wire->udir.Y();
  const double sina = pseudo->wire->udir.X();
  const double sign = cosa * XYp.X() - sina * XYp.Y() - pseudo->w > 0.0 ? 1.0 : -1.0;
  const double dx = sign * (pseudo->time - path * one_over_vcosl) * kDriftVelocity;
  const double dy =
      lorentz_def ? lorentz_def->GetLorentzCorrection(XYp.X(), XYp.Y(), hit->z, theta, dx) : 0.0;
  const double u = pseudo->w + dx;
  const double v = pseudo->s - dy;
  hit->XY.Set(cosa * u + sina * v, cosa * v - sina * u);

  const double sigx2 = kFdcVarAcross;
  const double sigy2 = kFdcVarAcross + kFdcVarDriftTerm * std::fabs(dx) / kDriftVelocity +
                       kFdcVarDipTerm / (tanl * tanl);
  hit->covx = cosa * cosa * sigx2 + sina * sina * sigy2;
  hit->covy = sina * sina * sigx2 + cosa * cosa * sigy2;
  hit->covxy = (sigy2 - sigx2) * sina * cosa;
  return NOERROR;
}

double DTrackFitterRiemann::GetProcessNoise(const DVector2& XY, double z) const {
  if (!geom) return 0.0;
  double K_rho_Z_over_A = 0.0, rho_Z_over_A = 0.0, LnI = 0.0;
  double chi2c_factor = 0.0, chi2a_factor = 0.0, chi2a_corr = 0.0;
  unsigned int last_index = 0;
  if (geom->FindMatKalman(DVector3(XY.X(), XY.Y(), z), K_rho_Z_over_A, rho_Z_over_A, LnI,
                          chi2c_factor, chi2a_factor, chi2a_corr, last_index) != NOERROR)
    return 0.0;
  // Scattering variance of a unit step from the screened distribution's moments:
  //   chi2c = chi2c_factor / (beta^2 p^2),  chi2a = chi2a_factor (1 + chi2a_corr / beta^2) / p^2,
  //   nu = chi2c / (2 chi2a (1 - F)),
  //   theta^2 = 2 chi2c 10^-6 / (1 + F^2) ((1 + nu) / nu ln(1 + nu) - 1).
  const double p2 = p * p;
  const double one_over_beta2 = 1.0 + mass2 / p2;
  const double chi2c = chi2c_factor * one_over_beta2 / p2;
  const double chi2a = chi2a_factor * (1.0 + chi2a_corr * one_over_beta2) / p2;
  const double nu = 0.5 * chi2c / (chi2a * (1.0 - kScatterF));
  return FiniteOrZero(2.0 * chi2c * 1e-6 / (1.0 + kScatterF * kScatterF) *
                      ((1.0 + nu) / nu * std::log(1.0 + nu) - 1.0));
}

jerror_t DTrackFitterRiemann::ComputeCRPhi() {
  const int n = static_cast<int>(my_circle_hits.size());
  CRPhi.ResizeTo(n, n);
  CRPhi.Zero();
  std::vector<double> VR(n), R(n), theta2(n);
  for (int i = 0; i < n; ++i) {
    const DRiemannHit_t& hit = *my_circle_hits[i];
    const double Phi = hit.XY.Phi();
    const double cosPhi = std::cos(Phi);
    const double sinPhi = std::sin(Phi);
    VR[i] = RadialVariance(hit);
    const double a = Phi * cosPhi - sinPhi;
    const double b = Phi * sinPhi + cosPhi;
    CRPhi(i, i) = a * a * hit.covx + b * b * hit.covy + 2.0 * a * b * hit.covxy;
    R[i] = hit.XY.Mod();
    theta2[i] = GetProcessNoise(hit.XY, hit.z);
  }
  // Scattering at hit i moves every later hit by its lever arm (R - R_i) / cos(lambda).
  const double cosl = std::max(std::cos(std::atan(tanl)), kMinCos);
  AddScatteringTerms(CRPhi, R, theta2, cosl * cosl);
  // From r-phi to the Riemann-surface coordinates: C = Dc C Dc + Ds VR Ds, with
  // sn = R / (4 rc) and cs = sqrt(1 - sn^2).
  std::vector<double> sn(n), cs(n);
  for (int i = 0; i < n; ++i) {
    sn[i] = R[i] / (4.0 * rc);
    const double cs2 = 1.0 - sn[i] * sn[i];
    if (cs2 <= 0.0) sn[i] = 0.0;
    cs[i] = cs2 <= 0.0 ? 1.0 : std::sqrt(cs2);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      CRPhi(i, j) *= cs[i] * cs[j];
  for (int i = 0; i < n; ++i)
    CRPhi(i, i) += sn[i] * sn[i] * VR[i];
  return NOERROR;
}

jerror_t DTrackFitterRiemann::ComputeCR() {
  const int n = static_cast<int>(my_line_hits.size());
  CR.ResizeTo(n, n);
  CR.Zero();
  std::vector<double> z(n), theta2(n);
  for (int i = 0; i < n; ++i) {
    CR(i, i) = RadialVariance(*my_line_hits[i]);
    z[i] = my_line_hits[i]->z;
    theta2[i] = GetProcessNoise(my_line_hits[i]->XY, my_line_hits[i]->z);
  }
  const double sinl = std::max(std::sin(std::atan(tanl)), kMinCos);
  AddScatteringTerms(CR, z, theta2, std::pow(sinl, 4));
  return NOERROR;
}

jerror_t DTrackFitterRiemann::ComputeCz() {
  const int n = static_cast<int>(my_line_hits.size());
  Cz.ResizeTo(n, n);
  Cz.Zero();
  std::vector<double> theta2(n);
  for (int i = 0; i < n; ++i) {
    Cz(i, i) = my_line_hits[i]->covz;
    theta2[i] = GetProcessNoise(my_line_hits[i]->XY, my_line_hits[i]->z);
  }
  const double cosl = std::max(std::cos(std::atan(tanl)), kMinCos);
  AddScatteringTerms(Cz, s, theta2, std::pow(cosl, 4));
  return NOERROR;
}

jerror_t DTrackFitterRiemann::FitCircle() {
  const int n = static_cast<int>(my_circle_hits.size());
  TMatrixD X(n, 3);
  for (int i = 0; i < n; ++i) {
    const double x = my_circle_hits[i]->XY.X();
    const double y = my_circle_hits[i]->XY.Y();
    X(i, 0) = x;
    X(i, 1) = y;
    X(i, 2) = x * x + y * y;
  }
  TDecompLU lu(CRPhi);
  if (!lu.Decompose()) return UNRECOVERABLE_ERROR;
  TMatrixD W(n, n);
  lu.Invert(W);

  // Weighted mean and moment matrix of the mapped points with the full weight matrix:
  //   <X> = 1^T W X / sum(W),  A = X^T W X - sum(W) <X>^T <X>.
  double Wsum = 0.0;
  TMatrixD OneW(1, n);
  for (int i = 0; i < n; ++i) {
    double column = 0.0;
    for (int j = 0; j < n; ++j)
      column += W(j, i);
    OneW(0, i) = column;
    Wsum += column;
  }
  TMatrixD Xavg(OneW, TMatrixD::kMult, X);
  Xavg *= 1.0 / Wsum;
  const TMatrixD Xt(TMatrixD::kTransposed, X);
  TMatrixD A(Xt, TMatrixD::kMult, TMatrixD(W, TMatrixD::kMult, X));
  const TMatrixD XavgT(TMatrixD::kTransposed, Xavg);
  TMatrixD outer(XavgT, TMatrixD::kMult, Xavg);
  outer *= Wsum;
  A -= outer;
  if (!A.IsValid()) return UNRECOVERABLE_ERROR;

  // Characteristic polynomial lambda^3 + B2 lambda^2 + B1 lambda + B0 of A.
  const double B2 = -(A(0, 0) + A(1, 1) + A(2, 2));
  const double B1 = A(0, 0) * A(1, 1) - A(1, 0) * A(0, 1) + A(0, 0) * A(2, 2) - A(2, 0) * A(0, 2) +
                    A(1, 1) * A(2, 2) - A(2, 1) * A(1, 2);
  const double B0 = -A.Determinant();
  if (B0 == 0.0 || !std::isfinite(B0)) return UNRECOVERABLE_ERROR;

  // Smallest root of the depressed cubic, roots scaled by 1/kRootScale. A symmetric matrix has
  // three real roots; a positive Q1 is rounding of two nearly equal roots and is taken as 0.
  const double s2 = kRootScale * kRootScale;
  const double Q = (3.0 * B1 - B2 * B2) / (9.0 * s2);
  const double R = (9.0 * B2 * B1 - 27.0 * B0 - 2.0 * B2 * B2 * B2) / (54.0 * s2 * kRootScale);
  const double Q1 = Q * Q * Q + R * R;
  const double q1 = Q1 < 0.0 && std::fabs(Q1) >= kDepressedCubicLimit ? std::sqrt(-Q1) : 0.0;
  const double rho = kRootScale * std::pow(q1 * q1 + R * R, 1.0 / 6.0);
  const double psi = std::atan2(q1, R) / 3.0;
  const double lambda_min = -B2 / 3.0 - rho * std::cos(psi) - std::sqrt(3.0) * rho * std::sin(psi);

  const double l = lambda_min;
  const double Nz = (A(2, 0) * (A(1, 1) - l) - A(1, 0) * A(2, 1)) /
                    (A(1, 2) * A(2, 1) - (A(1, 1) - l) * (A(2, 2) - l));
  const double Ny =
      (A(1, 0) * A(0, 2) - (A(0, 0) - l) * A(1, 2)) / (A(0, 1) * A(2, 1) - (A(1, 1) - l) * A(0, 2));
  N.SetXYZ(1.0, Ny, Nz);
  N.SetMag(1.0);
  c_origin = -(N.X() * Xavg(0, 0) + N.Y() * Xavg(0, 1) + N.Z() * Xavg(0, 2));

  const double h = 1.0 / (2.0 * N.Z());
  xc = -N.X() * h;
  yc = -N.Y() * h;
  rc = std::fabs(h) * std::sqrt(1.0 - N.Z() * N.Z() - 4.0 * c_origin * N.Z());

  phi0 = std::atan2(-xc, yc);
  if (Sense() < 0.0) phi0 += M_PI;
  phi0 = std::fmod(phi0 + 4.0 * M_PI, 2.0 * M_PI);
  // The centre lies (D + sense rc) along (-sin phi0, cos phi0) from the beam line.
  D = -xc * std::sin(phi0) + yc * std::cos(phi0) - Sense() * rc;
  return NOERROR;
}

jerror_t DTrackFitterRiemann::ComputeIntersections() {
  const double Nt = std::sqrt(N.X() * N.X() + N.Y() * N.Y());
  for (size_t i = 0; i < my_line_hits.size(); ++i) {
    const DRiemannHit_t& hit = *my_line_hits[i];
    projections[i] = hit.XY;
    if (!hit.fdc) continue;
    const double r2 = hit.XY.Mod2();
    const double numer = N.Z() * r2 + c_origin;
    const double temp = r2 * Nt - numer * numer;
    if (temp < 0.0) continue;
    const double g = std::sqrt(temp) / Nt;
    const DVector2 upper(-N.X() * numer / Nt + N.Y() * g, -N.Y() * numer / Nt - N.X() * g);
    const DVector2 lower(-N.X() * numer / Nt - N.Y() * g, -N.Y() * numer / Nt + N.X() * g);
    projections[i] = (upper - hit.XY).Mod() <= (lower - hit.XY).Mod() ? upper : lower;
  }
  DVector2 previous = ClosestApproach();
  double path = 0.0;
  for (size_t i = 0; i < projections.size(); ++i) {
    path += ArcLength((projections[i] - previous).Mod(), rc);
    s[i] = path;
    previous = projections[i];
  }
  return NOERROR;
}

jerror_t DTrackFitterRiemann::FitLine() {
  const bool with_fdc = std::any_of(my_line_hits.begin(), my_line_hits.end(),
                                    [](const DRiemannHit_t* h) { return h->fdc != nullptr; });
  const TMatrixD& C = with_fdc ? CR : Cz;
  double Sw = 0.0, Sx = 0.0, Sy = 0.0, Sxx = 0.0, Sxy = 0.0;
  for (size_t i = 0; i < my_line_hits.size(); ++i) {
    const double w = 1.0 / C(i, i);
    // Without forward hits z is fitted against s; with them s against z.
    const double x = with_fdc ? my_line_hits[i]->z : s[i];
    const double y = with_fdc ? s[i] : my_line_hits[i]->z;
    Sw += w;
    Sx += w * x;
    Sy += w * y;
    Sxx += w * x * x;
    Sxy += w * x * y;
  }
  const auto solve = [&]() {
    if (with_fdc) {
      const double delta = Sw * Sxy - Sy * Sx;
      tanl = (Sw * Sxx - Sx * Sx) / delta;
      z_vertex = -(Sy * Sxx - Sx * Sxy) / delta;
    } else {
      const double delta = Sw * Sxx - Sx * Sx;
      tanl = (Sw * Sxy - Sx * Sy) / delta;
      z_vertex = (Sxx * Sy - Sx * Sxy) / delta;
    }
  };
  solve();
  if (z_vertex < kVertexZMin || z_vertex > kVertexZMax) {
    // Pull the vertex towards the target with a heavy point at z = 65 cm, s = 0.
    Sw += kTargetPointWeight;
    if (with_fdc) {
      Sx += kTargetPointWeight * kTargetZ;
      Sxx += kTargetPointWeight * kTargetZ * kTargetZ;
    } else {
      Sy += kTargetPointWeight * kTargetZ;
    }
    solve();
  }
  theta = M_PI_2 - std::atan(tanl);
  return NOERROR;
}

jerror_t DTrackFitterRiemann::FitLineHits() {
  projections.assign(my_line_hits.size(), DVector2());
  s.assign(my_line_hits.size(), 0.0);
  ComputeIntersections();
  const bool with_fdc = std::any_of(my_line_hits.begin(), my_line_hits.end(),
                                    [](const DRiemannHit_t* h) { return h->fdc != nullptr; });
  if (with_fdc) {
    ComputeCR();
  } else {
    ComputeCz();
  }
  return FitLine();
}

DTrackFitter::fit_status_t DTrackFitterRiemann::FitTrack() {
  if (SetSeed(input_params.charge(), input_params.position(), input_params.momentum(),
              input_params.mass()) != NOERROR)
    return kFitFailed;

  my_circle_hits.clear();
  my_line_hits.clear();
  records_.clear();
  projections.clear();
  s.clear();

  if (!Fit_AxialAndForwardHits()) return kFitFailed;
  if (!Fit_LineHits()) return kFitFailed;
  if (!cdchits.empty() && !Refit_WithDriftDistances()) return kFitFailed;
  Set_FitParameters();
  return kFitSuccess;
}

DRiemannHit_t* DTrackFitterRiemann::New_Record() {
  records_.push_back(std::make_unique<DRiemannHit_t>());
  return records_.back().get();
}

// The circle through the axial straws and the forward points.
bool DTrackFitterRiemann::Fit_AxialAndForwardHits() {
  double sperp = 0.0;
  DVector2 XYold = ClosestApproach();
  for (const DCDCTrackHit* hit : cdchits) {
    if (std::fabs(hit->wire->stereo) >= kStereoLimit) continue;
    DRiemannHit_t* record = New_Record();
    record->cdc = hit;
    GetAxialPosition(sperp, XYold, record);
    my_circle_hits.push_back(record);
  }
  for (const DFDCPseudo* hit : fdchits) {
    DRiemannHit_t* record = New_Record();
    record->fdc = hit;
    GetFDCPosition(record);
    my_circle_hits.push_back(record);
  }
  if (my_circle_hits.size() < 3) return false;
  return ComputeCRPhi() == NOERROR && FitCircle() == NOERROR;
}

// The line in (s, z) through the stereo straws and the forward points, on the fitted circle.
bool DTrackFitterRiemann::Fit_LineHits() {
  double sperp = 0.0;
  DVector2 XYold = ClosestApproach();
  for (const DCDCTrackHit* hit : cdchits) {
    if (std::fabs(hit->wire->stereo) <= kStereoLimit) continue;
    DRiemannHit_t* record = New_Record();
    record->cdc = hit;
    GetStereoPosition(sperp, XYold, record);
    my_line_hits.push_back(record);
  }
  for (DRiemannHit_t* record : my_circle_hits) {
    if (!record->fdc) continue;
    GetFDCPosition(record);
    my_line_hits.push_back(record);
  }
  if (my_line_hits.size() < 2) return false;
  FitLineHits();
  return true;
}

// Second pass: drift distances from the drift times with the fitted momentum, then the circle
// and the line again.
bool DTrackFitterRiemann::Refit_WithDriftDistances() {
  const DVector2 poca = ClosestApproach();
  B = bfield ? bfield->GetBz(poca.X(), poca.Y(), z_vertex) : B;
  const double cosl = std::cos(std::atan(tanl));
  p = std::fabs(B) * kCurvatureConstant * rc / cosl;
  one_over_vcosl = std::sqrt(1.0 + mass2 / (p * p)) / (cosl * kLightSpeed);

  double sperp = 0.0;
  DVector2 XYold = poca;
  for (DRiemannHit_t* record : my_circle_hits) {
    if (record->fdc) {
      GetFDCPosition(record);
    } else {
      GetAxialPosition(sperp, XYold, record);
    }
  }
  if (ComputeCRPhi() != NOERROR || FitCircle() != NOERROR) return false;

  for (size_t i = 0; i < my_line_hits.size(); ++i) {
    DRiemannHit_t* record = my_line_hits[i];
    if (record->fdc) {
      GetFDCPosition(record);
    } else {
      Set_StereoDriftPosition(record, s[i]);
    }
  }
  FitLineHits();
  return true;
}

// The stereo straw's z on the side of the wire nearer the predicted z (kept inside the chamber),
// at drift distance d = cos(stereo) v_drift (t_drift - s / (v cos(lambda))), with its variance.
void DTrackFitterRiemann::Set_StereoDriftPosition(DRiemannHit_t* record, double s_record) {
  const DVector2 XYp = GetHelicalPosition(s_record);
  const DVector2 dir = (XYp - DVector2(xc, yc)).Unit();
  const double d = std::cos(record->cdc->wire->stereo) * kDriftVelocity *
                   (record->cdc->tdrift - one_over_vcosl * s_record);
  const double zpred = s_record * tanl + z_vertex;
  const double zplus = GetStereoZ(d * dir.X(), d * dir.Y(), record);
  const double zminus = GetStereoZ(-d * dir.X(), -d * dir.Y(), record);
  if (zpred >= kStereoZMax) {
    record->z = zminus < kStereoZMax ? zminus : std::min(zplus, kStereoZMax);
  } else if (zpred <= kStereoZMin) {
    record->z = zminus > kStereoZMin ? zminus : std::max(zplus, kStereoZMin);
  } else {
    record->z = std::fabs(zplus - zpred) < std::fabs(zminus - zpred) ? zplus : zminus;
  }
  const double var = StrawVariance(10.0 * d);
  record->covx = dir.X() * dir.X() * var;
  record->covy = dir.Y() * dir.Y() * var;
  record->covz = record->covz * var / kStrawVariance;
}

// The track at its closest approach to the beam line; a time-based fit takes the field averaged
// over its line hits.
void DTrackFitterRiemann::Set_FitParameters() {
  const DVector2 poca = ClosestApproach();
  if (fit_type == kTimeBased && bfield) {
    double sum = 0.0;
    for (const DRiemannHit_t* record : my_line_hits)
      sum += bfield->GetBz(record->XY.X(), record->XY.Y(), record->z);
    B = sum / my_line_hits.size();
  } else if (bfield) {
    B = bfield->GetBz(poca.X(), poca.Y(), z_vertex);
  }
  const double pt = std::fabs(B) * kCurvatureConstant * rc;
  fit_params.setPosition(DVector3(poca.X(), poca.Y(), z_vertex));
  fit_params.setMomentum(DVector3(pt * std::cos(phi0), pt * std::sin(phi0), pt * tanl));
  fit_params.setCharge(q);
  fit_params.setMass(input_params.mass());
  cdchits_used_in_fit = cdchits;
  fdchits_used_in_fit = fdchits;
  chisq = ChiSq();
}

double DTrackFitterRiemann::ChiSq() {
  Ndof = static_cast<int>(my_circle_hits.size()) - 5;
  double sum = 0.0;
  double sperp = 0.0;
  DVector2 XYold = ClosestApproach();
  for (const DRiemannHit_t* record : my_circle_hits) {
    double path = 0.0;
    if (record->fdc) {
      path = (record->z - z_vertex) / tanl;
    } else {
      sperp += ArcLength((record->XY - XYold).Mod(), rc);
      XYold = record->XY;
      path = sperp;
    }
    sum += (record->XY - GetHelicalPosition(path)).Mod2() / RadialVariance(*record);
  }
  sperp = 0.0;
  XYold = ClosestApproach();
  for (const DRiemannHit_t* record : my_line_hits) {
    if (record->fdc) continue;
    ++Ndof;
    sperp += ArcLength((record->XY - XYold).Mod(), rc);
    XYold = record->XY;
    sum += (record->XY - GetHelicalPosition(sperp)).Mod2() / RadialVariance(*record);
  }
  return sum;
}

double DTrackFitterRiemann::ChiSq(fit_type_t, DReferenceTrajectory*, double* chisq_ptr,
                                  int* dof_ptr, std::vector<pull_t>*) {
  const double chisq_value = ChiSq();
  if (chisq_ptr) *chisq_ptr = chisq_value;
  if (dof_ptr) *dof_ptr = Ndof;
  // Without degrees of freedom there is no reduced chi-square to give.
  const double reduced = Ndof > 0 ? chisq_value / Ndof : 1.0e6;
  std::printf("reduced chi2 %f\n", reduced);
  return reduced;
}
