// Chamber hits of a charged track made from the analytic helix: central straws of every ring
// (axial and stereo) passed at a known distance, with the drift time that distance and the
// flight time give, and smeared by the straw resolution. Nothing here uses the code under test.
#ifndef TESTS_TRACKING_TRACKHITSKIT_H
#define TESTS_TRACKING_TRACKHITSKIT_H

#include "HelixTruth.h"

#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <ZTGEOMETRY/DApplication.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fit_test {

using swim_test::HelixTruth;

constexpr double kDriftVelocity = 0.0055;  ///< cm/ns, the linear drift of these hits
constexpr double kLightSpeed = 29.9792;    ///< cm/ns
constexpr double kStereoAngle = 0.1;       ///< rad
constexpr double kChamberCentreZ = 92.0;   ///< cm
constexpr double kStrawLength = 150.0;     ///< cm

/// Radius of ring `ring` (1 to 28), cm.
inline double RingRadius(int ring) {
  return 10.5 + 1.6 * (ring - 1);
}
/// Stereo angle of a ring: rings 5-12 and 17-24, alternating sign by four rings.
inline double RingStereo(int ring) {
  const bool stereo = (ring >= 5 && ring <= 12) || (ring >= 17 && ring <= 24);
  if (!stereo) return 0.0;
  return ((ring - 1) / 4) % 2 == 1 ? kStereoAngle : -kStereoAngle;
}
/// The straw resolution, cm, at drift distance x cm (the formula takes millimetres, clamped to
/// the straw): 0.066 cm at the wire, 0.011 cm at 4 mm.
inline double StrawSigma(double x) {
  const double d = std::clamp(10.0 * x, 0.0, 7.895);
  return (108.55 + 7.62391 * d + 556.176 * std::exp(-1.12566 * std::pow(d, 1.29645))) * 1.0e-4;
}

/// The central-chamber hits of one track.
struct CentralHits {
  std::deque<DCDCWire> wires;
  std::vector<std::unique_ptr<DCDCTrackHit>> owned;
  std::vector<const DCDCTrackHit*> hits;
  std::vector<double> true_doca;  ///< cm, per hit
};

/// One hit per ring the helix crosses, on a straw passed at a distance drawn in [0.05, 0.75] cm
/// (either side); `smear` scales the resolution added to the measured distance.
inline CentralHits MakeCentralHits(const HelixTruth& helix, double mass, std::mt19937& rng,
                                   double smear = 1.0, int first_ring = 1, int last_ring = 28) {
  CentralHits out;
  std::uniform_real_distribution<double> offset(0.05, 0.75);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double p = helix.Momentum(0.0).Mag();
  const double beta = p / std::sqrt(p * p + mass * mass);
  for (int ring = first_ring; ring <= last_ring; ++ring) {
    const double R = RingRadius(ring);
    const auto radius_minus_R = [&](double s) { return helix.Position(s).Perp() - R; };
    // The outgoing crossing: scan from the start for the first sign change.
    double s_cross = -1.0;
    for (double s = 0.5; s < 400.0; s += 0.5) {
      if (radius_minus_R(s) > 0.0) {
        s_cross = HelixTruth::Root(radius_minus_R, s - 0.5, s);
        break;
      }
    }
    if (s_cross < 0.0) break;
    const DVector3 P = helix.Position(s_cross);
    if (P.Z() < 17.0 || P.Z() > 167.0) break;
    const DVector3 T = helix.Direction(s_cross);
    const DVector3 radial(P.X() / P.Perp(), P.Y() / P.Perp(), 0.0);
    const DVector3 phi_hat(-radial.Y(), radial.X(), 0.0);
    const double stereo = RingStereo(ring);
    const DVector3 u = std::cos(stereo) * DVector3(0, 0, 1) + std::sin(stereo) * phi_hat;
    const DVector3 n = T.Cross(u).Unit();
    const double side = (rng() % 2) ? 1.0 : -1.0;
    const DVector3 through = P + side * offset(rng) * n;

    DCDCWire& wire = out.wires.emplace_back();
    wire.origin = through + ((kChamberCentreZ - through.Z()) / u.Z()) * u;
    wire.udir = u;
    wire.sdir = radial.Cross(u).Unit();
    wire.tdir = u.Cross(wire.sdir);
    wire.L = kStrawLength;
    wire.ring = ring;
    wire.straw = 1 + static_cast<int>(std::floor(100.0 * (P.Phi() + M_PI)));
    wire.stereo = static_cast<float>(stereo);
    wire.phi = static_cast<float>(wire.origin.Phi());

    const double s_doca = helix.ClosestToLine(wire.origin, u, s_cross - 5.0, s_cross + 5.0);
    const DVector3 d = helix.Position(s_doca) - wire.origin;
    const double doca = std::sqrt(std::max(0.0, d.Mag2() - std::pow(d.Dot(u), 2)));
    const double measured = doca + smear * StrawSigma(doca) * gauss(rng);
    const double tof = s_doca / (beta * kLightSpeed);

    auto hit = std::make_unique<DCDCTrackHit>();
    hit->wire = &wire;
    hit->is_stereo = stereo != 0.0;
    hit->tdrift = static_cast<float>(tof + measured / kDriftVelocity);
    hit->dist = static_cast<float>(kDriftVelocity * hit->tdrift);
    out.hits.push_back(hit.get());
    out.true_doca.push_back(doca);
    out.owned.push_back(std::move(hit));
  }
  return out;
}

/// An application of a uniform solenoid field Bz (tesla), with extra parameters.
inline std::unique_ptr<DApplication> MakeApplication(double Bz, std::vector<std::string> args) {
  static std::vector<std::vector<char>> storage;
  args.insert(args.begin(), "-PBFIELD_MAP=Const:" + std::to_string(Bz));
  args.insert(args.begin(), "test_TRACKING");
  storage.clear();
  std::vector<char*> argv;
  for (const auto& arg : args)
    storage.emplace_back(arg.begin(), arg.end() + 1);
  for (auto& text : storage)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  return std::make_unique<DApplication>(static_cast<int>(args.size()), argv.data());
}

/// Seed of a fit: the true momentum 10% high and turned by 20 mrad in theta and phi.
inline DVector3 OffsetSeed(const DVector3& p) {
  DVector3 seed = p;
  seed.SetMag(1.1 * p.Mag());
  seed.SetTheta(p.Theta() + 0.020);
  seed.SetPhi(p.Phi() + 0.020);
  return seed;
}

}  // namespace fit_test

#endif  // TESTS_TRACKING_TRACKHITSKIT_H
