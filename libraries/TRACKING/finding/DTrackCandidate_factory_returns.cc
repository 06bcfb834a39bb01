// The default candidates' test of central candidates that are the returning arm of another.
#include <TRACKING/finding/DTrackCandidate_factory.h>

#include <DCDCWire.h>
#include <DRiemannCircleSolver.h>
#include <MOTA/JEventLoop.h>
#include <START_COUNTER/DSCHit.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <particleType.h>
#include <units.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/// Inner radius of a straw, cm: a wire that registered a track lies within it of the track's path.
constexpr double kStrawRadius = 0.78;
/// Largest distance (cm) of the axial wires of one track from the circle fitted through them: each
/// lies within a straw's radius of the track, and the fit within one of the track.
constexpr double kOneTrackWireSpread = 2.0 * kStrawRadius;
/// Scale of the Riemann fit's cubic roots for moments of the chamber's size.
constexpr double kRootScale = 1000.0;

/// The radius (cm) of the circle through the axial wires of both candidates when all of each
/// candidate's wires but one lie within kOneTrackWireSpread of it (the one may be a noise straw
/// beside the track, a straw's spacing off); not a number when they lie on no one circle.
double RadiusOfOneCircle(const DTrackCandidate& a, const DTrackCandidate& b) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<double, double>> wires[2];
  DRiemannCircleSolver solver;
  for (int k = 0; k < 2; ++k) {
    std::vector<const DCDCTrackHit*> straws;
    (k == 0 ? a : b).GetT(straws);
    for (const DCDCTrackHit* hit : straws) {
      if (hit->wire->stereo != 0.0f) continue;
      wires[k].emplace_back(hit->wire->origin.X(), hit->wire->origin.Y());
      solver.Add(hit->wire->origin.X(), hit->wire->origin.Y(), 1.0);
    }
  }
  if (solver.size() < 3) return kNone;
  const DRiemannCircleSolver::Result circle = solver.Solve(kRootScale);
  if (circle.status != DRiemannCircleSolver::kSolved) return kNone;
  for (const auto& arm : wires) {
    const auto off = std::count_if(arm.begin(), arm.end(), [&](const auto& wire) {
      return std::fabs(std::hypot(wire.first - circle.xc, wire.second - circle.yc) - circle.rc) >
             kOneTrackWireSpread;
    });
    if (off > 1) return kNone;
  }
  return circle.rc;
}

}  // namespace

// A track whose circle leaves the chamber comes back into it along the circle's other arc when
// nothing stops it outside. Read from the beam line, that returning arm is a central candidate of
// the other charge on the same circle, with phi reversed and its dip's sign turned, as the second
// of a pair of opposite charges and equal pt leaving one vertex back to back also is: at 90
// degrees, with the same vertex and dip. Only time tells them apart, and the straws' drift times
// tell it too poorly: the earliest straw of an arm less its flight, the edge of its drift times,
// scatters by as much as a pion's return lags (8.6 ns, the median at 0.3 GeV/c in 2 T), and a
// choice of the later arm by it took one of the two candidates of 19 in 160 real pairs of pions of
// 0.3 and 0.5 GeV/c. The start counter, which each arm crosses near the beam line, times a particle
// to 0.3 ns. A particle of speed v leaving at t0 crosses it on its way out at t0 + s / v and, after
// the whole turn L = 2 pi r sqrt(1 + tan^2 lambda), on its way back at t0 + L / v - s / v. Each
// arm's start time is the earliest start-counter hit matched to its helix swum from the beam line,
// less the flight to it; of two arms on one circle read in opposite senses the later is the other's
// return when its start time lags the other's by more than half a pion's lag, (L - 2 s) / v_pi with
// s the path to the candidate's reference point outside the counter (a pair's lag is 0), and by
// less than a proton's, (L - 2 s) / v_p, and that half (no particle that comes back is slower).
// The turn is that of the circle through both arms' axial wires, on which each lies within a
// straw's radius (RadiusOfOneCircle): a short piece of another track that lies along a candidate's
// circle has a circle and a turn of its own. Without a matched hit on either arm nothing is
// decided. The returning arm yields no candidate and its straws are left aside: a track's fits read
// it from the beam line outward along a trajectory that ends where it leaves the chamber, a turn
// before they fired.
void DTrackCandidate_factory::DropReturningArms(mota::JEventLoop* loop) {
  if (cdctrackcandidates.size() < 2 || !loop->GetFactory("DSCHit")) return;
  std::vector<const DSCHit*> sc_hits;
  loop->Get(sc_hits);
  if (sc_hits.empty()) return;
  std::vector<double> start(cdctrackcandidates.size());
  for (size_t i = 0; i < cdctrackcandidates.size(); ++i)
    start[i] = StartCounterTime(*cdctrackcandidates[i], sc_hits);
  std::vector<bool> returns(cdctrackcandidates.size(), false);
  for (size_t i = 0; i < cdctrackcandidates.size(); ++i) {
    for (size_t j = 0; j < cdctrackcandidates.size() && !returns[i]; ++j) {
      const DTrackCandidate& later = *cdctrackcandidates[i];
      const DTrackCandidate& outgoing = *cdctrackcandidates[j];
      if (i == j || returns[j] || later.charge() == outgoing.charge()) continue;
      const double lag = start[i] - start[j];
      if (!std::isfinite(lag)) continue;
      const double radius = RadiusOfOneCircle(later, outgoing);
      returns[i] = std::isfinite(radius) && LagsATurn(outgoing, radius, lag);
    }
  }
  for (size_t i = cdctrackcandidates.size(); i-- > 0;) {
    if (returns[i]) cdctrackcandidates.erase(cdctrackcandidates.begin() + static_cast<long>(i));
  }
}

bool DTrackCandidate_factory::LagsATurn(const DTrackCandidate& outgoing, double radius,
                                        double lag) const {
  const DVector3& pos = outgoing.position();
  const DVector3& p = outgoing.momentum();
  const double stretch = p.Mag() / p.Perp();
  const double to_reference =
      2.0 * radius * std::asin(std::min(1.0, pos.Perp() / (2.0 * radius))) * stretch;
  const double turn = 2.0 * M_PI * radius * stretch - 2.0 * to_reference;
  auto speed = [&](Particle_t type) {
    return k_c * p.Mag() / std::hypot(p.Mag(), ParticleMass(type));
  };
  const double half_pion_lag = 0.5 * turn / speed(PiPlus);
  return lag > half_pion_lag && lag < turn / speed(Proton) + half_pion_lag;
}

double DTrackCandidate_factory::StartCounterTime(const DTrackCandidate& can,
                                                 const std::vector<const DSCHit*>& sc_hits) {
  // The helix back to its point nearest the beam line: the candidate's position turned about
  // the circle's centre by -phi, phi the angle from that point to the position, and z less the
  // path r phi tan(lambda).
  const DVector3& pos = can.position();
  const DVector3& p = can.momentum();
  const DVector2 centre = CircleCentre(can.charge(), pos, p);
  const double radius = std::hypot(pos.X() - centre.X(), pos.Y() - centre.Y());
  const double to_centre = centre.Mod();
  if (!(radius > 0.0) || !(to_centre > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const DVector2 nearest = centre - centre.Unit() * radius;
  const DVector2 from = nearest - centre, to = DVector2(pos.X(), pos.Y()) - centre;
  const double phi = std::atan2(from.X() * to.Y() - from.Y() * to.X(), from * to);
  DVector3 start(nearest.X(), nearest.Y(), pos.Z() - radius * std::fabs(phi) * p.Z() / p.Perp());
  DVector3 direction = p;
  direction.RotateZ(-phi);
  central_swim->Swim(start, direction, can.charge());
  if (central_swim->Nswim_steps < 2) return std::numeric_limits<double>::quiet_NaN();
  double earliest = std::numeric_limits<double>::quiet_NaN();
  for (const DSCHit* hit : sc_hits) {
    double t0 = hit->t, variance = 0.0;
    if (dParticleID->MatchToSC(central_swim.get(), {hit}, t0, variance, false) && !(t0 >= earliest))
      earliest = t0;
  }
  return earliest;
}
