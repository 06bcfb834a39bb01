// Events for the central finder: tracks thrown from the target through the chamber's real wires
// in a uniform field, every straw a track passes within the straw radius of becoming a hit, and
// the matching of the finder's candidates to the tracks by their hits. Seeds are fixed.
#ifndef TESTS_TRACKING_CDCFINDERTESTKIT_H
#define TESTS_TRACKING_CDCFINDERTESTKIT_H

#include "KalmanTestKit.h"

#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace cdc_finder_test {

/// Straw radius, cm, and the curvature constant c / 1e11 (c in m/s), GeV/c per tesla per cm.
constexpr double kStrawRadius = 0.78;
constexpr double kCurvature = 0.00299792458;

/// A thrown track: from (x0, y0, z0), momentum pt, polar angle theta, azimuth phi, charge q. A
/// track that slows down in the material loses the fraction `pt_loss_per_turn` of its transverse
/// momentum in each turn, at a constant rate per radian of turning, keeping its dip. It is
/// followed through `turns` turns unless it leaves the chamber first.
struct Thrown {
  double pt, theta, phi, q;
  double z0 = 65.0;
  double pt_loss_per_turn = 0.0;
  double turns = 1.5;
  double x0 = 0.0, y0 = 0.0;
};

/// The finder with its set-up run, as an event loop would; `fini` frees its pools.
class TestFinder : public DTrackCandidate_factory_CDC {
 public:
  TestFinder() { init(); }
  ~TestFinder() override { fini(); }
};

/// An application with a uniform field along z and the chamber's wires.
using kalman_test::Detector;

/// The straws a track passes within the straw radius of, sampled every 0.2 cm of path until it
/// leaves the chamber or has turned its turns. The helix turns by -k q Bz / pt per cm of
/// transverse path (counterclockwise seen from +z for q Bz < 0). A track that slows down is
/// stepped along its path, its pt falling by the factor (1 - loss) per 2 pi of turning.
inline std::vector<std::pair<int, int>> Straws(const Detector& detector, const Thrown& t) {
  std::set<std::pair<int, int>> hit;
  const double kappa = kCurvature * t.q * detector.Bz() / t.pt;  // 1/cm
  const double tanl = 1.0 / std::tan(t.theta);
  const double step = 0.2;
  const auto& rings = detector.Rings();
  std::vector<double> ring_radius;
  for (const auto& ring : rings)
    ring_radius.push_back(ring.front()->origin.Perp());
  const double max_turn = t.turns * 2.0 * M_PI;
  const bool slows = t.pt_loss_per_turn > 0.0;
  const double loss_per_radian = -std::log1p(-t.pt_loss_per_turn) / (2.0 * M_PI);
  double pt = t.pt, direction = t.phi, turned = 0.0, xs = 0.0, ys = 0.0;
  for (double s = step; (slows ? turned : std::fabs(kappa) * s) < max_turn; s += step) {
    double x, y;
    if (slows) {
      const double bend = kCurvature * t.q * detector.Bz() / pt * step;
      xs += step * std::cos(direction - 0.5 * bend);
      ys += step * std::sin(direction - 0.5 * bend);
      direction -= bend;
      turned += std::fabs(bend);
      pt *= std::exp(-loss_per_radian * std::fabs(bend));
      x = xs;
      y = ys;
    } else {
      const double phi = t.phi - kappa * s;
      x = kappa == 0.0 ? s * std::cos(t.phi) : (std::sin(t.phi) - std::sin(phi)) / kappa;
      y = kappa == 0.0 ? s * std::sin(t.phi) : (std::cos(phi) - std::cos(t.phi)) / kappa;
    }
    x += t.x0;
    y += t.y0;
    const double z = t.z0 + s * tanl;
    const double r = std::hypot(x, y);
    if (z < 17.0 || z > 167.0 || r > 60.0) break;
    for (size_t k = 0; k < rings.size(); ++k) {
      if (std::fabs(r - ring_radius[k]) > 1.5) continue;
      for (const DCDCWire* w : rings[k]) {
        const double dz = (z - w->origin.Z()) / w->udir.Z();
        const double wx = w->origin.X() + dz * w->udir.X();
        const double wy = w->origin.Y() + dz * w->udir.Y();
        // Transverse distance is close to the distance across the nearly axial wire.
        if (std::hypot(x - wx, y - wy) < kStrawRadius) hit.insert({w->ring, w->straw});
      }
    }
  }
  return {hit.begin(), hit.end()};
}

/// The hits of one event: the straws the tracks passed (a straw shared by two tracks belongs to
/// the first), optionally every other straw too, in ring and straw order.
struct EventHits {
  EventHits(const Detector& detector, const std::vector<Thrown>& tracks, std::mt19937& random,
            bool every_straw = false, const float* tdrift = nullptr) {
    std::map<std::pair<int, int>, const DCDCWire*> wires;
    for (const auto& ring : detector.Rings()) {
      for (const DCDCWire* w : ring)
        wires[{w->ring, w->straw}] = w;
    }
    std::map<std::pair<int, int>, int> owner;
    for (size_t i = 0; i < tracks.size(); ++i) {
      for (const auto& straw : Straws(detector, tracks[i]))
        owner.emplace(straw, static_cast<int>(i));
    }
    if (every_straw) {
      for (const auto& entry : wires)
        owner.emplace(entry.first, -1);
    }
    std::uniform_real_distribution<double> drift(0.0, 600.0);
    hits_in_track.assign(tracks.size(), 0);
    for (const auto& [straw, track] : owner) {
      wire.push_back(wires.at(straw));
      time.push_back(tdrift ? *tdrift : static_cast<float>(drift(random)));
      track_of_hit.push_back(track);
      if (track >= 0) ++hits_in_track[track];
    }
  }

  /// The track most of a candidate's hits belong to; -1 without any.
  int TrackOf(const DTrackCandidate* candidate) const {
    std::map<int, int> votes;
    for (int index : candidate->used_cdc_indexes) {
      if (track_of_hit.at(index) >= 0) ++votes[track_of_hit.at(index)];
    }
    int best = -1, most = 0;
    for (const auto& [track, n] : votes) {
      if (n > most) {
        best = track;
        most = n;
      }
    }
    return best;
  }

  std::vector<const DCDCWire*> wire;
  std::vector<float> time;
  std::vector<int> track_of_hit;
  std::vector<int> hits_in_track;
};

/// One event loop with the central finder, run on one event's hits at a time.
class FinderLoop {
 public:
  explicit FinderLoop(Detector& detector) : loop_(detector.app.get()) {
    loop_.GetJEvent().SetRunNumber(1);
    hits_factory_ = new mota::JFactory<DCDCTrackHit>();
    loop_.AddFactory(hits_factory_);
    loop_.AddFactory(new DTrackCandidate_factory_CDC());
  }

  /// Hands the hits to the loop as a new event.
  void Load(const EventHits& hits) {
    loop_.PrepareForEvent();
    std::vector<DCDCTrackHit*> objects;
    for (size_t i = 0; i < hits.wire.size(); ++i) {
      auto* hit = new DCDCTrackHit;
      hit->wire = hits.wire[i];
      hit->is_stereo = hit->wire->stereo != 0.0f;
      hit->tdrift = hits.time[i];
      hit->dE = 2.0e-6f;
      objects.push_back(hit);
    }
    hits_factory_->CopyTo(objects);
  }

  std::vector<const DTrackCandidate*> Find() {
    std::vector<const DTrackCandidate*> candidates;
    loop_.Get(candidates, "CDC");
    return candidates;
  }

  std::vector<const DTrackCandidate*> Run(const EventHits& hits) {
    Load(hits);
    return Find();
  }

 private:
  mota::JEventLoop loop_;
  mota::JFactory<DCDCTrackHit>* hits_factory_;
};

/// Candidates of an event against its thrown tracks: found, right charge and clones.
struct Tally {
  int tracks = 0, found = 0, right_charge = 0, clones = 0;
  double Efficiency() const { return tracks ? double(found) / tracks : 0.0; }
  double RightCharge() const { return found ? double(right_charge) / found : 0.0; }
  double Clones() const { return found ? double(clones) / found : 0.0; }

  void Add(const EventHits& hits, const std::vector<Thrown>& tracks,
           const std::vector<const DTrackCandidate*>& candidates) {
    std::vector<int> matched(tracks.size(), 0);
    std::vector<bool> charge_ok(tracks.size(), false);
    for (const DTrackCandidate* candidate : candidates) {
      const int track = hits.TrackOf(candidate);
      if (track < 0) continue;
      if (matched[track]++ == 0) charge_ok[track] = candidate->charge() == tracks[track].q;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
      ++this->tracks;
      if (!matched[i]) continue;
      ++found;
      right_charge += charge_ok[i];
      clones += matched[i] - 1;
    }
  }
};

/// A track of the central acceptance: pt 0.3-2 GeV/c, 40-120 degrees, any azimuth.
inline Thrown RandomCentralTrack(std::mt19937& random, double q) {
  std::uniform_real_distribution<double> pt(0.3, 2.0);
  std::uniform_real_distribution<double> theta(40.0 * M_PI / 180.0, 120.0 * M_PI / 180.0);
  std::uniform_real_distribution<double> phi(0.0, 2.0 * M_PI);
  return Thrown{pt(random), theta(random), phi(random), q};
}

}  // namespace cdc_finder_test

#endif  // TESTS_TRACKING_CDCFINDERTESTKIT_H
