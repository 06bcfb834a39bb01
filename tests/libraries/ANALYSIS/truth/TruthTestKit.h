// A simulated event of known truth for the truth histogram actions, and the event loops that
// hold it.
//
// The sample generator makes, from a fixed seed, the generated particles of
//   gamma p -> pi+ pi- pi0 p,  pi0 -> gamma gamma,
// plus a K+, a K- and a neutron, and smears each into a reconstructed hypothesis with the
// variances that its error matrix states, so that every pull of a correct comparison is a
// standard normal deviate. The detectors that timed each particle rotate from event to event so
// that every timing group of the comparison histograms is reached. An event is plain numbers;
// Load turns it into the objects of one event loop, so that several loops (threads) can hold the
// same event.
#ifndef TESTS_ANALYSIS_TRUTH_TRUTHTESTKIT_H
#define TESTS_ANALYSIS_TRUTH_TRUTHTESTKIT_H

#include <DVector3.h>
#include <DetectorSystem.h>
#include <MOTA/JEventLoop.h>
#include <particleType.h>

#include <array>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

class DApplication;
class DParticleCombo;
class DParticleComboBlueprintStep;
class DParticleComboStep;
class DReaction;
class DReactionStep;
class TDirectory;
class TH1;
class TFile;

namespace truth_test {

constexpr double kC = 29.9792458;  // cm/ns

/// What the reconstruction made of one generated particle, in the units of the reconstruction.
struct Measured {
  DVector3 p;  ///< GeV/c
  DVector3 x;  ///< cm
  double t = 0;
  std::array<double, 3> sigma_p{};
  std::array<double, 3> sigma_x{};
  double sigma_t = 0;
  double t0 = 0;
  double t0_err = 0;
  DetectorSystem_t t0_detector = SYS_NULL;
  DetectorSystem_t t1_detector = SYS_NULL;
  double path_length = 0;  ///< cm, for the measured beta
  double t1 = 0;
  double shower_energy = 0;  ///< neutral particles, GeV
  double sigma_energy = 0;
  double track_fom = 0.5;
  bool matched = true;  ///< the truth matching pairs it with its generated particle
  /// Also a hypothesis of this further type (a track's second mass hypothesis).
  Particle_t other_hypothesis = Unknown;
};

/// One generated particle and, unless it decays, its reconstruction and its crossing of the
/// time-of-flight wall (charged particles).
struct Particle {
  Particle_t type = Unknown;
  int myid = 0;
  int parentid = 0;
  bool decaying = false;
  DVector3 p;
  DVector3 x;
  double t = 0;
  Measured measured;
  bool tof_hit = false;
  DVector3 tof_truth_x, tof_point_x;
  DVector3 tof_truth_p;
  double tof_truth_t = 0, tof_truth_E = 0, tof_point_t = 0, tof_point_dE = 0;
};

struct Event {
  int number = 0;
  double rf_thrown = 0;  ///< ns
  double rf_reconstructed = 0;
  double beam_energy = 0;  ///< the generated beam photon, GeV
  double beam_time = 0;
  double beam_reconstructed_energy = 0;
  double beam_reconstructed_time = 0;
  /// Index in `particles`: pi+, pi-, pi0, p, gamma, gamma, K+, K-, n.
  std::vector<Particle> particles;
};

enum ParticleIndex {
  kPiPlus,
  kPiMinus,
  kPi0,
  kProton,
  kGamma1,
  kGamma2,
  kKPlus,
  kKMinus,
  kNeutron
};

/// The z of the target centre of the shipped detector, cm.
double TargetZ();

/// `count` events from `seed`; a fraction `unmatched` of the reconstructed particles is left out
/// of the truth matching.
std::vector<Event> MakeEvents(size_t count, uint64_t seed, double unmatched = 0.0);

/// The process's application and its in-memory histogram file "zt_root.root", made on first use;
/// ROOT is made thread-safe.
DApplication& Application();
TFile& OutputFile();

/// gamma p -> pi+ pi- pi0 p, pi0 -> gamma gamma, named "omega_pi0"; without kinematic fit unless
/// `fitted`.
struct Reaction {
  explicit Reaction(bool fitted = false);
  ~Reaction();
  std::unique_ptr<DReactionStep> production, decay;
  std::unique_ptr<DReaction> reaction;
};

/// One event loop with the containers that the truth actions read, and the combinations of its
/// current event.
class Loop {
 public:
  Loop();
  ~Loop();

  /// Makes `event` the loop's current event: its generated and reconstructed objects and one
  /// measured combination of `reaction` (when given) for each of `num_combos`, all sharing the
  /// event's tracks and showers.
  void Load(const Event& event, const DReaction* reaction = nullptr, size_t num_combos = 1);

  /// The combinations of the current event.
  std::set<const DParticleCombo*> Combos() const;

  mota::JEventLoop loop;

 private:
  struct Owned;
  std::unique_ptr<Owned> owned_;
};

/// Every histogram below `directory`, by path relative to it.
std::vector<std::pair<std::string, const TH1*>> Histograms(TDirectory* directory);

}  // namespace truth_test

#endif  // TESTS_ANALYSIS_TRUTH_TRUTHTESTKIT_H
