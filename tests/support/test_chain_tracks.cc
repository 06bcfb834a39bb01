// The reconstruction chain judged on sample events of known truth: single pions and pion pairs
// thrown through the solenoid's map without noise, energy loss or scattering, written by the
// sample generator and read back through the simulated-event source, with every factory of the
// library and the default calibration. The generator shares no drift, field or fit code with
// the chain, so what it says of a hit or a track is an outside truth:
//   - each straw hit's drift distance from its time against the drift distance of its truth hit;
//   - every fitted track, central or forward, has a chi-square that is a number, and the
//     forward wire-based fits one that matches their errors;
//   - the time-based pion fits recover the thrown momentum;
//   - the energy loss that the tracks' straws, strips and start-counter paddles measure is
//     the Bethe loss of the gas and the scintillator;
//   - a swim from the thrown state loses what the generator's transport lost;
//   - a slow pion that curls on from the central chamber into the forward ones is published,
//     with its thrown charge;
//   - slow kaons through the material in front of the forward chambers, their published hits
//     fitted from the thrown state, have the fit probability of a chi-square of their errors;
//   - slow protons and kaons through the material of the central chamber start their fits with
//     the noise of the reference trajectory the filter starts on;
//   - slow pions that leave the central chamber through its end plate are published from fits
//     of their straws that the thrown momentum bears out, though they leave the forward points;
//   - pions that cross both chambers keep their forward points, and the thrown momentum shows
//     no tail of fits that lost them.
#include "SampleDetector.h"
#include "SampleKinematics.h"
#include "SampleRecord.h"
#include "SingleParticles.h"

#include <CDC/DCDCHit.h>
#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_s.hpp>

#include <TMath.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

/// One particle of `type` thrown from the target with momentum p (GeV/c) at theta_deg degrees
/// and an azimuth of 0.3, through the detector.
sample::SampleEvent ThrowOne(const sample::SampleDetector& detector, sample::Random& random,
                             Particle_t type, double p, double theta_deg) {
  sample::SampleEvent event;
  sample::Thrown thrown;
  thrown.type = type;
  thrown.id = 1;
  const double mass = ParticleMass(type), theta = theta_deg * M_PI / 180.0, phi = 0.3;
  thrown.p = {std::sqrt(p * p + mass * mass), p * std::sin(theta) * std::cos(phi),
              p * std::sin(theta) * std::sin(phi), p * std::cos(theta)};
  event.thrown.push_back(thrown);
  detector.Simulate(random, event);
  return event;
}

constexpr int kEvents = 120;
constexpr unsigned long long kSeed = 4;
/// A forward track: one with hits in at least this many of the 24 forward planes.
constexpr int kForwardPlanes = 12;

int Count(unsigned int bits) {
  int n = 0;
  for (; bits; bits &= bits - 1)
    ++n;
  return n;
}

double Quantile(std::vector<double> values, double f) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(f * static_cast<double>(values.size() - 1))];
}

/// What the chain made of the sample, against its truth.
struct ChainResults : mota::JEventProcessor {
  const char* className() override { return "ChainResults"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DCDCTrackHit*> hits;
    std::vector<const DCDCHit*> truth;
    std::vector<const DMCThrown*> thrown;
    std::vector<const DTrackWireBased*> wire_based;
    std::vector<const DTrackTimeBased*> time_based;
    loop->Get(hits);
    loop->Get(truth, "TRUTH");
    loop->Get(thrown);
    loop->Get(wire_based);
    loop->Get(time_based);
    std::vector<const DChargedTrackHypothesis*> hypotheses;
    loop->Get(hypotheses);

    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::pair<int, int>, double> truth_distance;
    for (const DCDCHit* t : truth)
      truth_distance[{t->ring, t->straw}] = t->d;
    for (const DCDCTrackHit* hit : hits) {
      const auto found = truth_distance.find({hit->wire->ring, hit->wire->straw});
      if (found != truth_distance.end()) drift_error.push_back(hit->dist - found->second);
    }
    for (const DTrackWireBased* track : wire_based) {
      fits++;
      if (!std::isfinite(track->chisq)) fits_without_chisq++;
      if (Count(track->dFDCPlanes) >= kForwardPlanes && track->Ndof > 0) {
        forward_chisq.push_back(track->chisq / track->Ndof);
      }
    }
    for (const DTrackTimeBased* track : time_based) {
      fits++;
      if (!std::isfinite(track->chisq)) fits_without_chisq++;
      for (const DMCThrown* t : thrown) {
        if (t->parentid == 0 && track->PID() == t->type &&
            track->momentum().Angle(t->momentum()) < 0.1) {
          energy_loss.push_back({t->type, t->momentum().Mag(), track->ddEdx_CDC,
                                 track->dNumHitsUsedFordEdx_CDC, track->ddEdx_FDC,
                                 track->dNumHitsUsedFordEdx_FDC});
        }
      }
      if (track->PID() != PiPlus) continue;
      for (const DMCThrown* t : thrown) {
        if (t->parentid == 0 && track->momentum().Angle(t->momentum()) < 0.1) {
          momentum_error.push_back(std::fabs(track->momentum().Mag() / t->momentum().Mag() - 1));
          start_counter_times.push_back(track->t0_detector() == SYS_START);
          if (track->t0_detector() == SYS_START)
            start_time_error.push_back(track->t0() - t->time());
        }
      }
    }
    for (const DChargedTrackHypothesis* pion : hypotheses) {
      const DSCHitMatchParams* paddle = pion->Get_SCHitMatchParams();
      if (pion->PID() != PiPlus || !paddle) continue;
      for (const DMCThrown* t : thrown) {
        if (t->parentid == 0 && pion->momentum().Angle(t->momentum()) < 0.1)
          start_counter_loss.emplace_back(t->momentum().Mag(), paddle->dEdx);
      }
    }
    return NOERROR;
  }

  /// A time-based track of its thrown particle's type: the energy loss its chamber hits measure.
  struct EnergyLoss {
    int type;
    double p;    ///< thrown momentum, GeV/c
    double cdc;  ///< GeV/cm
    unsigned int cdc_hits;
    double fdc;  ///< GeV/cm
    unsigned int fdc_hits;
  };

  std::mutex mutex;
  std::vector<EnergyLoss> energy_loss;
  /// Thrown momentum (GeV/c) and dE/dx of the paddle matched to each pion, GeV/cm.
  std::vector<std::pair<double, double>> start_counter_loss;
  std::vector<double> drift_error;        ///< cm
  std::vector<double> momentum_error;     ///< |p| / |p thrown| - 1, in magnitude
  std::vector<bool> start_counter_times;  ///< per time-based pion: its start time is the paddle's
  std::vector<double> start_time_error;   ///< start-counter start time less the vertex time, ns
  std::vector<double> forward_chisq;      ///< per degree of freedom, wire-based forward fits
  int fits = 0, fits_without_chisq = 0;
};

/// Writes kEvents events of `channel` as `vexmoor_sample --seed 4 --channel <channel> --noise 0
/// --no-eloss --no-scattering` does, and runs the chain over them.
ChainResults* RunChain(const std::string& channel, int& status) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() /
                        ("sample-chain-" + channel + "-" + std::to_string(getpid()) + ".zohm");
  std::string program = "test_chain_tracks", threads = "--nthreads=1", source = file.string();
  char* argv[] = {program.data(), threads.data(), source.data(), nullptr};
  DApplication app(3, argv);
  constexpr int kRun = 30000;
  sample::DetectorOptions options;
  options.energy_loss = false;
  options.scattering = false;
  options.cdc_noise = options.fdc_noise = 0;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    zohm_s::ostream stream(out);
    sample::Random random(kSeed);
    for (int n = 1; n <= kEvents; ++n) {
      sample::SampleEvent event;
      event.event_number = n;
      event.run_number = kRun;
      sample::GenerateReaction(channel, random, event);
      detector.Simulate(random, event);
      zohm_s::ZOHM record;
      sample::FillRecord(event, record);
      stream << record;
    }
    stream.close();
  }
  auto* results = new ChainResults;
  app.AddProcessor(results);
  status = app.Run();
  fs::remove(file);
  return results;
}

/// Single pions+ over all angles, and the photoproduced pion pairs, mostly forward.
class Chain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    results = RunChain("pi+", status);
    pairs = RunChain("2pi", pairs_status);
  }
  static void TearDownTestSuite() {
    delete results;
    delete pairs;
    results = pairs = nullptr;
  }

  static ChainResults* results;
  static ChainResults* pairs;
  static int status, pairs_status;
};

ChainResults* Chain::results = nullptr;
ChainResults* Chain::pairs = nullptr;
int Chain::status = -1;
int Chain::pairs_status = -1;

// The straws' times are the generator's t = t_track + 1131 d^2 + 140.7 d^4 with d smeared by
// the calibration's resolution (150 to 700 um); the default drift table turns them back into
// distances, off only by the smearing (400 to 700 um for the quarter of the hits that pass
// within 2 mm of the wire) and by the track's flight and bunch time (a few ns, under 0.02 cm),
// and not biased.
TEST_F(Chain, StrawDriftDistancesMatchTheTruthHits) {
  ASSERT_EQ(status, 0);
  const std::vector<double>& error = results->drift_error;
  ASSERT_GT(error.size(), 20u * kEvents);
  EXPECT_NEAR(Quantile(error, 0.5), 0.0, 0.005);
  EXPECT_GT(Quantile(error, 0.1), -0.06);
  EXPECT_LT(Quantile(error, 0.9), 0.06);
}

// Forward tracks are fitted with the pseudo-points' resolution along the wire; a zero there
// made their chi-square not a number.
TEST_F(Chain, EveryFitHasAChiSquare) {
  ASSERT_EQ(status, 0);
  EXPECT_GT(results->fits, 5 * kEvents);
  EXPECT_EQ(results->fits_without_chisq, 0);
}

// With the right drift distances and start times the time-based fit measures 1-4 GeV/c pions
// to about a percent.
TEST_F(Chain, TimeBasedFitsRecoverThePionMomentum) {
  ASSERT_EQ(status, 0);
  const std::vector<double>& error = results->momentum_error;
  ASSERT_GT(error.size(), 0.9 * kEvents);
  EXPECT_LT(Quantile(error, 0.5), 0.025);
  EXPECT_LT(Quantile(error, 0.8), 0.05);
}

// The wire-based fit measures a forward hit by its wire and its strips' place along the wire,
// corrected for the Lorentz angle; the generator turns its avalanches by the same angle, so the
// residuals match their errors (with the turn on one side alone the median is 5.6).
TEST_F(Chain, ForwardWireBasedFitsMatchTheirErrors) {
  ASSERT_EQ(pairs_status, 0);
  EXPECT_EQ(pairs->fits_without_chisq, 0);
  const std::vector<double>& chisq = pairs->forward_chisq;
  ASSERT_GT(chisq.size(), static_cast<size_t>(kEvents));
  EXPECT_GT(Quantile(chisq, 0.5), 0.7);
  EXPECT_LT(Quantile(chisq, 0.5), 1.4);
}

// A paddle's time, less the light's way to its upstream end (16 cm/ns in the calibration and in
// the sample) and the flight from the vertex, is the vertex time to the paddle's 0.3 ns; without
// the light's way in the sample the start times came out 1.9 ns early.
TEST_F(Chain, StartCounterStartTimesAreTheVertexTime) {
  ASSERT_EQ(status, 0);
  const std::vector<double>& error = results->start_time_error;
  ASSERT_GT(error.size(), kEvents / 2u);
  EXPECT_NEAR(Quantile(error, 0.5), 0.0, 0.1);
  EXPECT_GT(Quantile(error, 0.1), -0.6);
  EXPECT_LT(Quantile(error, 0.9), 0.6);
}

// Every pion of 2-140 degrees crosses a start-counter paddle and takes its start time from it,
// also a backward one, whose trajectory ends upstream of the paddle's anchor (z 37.5 cm).
TEST_F(Chain, EveryPionTakesItsStartTimeFromTheStartCounter) {
  ASSERT_EQ(status, 0);
  const std::vector<bool>& start_counter = results->start_counter_times;
  ASSERT_FALSE(start_counter.empty());
  const double with_paddle =
      static_cast<double>(std::count(start_counter.begin(), start_counter.end(), true));
  EXPECT_GT(with_paddle / static_cast<double>(start_counter.size()), 0.95);
}

/// Mean energy loss, GeV/cm, of a particle of mass m and momentum p in `material`, as the
/// sample loses energy there.
double Bethe(const sample::Material& material, double p, double m) {
  return sample::BetheLoss(material, p / m);
}

// The straws' and strips' charges, in the units of the chambers' readout, turn back into the
// gas's energy loss: the truncated mean of a track's lower half of dE/dx samples is the Bethe
// loss times the mean of the generator's Gaussian gain of 30% spread below its median,
// 1 - 0.3 sqrt(2/pi), in both chambers. Straw charges written in GeV made the
// straws' dE/dx 5e-9 of this and keV strip charges the strips' 0.007; the loss of the chambers'
// material with its walls and foils spread in, 2.3-2.5 times it.
TEST_F(Chain, ChamberEnergyLossIsTheGasBetheLoss) {
  ASSERT_EQ(status, 0);
  ASSERT_EQ(pairs_status, 0);
  constexpr double kTruncation = 1.0 - 0.3 * 0.7978845608;
  constexpr unsigned int kMinHits = 5;
  enum Chamber { kStraws, kForward };
  // Measured / expected, per particle and chamber. Pions of either charge lose alike: their
  // loss is judged over both charges, of which the pairs give the straws only about 25 negative
  // pions, too few to place the median to within 0.03 alone; each charge must be there.
  std::map<std::pair<int, Chamber>, std::vector<double>> ratio;
  std::map<std::pair<int, Chamber>, size_t> tracks_of;
  auto judged_as = [](int type) { return type == PiMinus ? static_cast<int>(PiPlus) : type; };
  for (const ChainResults* chain : {results, pairs}) {
    for (const ChainResults::EnergyLoss& e : chain->energy_loss) {
      const double m = ParticleMass(static_cast<Particle_t>(e.type));
      if (e.cdc_hits >= kMinHits) {
        ratio[{judged_as(e.type), kStraws}].push_back(
            e.cdc / (kTruncation * Bethe(sample::kStrawGas, e.p, m)));
        ++tracks_of[{e.type, kStraws}];
      }
      if (e.fdc_hits >= kMinHits) {
        ratio[{judged_as(e.type), kForward}].push_back(
            e.fdc / (kTruncation * Bethe(sample::kForwardGas, e.p, m)));
        ++tracks_of[{e.type, kForward}];
      }
    }
  }
  for (const auto& key : {std::make_pair(static_cast<int>(PiMinus), kStraws),
                          std::make_pair(static_cast<int>(PiMinus), kForward)})
    EXPECT_GE(tracks_of[key], 20u) << "negative pions in chamber " << key.second;
  // Pions of both charges in both chambers; protons of 0.2-1.3 GeV/c, up to 8 times the
  // pions' loss, in the straws.
  const std::pair<int, Chamber> judged[] = {
      {PiPlus, kStraws}, {Proton, kStraws}, {PiPlus, kForward}};
  for (const auto& key : judged) {
    SCOPED_TRACE("particle " + std::to_string(key.first) + " chamber " +
                 std::to_string(key.second));
    const std::vector<double>& values = ratio[key];
    ASSERT_GE(values.size(), 20u);
    EXPECT_NEAR(Quantile(values, 0.5), 1.0, 0.07);
    // The lower half of five samples of a 30% gain spread lies below 0.71 of this in a tenth
    // of tracks, and above 1.26 in a tenth; more samples narrow it.
    EXPECT_GT(Quantile(values, 0.1), 0.70);
    EXPECT_LT(Quantile(values, 0.9), 1.27);
  }
}

// The paddle's light, attenuated along the paddle over 200 cm on its way to the upstream end,
// is restored by the calibration's attenuation table: the pions' dE/dx in the start counter is
// the scintillator's Bethe loss. With the table's slope of +1/200 per cm the light was
// attenuated a second time, to 0.75 of it.
TEST_F(Chain, StartCounterEnergyLossIsTheScintillatorBetheLoss) {
  ASSERT_EQ(status, 0);
  std::vector<double> ratio;
  for (const auto& [p, dEdx] : results->start_counter_loss)
    ratio.push_back(dEdx / Bethe(sample::kScintillator, p, ParticleMass(PiPlus)));
  ASSERT_GT(ratio.size(), kEvents / 2u);
  EXPECT_NEAR(Quantile(ratio, 0.5), 1.0, 0.03);
  EXPECT_GT(Quantile(ratio, 0.1), 0.9);
  EXPECT_LT(Quantile(ratio, 0.9), 1.1);
}

/// An application in a uniform 2 T field, and the generator with energy loss on and neither
/// scattering nor noise, which a swim from the thrown state is judged against.
class SwimAgainstTheGenerator : public testing::Test {
 protected:
  static constexpr int kRun = 30000;
  SwimAgainstTheGenerator() : app(2, argv_) {}
  sample::SampleDetector Detector() {
    sample::DetectorOptions options;
    options.scattering = false;
    options.cdc_noise = options.fdc_noise = 0;
    return sample::SampleDetector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  }

 private:
  std::string program_ = "test_chain_tracks", field_ = "-PBFIELD_MAP=Const:2";
  char* argv_[3] = {program_.data(), field_.data(), nullptr};

 protected:
  DApplication app;
};

// The adaptive swim from the generator's vertex and thrown momentum, energy loss on and no
// scattering, has lost at each straw the momentum that the generator's own transport, in steps
// of 2.5 mm through the same material maps, lost up to that straw: the target, its wall, the
// start counter and the chamber's inner wall included. The two rates of loss differ by up to 7%
// for protons of 0.4 GeV/c, as much with the swim's fine fixed steps; a wall stepped over from
// the gas takes a third of the loss.
TEST_F(SwimAgainstTheGenerator, LosesWhatTheTransportLostUpToEachStraw) {
  const sample::SampleDetector detector = Detector();
  sample::Random random(31);
  const double mass = ParticleMass(Proton);
  for (const auto& [p, theta_deg] : {std::pair{0.5, 60.0}, {0.8, 90.0}, {0.4, 110.0}}) {
    sample::SampleEvent event = ThrowOne(detector, random, Proton, p, theta_deg);
    const sample::Thrown& thrown = event.thrown.front();
    ASSERT_GT(event.cdc_points.size(), 10u) << p << " GeV/c";

    DReferenceTrajectory rt(app.GetBfield(kRun));
    rt.SetDGeometry(app.GetDGeometry(kRun));
    rt.SetMass(mass);
    rt.Swim(DVector3(event.vertex[0], event.vertex[1], event.vertex[2]),
            DVector3(thrown.p.px, thrown.p.py, thrown.p.pz), 1.0);
    for (const sample::TruthPoint& point : event.cdc_points) {
      const double radius = std::hypot(point.x, point.y);
      DVector3 crossing, momentum;
      ASSERT_EQ(rt.GetIntersectionWithRadius(radius, crossing, nullptr, nullptr, &momentum),
                NOERROR);
      const double lost =
          p - std::sqrt(point.px * point.px + point.py * point.py + point.pz * point.pz);
      ASSERT_GT(lost, 1e-3);
      EXPECT_NEAR(p - momentum.Mag(), lost, 0.1 * lost)
          << p << " GeV/c at " << theta_deg << " degrees, r " << radius << " cm";
    }
  }
}

// Slow kaons at 20 degrees cross the target, the start counter, the central chamber and its end
// plate, and slow protons at 6 degrees the target's length and the counter's nose, before the
// first forward plane, where they arrive with two thirds to nine tenths of it. The adaptive
// swim from the generator's vertex and thrown momentum (energy loss on, no scattering) meets
// them there with the generator's momentum to 0.5%, in every event. A swim that ran 3 cm steps
// from the gas through layers 2 to 3 cm ahead came 1-2% high, one in six 20% high, and
// one that took each 1 mm step of an end plate at the rate of its start 0.3% high. A proton
// that arrives near the end of its range (0.11 GeV/c) loses a large share of its momentum
// within a millimetre of a solid layer: a swim whose smallest step was 1 mm came 0.7% high.
TEST_F(SwimAgainstTheGenerator, MeetsTheTransportsMomentumAtTheFirstForwardPlane) {
  constexpr int kThrows = 20;
  const sample::SampleDetector detector = Detector();
  sample::Random random(43);
  struct Case {
    Particle_t type;
    double p, theta_deg;
  };
  for (const Case& c : {Case{KPlus, 0.3, 20.0}, Case{KMinus, 0.3, 20.0}, Case{Proton, 0.3, 6.0}}) {
    int reached = 0;
    for (int n = 0; n < kThrows; ++n) {
      sample::SampleEvent event = ThrowOne(detector, random, c.type, c.p, c.theta_deg);
      if (event.fdc_points.empty()) continue;  // stopped on the way
      ++reached;
      const sample::Thrown& thrown = event.thrown.front();
      const sample::TruthPoint& first = *std::min_element(
          event.fdc_points.begin(), event.fdc_points.end(),
          [](const sample::TruthPoint& a, const sample::TruthPoint& b) { return a.z < b.z; });
      DReferenceTrajectory rt(app.GetBfield(kRun));
      rt.SetDGeometry(app.GetDGeometry(kRun));
      rt.SetMass(ParticleMass(c.type));
      rt.Swim(DVector3(event.vertex[0], event.vertex[1], event.vertex[2]),
              DVector3(thrown.p.px, thrown.p.py, thrown.p.pz), ParticleCharge(c.type));
      const DVector3 at(first.x, first.y, first.z), p_true(first.px, first.py, first.pz);
      DVector3 crossing, momentum;
      ASSERT_EQ(
          rt.GetIntersectionWithPlane(at, p_true, crossing, momentum, nullptr, nullptr, SYS_FDC),
          NOERROR);
      ASSERT_LT(p_true.Mag(), 0.95 * c.p);
      EXPECT_NEAR(momentum.Mag() / p_true.Mag(), 1.0, 0.005)
          << ParticleType(c.type) << " of " << c.p << " GeV/c at " << c.theta_deg
          << " degrees, vertex z " << event.vertex[2] << ": " << p_true.Mag() << " GeV/c at z "
          << first.z;
    }
    EXPECT_GE(reached, c.type == Proton ? 2 : kThrows / 2) << ParticleType(c.type);
  }
}

/// Per event of one thrown particle: whether the chain published time-based tracks, and whether
/// every one of them has the thrown charge.
struct PublishedCharges : mota::JEventProcessor {
  const char* className() override { return "PublishedCharges"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DTrackTimeBased*> time_based;
    loop->Get(thrown);
    loop->Get(time_based);
    if (thrown.size() != 1) return NOERROR;
    const double q = thrown.front()->charge();
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    with_tracks += !time_based.empty();
    all_thrown_charge += !time_based.empty() && std::all_of(time_based.begin(), time_based.end(),
                                                            [q](const DTrackTimeBased* track) {
                                                              return track->charge() == q;
                                                            });
    return NOERROR;
  }

  std::mutex mutex;
  int events = 0, with_tracks = 0, all_thrown_charge = 0;
};

/// The charges the chain publishes for `per_charge` pions of each charge of momentum p (GeV/c)
/// at theta (degrees) in a uniform 2 T, without material and noise, of the generator's seed.
std::unique_ptr<PublishedCharges> ChargesOfPions(double p, double theta_deg, int per_charge,
                                                 int seed) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000;
  const fs::path file =
      fs::temp_directory_path() / ("sample-loopers-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_tracks",
                                   "--nthreads=1",
                                   "-PBFIELD_MAP=Const:2",
                                   "-PTRKFIT:CORRECT_FOR_ELOSS=0",
                                   "-PTRKFIT:USE_MULS_COVARIANCE=0",
                                   file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto published = std::make_unique<PublishedCharges>();
  DApplication app(static_cast<int>(args.size()), argv.data());
  sample::DetectorOptions options;
  options.energy_loss = false;
  options.scattering = false;
  options.cdc_noise = options.fdc_noise = 0;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    sample::WritePionsOfBothCharges(detector, kRun, file, p, theta_deg, 2 * per_charge, seed);
  }
  app.AddProcessor(published.get());
  EXPECT_EQ(app.Run(), 0);
  fs::remove(file);
  return published;
}

// A pion of 0.15 GeV/c at 30 degrees in 2 T turns on a circle of 12.5 cm radius: it leaves the
// central chamber through the end plate after some 3/4 of a turn and curls on through the
// forward chambers, whose points its candidate holds. The fit from the target describes its
// central arm and follows none of those points, the wire-based one a few. Judged by the half of
// the candidate's forward points as well, good fits of the thrown charge were no track: 17 of
// these 60 events published none.
TEST(ChainLoopers, ASlowPionCurlingIntoTheForwardChambersIsPublishedWithItsCharge) {
  constexpr int kPerCharge = 30;
  const auto published = ChargesOfPions(0.15, 30.0, kPerCharge, 17);
  ASSERT_EQ(published->events, 2 * kPerCharge);
  EXPECT_GE(published->all_thrown_charge, 0.85 * published->events)
      << published->with_tracks << " events with time-based tracks";
}

// A pion of 0.15 GeV/c at 90 degrees in 2 T turns on a circle of 25 cm radius inside the chamber
// and comes back to the beam line where it left it: its outgoing half, and its returning half
// read from the beam line with the other charge, are tracks of the same straws' kind, between
// which the finder's circles cannot choose. Read as the candidate left it, 40 of these 100 events
// published the thrown charge alone; read the way round whose start time comes first, 74.
TEST(ChainLoopers, AFullTurnOfASlowPionIsPublishedWithItsCharge) {
  constexpr int kPerCharge = 50;
  const auto published = ChargesOfPions(0.15, 90.0, kPerCharge, 23);
  ASSERT_EQ(published->events, 2 * kPerCharge);
  EXPECT_GE(published->all_thrown_charge, 0.65 * published->events)
      << published->with_tracks << " events with time-based tracks";
}

/// A fitter that fits nothing: its base's energy-loss swims with the run's geometry.
class SwimmingFitter : public DTrackFitter {
 public:
  explicit SwimmingFitter(const DGeometry* geometry) : DTrackFitter(nullptr) { geom = geometry; }
  std::string Name() const override { return "Swimming"; }
  fit_status_t FitTrack() override { return kFitNotDone; }
  double ChiSq(fit_type_t, DReferenceTrajectory*, double*, int*, std::vector<pull_t>*) override {
    return 0.0;
  }
};

// The generator's kaon, energy loss on and no scattering, as the chambers see it at its first
// forward plane (0.3 GeV/c at 8 degrees arrives with 0.21 GeV/c, at 15 degrees with 0.18).
// Placed at the target with the measured momentum, as a candidate may be, it needs the thrown
// momentum to arrive there so; a pion that arrives with the same momentum, carried to the
// kaon's mass, needs it too: within a tenth of what the kaon lost, as the swim out is. Near the
// end of its range the Bethe formula turns to a gain; a swim that keeps stepping then comes
// out with more momentum than it started with, and the search for the kaon's momentum fails.
TEST_F(SwimAgainstTheGenerator, CarriesAForwardKaonsMomentumToTheTarget) {
  const DGeometry* geometry = app.GetDGeometry(kRun);
  const sample::SampleDetector detector = Detector();
  sample::Random random(37);
  const double kaon = ParticleMass(KPlus), pion = ParticleMass(PiPlus);
  for (const auto& [p, theta_deg] : {std::pair{0.3, 8.0}, {0.3, 15.0}, {0.4, 8.0}}) {
    SCOPED_TRACE(testing::Message() << p << " GeV/c at " << theta_deg << " degrees");
    sample::SampleEvent event = ThrowOne(detector, random, KPlus, p, theta_deg);
    const sample::Thrown& thrown = event.thrown.front();
    ASSERT_FALSE(event.fdc_points.empty());
    const sample::TruthPoint& first = *std::min_element(
        event.fdc_points.begin(), event.fdc_points.end(),
        [](const sample::TruthPoint& a, const sample::TruthPoint& b) { return a.z < b.z; });
    const DVector3 at_plane(first.x, first.y, first.z), p_plane(first.px, first.py, first.pz);
    const double lost = p - p_plane.Mag();
    ASSERT_GT(lost, 0.05 * p);

    // The hit: a wire of the plane through the point.
    DFDCWire wire;
    wire.udir.SetXYZ(-std::sin(0.3), std::cos(0.3), 0.0);
    wire.origin = at_plane - 20.0 * wire.udir;
    wire.sdir.SetXYZ(std::cos(0.3), std::sin(0.3), 0.0);
    wire.tdir.SetXYZ(0.0, 0.0, 1.0);
    wire.L = 100.0;
    DFDCPseudo hit;
    hit.wire = &wire;
    const DVector3 vertex(event.vertex[0], event.vertex[1], event.vertex[2]);
    const DVector3 direction(thrown.p.px, thrown.p.py, thrown.p.pz);
    const auto state = [&hit](const DVector3& pos, const DVector3& mom, double mass) {
      DKinematicData kinematics;
      kinematics.setCharge(1.0);
      kinematics.setMass(mass);
      kinematics.setPosition(pos);
      kinematics.setMomentum(mom);
      kinematics.AddAssociatedObject(&hit);
      return kinematics;
    };

    SwimmingFitter fitter(geometry);
    DReferenceTrajectory rt(app.GetBfield(kRun));
    const DKinematicData candidate = state(vertex, p_plane.Mag() * direction.Unit(), 0.0);
    EXPECT_NEAR(fitter.MomentumForMass(candidate, 0.0, &rt, kaon), p, 0.1 * lost);
    const double p_pion = fitter.MomentumForMass(candidate, 0.0, &rt, pion);
    EXPECT_LT(p_pion, p - 0.5 * lost);
    const DKinematicData as_pion = state(vertex, p_pion * direction.Unit(), pion);
    EXPECT_NEAR(fitter.MomentumForMass(as_pion, pion, &rt, kaon), p, 0.1 * lost);
  }
}

/// The published time-based track of the thrown type nearest the thrown direction, or null.
const DTrackTimeBased* NearestOfThrownType(const std::vector<const DTrackTimeBased*>& time_based,
                                           const DMCThrown& truth) {
  const DTrackTimeBased* track = nullptr;
  for (const DTrackTimeBased* candidate : time_based) {
    if (candidate->PID() != truth.type) continue;
    if (!track ||
        candidate->momentum().Angle(truth.momentum()) < track->momentum().Angle(truth.momentum()))
      track = candidate;
  }
  return track;
}

/// Per event of one thrown particle: the fit probability of the hits of its published time-based
/// track of the thrown type, fitted again from the thrown vertex, momentum and time.
struct ThrownStateProbabilities : mota::JEventProcessor {
  const char* className() override { return "ThrownStateProbabilities"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DTrackTimeBased*> time_based;
    std::vector<const DTrackFitter*> fitters;
    loop->Get(thrown);
    loop->Get(time_based);
    loop->Get(fitters);
    if (thrown.size() != 1 || fitters.empty()) return NOERROR;
    const DMCThrown& truth = *thrown.front();
    const DTrackTimeBased* track = NearestOfThrownType(time_based, truth);
    if (!track) return NOERROR;
    std::vector<const DCDCTrackHit*> straws;
    std::vector<const DFDCPseudo*> points;
    track->GetT(straws);
    track->GetT(points);
    if (points.empty()) return NOERROR;
    auto& fitter = *const_cast<DTrackFitter*>(fitters.front());
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(straws);
    fitter.AddHits(points);
    const bool fitted =
        fitter.FitTrack(truth.position(), truth.momentum(), truth.charge(), truth.mass(),
                        truth.time(), SYS_CDC) == DTrackFitter::kFitSuccess;
    std::lock_guard<std::mutex> lock(mutex);
    if (fitted) probabilities.push_back(TMath::Prob(fitter.GetChisq(), fitter.GetNdof()));
    return NOERROR;
  }

  std::mutex mutex;
  std::vector<double> probabilities;
};

/// Per event of one thrown particle: the fit probability of its published time-based track of
/// the thrown type, its relative momentum error, and the pull of that track's q/pt against the
/// thrown one where it has central tracking parameters.
struct PublishedProbabilities : mota::JEventProcessor {
  const char* className() override { return "PublishedProbabilities"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DTrackTimeBased*> time_based;
    loop->Get(thrown);
    loop->Get(time_based);
    if (thrown.size() != 1) return NOERROR;
    const DMCThrown& truth = *thrown.front();
    const DTrackTimeBased* track = NearestOfThrownType(time_based, truth);
    if (!track) return NOERROR;
    std::lock_guard<std::mutex> lock(mutex);
    momentum_errors.push_back(track->momentum().Mag() / truth.momentum().Mag() - 1.0);
    if (track->Ndof > 0) probabilities.push_back(TMath::Prob(track->chisq, track->Ndof));
    const double variance = track->TrackingErrorMatrix()(0, 0);
    if (!track->forwardParmFlag() && track->hasTrackingErrorMatrix() && variance > 0.0) {
      const double q_over_pt = truth.charge() / truth.momentum().Perp();
      curvature_pulls.push_back((track->TrackingStateVector()[0] - q_over_pt) /
                                std::sqrt(variance));
    }
    return NOERROR;
  }

  std::mutex mutex;
  std::vector<double> probabilities;
  std::vector<double> curvature_pulls;
  std::vector<double> momentum_errors;  ///< relative: p / p_thrown - 1
};

/// Throws `events` particles of `type`, p GeV/c at theta_deg degrees, through the detector and
/// its material in a uniform field of 2 T, and runs the chain over them with `processor`; the
/// chain's exit status.
int RunSlowSample(Particle_t type, double p, double theta_deg, int events, unsigned long long seed,
                  mota::JEventProcessor* processor) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000;
  const fs::path file =
      fs::temp_directory_path() / ("sample-slow-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_tracks", "--nthreads=1", "-PBFIELD_MAP=Const:2",
                                   file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  DApplication app(static_cast<int>(args.size()), argv.data());
  sample::WriteSingleParticles(app, kRun, file.string(), type, p, theta_deg, events, seed);
  app.AddProcessor(processor);
  const int status = app.Run();
  fs::remove(file);
  return status;
}

int CountBelow(const std::vector<double>& probabilities, double cut) {
  return static_cast<int>(std::count_if(probabilities.begin(), probabilities.end(),
                                        [cut](double prob) { return prob < cut; }));
}

// Kaons of 0.3 GeV/c at 8 degrees in 2 T turn on circles of 7 cm radius through the target, the
// start counter, the chamber's walls and its end plate, and reach the first forward plane with
// two thirds of their momentum; the reference trajectory of a fit from the thrown state, swum
// without the scattering, passes more than 1 cm from the track there in a third of the events. The
// forward filter starts at the last plane on the reference state that swim reached. A start from
// the seed's covariance alone (1.4 cm, 0.03 in slope) ties it to a state centimetres from the
// track: 14% of these fits from the thrown state fall below a probability of 0.01 (30-34% of 300 a
// charge in the lowest tenth), the more the farther the reference passes from the hits. A start
// that adds the scattering and straggling of the reference's own steps, carried to the last
// plane, leaves 3% there (16-17% in the lowest tenth).
TEST(ChainSlowForwardTracks, KaonsThroughTheMaterialFitFromTheThrownStateWithinTheirErrors) {
  constexpr int kPerCharge = 150;
  int fits = 0, below_001 = 0;
  for (const Particle_t type : {KPlus, KMinus}) {
    SCOPED_TRACE(ParticleType(type));
    const auto refits = std::make_unique<ThrownStateProbabilities>();
    ASSERT_EQ(RunSlowSample(type, 0.3, 8.0, kPerCharge, type == KPlus ? 53 : 59, refits.get()), 0);
    ASSERT_GE(refits->probabilities.size(), 0.8 * kPerCharge);
    fits += static_cast<int>(refits->probabilities.size());
    below_001 += CountBelow(refits->probabilities, 0.01);
  }
  EXPECT_LT(static_cast<double>(below_001) / fits, 0.08) << below_001 << " of " << fits;
}

// Protons of 0.3 GeV/c at 90 degrees stop in the central chamber, and K- of 0.3 GeV/c at 30
// degrees turn on circles of 25 cm radius through its gas; both cross the target, the start
// counter and the chamber's inner wall first. The central filter and the forward fit of straws
// start at the outer end on the reference state that the swim from the inner end reached without
// the scattering and straggling of the matter in between: for these protons that noise, carried
// to the outer end, has a median of 0.035 in tanl and 0.7 cm in D, against 0.024 and 1 cm in the
// covariance the passes start from otherwise. From that covariance alone, 31% of their published
// fits (183 of 587) fall in the lowest tenth of the probability; with the reference's own noise
// added, 27%. Most of the excess does not come from the start: refitted from the thrown state,
// 24% of such protons and 19% of such kaons fall in the lowest tenth with the one start, 22% and
// 20% with the other.
TEST(ChainSlowCentralTracks, ThroughTheMaterialStartTheFilterWithTheNoiseOfTheReference) {
  constexpr int kEventsPerCase = 300;
  struct SlowCase {
    Particle_t type;
    double theta_deg;
    unsigned long long seed;
  };
  const SlowCase cases[] = {{Proton, 90.0, 61}, {KMinus, 30.0, 67}};
  int fits = 0, lowest_tenth = 0;
  for (const SlowCase& one : cases) {
    SCOPED_TRACE(ParticleType(one.type));
    const auto published = std::make_unique<PublishedProbabilities>();
    ASSERT_EQ(
        RunSlowSample(one.type, 0.3, one.theta_deg, kEventsPerCase, one.seed, published.get()), 0);
    ASSERT_GE(published->probabilities.size(), 0.8 * kEventsPerCase);
    fits += static_cast<int>(published->probabilities.size());
    lowest_tenth += CountBelow(published->probabilities, 0.1);
  }
  EXPECT_LT(static_cast<double>(lowest_tenth) / fits, 0.29) << lowest_tenth << " of " << fits;
}

// Protons of 0.3 GeV/c at 90 degrees slow down through the central chamber and stop in it. The
// finder's circle gives them the momentum their straws show on average, 10 to 30% below the
// thrown one, and the proton's fits from it can keep too few straws to stand while the pion's and
// kaon's describe them all. A proton then filled in from the kaon's fit carried the kaon's q/pt,
// 20 to 30% above its own: 16 of 149 published protons lay more than 5 of their errors from the
// thrown q/pt. Fitted from the kaon's track, or given its own curvature where that fit fails
// too, one did.
TEST(ChainSlowCentralTracks, StoppingProtonsArePublishedWithTheirOwnCurvature) {
  constexpr int kEvents = 150;
  const auto published = std::make_unique<PublishedProbabilities>();
  ASSERT_EQ(RunSlowSample(Proton, 0.3, 90.0, kEvents, 71, published.get()), 0);
  const std::vector<double>& pulls = published->curvature_pulls;
  ASSERT_GE(pulls.size(), 0.9 * kEvents);
  const auto far =
      std::count_if(pulls.begin(), pulls.end(), [](double pull) { return std::fabs(pull) > 5.0; });
  EXPECT_LT(static_cast<double>(far) / pulls.size(), 0.04) << far << " of " << pulls.size();
}

// Pions of 0.15 GeV/c at 30 degrees in 2 T cross less than a turn of the inner straws, about
// ten of them, before they leave through the end plate and curl on through the forward packages,
// where they leave 9 to 24 points. Most of their time-based fits keep none of those points and
// describe the straws alone, which measure the momentum to 10-15%: of 600 such pions (both
// charges), 335 are published and 263 of those lie within 20% of the thrown momentum. The points
// such a fit leaves are no sign of a bad fit: counted against its share of the track's hits
// wherever the fitted track, swum on, passes fewer than half of them, they left 179 published,
// 144 within 20%.
TEST(ChainSlowCentralTracks, PionsCurlingIntoTheForwardChambersArePublishedFromTheirStraws) {
  constexpr int kEventsPerCharge = 300;
  constexpr double kFar = 0.2;  ///< relative momentum error of a bad fit
  std::vector<double> errors;
  for (const Particle_t type : {PiPlus, PiMinus}) {
    SCOPED_TRACE(ParticleType(type));
    const auto published = std::make_unique<PublishedProbabilities>();
    ASSERT_EQ(RunSlowSample(type, 0.15, 30.0, kEventsPerCharge, type == PiPlus ? 73 : 79,
                            published.get()),
              0);
    errors.insert(errors.end(), published->momentum_errors.begin(),
                  published->momentum_errors.end());
  }
  const auto good = std::count_if(errors.begin(), errors.end(),
                                  [](double error) { return std::fabs(error) < kFar; });
  EXPECT_GT(static_cast<double>(good) / (2 * kEventsPerCharge), 0.4)
      << good << " of " << 2 * kEventsPerCharge << " events";
}

// Positive pions of 0.5 and 1 GeV/c at 20 degrees cross the central chamber, leave it through its
// end plate and cross the first forward package, without material. Where the fit of both chambers
// has a probability below 0.001, the fit of the straws alone may have a higher one: chosen by
// their own probabilities, it stood in 30 of 1197 published pions that had left points, which
// lost the points' lever arm, and 14 lay beyond 5 core widths of the thrown momentum. Judged on
// all their hits, each point left out counting at the outlier cut, 3 keep no point and 8 lie
// that far off.
TEST(ChainCrossingTracks, PionsThroughBothChambersKeepTheirForwardPoints) {
  struct Published : mota::JEventProcessor {
    const char* className() override { return "CrossingPions"; }
    jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
      std::vector<const DMCThrown*> thrown;
      std::vector<const DTrackTimeBased*> time_based;
      loop->Get(thrown);
      loop->Get(time_based);
      if (thrown.size() != 1 || number < 1 || number > truth.size()) return NOERROR;
      if (truth[number - 1].forward_packages == 0) return NOERROR;
      const DTrackTimeBased* track = NearestOfThrownType(time_based, *thrown.front());
      if (!track) return NOERROR;
      std::vector<const DFDCPseudo*> points;
      track->GetT(points);
      std::lock_guard<std::mutex> lock(mutex);
      without_points += points.empty();
      errors.push_back(track->momentum().Mag() / thrown.front()->momentum().Mag() - 1.0);
      return NOERROR;
    }
    std::vector<sample::SingleTruth> truth;
    std::mutex mutex;
    std::vector<double> errors;  ///< relative: p / p_thrown - 1
    int without_points = 0;
  };
  constexpr int kEvents = 600;
  int published = 0, without_points = 0, tails = 0;
  for (const double p : {0.5, 1.0}) {
    SCOPED_TRACE(p);
    const auto judge = std::make_unique<Published>();
    ASSERT_EQ(sample::RunOnSingleParticles("sample-crossing", judge.get(), PiPlus, p, 20.0, kEvents,
                                           p < 0.7 ? 83 : 89, 1, nullptr, false),
              0);
    const std::vector<double>& errors = judge->errors;
    ASSERT_GE(errors.size(), 0.9 * kEvents);
    // The core: half the range of the central 68% about the median.
    const double centre = Quantile(errors, 0.5);
    const double core = 0.5 * (Quantile(errors, 0.84) - Quantile(errors, 0.16));
    tails += static_cast<int>(std::count_if(errors.begin(), errors.end(), [&](double error) {
      return std::fabs(error - centre) > 5.0 * core;
    }));
    published += static_cast<int>(errors.size());
    without_points += judge->without_points;
  }
  EXPECT_LE(without_points, published / 100) << without_points << " of " << published;
  EXPECT_LE(tails, published / 100) << tails << " of " << published;
}

}  // namespace
