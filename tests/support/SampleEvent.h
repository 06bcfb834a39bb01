// SampleEvent: what the sample generator knows of one event before it is written: the beam, the
// thrown particles and the detector response, grouped by channel so that each channel's
// element in the record holds its hits and its truth hits together.
#ifndef TESTS_SUPPORT_SAMPLEEVENT_H
#define TESTS_SUPPORT_SAMPLEEVENT_H

#include <particleType.h>

#include <array>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace sample {

using Random = std::mt19937_64;

/// Four-momentum (GeV) and a point (cm) with its time (ns).
struct FourVector {
  double E = 0, px = 0, py = 0, pz = 0;
  double P() const;
  double M() const;
};

/// One thrown particle. `id` counts from 1 in the thrown list; `parent` is the id of the
/// particle it decayed from, 0 for the products of the reaction.
struct Thrown {
  Particle_t type = Unknown;
  FourVector p;
  int id = 0;
  int parent = 0;
  bool decays = false;  ///< decays at the vertex (omega, pi0): not transported
};

/// A truth point: where a generated track crossed a detector element.
struct TruthPoint {
  double x = 0, y = 0, z = 0, t = 0;
  double px = 0, py = 0, pz = 0, E = 0;
  double dEdx = 0;
  int track = 0;
  int ptype = 0;
  bool primary = true;
  int where = 0;  ///< the detector element: FDC layer 1-24, start-counter sector
};

/// One measured (smeared) hit and one truth hit of a channel, in the record's units.
struct Hit {
  double t = 0;
  double q = 0;     ///< charge or energy, per detector
  double d = 0;     ///< drift distance (truth hits), cm
  double path = 0;  ///< straw and forward wire truth hits: the gas the track crossed, cm
  int end = 0;      ///< counter end, or calorimeter readout end
  int track = 0;
  int ptype = 0;
  double dist = 0;  ///< time-of-flight truth: distance to the bar end, cm
  TruthPoint at;    ///< time-of-flight truth: where the track crossed the bar
};

/// The hits and truth hits of one channel, in the order they were made.
struct Channel {
  double energy = 0;  ///< tagger channels: the photon energy of the channel, GeV
  std::vector<Hit> hits;
  std::vector<Hit> truth;
  /// Barrel cells: the digitised pulses of each end, `q` the pulse integral and `t` the pulse
  /// time in counts of the flash ADC, and the discriminator times in TDC counts (`t`).
  std::vector<Hit> adc, tdc;
};

/// Channel keys: (a, b, c) of the detector's numbering, e.g. (ring, straw, 0).
using Key = std::tuple<int, int, int>;
using Channels = std::map<Key, Channel>;

struct SampleEvent {
  int event_number = 0;
  int run_number = 0;
  int reaction_type = 0;
  double beam_energy = 0;  ///< GeV
  double bunch_time = 0;   ///< time of the beam bunch at the target centre, ns
  double vertex[3] = {0, 0, 0};
  double vertex_time = 0;  ///< ns
  std::vector<Thrown> thrown;

  Channels cdc;   ///< (ring, straw, 0)
  Channels fdc;   ///< (layer 1-24, plane, wire or strip): plane 2 wires, 1 and 3 strips
  Channels bcal;  ///< (module, layer, sector): hits at end 0 upstream, 1 downstream;
                  ///< truth hits with zLocal in `d`
  Channels fcal;  ///< (row, column, 0)
  Channels sc;    ///< (sector, 0, 0)
  Channels tof;   ///< (plane, bar, 0); hits with their end
  Channels tagm;  ///< (column, 0, 0)
  Channels tagh;  ///< (counter, 0, 0)

  std::vector<TruthPoint> cdc_points, fdc_points, sc_points, tof_points;
  std::vector<TruthPoint> bcal_showers, fcal_showers;
  /// Where the energy of each of those showers is centred: on the particle's line, at the
  /// depth of its energy-weighted mean, with the time the particle reached it.
  std::vector<TruthPoint> bcal_centroids, fcal_centroids;
};

}  // namespace sample

#endif
