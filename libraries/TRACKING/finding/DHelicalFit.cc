#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/HelixFitSteps.h>

#include <DCDCWire.h>
#include <FDC/DFDCPseudo.h>

#include <cmath>
#include <iostream>

namespace {

using helix_fit::Wrapped;

/// Variances of a pseudo-point across and along its wire, cm^2.
constexpr double kVarPseudoU = 0.08333;
constexpr double kVarPseudoV = 0.0075;

/// Variance of a stereo-wire crossing in x and y, cm^2.
constexpr double kVarStereoCrossing = 0.213;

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
  helix_fit::AppendCopies(hits, other.hits);
}

jerror_t DHelicalFit::Clear() {
  helix_fit::DeletePoints(hits);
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
  return helix_fit::DeletePoint(hits, idx) ? NOERROR : VALUE_OUT_OF_RANGE;
}

jerror_t DHelicalFit::FitCircle() {
  chisq_source = NOFIT;
  ndof = GetNhits() - 2;
  if (!helix_fit::CircleThroughOrigin(hits, x0, y0)) return UNRECOVERABLE_ERROR;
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
  phi = helix_fit::MeanDirection(hits);
  SearchPtrans(9.0, 0.5);
  return NOERROR;
}

// The scan leaves chisq and the points' chisq at the values of the last circle evaluated.
void DHelicalFit::SearchPtrans(double ptrans_max, double ptrans_step) {
  const helix_fit::TangentCircle best =
      helix_fit::ScanTangentCircles(*this, ptrans_max, ptrans_step);
  if (best.side != 0.0f) h = best.side;
}

jerror_t DHelicalFit::Fill_phi_circle(std::vector<DHFHit_t*> points, float xc, float yc) {
  helix_fit::FillPhiCircle(points, xc, yc, z_mean, phi_mean);
  return NOERROR;
}

jerror_t DHelicalFit::GuessChargeFromCircleFit() {
  if (helix_fit::PointsOnNegativeSide(hits, x0, y0) > GetNhits() / 2) {
    h = -1.0f;
    phi = helix_fit::Reversed(phi);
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
  std::cout << "chisq_source = " << helix_fit::ChiSqSourceName(chisq_source) << std::endl;
  return NOERROR;
}

jerror_t DHelicalFit::Dump() const {
  Print();
  helix_fit::DumpPoints(hits);
  return NOERROR;
}

jerror_t DHelicalFit::PrintChiSqVector() const {
  helix_fit::PrintChiSqVector("Chisq vector from DHelicalFit: (source=", chisq_source, hits, chisq);
  return NOERROR;
}
