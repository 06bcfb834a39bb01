// Forward-chamber pseudo-points of charged tracks from the beam line, made from the analytic
// helix of a uniform solenoid field, and one event loop that turns them into segments and
// forward candidates. Nothing here uses the code under test.
#ifndef TESTS_TRACKING_FORWARDTESTKIT_H
#define TESTS_TRACKING_FORWARDTESTKIT_H

#include "../FDC/FDCTestKit.h"
#include "TrackHitsKit.h"

#include <CDC/DCDCTrackHit.h>
#include <TRACKING/finding/DTrackCandidate_factory_FDCCathodes.h>
#include <TRACKING/finding/DTrackFinder.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace forward_test {

/// pt (GeV/c) per tesla and cm of radius.
constexpr double kLightFactor = 0.00299792458;

/// A track of charge q from (0, 0, z0) with momentum p (GeV/c) at polar angle theta and azimuth
/// phi (rad) in the uniform field Bz (T). Positive charges turn clockwise seen from +z when Bz is
/// positive: the sense h = -sign(q Bz). A track that slowed down on its way to the chambers
/// crosses them on a smaller circle, which no longer passes through the beam line: `shift`
/// moves the whole helix across the beam by that much (cm).
struct ForwardTrack {
  double q, p, theta, phi, z0, Bz;
  DVector2 shift{};

  double Pt() const { return p * std::sin(theta); }
  double R() const { return Pt() / (kLightFactor * std::fabs(Bz)); }
  double Sense() const { return q * Bz > 0.0 ? -1.0 : 1.0; }
  double Tanl() const { return std::cos(theta) / std::sin(theta); }
  /// Transverse arc length from the vertex to z.
  double ArcAt(double z) const { return (z - z0) / Tanl(); }
  DVector2 XY(double z) const {
    const double h = Sense();
    const double xc = -h * R() * std::sin(phi);
    const double yc = h * R() * std::cos(phi);
    const double alpha = std::atan2(-yc, -xc) + h * ArcAt(z) / R();
    return DVector2(xc + R() * std::cos(alpha), yc + R() * std::sin(alpha)) + shift;
  }
  /// Azimuth of the direction at z.
  double PhiAt(double z) const { return phi + Sense() * ArcAt(z) / R(); }
};

/// The pseudo-point of the track in one wire plane, smeared by sigma cm in x and y, on the wire
/// nearest to it; false when the track passes outside the plane's 96 wires.
inline bool PointOn(const ForwardTrack& track, const std::vector<DFDCWire*>& layer,
                    std::mt19937& random, double sigma, DFDCPseudo& point) {
  std::normal_distribution<double> smear(0.0, sigma);
  DVector2 xy = track.XY(layer[0]->origin.z());
  if (sigma > 0.0) xy += DVector2(smear(random), smear(random));
  const double ux = layer[0]->udir.x();
  const double uy = layer[0]->udir.y();
  const double w = xy.X() * uy - xy.Y() * ux;
  const long wire = std::lround(w + 48.5);
  if (wire < 1 || wire > 96 || xy.Mod() < 3.5) return false;
  point = DFDCPseudo();
  point.wire = layer[static_cast<size_t>(wire - 1)];
  point.w = w;
  point.s = xy.X() * ux + xy.Y() * uy;
  point.xy = xy;
  point.covxx = 0.08333333333333333 * uy * uy + 0.0075 * ux * ux;
  point.covyy = 0.08333333333333333 * ux * ux + 0.0075 * uy * uy;
  point.covxy = -0.07583333333333334 * ux * uy;
  point.status = 6;
  return true;
}

/// One event loop with the forward-chamber factories and the forward candidate finder, in the
/// uniform field Bz (T).
struct ForwardLoop {
  explicit ForwardLoop(double Bz, std::vector<std::string> args = {})
      : fdc(WithField(Bz, std::move(args))), geometry(*fdc.app) {
    fdc.loop->AddFactory(new DTrackCandidate_factory_FDCCathodes);
    fdc.app->GetDGeometry(1)->GetTargetZ(target_z);
  }
  static std::vector<std::string> WithField(double Bz, std::vector<std::string> args) {
    args.insert(args.begin(), "-PBFIELD_MAP=Const:" + std::to_string(Bz));
    return args;
  }
  /// Pseudo-points of the tracks in the layers [first, last] (1-based), for the next event.
  void AddTrack(const ForwardTrack& track, double sigma, int first = 1, int last = 24) {
    for (int layer = first; layer <= last; ++layer) {
      DFDCPseudo point;
      if (PointOn(track, geometry.wires[static_cast<size_t>(layer - 1)], random, sigma, point))
        fdc.source.pseudos.push_back(point);
    }
  }
  std::vector<const DTrackCandidate*> Candidates(uint64_t event) {
    fdc.source.supply_pseudos = true;
    fdc.Event(1, event);
    auto candidates = fdc.Get<DTrackCandidate>("FDCCathodes");
    fdc.source.pseudos.clear();
    return candidates;
  }

  fdc_test::Calibration calibration;
  fdc_test::Loop fdc;
  fdc_test::Geometry geometry;
  std::mt19937 random{20261228};
  double target_z = 65.0;
};

/// Hands out copies of given central-chamber hits as well as the forward-chamber objects.
class CentralSource : public fdc_test::Source {
 public:
  jerror_t GetObjects(mota::JEvent& event, mota::JFactory_base* factory) override {
    if (std::string(factory->GetDataClassName()) == "DCDCTrackHit" &&
        std::string(factory->Tag()).empty()) {
      std::vector<DCDCTrackHit*> made;
      for (const DCDCTrackHit* hit : cdchits)
        made.push_back(new DCDCTrackHit(*hit));
      return dynamic_cast<mota::JFactory<DCDCTrackHit>&>(*factory).CopyTo(made);
    }
    return fdc_test::Source::GetObjects(event, factory);
  }
  std::vector<const DCDCTrackHit*> cdchits;
};

/// The loop's one straight-track finder, kept across events.
class FinderFactory : public mota::JFactory<DTrackFinder> {
 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    SetFactoryFlag(PERSISTANT);
    if (_data.empty()) _data.push_back(new DTrackFinder(loop));
    return NOERROR;
  }
};

/// The text of a table of the shipped calibration.
inline std::string ShippedTable(const char* name) {
  std::ifstream file(std::string(VEXMOOR_CALIB_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

/// Direction of the central straw through the track point P of ring `ring`: axial, or stereo by
/// +-0.1 rad in the rings of fit_test::RingStereo.
inline DVector3 StrawDirection(const DVector3& P, int ring) {
  const double stereo = fit_test::RingStereo(ring);
  const DVector3 phi_hat(-P.Y() / P.Perp(), P.X() / P.Perp(), 0.0);
  return std::cos(stereo) * DVector3(0, 0, 1) + std::sin(stereo) * phi_hat;
}

/// A hit on the straw of `ring` along u through the point `through`, the straw centre at
/// z = 92 cm, numbered by the azimuth of the track point P.
inline DCDCTrackHit& AddStrawHit(std::deque<DCDCWire>& wires, std::deque<DCDCTrackHit>& hits,
                                 const DVector3& P, const DVector3& through, const DVector3& u,
                                 int ring) {
  DCDCWire& wire = wires.emplace_back();
  wire.origin = through + ((92.0 - through.Z()) / u.Z()) * u;
  wire.udir = u;
  wire.ring = ring;
  wire.straw = 1 + static_cast<int>(std::floor(100.0 * (P.Phi() + M_PI)));
  wire.stereo = static_cast<float>(fit_test::RingStereo(ring));
  DCDCTrackHit& hit = hits.emplace_back();
  hit.wire = &wire;
  hit.is_stereo = wire.stereo != 0.0f;
  return hit;
}

}  // namespace forward_test

#endif  // TESTS_TRACKING_FORWARDTESTKIT_H
