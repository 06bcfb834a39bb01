#include <TRACKING/finding/DQuickFit.h>
#include <TRACKING/finding/DRiemannFit.h>
#include <TRACKING/finding/HelixFitSteps.h>
#include <units.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

using helix_fit::Wrapped;

/// The fixed field of the momentum estimates, tesla, and the curvature constant, GeV/c/T/cm.
constexpr float kFixedBz = -2.0f;
constexpr double kCurvature = k_pt_per_tesla_cm;

/// The beam point of the Riemann fit sits at the target centre, cm.
constexpr double kBeamPointZ = 65.0;

}  // namespace

bool DQFHitLessThanZ_C(DQFHit_t* const& a, DQFHit_t* const& b) {
  return a->z < b->z;
}

DQuickFit::DQuickFit()
    : x0(0.0f),
      y0(0.0f),
      r0(0.0f),
      q(0.0f),
      p(0.0f),
      p_trans(0.0f),
      phi(0.0f),
      theta(0.0f),
      z_vertex(0.0f),
      chisq(0.0f),
      dzdphi(0.0f),
      chisq_source(NOFIT),
      normal(0.0, 0.0, 0.0),
      c_origin(0.0),
      bfield(nullptr),
      Bz_avg(0.0f),
      z_mean(0.0f),
      phi_mean(0.0f) {}

DQuickFit::DQuickFit(const DQuickFit& other) : DQuickFit() {
  Copy(other);
}

DQuickFit& DQuickFit::operator=(const DQuickFit& other) {
  if (this != &other) Copy(other);
  return *this;
}

DQuickFit::~DQuickFit() {
  Clear();
}

void DQuickFit::Copy(const DQuickFit& other) {
  x0 = other.x0;
  y0 = other.y0;
  r0 = other.r0;
  q = other.q;
  p = other.p;
  p_trans = other.p_trans;
  phi = other.phi;
  theta = other.theta;
  z_vertex = other.z_vertex;
  chisq = other.chisq;
  dzdphi = other.dzdphi;
  chisq_source = other.chisq_source;
  bfield = other.bfield;
  Bz_avg = other.Bz_avg;
  z_mean = other.z_mean;
  phi_mean = other.phi_mean;
  helix_fit::AppendCopies(hits, other.hits);
}

jerror_t DQuickFit::Clear() {
  helix_fit::DeletePoints(hits);
  return NOERROR;
}

jerror_t DQuickFit::AddHitXYZ(float x, float y, float z) {
  hits.push_back(new DQFHit_t{x, y, z, 0.0f, 0.0f});
  return NOERROR;
}

jerror_t DQuickFit::AddHit(float r, float phi_hit, float z) {
  return AddHitXYZ(r * std::cos(phi_hit), r * std::sin(phi_hit), z);
}

jerror_t DQuickFit::PruneHit(int idx) {
  return helix_fit::DeletePoint(hits, idx) ? NOERROR : VALUE_OUT_OF_RANGE;
}

jerror_t DQuickFit::FitCircle() {
  chisq_source = NOFIT;
  if (!helix_fit::CircleThroughOrigin(hits, x0, y0)) return UNRECOVERABLE_ERROR;
  q = 1.0f;
  Bz_avg = kFixedBz;
  r0 = std::sqrt(x0 * x0 + y0 * y0);
  p_trans = static_cast<float>(std::fabs(r0 * Bz_avg * kCurvature));
  phi = Wrapped(std::atan2(static_cast<double>(y0), static_cast<double>(x0)) - M_PI_2);
  ChisqCircle();
  chisq_source = CIRCLE;
  return NOERROR;
}

double DQuickFit::ChisqCircle() {
  chisq = 0.0f;
  for (DQFHit_t* hit : hits) {
    const float dx = hit->x - x0;
    const float dy = hit->y - y0;
    const float c = std::sqrt(dx * dx + dy * dy) - r0;
    hit->chisq = c * c;
    chisq += hit->chisq;
  }
  return chisq;
}

jerror_t DQuickFit::FitCircleStraightTrack() {
  phi = helix_fit::MeanDirection(hits);
  SearchPtrans(9.0, 0.5);
  return NOERROR;
}

void DQuickFit::SearchPtrans(double ptrans_max, double ptrans_step) {
  const helix_fit::TangentCircle best =
      helix_fit::ScanTangentCircles(*this, ptrans_max, ptrans_step);
  if (best.side != 0.0f) {
    q = best.side;
    p_trans = static_cast<float>(best.ptrans);
  }
}

// With hit_max rotated onto the U axis, the centre of the circle through the origin, hit_max
// (U2, 0) and hit_mid (U1, V1) is U0 = U2 / 2, V0 = (U1^2 + V1^2 - U1 U2) / (2 V1).
void DQuickFit::QuickPtrans() {
  const DQFHit_t* hit_max = nullptr;
  double R2max = 0.0;
  for (const DQFHit_t* hit : hits) {
    const double R2 = static_cast<double>(hit->x) * hit->x + static_cast<double>(hit->y) * hit->y;
    if (R2 > R2max) {
      R2max = R2;
      hit_max = hit;
    }
  }
  if (!hit_max) return;
  const double Rmax = std::sqrt(R2max);

  const DQFHit_t* hit_mid = nullptr;
  double best_offset = 0.5 * Rmax;
  for (const DQFHit_t* hit : hits) {
    const double R =
        std::sqrt(static_cast<double>(hit->x) * hit->x + static_cast<double>(hit->y) * hit->y);
    const double offset = std::fabs(R - 0.5 * Rmax);
    if (offset < best_offset) {
      best_offset = offset;
      hit_mid = hit;
    }
  }
  if (!hit_mid) return;

  const double x2 = hit_max->x, y2 = hit_max->y;
  const double r2 = std::sqrt(x2 * x2 + y2 * y2);
  const double cos_phi = x2 / r2;
  const double sin_phi = y2 / r2;
  const double x1 = hit_mid->x, y1 = hit_mid->y;
  const double U1 = x1 * cos_phi + y1 * sin_phi;
  const double V1 = y1 * cos_phi - x1 * sin_phi;
  const double U2 = x2 * cos_phi + y2 * sin_phi;
  const double U0 = U2 / 2.0;
  const double V0 = (U1 * U1 + V1 * V1 - U1 * U2) / (2.0 * V1);
  x0 = static_cast<float>(U0 * cos_phi - V0 * sin_phi);
  y0 = static_cast<float>(U0 * sin_phi + V0 * cos_phi);
  r0 = std::sqrt(x0 * x0 + y0 * y0);
  p_trans = static_cast<float>(std::fabs(r0 * (-2.0 * kCurvature)));
  q = V1 > 0.0 ? -1.0f : 1.0f;
}

jerror_t DQuickFit::FitCircleRiemann(double BeamRMS) {
  chisq_source = NOFIT;
  DRiemannFit riemann;
  for (const DQFHit_t* hit : hits)
    riemann.AddHitXYZ(hit->x, hit->y, hit->z);
  const double beam_var = BeamRMS * BeamRMS;
  riemann.AddHit(0.0, 0.0, kBeamPointZ, beam_var, beam_var, 0.0);
  const jerror_t error = riemann.FitCircle(BeamRMS);
  if (error != NOERROR) return error;

  x0 = static_cast<float>(riemann.xc);
  y0 = static_cast<float>(riemann.yc);
  r0 = static_cast<float>(riemann.rc);
  riemann.GetPlaneParameters(c_origin, normal);
  Bz_avg = kFixedBz;
  q = 1.0f;
  p_trans = static_cast<float>(std::fabs(std::sqrt(x0 * x0 + y0 * y0) * Bz_avg * kCurvature));
  phi = Wrapped(std::atan2(static_cast<double>(y0), static_cast<double>(x0)) - M_PI_2);
  ChisqCircle();
  chisq_source = CIRCLE;
  return NOERROR;
}

jerror_t DQuickFit::GuessChargeFromCircleFit() {
  if (helix_fit::PointsOnNegativeSide(hits, x0, y0) > GetNhits() / 2) {
    q = -1.0f;
    phi = helix_fit::Reversed(phi);
  }
  return NOERROR;
}

jerror_t DQuickFit::FitTrack() {
  std::sort(hits.begin(), hits.end(), DQFHitLessThanZ_C);
  FitCircle();
  helix_fit::FillPhiCircle(hits, x0, y0, z_mean, phi_mean);
  dzdphi = helix_fit::SlopeOfZAgainstTurningAngle(hits, z_mean, phi_mean);
  z_vertex = z_mean - dzdphi * phi_mean;
  return FillTrackParams();
}

jerror_t DQuickFit::FitLine_FixedZvertex(float z_vertex_in) {
  std::sort(hits.begin(), hits.end(), DQFHitLessThanZ_C);
  z_vertex = z_vertex_in;
  helix_fit::FillPhiCircle(hits, x0, y0, z_mean, phi_mean);
  const float r0_origin = std::sqrt(x0 * x0 + y0 * y0);
  dzdphi =
      static_cast<float>(helix_fit::CotThetaThroughVertex(hits, r0_origin, z_vertex) * r0_origin);
  return FillTrackParams();
}

jerror_t DQuickFit::FitTrack_FixedZvertex(float z_vertex_in) {
  FitCircle();
  return FitLine_FixedZvertex(z_vertex_in);
}

jerror_t DQuickFit::FillTrackParams() {
  helix_fit::TrackParams(x0, y0, dzdphi, z_vertex, z_mean, theta, phi, q);
  chisq_source = TRACK;
  p = std::fabs(p_trans / std::sin(theta));
  return NOERROR;
}

jerror_t DQuickFit::Print() const {
  std::cout << "-- DQuickFit Params ---------------" << std::endl;
  std::cout << "          x0 = " << x0 << std::endl;
  std::cout << "          y0 = " << y0 << std::endl;
  std::cout << "           q = " << q << std::endl;
  std::cout << "           p = " << p << std::endl;
  std::cout << "     p_trans = " << p_trans << std::endl;
  std::cout << "         phi = " << phi << std::endl;
  std::cout << "       theta = " << theta << std::endl;
  std::cout << "    z_vertex = " << z_vertex << std::endl;
  std::cout << "       chisq = " << chisq << std::endl;
  std::cout << "chisq_source = " << helix_fit::ChiSqSourceName(chisq_source) << std::endl;
  std::cout << "     Bz(avg) = " << Bz_avg << std::endl;
  return NOERROR;
}

jerror_t DQuickFit::Dump() const {
  Print();
  helix_fit::DumpPoints(hits);
  return NOERROR;
}

jerror_t DQuickFit::PrintChiSqVector() const {
  helix_fit::PrintChiSqVector("Chisq vector from DQuickFit: (source=", chisq_source, hits, chisq);
  return NOERROR;
}
