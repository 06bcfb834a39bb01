// Tracks of known truth for the Kalman fitter: an analytic helix in a uniform solenoid field
// (no material), crossing the shipped central and forward chambers, with the hits a chamber
// would give: central drift times from the drift table and resolution of the default
// calibration, forward pseudo-points with their strip coordinate smeared and shifted by the
// Lorentz deflection of the default calibration and the drift time of the wire's distance,
// smeared by the forward wires' resolution. Seeds are fixed.
#ifndef TESTS_TRACKING_KALMANTESTKIT_H
#define TESTS_TRACKING_KALMANTESTKIT_H

#include "HelixTruth.h"

#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD_ALT1.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kalman_test {

constexpr double kC = 29.9792458;  // cm/ns
/// The default calibration's central drift table: t = 1131 d^2 + 140.7 d^4 ns, d in cm, and its
/// resolution sigma = 1.2/(t + 1) + 0.013 cm, t in ns, from 40 ns on; nearer the wire,
/// where that curve would grow without bound, its tangent at 40 ns (about 700 um at the wire).
/// A drift time tells how far from the wire, not on which side: the distance, smeared by sigma,
/// is seen folded at the wire, as the sample generator's straws see it.
inline double DriftTime(double d) {
  return 1131.0 * d * d + 140.7 * d * d * d * d;
}
inline double DriftSigma(double t) {
  if (t >= 40.0) return 1.2 / (t + 1.0) + 0.013;
  return 1.2 / 41.0 + 0.013 - 1.2 * (t - 40.0) / 1681.0;
}
/// The default calibration's forward wires: drift time t = 1279 d^2 - 1158 d^4 ns, d in cm,
/// and the spread of the distance, 1.1 sigma with sigma = 0.008993/(t + 0.001) + 0.006051 -
/// 1.118e-5 t - 1.658e-6 t^2 + 2.036e-8 t^3 cm, t from 1 ns on.
inline double WireDriftTime(double d) {
  return 1279.0 * d * d - 1158.0 * d * d * d * d;
}
inline double WireDriftSigma(double t) {
  t = std::max(t, 1.0);
  return 1.1 * (0.008993 / (t + 0.001) + 0.006051 - 1.118e-5 * t - 1.658e-6 * t * t +
                2.036e-8 * t * t * t);
}
/// Lorentz deflection of the default calibration in a field along z: nr = 0.087 Bz.
constexpr double kLorentzNrPerTesla = 0.087;
constexpr double kStrawRadius = 0.78;
/// Strip resolution of the pseudo-points along the wire, cm.
constexpr double kStripSigma = 0.02;

/// An application with a uniform field, one event loop, and the chambers' wires.
class Detector {
 public:
  explicit Detector(double Bz, std::vector<std::string> parameters = {}) : Bz_(Bz) {
    std::vector<std::string> args = {"test_TRACKING_kalman",
                                     "-PBFIELD_MAP=Const:" + std::to_string(Bz)};
    for (const std::string& p : parameters)
      args.push_back("-P" + p);
    for (const auto& arg : args)
      storage_.emplace_back(arg.begin(), arg.end() + 1);
    for (auto& text : storage_)
      argv_.push_back(text.data());
    argv_.push_back(nullptr);
    app = std::make_unique<DApplication>(static_cast<int>(args.size()), argv_.data());
    app->Init();
    loop = std::make_unique<mota::JEventLoop>(app.get());
    loop->GetJEvent().SetRunNumber(1);
    DGeometry* geom = app->GetDGeometry(1);
    geom->GetCDCWires(rings_);
    geom->GetFDCWires(layers_);
    double dz, rmin, rmax;
    geom->GetCDCEndplate(endplate_z_, dz, rmin, rmax);
    endplate_z_ -= 0.5 * dz;
  }
  ~Detector() {
    for (auto& ring : rings_) {
      for (DCDCWire* wire : ring)
        delete wire;
    }
    for (auto& layer : layers_) {
      for (DFDCWire* wire : layer)
        delete wire;
    }
  }
  double Bz() const { return Bz_; }
  const std::vector<std::vector<DCDCWire*>>& Rings() const { return rings_; }
  const std::vector<std::vector<DFDCWire*>>& Layers() const { return layers_; }
  double EndplateZ() const { return endplate_z_; }

  std::unique_ptr<DApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;

 private:
  double Bz_;
  std::vector<std::vector<char>> storage_;
  std::vector<char*> argv_;
  std::vector<std::vector<DCDCWire*>> rings_;
  std::vector<std::vector<DFDCWire*>> layers_;
  double endplate_z_ = 0.0;
};

/// One thrown track and the hits it made.
struct Track {
  DVector3 x0, p0;
  double q = 1.0, mass = 0.13957, t0 = 0.0;
  /// Position and momentum where the track reaches the innermost ring (with energy loss).
  DVector3 x_chamber, p_chamber;
  std::deque<DCDCTrackHit> cdc;
  std::deque<DFDCPseudo> fdc;
  std::vector<const DCDCTrackHit*> cdc_hits;
  std::vector<const DFDCPseudo*> fdc_hits;
};

/// Closest approach of the helix to a wire line near path length s_guess.
inline double DocaToWire(const swim_test::HelixTruth& helix, const DCoordinateSystem& wire,
                         double s_guess, double& s_doca) {
  auto dist2 = [&](double s) {
    const DVector3 d = helix.Position(s) - wire.origin;
    return d.Cross(wire.udir).Mag2();
  };
  s_doca = swim_test::HelixTruth::Minimum(dist2, s_guess - 6.0, s_guess + 6.0);
  return std::sqrt(dist2(s_doca));
}

/// Makes the hits of `track` in `detector`; smearing from `rng` when `smear`.
inline void MakeHits(const Detector& detector, Track& track, std::mt19937_64& rng,
                     bool smear = true) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  const swim_test::HelixTruth helix(track.x0, track.p0, track.q, detector.Bz());
  const double p = track.p0.Mag();
  const double beta = p / std::sqrt(p * p + track.mass * track.mass);

  // Central rings: the first crossing of each ring's radius, then the straws around it.
  double s = 0.0;
  for (const auto& ring : detector.Rings()) {
    if (ring.empty()) continue;
    const double ring_r = ring[0]->origin.Perp();
    while (s < 400.0 && helix.Position(s).Perp() < ring_r)
      s += 0.25;
    const DVector3 at = helix.Position(s);
    if (s >= 400.0 || at.Z() > detector.EndplateZ() || at.Z() < 17.0) break;
    for (const DCDCWire* wire : ring) {
      // Only straws within a few cm of the crossing can be near the track.
      const DVector3 wire_at =
          wire->origin + ((at.Z() - wire->origin.Z()) / wire->udir.Z()) * wire->udir;
      if ((DVector2(wire_at.X(), wire_at.Y()) - DVector2(at.X(), at.Y())).Mod() > 3.0) continue;
      double s_doca = 0.0;
      const double doca = DocaToWire(helix, *wire, s, s_doca);
      if (doca >= kStrawRadius) continue;
      const double t_true = DriftTime(doca);
      double d = doca;
      if (smear) d = std::fabs(doca + DriftSigma(t_true) * gauss(rng));
      DCDCTrackHit& hit = track.cdc.emplace_back();
      hit.wire = wire;
      hit.is_stereo = wire->stereo != 0.0;
      hit.dist = d;
      hit.tdrift = track.t0 + s_doca / (beta * kC) + DriftTime(d);
    }
  }

  // Forward planes: the crossing of each layer, the nearest wire, the strips along it.
  const double nr = kLorentzNrPerTesla * detector.Bz();
  const bool forward = track.p0.Z() > 0.3 * p;  // tracks that reach the forward chambers
  // A track that leaves the central chamber through its outer radius ends in the calorimeter
  // beyond it: the helix's later turns make no forward hits.
  double s_leaves = 1e9;
  if (forward && !detector.Rings().empty() && !detector.Rings().back().empty()) {
    const double outer_r = detector.Rings().back()[0]->origin.Perp() + 1.0;
    for (double step = 0.0; step < 1200.0; step += 0.5) {
      if (helix.Position(step).Perp() > outer_r) {
        s_leaves = step;
        break;
      }
    }
  }
  for (const auto& layer : detector.Layers()) {
    if (!forward) break;
    if (layer.empty()) continue;
    const double z = layer[0]->origin.Z();
    const double sz = (z - track.x0.Z()) * p / track.p0.Z();
    if (!(sz > 0.0) || sz > s_leaves) continue;
    const DVector3 at = helix.Position(sz);
    if (at.Perp() > 48.0 || at.Perp() < 3.5) continue;
    const DVector3 dir = helix.Direction(sz);
    const DFDCWire* nearest = nullptr;
    double best = 1e9;
    double best_u = 0.0;
    for (const DFDCWire* wire : layer) {
      const double cosa = wire->udir.Y(), sina = wire->udir.X();
      const double uwire = wire->origin.X() * cosa - wire->origin.Y() * sina;
      const double u = at.X() * cosa - at.Y() * sina;
      if (std::fabs(u - uwire) < best) {
        best = std::fabs(u - uwire);
        nearest = wire;
        best_u = uwire;
      }
    }
    if (!nearest || best > 0.5) continue;
    const double cosa = nearest->udir.Y(), sina = nearest->udir.X();
    const double tx = dir.X() / dir.Z(), ty = dir.Y() / dir.Z();
    const double u = at.X() * cosa - at.Y() * sina;
    const double v = at.X() * sina + at.Y() * cosa;
    const double tu = tx * cosa - ty * sina, tv = tx * sina + ty * cosa;
    const double alpha = std::atan(tu);
    const double doca = (u - best_u) * std::cos(alpha);
    // The avalanche sits on the wire: the strips see the point moved along the wire by the
    // Lorentz angle and by the track's slope along the wire over the drift.
    const double shift = doca * (nr * std::cos(alpha) - tv * std::sin(alpha));
    DFDCPseudo& point = track.fdc.emplace_back();
    point.wire = nearest;
    point.w = best_u;
    point.s = v + shift + (smear ? kStripSigma * gauss(rng) : 0.0);
    point.ds = kStripSigma;
    double drift = std::fabs(doca);
    if (smear) drift = std::fabs(drift + WireDriftSigma(WireDriftTime(drift)) * gauss(rng));
    point.time = track.t0 + sz / (beta * kC) + WireDriftTime(drift);
    point.xy.Set(at.X(), at.Y());
  }
  for (const DCDCTrackHit& hit : track.cdc)
    track.cdc_hits.push_back(&hit);
  for (const DFDCPseudo& point : track.fdc)
    track.fdc_hits.push_back(&point);
}

/// Bethe's mean loss, GeV per cm, of a particle of momentum p (GeV/c) and mass m (GeV) in matter
/// of the maps' K rho Z/A (GeV/cm, half of 0.307075 MeV cm^2/g times rho Z/A) and ln(I / GeV):
///   -dE/dx = 2 K rho Z/A / beta^2 (ln(2 me c^2 bg^2 Tmax) / 2 - ln I - beta^2),
///   Tmax = 2 me c^2 bg^2 / (1 + 2 gamma me/m + (me/m)^2),
/// with no density effect (negligible below bg = 1, and in hydrogen below bg = 2.5).
inline double BetheLoss(double p, double m, double K_rho_Z_over_A, double LnI) {
  const double E = std::sqrt(p * p + m * m);
  const double beta2 = p * p / (E * E);
  const double bg2 = p * p / (m * m);
  const double me = 0.000511;
  const double ratio = me / m;
  const double Tmax = 2.0 * me * bg2 / (1.0 + 2.0 * std::sqrt(1.0 + bg2) * ratio + ratio * ratio);
  return K_rho_Z_over_A / beta2 * (std::log(2.0 * me * bg2 * Tmax) - 2.0 * LnI - 2.0 * beta2);
}

/// A track slowed down by the material of the detector's material maps: stepped in 0.05 cm
/// steps in the uniform field, losing at each step the mean energy of the Bethe formula
/// (BetheLoss), with the hits of its central rings at the closest approach found by a parabola
/// through the squared distances of the three nearest points.
inline void MakeHitsWithEnergyLoss(const Detector& detector, Track& track, std::mt19937_64& rng) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  const DGeometry* geom = detector.app->GetDGeometry(1);
  constexpr double kStep = 0.05;
  struct Point {
    DVector3 x, p;
    double t;
  };
  std::vector<Point> path;
  DVector3 x = track.x0, p = track.p0;
  double t = track.t0;
  unsigned int last_index = 0;
  while (x.Perp() < 62.0 && x.Z() < detector.EndplateZ() && p.Mag() > 0.05) {
    path.push_back({x, p, t});
    double K = 0, rhoZ = 0, LnI = 0, c2c = 0, c2a = 0, c2corr = 0;
    double dEdx = 0.0;
    const double pmag = p.Mag();
    const double E = std::sqrt(pmag * pmag + track.mass * track.mass);
    const double beta2 = pmag * pmag / (E * E);
    if (geom->FindMatKalman(x, K, rhoZ, LnI, c2c, c2a, c2corr, last_index) == NOERROR && K > 0)
      dEdx = BetheLoss(pmag, track.mass, K, LnI);
    // Turn about z by the curvature at this momentum, then lose dp = (E/p) dE.
    const double kappa = swim_test::kPtPerTeslaCm * track.q * detector.Bz() / pmag;
    DVector3 dir = p.Unit();
    DVector3 mid = dir;
    mid.RotateZ(-0.5 * kappa * kStep);
    x += kStep * mid;
    dir.RotateZ(-kappa * kStep);
    t += kStep / (std::sqrt(beta2) * kC);
    p = (pmag - E / pmag * dEdx * kStep) * dir;
  }
  for (const auto& ring : detector.Rings()) {
    if (ring.empty()) continue;
    const double ring_r = ring[0]->origin.Perp();
    size_t i = 0;
    while (i < path.size() && path[i].x.Perp() < ring_r)
      i++;
    if (i + 2 >= path.size()) break;
    if (track.cdc.empty()) {
      track.x_chamber = path[i].x;
      track.p_chamber = path[i].p;
    }
    for (const DCDCWire* wire : ring) {
      const DVector3& at = path[i].x;
      const DVector3 wire_at =
          wire->origin + ((at.Z() - wire->origin.Z()) / wire->udir.Z()) * wire->udir;
      if ((wire_at - at).Perp() > 3.0) continue;
      auto dist2 = [&](size_t j) { return (path[j].x - wire->origin).Cross(wire->udir).Mag2(); };
      size_t best = i;
      for (size_t j = i > 120 ? i - 120 : 1; j + 1 < path.size() && j < i + 120; j++) {
        if (dist2(j) < dist2(best)) best = j;
      }
      if (best == 0 || best + 1 >= path.size()) continue;
      const double f0 = dist2(best - 1), f1 = dist2(best), f2 = dist2(best + 1);
      const double curv = f0 - 2.0 * f1 + f2;
      const double offset = curv > 0 ? 0.5 * (f0 - f2) / curv : 0.0;
      const double doca2 = f1 - 0.25 * (f0 - f2) * offset;
      const double doca = std::sqrt(std::max(doca2, 0.0));
      if (doca >= kStrawRadius) continue;
      const double d = std::fabs(doca + DriftSigma(DriftTime(doca)) * gauss(rng));
      DCDCTrackHit& hit = track.cdc.emplace_back();
      hit.wire = wire;
      hit.is_stereo = wire->stereo != 0.0;
      hit.dist = d;
      hit.tdrift = path[best].t + offset * kStep / kC + DriftTime(d);
    }
  }
  for (const DCDCTrackHit& hit : track.cdc)
    track.cdc_hits.push_back(&hit);
}

/// A track of momentum p (GeV/c) at polar angle theta and azimuth phi from (0, 0, 65) cm.
inline Track Thrown(double p, double theta, double phi, double q, double mass = 0.13957) {
  Track track;
  track.x0.SetXYZ(0.0, 0.0, 65.0);
  track.p0.SetMagThetaPhi(p, theta, phi);
  track.q = q;
  track.mass = mass;
  return track;
}

/// The seed of a fit: the momentum 10% off and turned by 20 mrad.
inline DVector3 Seed(const Track& track, double scale = 1.1) {
  DVector3 seed = track.p0 * scale;
  seed.SetTheta(seed.Theta() + 0.02);
  return seed;
}

/// Fits the track's hits from the seed: the fitter's status.
inline DTrackFitter::fit_status_t Fit(DTrackFitter& fitter, const Track& track,
                                      DTrackFitter::fit_type_t type, const DVector3& seed) {
  fitter.Reset();
  fitter.SetFitType(type);
  fitter.AddHits(track.cdc_hits);
  fitter.AddHits(track.fdc_hits);
  return fitter.FitTrack(track.x0, seed, track.q, track.mass, track.t0, SYS_TOF);
}

/// A least-squares fit of a track's central hits by a helix in the uniform field, independent
/// of the Kalman fitter and told what the hits alone cannot say: on which side of each wire the
/// thrown track passed. Parameters a = (q/pt, phi, tanl, D, z) at the closest approach to the
/// beam line, where the track stands at (-D sin phi, D cos phi, z); each hit measures the
/// distance d of its drift time, signed by the thrown side u (the unit vector from the wire to
/// the thrown track's closest approach), against the helix's offset from the wire along u, with
/// the resolution the hits were smeared by. Gauss-Newton steps from the thrown state; `error`
/// holds the square roots of the diagonal of the inverse of the hits' information.
struct HelixFit {
  bool ok = false;
  double p = 0.0, q_over_pt = 0.0, q_over_pt_error = 0.0;
  double a[5] = {}, error[5] = {};
  /// The covariance of a: the inverse of the hits' information.
  DMatrix5x5 cov;
};
inline HelixFit LeastSquaresHelix(const Detector& detector, const Track& track) {
  using swim_test::HelixTruth;
  const double Bz = detector.Bz();
  auto helix_of = [&](const double a[5]) {
    const double pt = 1.0 / std::fabs(a[0]);
    const DVector3 x(-a[3] * std::sin(a[1]), a[3] * std::cos(a[1]), a[4]);
    const DVector3 p(pt * std::cos(a[1]), pt * std::sin(a[1]), pt * a[2]);
    return HelixTruth(x, p, a[0] > 0 ? 1.0 : -1.0, Bz);
  };
  // The offset of the helix at path s from the wire, perpendicular to the wire.
  auto offset = [](const HelixTruth& helix, const DCDCWire& wire, double s) {
    const DVector3 d = helix.Position(s) - wire.origin;
    return d - d.Dot(wire.udir) * wire.udir;
  };
  // The thrown state at the closest approach to the beam line, s (transverse) from the vertex.
  double a[5];
  const double cosphi = std::cos(track.p0.Phi()), sinphi = std::sin(track.p0.Phi());
  const double s0 = -(track.x0.X() * cosphi + track.x0.Y() * sinphi);
  a[0] = track.q / track.p0.Perp();
  a[1] = track.p0.Phi() - swim_test::kPtPerTeslaCm * a[0] * Bz * s0;
  a[2] = std::tan(M_PI_2 - track.p0.Theta());
  a[3] = track.x0.Y() * cosphi - track.x0.X() * sinphi;
  a[4] = track.x0.Z() + s0 * a[2];
  const HelixTruth thrown = helix_of(a);
  struct Measured {
    const DCDCWire* wire;
    DVector3 side;
    double d, sigma, s;
  };
  std::vector<Measured> hits;
  for (const DCDCTrackHit& hit : track.cdc) {
    double s = 0.0;
    const double guess = hit.wire->origin.Perp() / std::sin(track.p0.Theta());
    const double doca = DocaToWire(thrown, *hit.wire, guess, s);
    hits.push_back(
        {hit.wire, offset(thrown, *hit.wire, s).Unit(), hit.dist, DriftSigma(DriftTime(doca)), s});
  }
  if (hits.size() < 6) return {};
  DMatrix5x5 weight;
  for (int iteration = 0; iteration < 4; iteration++) {
    const HelixTruth helix = helix_of(a);
    DMatrix5x5 JWJ;
    DMatrix5x1 JWr;
    for (Measured& hit : hits) {
      DocaToWire(helix, *hit.wire, hit.s, hit.s);
      const double residual = hit.d - offset(helix, *hit.wire, hit.s).Dot(hit.side);
      double row[5];
      for (int j = 0; j < 5; j++) {
        const double h = j == 0 ? 1e-6 * std::fabs(a[0]) : 1e-6;
        double up[5], down[5];
        std::copy(a, a + 5, up);
        std::copy(a, a + 5, down);
        up[j] += h;
        down[j] -= h;
        row[j] = (offset(helix_of(up), *hit.wire, hit.s).Dot(hit.side) -
                  offset(helix_of(down), *hit.wire, hit.s).Dot(hit.side)) /
                 (2.0 * h);
      }
      const double w = 1.0 / (hit.sigma * hit.sigma);
      for (int i = 0; i < 5; i++) {
        JWr(i) += row[i] * w * residual;
        for (int j = 0; j < 5; j++)
          JWJ(i, j) += row[i] * w * row[j];
      }
    }
    weight = JWJ.InvertSym();
    const DMatrix5x1 step = weight * JWr;
    for (int i = 0; i < 5; i++)
      a[i] += step(i);
  }
  HelixFit fit;
  fit.ok = std::isfinite(a[0]) && weight(0, 0) > 0.0;
  fit.p = std::sqrt(1.0 + a[2] * a[2]) / std::fabs(a[0]);
  fit.q_over_pt = a[0];
  fit.q_over_pt_error = std::sqrt(weight(0, 0));
  for (int i = 0; i < 5; i++) {
    fit.a[i] = a[i];
    fit.error[i] = std::sqrt(std::max(0.0, weight(i, i)));
  }
  fit.cov = weight;
  return fit;
}

}  // namespace kalman_test

#endif  // TESTS_TRACKING_KALMANTESTKIT_H
