// Track candidates judged on single particles of known truth, written by the sample generator
// and read back through the simulated-event source.
//
// The central finder's: charged pions of 0.5 GeV/c at 30 degrees through the solenoid's own map,
// whose field rises by about 7% from the target to the chamber's end plate. A candidate's
// transverse momentum is the one its circle was fitted to, which the generator's truth gives: a
// pion of this momentum loses well below 1% of it before the chamber.
//
// The merged ones: charged pions of 0.3 GeV/c at 30 degrees in a uniform field of -1.5 T, with
// energy loss and scattering, whose central straws and forward points make one candidate.
//
// On one circle that leaves the chamber: a pion of 0.3 GeV/c at 90 degrees in 2 T without
// material, which comes back into the chamber along the circle's other arc, is one candidate of
// its own charge; a pi+ and a pi- of that momentum leaving back to back, which lie on the same
// two arcs, are two.
//
// A slow pion's turns: charged pions of 0.15 GeV/c at 60 degrees through the solenoid's map and
// the material, whose first candidate is the first way out of the turns they make in the chamber.
#include "SampleDetector.h"
#include "SingleParticles.h"

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <ZTGEOMETRY/DApplication.h>

#include <particleType.h>
#include <ZOHM/zohm_s.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

/// The ratio of the central candidate's transverse momentum to the thrown one, for each event
/// with exactly one central candidate.
struct CentralCandidates : mota::JEventProcessor {
  const char* className() override { return "CentralCandidates"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates, "CDC");
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 1 || number > truth.size() || candidates.size() != 1) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    ratios.push_back(candidates.front()->momentum().Perp() / std::hypot(t.px, t.py));
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> ratios;
};

// The fitted radius belongs to the field along the hits, p_t = k |Bz| r. Taken at the
// candidate's own point inside the first ring, near the target where the map is weakest, the
// field made forward-going candidates 5 to 7% too low in p_t (the seeds of every fit of them).
TEST(ChainCandidates, ACentralCandidateCarriesTheTransverseMomentumOfItsHits) {
  const int events = 60;
  auto* judge = new CentralCandidates;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-candidates", judge, PiPlus, 0.5, 30.0, events, 12),
            0);
  std::vector<double> ratios = judge->ratios;
  ASSERT_GE(ratios.size(), static_cast<size_t>(events * 3 / 4));
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.04);
}

/// Whether a candidate holds straws of the central chamber and points of the forward chambers.
bool HoldsBothChambers(const DTrackCandidate& candidate) {
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> points;
  candidate.GetT(straws);
  candidate.GetT(points);
  return !straws.empty() && !points.empty();
}

/// Of the events whose thrown track left points in both chambers (`crossing`, by event number
/// from 1), those whose candidates are one, holding straws and forward points.
struct MergedCandidates : mota::JEventProcessor {
  const char* className() override { return "MergedCandidates"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > crossing.size() || !crossing[number - 1]) return NOERROR;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    const bool merged = candidates.size() == 1 && HoldsBothChambers(*candidates.front());
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    one_merged += merged;
    return NOERROR;
  }

  std::vector<bool> crossing;
  std::mutex mutex;
  int events = 0, one_merged = 0;
};

// Such a pion turns on a circle of 33 cm radius: it leaves the central chamber through the end
// plate after about 100 degrees, beyond the radius of the first forward packages, and meets the
// last two with up to 40% less transverse momentum, lost in the matter it crosses between the
// chambers. Its forward points then lie up to 15 cm off the central circle: its central and
// forward candidates stood apart in all but 2 of the 31 events of these 40 that cross both
// chambers. How much it loses depends on how much of that matter its path meets, more than the
// mean loss along the central track swum through it foresees: in a quarter of the events they
// still stand apart.
TEST(ChainCandidates, APionSlowedBetweenTheChambersIsOneCandidate) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000, kEvents = 40;
  const fs::path file =
      fs::temp_directory_path() / ("sample-merged-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_candidates", "--nthreads=1",
                                   "-PBFIELD_MAP=Const:-1.5", file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto judge = std::make_unique<MergedCandidates>();
  DApplication app(static_cast<int>(args.size()), argv.data());
  sample::DetectorOptions options;
  options.cdc_noise = options.fdc_noise = 0;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    for (const sample::SampleEvent& event :
         sample::WritePionsOfBothCharges(detector, kRun, file, 0.3, 30.0, kEvents, 23))
      judge->crossing.push_back(!event.cdc_points.empty() && !event.fdc_points.empty());
  }
  app.AddProcessor(judge.get());
  ASSERT_EQ(app.Run(), 0);
  fs::remove(file);
  ASSERT_GE(judge->events, kEvents * 3 / 4);
  EXPECT_GE(judge->one_merged, 2.0 / 3.0 * judge->events) << judge->events << " crossing both";
}

/// Runs the whole reconstruction, in a uniform field of `field` tesla, over the events `write`
/// writes to a temporary file through a detector of `options`, and gives `judge` each event's
/// candidates and its generated event; the application's exit status.
template <class Write, class Judge>
int RunOnSampleEvents(const std::string& name, const sample::DetectorOptions& options, Write write,
                      Judge judge, double field = 2.0) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000;
  const fs::path file = fs::temp_directory_path() / (name + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_candidates", "--nthreads=1",
                                   "-PBFIELD_MAP=Const:" + std::to_string(field), file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  DApplication app(static_cast<int>(args.size()), argv.data());
  std::vector<sample::SampleEvent> events;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    events = write(detector, kRun, file);
  }
  struct Judging : mota::JEventProcessor {
    const char* className() override { return "Judging"; }
    jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
      if (number < 1 || number > events->size()) return NOERROR;
      std::vector<const DTrackCandidate*> candidates;
      loop->Get(candidates);
      std::lock_guard<std::mutex> lock(mutex);
      (*judge)(candidates, (*events)[number - 1]);
      return NOERROR;
    }
    const std::vector<sample::SampleEvent>* events = nullptr;
    Judge* judge = nullptr;
    std::mutex mutex;
  };
  const auto judging = std::make_unique<Judging>();
  judging->events = &events;
  judging->judge = &judge;
  app.AddProcessor(judging.get());
  const int status = app.Run();
  fs::remove(file);
  return status;
}

/// One particle thrown at 90 degrees: its type and whether it leaves along the event's azimuth
/// (+1) or opposite to it (-1).
struct Throw {
  Particle_t type;
  double sign;
};

/// Writes `events` events of the particles `throws` of p GeV/c leaving the target centre at 90
/// degrees, each event at a random azimuth; the generated events, in order.
std::vector<sample::SampleEvent> WriteAt90Degrees(const sample::SampleDetector& detector, int run,
                                                  const std::filesystem::path& path,
                                                  const std::vector<Throw>& throws, double p,
                                                  int events, unsigned long long seed) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  sample::Random random(seed);
  std::vector<sample::SampleEvent> written;
  for (int n = 1; n <= events; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = run;
    const double phi = std::uniform_real_distribution<double>(-M_PI, M_PI)(random);
    for (const Throw& one : throws) {
      sample::Thrown thrown;
      thrown.type = one.type;
      thrown.id = static_cast<int>(event.thrown.size()) + 1;
      thrown.p = {std::hypot(p, ParticleMass(one.type)), one.sign * p * std::cos(phi),
                  one.sign * p * std::sin(phi), 0.0};
      event.thrown.push_back(thrown);
    }
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
    written.push_back(std::move(event));
  }
  stream.close();
  return written;
}

/// Whether the candidates are one of each charge.
bool OneOfEachCharge(const std::vector<const DTrackCandidate*>& candidates) {
  return candidates.size() == 2 && candidates[0]->charge() * candidates[1]->charge() < 0.0;
}

/// Of the events whose thrown particle left straw points, and forward points in the packages that
/// `selects` takes (by default the first package and a later one but none in a package between),
/// those whose candidates are one, of the thrown charge, holding straws and forward points.
struct ReturningIntoForward : mota::JEventProcessor {
  const char* className() override { return "ReturningIntoForward"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    if (t.straw_samples.empty() || !selects(t.forward_packages)) return NOERROR;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    const bool one = candidates.size() == 1 && candidates.front()->charge() == charge &&
                     HoldsBothChambers(*candidates.front());
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    one_candidate += one;
    return NOERROR;
  }

  /// Points in package 0, and in a later package past one without any.
  static bool LeftAndCameBack(unsigned int packages) {
    if ((packages & 1u) == 0) return false;
    for (unsigned int later = 2; later < 4; ++later) {
      if ((packages >> later & 1u) != 0 && (packages >> (later - 1) & 1u) == 0) return true;
    }
    return false;
  }

  /// Points in each of the first three packages.
  static bool ThroughThreePackages(unsigned int packages) { return (packages & 7u) == 7u; }

  bool (*selects)(unsigned int packages) = LeftAndCameBack;
  double charge = 0;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int events = 0, one_candidate = 0;
};

// A kaon of 0.5 GeV/c at 20 degrees turns on a circle of about 28 cm radius in the solenoid,
// whose diameter passes the forward chambers' active radius of 48.5 cm: it leaves their active
// area after the first package and comes back into a later one on a circle shrunk by up to half,
// having lost that share of its pt in the frames outside. Its later piece lies 2 to 30 cm off the
// helix of the earlier one, and stood beside the candidate of both chambers as a forward candidate
// of its own, of more than 1 GeV/c, in a third of these events (17 of 53 K+, 25 of 76 K-).
TEST(ChainCandidates, AKaonBackInALaterForwardPackageIsOneCandidate) {
  for (const Particle_t type : {KPlus, KMinus}) {
    const auto judge = std::make_unique<ReturningIntoForward>();
    judge->charge = ParticleCharge(type);
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-returning", judge.get(), type, 0.5, 20.0, 150, 31), 0);
    ASSERT_GE(judge->events, 10) << ParticleType(type);
    EXPECT_GE(judge->one_candidate, 0.9 * judge->events)
        << ParticleType(type) << ": " << judge->events << " back in a later package";
  }
}

// A kaon of 0.3 GeV/c at 20 degrees keeps to the forward chambers' active area through their
// packages, but the candidate of its straws and first two packages carries a pt and a dip that
// so slow a track sets poorly: in some events it comes into the third package 4 to 55 cm from that
// candidate's helix, on its circle, where the extension into the next package finds none of its
// points; taken as a forward candidate of its own, it leaves one candidate in 90% of the events
// that cross three packages (353 of 393 K+, 361 of 395 K-).
TEST(ChainCandidates, ASlowKaonInTheNextForwardPackageIsOneCandidate) {
  for (const Particle_t type : {KPlus, KMinus}) {
    const auto judge = std::make_unique<ReturningIntoForward>();
    judge->charge = ParticleCharge(type);
    judge->selects = ReturningIntoForward::ThroughThreePackages;
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-next-package", judge.get(), type, 0.3, 20.0, 400, 37),
        0);
    ASSERT_GE(judge->events, 300) << ParticleType(type);
    EXPECT_GE(judge->one_candidate, 0.925 * judge->events)
        << ParticleType(type) << ": " << judge->events << " through three packages";
  }
}

/// Of the events whose thrown particle crossed straws, those whose first candidate has the thrown
/// charge.
struct FirstCandidateCharge : mota::JEventProcessor {
  const char* className() override { return "FirstCandidateCharge"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size() || truth[number - 1].straw_samples.empty())
      return NOERROR;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    right_charge += !candidates.empty() && candidates.front()->charge() == charge;
    return NOERROR;
  }

  double charge = 0;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int events = 0, right_charge = 0;
};

// A pion of 0.15 GeV/c at 60 degrees loses 5.5-9% of its pt each half turn in the chamber's
// material and comes back on ever smaller circles through the inner super layers, a few straws
// beside its first way out; the circle of the first way out then takes some of the next turn's
// straws and misses the beam line by more than its own returning half does, which, read from the
// beam line, is a track of the other charge on nearly the same circle. That half starts a turn
// along the helix from the target, 79 cm away in z, and is no first turn of the circle that
// starts at the target: taken for one, it left the other charge first in 187 of 600 events of
// pions of either charge, and leaves it in 144.
TEST(ChainCandidates, ASlowPionsFirstCandidateIsItsFirstWayOut) {
  int events = 0, right_charge = 0;
  for (const Particle_t type : {PiPlus, PiMinus}) {
    const auto judge = std::make_unique<FirstCandidateCharge>();
    judge->charge = ParticleCharge(type);
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-slow-pion", judge.get(), type, 0.15, 60.0, 300, 43),
        0);
    events += judge->events;
    right_charge += judge->right_charge;
  }
  ASSERT_GE(events, 590);
  EXPECT_GE(right_charge, 0.73 * events);
}

/// Of the first candidate of each event, the straws of the thrown particle's first way out and
/// those of its later turns, out again from its second half turn on, by the generator's truth.
struct FirstCandidateTurns : mota::JEventProcessor {
  const char* className() override { return "FirstCandidateTurns"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const auto& half_turn = truth[number - 1].straw_half_turn;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    if (candidates.empty()) return NOERROR;
    std::vector<const DCDCTrackHit*> hits;
    candidates.front()->GetT(hits);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [straw, turn] : half_turn)
      thrown_first_way_out += turn == 0;
    for (const DCDCTrackHit* hit : hits) {
      const auto found = half_turn.find({hit->wire->ring, hit->wire->straw});
      if (found == half_turn.end()) continue;
      first_way_out += found->second == 0;
      later_turns += found->second >= 2;
    }
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int thrown_first_way_out = 0, first_way_out = 0, later_turns = 0;
};

// The next turn of such a pion crosses the inner and outer axial super layers a straw or two
// inside its first way out, and a ring's run of adjacent straws then holds straws of both turns.
// The drift distances of one passage through a run agree with one line beside the wires, those
// of two turns millimetres to centimetres apart do not; the run's inner straws then go to the
// later turn. Without that, the first candidates of 300 pions of either charge held 2,180 straws
// of later turns beside 5,080 of the 9,734 straws of their first ways out; with it 1,729 beside
// 5,067.
TEST(ChainCandidates, ASlowPionsFirstCandidateHoldsFewStrawsOfItsLaterTurns) {
  int thrown_first_way_out = 0, first_way_out = 0, later_turns = 0;
  for (const Particle_t type : {PiPlus, PiMinus}) {
    const auto judge = std::make_unique<FirstCandidateTurns>();
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-slow-turns", judge.get(), type, 0.15, 60.0, 150, 47),
        0);
    thrown_first_way_out += judge->thrown_first_way_out;
    first_way_out += judge->first_way_out;
    later_turns += judge->later_turns;
  }
  ASSERT_GT(thrown_first_way_out, 9000);
  EXPECT_GT(first_way_out, 0.5 * thrown_first_way_out);
  EXPECT_LT(later_turns, 0.38 * first_way_out);
}

}  // namespace

// Without material a pion of 0.3 GeV/c at 90 degrees in 2 T turns on a circle of 50 cm radius,
// which leaves the chamber 57 cm from the beam line, and comes back along the circle's other arc:
// read from the beam line that arm is a track of the other charge with phi reversed. Its straws
// fire a turn's flight later, 11 ns, and so does its paddle of the start counter; a proton's,
// slower, 33 ns later, and a kaon of 0.5 GeV/c in -1.5 T, on a circle of 111 cm, does not come
// back.
TEST(ChainCandidates, AParticleThatComesBackIntoTheChamberIsOneCandidateOfItsCharge) {
  constexpr int kEvents = 10;
  const struct {
    Particle_t type;
    double p, field;
  } cases[] = {{PiPlus, 0.3, 2.0}, {PiMinus, 0.3, 2.0}, {Proton, 0.3, 2.0},
               {KMinus, 0.5, 2.0}, {KPlus, 0.3, -1.5},  {KMinus, 0.5, -1.5}};
  sample::DetectorOptions options;
  options.energy_loss = options.scattering = false;
  for (const auto& one : cases) {
    int single = 0, right_charge = 0, judged = 0;
    auto write = [&](const sample::SampleDetector& detector, int run,
                     const std::filesystem::path& file) {
      return WriteAt90Degrees(detector, run, file, {{one.type, 1.0}}, one.p, kEvents, 31);
    };
    auto judge = [&](const std::vector<const DTrackCandidate*>& candidates,
                     const sample::SampleEvent& event) {
      ++judged;
      if (candidates.size() != 1) return;
      ++single;
      right_charge += candidates[0]->charge() == ParticleCharge(event.thrown[0].type);
    };
    ASSERT_EQ(RunOnSampleEvents("sample-returning-", options, write, judge, one.field), 0);
    ASSERT_EQ(judged, kEvents);
    EXPECT_EQ(single, kEvents) << ParticleType(one.type) << " " << one.p << " GeV/c in "
                               << one.field << " T";
    EXPECT_EQ(right_charge, kEvents)
        << ParticleType(one.type) << " " << one.p << " GeV/c in " << one.field << " T";
  }
}

// Real pairs of one circle start together: both paddles fire at the start, with or without the
// material that stops them from coming back.
TEST(ChainCandidates, OppositePionsLeavingBackToBackStayTwoCandidates) {
  constexpr int kEvents = 20;
  for (const bool material : {true, false}) {
    sample::DetectorOptions options;
    options.energy_loss = options.scattering = material;
    int pairs = 0, judged = 0;
    auto write = [](const sample::SampleDetector& detector, int run,
                    const std::filesystem::path& file) {
      return WriteAt90Degrees(detector, run, file, {{PiPlus, 1.0}, {PiMinus, -1.0}}, 0.3, kEvents,
                              37);
    };
    auto judge = [&](const std::vector<const DTrackCandidate*>& candidates,
                     const sample::SampleEvent&) {
      ++judged;
      pairs += OneOfEachCharge(candidates);
    };
    ASSERT_EQ(RunOnSampleEvents("sample-pairs-", options, write, judge), 0);
    ASSERT_EQ(judged, kEvents);
    EXPECT_EQ(pairs, kEvents) << (material ? "with" : "without") << " material";
  }
}
