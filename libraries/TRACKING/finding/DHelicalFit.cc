#include <TRACKING/finding/DHelicalFit.h>

#include <DCDCWire.h>
#include <FDC/DFDCPseudo.h>

#include <cmath>
#include <iostream>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

/// Brings an azimuth into [0, 2 pi) by one correction each way.
float Wrapped(double angle) {
  if (angle < 0.0) angle += kTwoPi;
  if (angle >= kTwoPi) angle -= kTwoPi;
  return static_cast<float>(angle);
}

/// Fixed-field scans take |Bz| = 2 T:  R (cm) = pt (GeV/c) / (0.003 * 2).
constexpr double kPtOverRadius = 0.006;

/// Variances of a pseudo-point across and along its wire, cm^2.
constexpr double kVarPseudoU = 0.08333;
constexpr double kVarPseudoV = 0.0075;

/// Variance of a stereo-wire crossing in x and y, cm^2.
constexpr double kVarStereoCrossing = 0.213;

const char* SourceName(DHelicalFit::ChiSqSourceType_t source) {
  switch (source) {
    case DHelicalFit::NOFIT:
      return "NOFIT";
    case DHelicalFit::CIRCLE:
      return "CIRCLE";
    case DHelicalFit::TRACK:
      return "TRACK";
  }
  return "";
}

/// Variance of a point along the radius of the circle through it, from its residual direction.
double RadialVariance(const DHFHit_t& hit, float dx, float dy, float d2) {
  return (dx * dx * hit.covx + dy * dy * hit.covy + 2.0 * dx * dy * hit.covxy) / d2;
}

}  // namespace

bool DHFHitLessThanZ_C(DHFHit_t* const& a, DHFHit_t* const& b) {
  return a->z < b->z;
}

bool RiemannFit_hit_cmp(DHFHit_t* a, DHFHit_t* b) {
  return a->z < b->z;
}

bool DHFProjection_cmp(const DHFProjection_t& a, const DHFProjection_t& b) {
  if (std::fabs(a.z - b.z) > 0.0) return a.z < b.z;
  return a.xy.X() * a.xy.X() + a.xy.Y() * a.xy.Y() > b.xy.X() * b.xy.X() + b.xy.Y() * b.xy.Y();
}

DHelicalFit::DHelicalFit()
    : x0(0.0f),
      y0(0.0f),
      r0(0.0f),
      h(1.0f),
      phi(0.0f),
      theta(0.0f),
      tanl(0.0f),
      z_vertex(0.0f),
      chisq(0.0f),
      ndof(0),
      dzdphi(0.0f),
      chisq_source(NOFIT),
      normal(0.0, 0.0, 0.0),
      c_origin(0.0),
      bfield(nullptr),
      Bz_avg(0.0f),
      z_mean(0.0f),
      phi_mean(0.0f),
      N{0.0, 0.0, 0.0},
      xavg{0.0, 0.0, 0.0},
      var_avg(0.0) {}

DHelicalFit::DHelicalFit(const DHelicalFit& other) : DHelicalFit() {
  Copy(other);
}

DHelicalFit& DHelicalFit::operator=(const DHelicalFit& other) {
  if (this != &other) Copy(other);
  return *this;
}

DHelicalFit::~DHelicalFit() {
  Clear();
}

void DHelicalFit::Copy(const DHelicalFit& other) {
  x0 = other.x0;
  y0 = other.y0;
  r0 = other.r0;
  h = other.h;
  tanl = other.tanl;
  phi = other.phi;
  theta = other.theta;
  z_vertex = other.z_vertex;
  chisq = other.chisq;
  ndof = other.ndof;
  dzdphi = other.dzdphi;
  chisq_source = other.chisq_source;
  z_mean = other.z_mean;
  phi_mean = other.phi_mean;
  for (const DHFHit_t* hit : other.hits)
    hits.push_back(new DHFHit_t(*hit));
}

jerror_t DHelicalFit::Clear() {
  for (DHFHit_t* hit : hits)
    delete hit;
  hits.clear();
  return NOERROR;
}

void DHelicalFit::Reset() {
  x0 = y0 = r0 = 0.0f;
  phi = theta = tanl = z_vertex = chisq = dzdphi = 0.0f;
  normal.SetXYZ(0.0, 0.0, 0.0);
  c_origin = 0.0;
  z_mean = phi_mean = 0.0f;
  for (int i = 0; i < 3; ++i) {
    N[i] = 0.0;
    xavg[i] = 0.0;
  }
  var_avg = 0.0;
  h = 1.0f;
  ndof = 0;
  chisq_source = NOFIT;
  Clear();
}

// A, B = d(r Phi)/dx, d(r Phi)/dy at r = 1:  A = Phi c - s,  B = Phi s + c.
DHFHit_t* DHelicalFit::NewPoint(float x, float y, float z, double covx, double covy, double covxy,
                                bool is_axial) const {
  auto* hit = new DHFHit_t;
  hit->x = x;
  hit->y = y;
  hit->z = z;
  hit->covx = covx;
  hit->covy = covy;
  hit->covxy = covxy;
  const double Phi = std::atan2(y, x);
  const double c = std::cos(Phi);
  const double s = std::sin(Phi);
  const double A = Phi * c - s;
  const double B = Phi * s + c;
  hit->covrphi = A * A * covx + B * B * covy + 2.0 * A * B * covxy;
  hit->covr = c * c * covx + s * s * covy + 2.0 * s * c * covxy;
  hit->is_axial = is_axial;
  return hit;
}

jerror_t DHelicalFit::AddHit(float r, float phi_hit, float z) {
  return AddHitXYZ(r * std::cos(phi_hit), r * std::sin(phi_hit), z);
}

jerror_t DHelicalFit::AddHitXYZ(float x, float y, float z) {
  return AddHitXYZ(x, y, z, 1.0f, 1.0f, 0.0f, false);
}

jerror_t DHelicalFit::AddHitXYZ(float x, float y, float z, float covx, float covy, float covxy,
                                bool is_axial) {
  hits.push_back(NewPoint(x, y, z, covx, covy, covxy, is_axial));
  return NOERROR;
}

// With u across and v along the wire:
//   covrphi = (var_v (u Phi - v)^2 + var_u (v Phi + u)^2) / R^2,  covr = (var_u u^2 + var_v v^2) /
//   R^2.
jerror_t DHelicalFit::AddHit(const DFDCPseudo* fdchit) {
  auto* hit = new DHFHit_t;
  hit->x = static_cast<float>(fdchit->xy.X());
  hit->y = static_cast<float>(fdchit->xy.Y());
  hit->z = static_cast<float>(fdchit->wire->origin.z());
  hit->covx = fdchit->covxx;
  hit->covy = fdchit->covyy;
  hit->covxy = fdchit->covxy;
  const double Phi = std::atan2(hit->y, hit->x);
  const double u = fdchit->w;
  const double v = fdchit->s;
  const double one_over_R2 = 1.0 / fdchit->xy.Mod2();
  const double along = u * Phi - v;
  const double across = v * Phi + u;
  hit->covrphi = (kVarPseudoV * along * along + kVarPseudoU * across * across) * one_over_R2;
  hit->covr = (kVarPseudoU * u * u + kVarPseudoV * v * v) * one_over_R2;
  hit->is_axial = false;
  hits.push_back(hit);
  return NOERROR;
}

// The wire line origin + s udir meets the circle where |origin + s udir - centre| = r0; of the
// two crossings the one nearer the wire's centre is taken.
jerror_t DHelicalFit::AddStereoHit(const DCDCWire* wire) {
  const double dx = wire->origin.x() - x0;
  const double dy = wire->origin.y() - y0;
  const double ux = wire->udir.x();
  const double uy = wire->udir.y();
  const double temp1 = ux * ux + uy * uy;
  const double temp2 = dy * ux - dx * uy;
  const float r0_sq = r0 * r0;
  const double A = r0_sq * temp1 - temp2 * temp2;
  if (A < 0.0) return VALUE_OUT_OF_RANGE;

  const double b = -(ux * dx + uy * dy);
  const double dz1 = (b + std::sqrt(A)) / temp1;
  const double dz2 = (b - std::sqrt(A)) / temp1;
  const double dz = std::fabs(dz1) < std::fabs(dz2) ? dz1 : dz2;
  const double s = dz / std::cos(wire->stereo);
  std::cerr << __FILE__ << ":" << __LINE__ << " s=" << s << " ring=" << wire->ring
            << " straw=" << wire->straw << " stereo=" << wire->stereo << std::endl;
  if (std::fabs(s) > 0.5 * wire->L) return VALUE_OUT_OF_RANGE;

  const DVector3 pos = wire->origin + s * wire->udir;
  DHFHit_t* hit =
      NewPoint(pos.x(), pos.y(), pos.z(), kVarStereoCrossing, kVarStereoCrossing, 0.0, false);
  hit->covr = 0.01 * r0_sq + kVarStereoCrossing;
  hits.push_back(hit);
  return NOERROR;
}

jerror_t DHelicalFit::PruneHit(int idx) {
  if (idx < 0 || idx >= GetNhits()) return VALUE_OUT_OF_RANGE;
  delete hits[idx];
  hits.erase(hits.begin() + idx);
  return NOERROR;
}

// Least squares for a circle through the origin, |p - c|^2 = |c|^2, i.e. 2 p.c = |p|^2:
//   [alpha gamma; gamma beta] (x0, y0) = (deltax, deltay).
jerror_t DHelicalFit::FitCircle() {
  chisq_source = NOFIT;
  ndof = GetNhits() - 2;
  if (hits.empty()) return UNRECOVERABLE_ERROR;

  float alpha = 0.0f, beta = 0.0f, gamma = 0.0f, deltax = 0.0f, deltay = 0.0f;
  for (const DHFHit_t* hit : hits) {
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
  if (std::fabs(denom) < 1.0e-20) return UNRECOVERABLE_ERROR;

  x0 = (deltax * beta - deltay * gamma) / denom;
  y0 = (deltay * alpha - deltax * gamma) / denom;
  r0 = std::sqrt(x0 * x0 + y0 * y0);
  phi = Wrapped(std::atan2(static_cast<double>(y0), static_cast<double>(x0)) - M_PI_2);
  ChisqCircle();
  chisq_source = CIRCLE;
  return NOERROR;
}

double DHelicalFit::ChisqCircle() {
  chisq = 0.0f;
  for (DHFHit_t* hit : hits) {
    const float dx = hit->x - x0;
    const float dy = hit->y - y0;
    const float d2 = dx * dx + dy * dy;
    const float c = std::sqrt(d2) - r0;
    hit->chisq = static_cast<float>(c * c / RadialVariance(*hit, dx, dy, d2));
    chisq += hit->chisq;
  }
  return chisq;
}

jerror_t DHelicalFit::FitCircleStraightTrack() {
  if (hits.empty()) {
    phi = 0.0f;
  } else {
    double X = 0.0, Y = 0.0;
    for (const DHFHit_t* hit : hits) {
      const double r =
          std::sqrt(static_cast<double>(hit->x) * hit->x + static_cast<double>(hit->y) * hit->y);
      X += r * hit->x;
      Y += r * hit->y;
    }
    phi = Wrapped(std::atan2(Y, X));
  }
  SearchPtrans(9.0, 0.5);
  return NOERROR;
}

void DHelicalFit::SearchPtrans(double ptrans_max, double ptrans_step) {
  double min_chisq = 1.0e6;
  float best_x0 = 0.0f, best_y0 = 0.0f, best_r0 = 0.0f;
  for (double ptrans = ptrans_step; ptrans <= ptrans_max; ptrans += ptrans_step) {
    r0 = static_cast<float>(ptrans / kPtOverRadius);
    for (const float side : {+1.0f, -1.0f}) {
      const double centre_phi = phi + side * M_PI_2;
      x0 = static_cast<float>(r0 * std::cos(centre_phi));
      y0 = static_cast<float>(r0 * std::sin(centre_phi));
      const double trial_chisq = ChisqCircle();
      if (trial_chisq < min_chisq) {
        min_chisq = trial_chisq;
        best_x0 = x0;
        best_y0 = y0;
        best_r0 = r0;
        h = side;
      }
    }
  }
  x0 = best_x0;
  y0 = best_y0;
  r0 = best_r0;
}

// The turning angle grows as the points advance clockwise about the centre seen from +z and is
// measured from the origin.
jerror_t DHelicalFit::Fill_phi_circle(std::vector<DHFHit_t*> points, float xc, float yc) {
  z_mean = 0.0f;
  phi_mean = 0.0f;
  double x_last = -xc;
  double y_last = -yc;
  float phi_last = 0.0f;
  for (DHFHit_t* hit : points) {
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
  return NOERROR;
}

jerror_t DHelicalFit::GuessChargeFromCircleFit() {
  if (hits.empty()) return NOERROR;
  int negative_side = 0;
  for (const DHFHit_t* hit : hits) {
    if (static_cast<double>(hit->x) * y0 - static_cast<double>(hit->y) * x0 < 0.0) ++negative_side;
  }
  if (negative_side > GetNhits() / 2) {
    h = -1.0f;
    double turned = phi + M_PI;
    if (turned > kTwoPi) turned -= kTwoPi;
    phi = static_cast<float>(turned);
  }
  return NOERROR;
}

// The points' z predicts their phase on the circle, Phi1 +- (z - z0) / (r0 tanl); the sign whose
// predicted positions lie nearer the points gives the sense of rotation.
void DHelicalFit::FindSenseOfRotation() {
  const int n = GetNhits();
  if (n < 2) {
    h = 1.0f;
    return;
  }
  const DHFHit_t* reference = hits[n - 1];
  if (n == 2) {
    reference = hits[1];
  } else {
    for (int i = 1; i < n - 1; ++i) {
      if (std::fabs(hits[i]->z - hits[i - 1]->z) > 0.01 &&
          std::fabs(hits[i]->z - hits[i + 1]->z) > 0.01) {
        reference = hits[i];
        break;
      }
    }
  }
  const float Phi1 = std::atan2(reference->y - y0, reference->x - x0);
  const float z0 = reference->z;
  const float r0_tanl = r0 * tanl;

  double plus_sum = 0.0, minus_sum = 0.0;
  for (const DHFHit_t* hit : hits) {
    const double dphi = (hit->z - z0) / r0_tanl;
    for (const int sign : {+1, -1}) {
      const double phase = Phi1 + sign * dphi;
      const double dx = x0 + r0 * std::cos(phase) - hit->x;
      const double dy = y0 + r0 * std::sin(phase) - hit->y;
      const double d2 = dx * dx + dy * dy;
      const double var =
          (dx * dx * hit->covx + dy * dy * hit->covy + 2.0 * dx * dy * hit->covxy) / d2;
      (sign > 0 ? plus_sum : minus_sum) += d2 / var;
    }
  }
  h = plus_sum > minus_sum ? -1.0f : 1.0f;
}

jerror_t DHelicalFit::Print() const {
  std::cout << "-- DHelicalFit Params ---------------" << std::endl;
  std::cout << "          x0 = " << x0 << std::endl;
  std::cout << "          y0 = " << y0 << std::endl;
  std::cout << "           h = " << h << std::endl;
  std::cout << "         phi = " << phi << std::endl;
  std::cout << "       theta = " << theta << std::endl;
  std::cout << "    z_vertex = " << z_vertex << std::endl;
  std::cout << "       chisq = " << chisq << std::endl;
  std::cout << "chisq_source = " << SourceName(chisq_source) << std::endl;
  return NOERROR;
}

jerror_t DHelicalFit::Dump() const {
  Print();
  for (const DHFHit_t* hit : hits) {
    std::cout << " x=" << hit->x << " y=" << hit->y << " z=" << hit->z
              << " phi_circle=" << hit->phi_circle << " chisq=" << hit->chisq << std::endl;
  }
  return NOERROR;
}

jerror_t DHelicalFit::PrintChiSqVector() const {
  std::cout << "Chisq vector from DHelicalFit: (source=" << SourceName(chisq_source) << ")"
            << std::endl;
  std::cout << "----------------------------" << std::endl;
  for (size_t i = 0; i < hits.size(); ++i)
    std::cout << i << "  " << hits[i]->chisq << std::endl;
  std::cout << "Total: " << chisq << std::endl << std::endl;
  return NOERROR;
}
