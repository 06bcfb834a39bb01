// Every reaction histogram action on generated events of gamma p -> pi+ pi- pi0 p,
// pi0 -> gamma gamma, measured and fitted: each booked histogram that the particles can reach is
// filled by some event, and four threads fill the same histograms as one.
#include "HistogramTestKit.h"

#include <ANALYSIS/histograms/DHistogramActions_Reaction.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitResults.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>

namespace {

using hist_test::Filled;

constexpr size_t kNumEvents = 60;
constexpr DetectorSystem_t kTimingDetectors[] = {SYS_TOF, SYS_BCAL, SYS_FCAL};

/// One event's combinations: two measured ones sharing the beam and the proton (the pions of
/// the second differ), and their fitted copies.
struct EventCombos {
  std::vector<const DParticleCombo*> measured;
  std::vector<const DParticleCombo*> fitted;
};

/// The reactions and the world that holds one thread's events.
class Events {
 public:
  Events()
      : measured_(world_.Reaction("omega3pi", Steps())),
        fitted_(world_.Reaction("omega3pi_fit", Steps(), d_P4AndSpacetimeFit)) {
    p4_.Set_ConstraintString("#gammap#rightarrow#pi^{+}#pi^{-}#gamma#gammap");
  }
  const DReaction* measured() const { return measured_; }
  const DReaction* fitted() const { return fitted_; }

  /// Event `index`, the same whichever thread makes it.
  EventCombos Make(size_t index) {
    std::mt19937_64 random(1000 + index);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const DetectorSystem_t timing = kTimingDetectors[index % 3];
    const double target_z = hist_test::TargetZ();
    const DVector3 vertex(0.2 * uniform(random), 0.2 * uniform(random),
                          target_z + 10.0 * uniform(random));
    const auto* bunch = world_.Bunch(2.004 * uniform(random));
    const auto* beam = world_.Beam(8.5 + 0.5 * uniform(random), vertex, 0.1 * uniform(random));
    const auto Momentum = [&](double scale) {
      return DVector3(0.3 * uniform(random), 0.3 * uniform(random),
                      scale * (1.2 + uniform(random)));
    };
    const Filled proton = Track(Proton, Momentum(0.5), vertex, timing, index, random);
    const auto photons = hist_test::PhotonPair(0.1349768, 1.0 + 0.5 * uniform(random));
    const DetectorSystem_t photon_timing = index % 2 == 0 ? SYS_BCAL : SYS_FCAL;
    const Filled gamma1 = Photon(photons.first, vertex, photon_timing, index);
    const Filled gamma2 = Photon(photons.second, vertex, photon_timing, index);

    EventCombos combos;
    for (int pions = 0; pions < 2; ++pions) {
      DVector3 shifted = vertex;
      shifted.SetZ(vertex.Z() + 0.5 * uniform(random));  // tracks apart in z
      const Filled plus = Track(PiPlus, Momentum(1.0), shifted, timing, index, random);
      const Filled minus = Track(PiMinus, Momentum(1.0), vertex, timing, index, random);
      const DLorentzVector step_vertex(vertex, 0.0);
      for (const DReaction* reaction : {measured_, fitted_}) {
        DParticleCombo* combo = world_.Combo(
            reaction, {beam}, {{plus, minus, {}, proton}, {gamma1, gamma2}}, bunch, step_vertex);
        if (reaction == measured_) {
          combos.measured.push_back(combo);
          continue;
        }
        combos.fitted.push_back(Fit(combo,
                                    {beam, plus.particle, minus.particle, proton.particle,
                                     gamma1.particle, gamma2.particle},
                                    uniform(random)));
      }
    }
    return combos;
  }

 private:
  static std::vector<hist_test::StepTypes> Steps() {
    return {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Pi0, 1}, {Proton}}},
            {Pi0, Unknown, {{Gamma}, {Gamma}}}};
  }

  /// A track matched to every outer detector, timed by `timing`, with chamber dE/dx; every
  /// fourth event its identification has no degree of freedom.
  Filled Track(Particle_t pid, const DVector3& momentum, const DVector3& position,
               DetectorSystem_t timing, size_t index, std::mt19937_64& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const Filled filled = world_.Charged(pid, momentum, position, 0.3 * uniform(random));
    auto* hypothesis = const_cast<DChargedTrackHypothesis*>(
        static_cast<const DChargedTrackHypothesis*>(filled.particle));
    hypothesis->setT0(0.0, 0.2, SYS_RF);
    hypothesis->setT1(15.0 + uniform(random), 0.2, timing);
    hypothesis->setPathLength(400.0, 1.0);
    hypothesis->dNDF_Timing = 1;
    hypothesis->dChiSq_Timing = uniform(random);
    hypothesis->dNDF = index % 4 == 0 ? 0 : 2;
    hypothesis->dFOM = uniform(random);
    hypothesis->dSCHitMatchParams.dTrack = hypothesis;
    hypothesis->dSCHitMatchParams.dHitEnergy = 0.0006;
    hypothesis->dSCHitMatchParams.dEdx = 0.002;
    hypothesis->dTOFHitMatchParams.dTrack = hypothesis;
    hypothesis->dTOFHitMatchParams.dHitEnergy = 0.005;
    hypothesis->dTOFHitMatchParams.dEdx = 0.002;
    auto* bcal = world_.Keep<DBCALShower>();
    bcal->E = 0.3f;
    hypothesis->dBCALShowerMatchParams.dTrack = hypothesis;
    hypothesis->dBCALShowerMatchParams.dBCALShower = bcal;
    auto* fcal = world_.Keep<DFCALShower>();
    fcal->fEnergy = 0.4;
    hypothesis->dFCALShowerMatchParams.dTrack = hypothesis;
    hypothesis->dFCALShowerMatchParams.dFCALShower = fcal;
    auto* track = world_.Keep<DTrackTimeBased>();
    track->ddEdx_CDC = 2.0e-6 + 1.0e-6 * uniform(random);
    track->ddx_CDC = 20.0;
    track->dNumHitsUsedFordEdx_CDC = 10;
    track->ddEdx_FDC = 2.0e-6 + 1.0e-6 * uniform(random);
    track->ddx_FDC = 10.0;
    track->dNumHitsUsedFordEdx_FDC = 8;
    hypothesis->AddAssociatedObject(track);
    return filled;
  }

  /// A photon timed by `timing`; every fourth event without a degree of freedom.
  Filled Photon(const DVector3& momentum, const DVector3& position, DetectorSystem_t timing,
                size_t index) {
    const Filled filled = world_.Neutral(Gamma, momentum, position, 0.2);
    auto* hypothesis = const_cast<DNeutralParticleHypothesis*>(
        static_cast<const DNeutralParticleHypothesis*>(filled.particle));
    hypothesis->setT0(0.0, 0.2, SYS_RF);
    hypothesis->setT1(17.0, 0.3, timing);
    hypothesis->setPathLength(500.0, 1.0);
    hypothesis->dFOM = 0.4f;
    hypothesis->dNDF = index % 4 == 0 ? 0 : 1;
    return filled;
  }

  /// The fitted copy of `combo`: fitted beam, tracks and photons, the pi0 as a decaying
  /// particle, and a fit result with a pull of every kind of every measured particle.
  const DParticleCombo* Fit(const DParticleCombo* combo,
                            const std::vector<const DKinematicData*>& measured, double pull) {
    std::vector<const DKinematicData*> fitted;
    for (const DKinematicData* particle : measured)
      fitted.push_back(world_.Particle(particle->PID(), particle->momentum() * 1.01,
                                       particle->position(), particle->time()));
    const DKinematicData* pi0 = world_.Particle(Pi0, fitted[4]->momentum() + fitted[5]->momentum(),
                                                fitted[4]->position(), 0.0);
    auto* results = world_.Keep<DKinFitResults>();
    results->Set_ConfidenceLevel(0.5 + 0.4 * pull);
    results->Set_NumConstraints(5);
    results->Set_NumUnknowns(0);
    results->Set_NDF(5);
    results->Set_KinFitConstraints({&p4_});
    DKinFitResults::PullMap pulls;
    for (const DKinematicData* particle : measured) {
      for (int kind = d_EPull; kind <= d_TPull; ++kind)
        pulls[particle][static_cast<DKinFitPullType>(kind)] = pull + 0.1 * kind;
    }
    pulls[nullptr][d_TPull] = pull;
    results->Set_Pulls(pulls);
    return world_.FittedCombo(combo, {fitted[0], pi0},
                              {{fitted[1], fitted[2], pi0, fitted[3]}, {fitted[4], fitted[5]}},
                              results);
  }

  hist_test::World world_;
  DKinFitConstraint_P4 p4_;
  const DReaction* measured_;
  const DReaction* fitted_;
};

/// Every reaction action, as one thread's reactions carry them.
struct Actions {
  Actions(const DReaction* measured, const DReaction* fitted) {
    on_measured.emplace_back(
        new DHistogramAction_InvariantMass(measured, Pi0, false, 100, 0.0, 0.2));
    on_measured.emplace_back(new DHistogramAction_MissingMass(measured, false, 100, 0.0, 2.0));
    on_measured.emplace_back(
        new DHistogramAction_MissingMassSquared(measured, false, 100, -1.0, 3.0));
    on_measured.emplace_back(
        new DHistogramAction_MissingTransverseMomentum(measured, false, 100, 0.0, 1.0));
    on_measured.emplace_back(new DHistogramAction_ParticleComboKinematics(measured, false));
    on_measured.emplace_back(new DHistogramAction_PID(measured));
    on_measured.emplace_back(new DHistogramAction_TrackVertexComparison(measured));
    on_fitted.emplace_back(new DHistogramAction_KinFitResults(fitted, 0.3));
    on_fitted.emplace_back(new DHistogramAction_ParticleComboKinematics(fitted, true));
    on_fitted.emplace_back(new DHistogramAction_InvariantMass(fitted, Pi0, true, 100, 0.0, 0.2));
    on_fitted.emplace_back(new DHistogramAction_MissingMass(fitted, true, 100, 0.0, 2.0));
  }
  void Initialize(mota::JEventLoop* loop) {
    for (auto& action : on_measured)
      action->Initialize(loop);
    for (auto& action : on_fitted)
      action->Initialize(loop);
  }
  void Run(mota::JEventLoop* loop, const EventCombos& combos) {
    for (auto& action : on_measured)
      hist_test::Run(*action, loop, combos.measured);
    for (auto& action : on_fitted)
      hist_test::Run(*action, loop, combos.fitted);
  }
  std::vector<std::unique_ptr<DAnalysisAction>> on_measured;
  std::vector<std::unique_ptr<DAnalysisAction>> on_fitted;
};

/// Runs the events on `num_threads` threads, event i on thread i mod num_threads.
void RunOnThreads(size_t num_threads) {
  std::vector<std::unique_ptr<hist_test::Loop>> loops;
  for (size_t t = 0; t < num_threads; ++t)
    loops.push_back(std::make_unique<hist_test::Loop>());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < num_threads; ++t) {
    threads.emplace_back([t, num_threads, &loops] {
      hist_test::Loop& loop = *loops[t];
      Events events;
      Actions actions(events.measured(), events.fitted());
      loop.Event(1);
      actions.Initialize(loop.get());
      for (size_t i = t; i < kNumEvents; i += num_threads) {
        loop.Event(i + 1);
        actions.Run(loop.get(), events.Make(i));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
}

/// Every bin of every histogram of both reactions, by path.
std::map<std::string, std::vector<double>> Contents() {
  std::map<std::string, std::vector<double>> contents;
  for (const char* reaction : {"omega3pi", "omega3pi_fit"}) {
    for (const auto& entry : hist_test::HistogramsBelow(reaction)) {
      std::vector<double>& bins = contents[entry.first];
      for (int bin = 0; bin < entry.second->GetNcells(); ++bin)
        bins.push_back(entry.second->GetBinContent(bin));
      bins.push_back(entry.second->GetEntries());
    }
  }
  return contents;
}

TEST(ReactionHistograms, EveryBookedHistogramIsFilledAndFourThreadsFillAsOne) {
  RunOnThreads(1);
  const auto one_thread = Contents();
  ASSERT_GT(one_thread.size(), 100u);
  // Neutral particles never enter the map of confidence levels that are not a number.
  const auto NeverFilled = [](const std::string& path) {
    return path.find("/Photon/PVsTheta_NaNPIDFOM") != std::string::npos;
  };
  for (const char* reaction : {"omega3pi", "omega3pi_fit"}) {
    for (const auto& entry : hist_test::HistogramsBelow(reaction)) {
      SCOPED_TRACE(entry.first);
      if (NeverFilled(entry.first))
        EXPECT_EQ(entry.second->GetEntries(), 0.0);
      else
        EXPECT_GT(entry.second->GetEntries(), 0.0);
    }
  }

  hist_test::ResetHistograms();
  RunOnThreads(4);
  const auto four_threads = Contents();
  ASSERT_EQ(four_threads.size(), one_thread.size());
  for (const auto& entry : one_thread) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(four_threads.at(entry.first), entry.second);
  }
}

}  // namespace
