// The kinematic fits of pre-fit combinations: the constraints each fit type and topology makes,
// shared fits, failed fits, and the fitted ("KinFit") beam photons and hypotheses that carry the
// fitted values back to their measured objects and combinations.
#include "../../ZTGEOMETRY/HitTestKit.h"

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/hypotheses/DBeamPhoton_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_KinFit.h>
#include <ANALYSIS/kinfit/DKinFitResults_factory.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <TGenPhaseSpace.h>
#include <TRandom.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kBeamEnergy = 9.0;      // GeV
constexpr double kSigmaP = 0.01;         // GeV/c, each momentum component
constexpr double kSigmaX = 0.1;          // cm, each coordinate
constexpr double kTargetZ = 65.0;        // cm
constexpr double kConservation = 1e-6;   // GeV
constexpr double kDetectorPath = 600.0;  // cm, from a track's point to its timing detector

jerror_t FitLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DAnalysisResults>("PreKinFit"));
  loop->AddFactory(new DKinFitResults_factory());
  loop->AddFactory(new DBeamPhoton_factory_KinFit());
  loop->AddFactory(new DChargedTrackHypothesis_factory_KinFit());
  loop->AddFactory(new DNeutralParticleHypothesis_factory_KinFit());
  return NOERROR;
}

/// A reaction gamma p -> finals (one of them possibly missing), with an optional pi0 -> gamma
/// gamma step, and its combinations; owns everything the combinations point to.
struct Topology {
  std::vector<Particle_t> finals;
  int missing = -1;        ///< index of the missing final particle
  bool pi0_decay = false;  ///< the last final particle is a pi0 decaying to two photons
  DKinFitType fit_type = d_P4Fit;
};

class Reaction {
 public:
  Reaction(const Topology& topology, const std::string& name) : reaction(name) {
    production.Set_InitialParticleID(Gamma);
    production.Set_TargetParticleID(Proton);
    for (size_t i = 0; i < topology.finals.size(); i++)
      production.Add_FinalParticleID(topology.finals[i], static_cast<int>(i) == topology.missing);
    reaction.Add_ReactionStep(&production);
    if (topology.pi0_decay) {
      decay.Set_InitialParticleID(Pi0);
      decay.Add_FinalParticleID(Gamma);
      decay.Add_FinalParticleID(Gamma);
      reaction.Add_ReactionStep(&decay);
    }
    reaction.Set_KinFitType(topology.fit_type);
  }
  DReactionStep production, decay;
  DReaction reaction;
};

/// One generated, smeared event of a topology and the pre-fit combination of it.
class Candidate {
 public:
  Candidate(const Topology& topology, const Reaction& reaction, std::mt19937_64& random,
            bool with_errors = true)
      : with_errors_(with_errors) {
    const TLorentzVector initial(0.0, 0.0, kBeamEnergy, kBeamEnergy + ParticleMass(Proton));
    std::vector<double> masses;
    for (Particle_t pid : topology.finals)
      masses.push_back(ParticleMass(pid));
    TGenPhaseSpace phase_space;
    TLorentzVector total = initial;
    phase_space.SetDecay(total, static_cast<int>(masses.size()), masses.data());
    phase_space.Generate();

    beam.setPID(Gamma);
    beam.setMomentum(DVector3(0.0, 0.0, kBeamEnergy));
    beam.setPosition(DVector3(0.0, 0.0, kTargetZ));
    target.setPID(Proton);
    target.setMass(ParticleMass(Proton));
    target.setPosition(DVector3(0.0, 0.0, kTargetZ));

    production_step.Set_ReactionStep(&reaction.production);
    step0.Set_ParticleComboBlueprintStep(&production_step);
    step0.Set_InitialParticle(&beam);
    step0.Set_TargetParticle(&target);
    step0.Set_SpacetimeVertex(DLorentzVector(0.0, 0.0, kTargetZ, 0.0));
    combo.Set_Reaction(&reaction.reaction);
    for (size_t i = 0; i < topology.finals.size(); i++) {
      const TLorentzVector p4 = *phase_space.GetDecay(static_cast<int>(i));
      if (static_cast<int>(i) == topology.missing) {
        production_step.Add_FinalParticle_SourceObject(nullptr, -1);
        step0.Add_FinalParticle(nullptr);
      } else if (topology.pi0_decay && i + 1 == topology.finals.size()) {
        production_step.Add_FinalParticle_SourceObject(nullptr, 1);
        step0.Add_FinalParticle(nullptr);
        Decay(p4, reaction, random);
      } else {
        step0.Add_FinalParticle(Charged(topology.finals[i], p4, random));
        production_step.Add_FinalParticle_SourceObject(nullptr, -2);
      }
    }
    combo.Add_ParticleComboStep(&step0);
    if (topology.pi0_decay) combo.Add_ParticleComboStep(&step1);
  }

  DBeamPhoton beam;
  DKinematicData target;
  DParticleComboBlueprintStep production_step, decay_step;
  DParticleComboStep step0, step1;
  DParticleCombo combo;
  std::vector<std::unique_ptr<DChargedTrackHypothesis>> tracks;
  std::vector<std::unique_ptr<DNeutralParticleHypothesis>> photons;

 private:
  template <class Hypothesis>
  void Measure(Hypothesis& hypothesis, Particle_t pid, const TLorentzVector& p4,
               std::mt19937_64& random) {
    std::normal_distribution<double> unit;
    hypothesis.setPID(pid);
    hypothesis.setMass(ParticleMass(pid));
    hypothesis.setCharge(ParticleCharge(pid));
    hypothesis.setMomentum(DVector3(p4.Px() + kSigmaP * unit(random),
                                    p4.Py() + kSigmaP * unit(random),
                                    p4.Pz() + kSigmaP * unit(random)));
    hypothesis.setPosition(DVector3(kSigmaX * unit(random), kSigmaX * unit(random),
                                    kTargetZ + kSigmaX * unit(random)));
    hypothesis.setPathLength(kDetectorPath, 1.0);
    if (!with_errors_) return;
    DMatrixDSym errors(7);
    for (int i = 0; i < 3; i++) {
      errors(i, i) = kSigmaP * kSigmaP;
      errors(3 + i, 3 + i) = kSigmaX * kSigmaX;
    }
    hypothesis.setErrorMatrix(errors);
  }
  const DKinematicData* Charged(Particle_t pid, const TLorentzVector& p4, std::mt19937_64& random) {
    tracks.push_back(std::make_unique<DChargedTrackHypothesis>());
    Measure(*tracks.back(), pid, p4, random);
    return tracks.back().get();
  }
  void Decay(const TLorentzVector& pi0, const Reaction& reaction, std::mt19937_64& random) {
    const double massless[2] = {0.0, 0.0};
    TGenPhaseSpace phase_space;
    TLorentzVector parent = pi0;
    phase_space.SetDecay(parent, 2, massless);
    phase_space.Generate();
    decay_step.Set_ReactionStep(&reaction.decay);
    decay_step.Set_InitialParticleDecayFromStepIndex(0);
    step1.Set_ParticleComboBlueprintStep(&decay_step);
    step1.Set_SpacetimeVertex(DLorentzVector(0.0, 0.0, kTargetZ, 0.0));
    for (int k = 0; k < 2; k++) {
      photons.push_back(std::make_unique<DNeutralParticleHypothesis>());
      Measure(*photons.back(), Gamma, *phase_space.GetDecay(k), random);
      decay_step.Add_FinalParticle_SourceObject(nullptr, -2);
      step1.Add_FinalParticle(photons.back().get());
    }
  }
  bool with_errors_;
};

class KinFitResults : public ::testing::Test {
 protected:
  KinFitResults() : loop({FitLoop}) { gRandom->SetSeed(20261228); }

  /// Runs one event whose pre-fit results hold these combinations of these reactions.
  void Event(
      const std::vector<std::pair<const DReaction*, std::vector<const DParticleCombo*>>>& results) {
    loop.source.Clear();
    loop.source.Supply("DAnalysisResults:PreKinFit");
    for (const auto& [reaction, combos] : results) {
      loop.source.Add("DAnalysisResults:PreKinFit", [reaction = reaction, combos = combos] {
        auto* analysis = new DAnalysisResults;
        analysis->Set_Reaction(reaction);
        for (const DParticleCombo* combo : combos)
          analysis->Add_PassedParticleCombo(combo);
        return analysis;
      });
    }
    loop.Event(1, ++event_);
  }

  hit_test::Loop loop;
  uint64_t event_ = 0;
  std::mt19937_64 random{7};
};

TLorentzVector P4(const DKinematicData* particle) {
  const DVector3 p = particle->momentum();
  return TLorentzVector(p, std::sqrt(p.Mag2() + std::pow(ParticleMass(particle->PID()), 2)));
}

// gamma p -> pi+ pi- p has 4 degrees of freedom, 1 with the proton missing and 5 with a pi0 of
// fixed mass; the fitted particles conserve four-momentum and the two photons make the pi0 mass.
TEST_F(KinFitResults, EachTopologyGetsItsConstraints) {
  struct Case {
    const char* name;
    Topology topology;
    unsigned int ndf;
  };
  const Case cases[] = {
      {"pi+ pi- p", {{PiPlus, PiMinus, Proton}}, 4},
      {"pi+ pi- (p)", {{PiPlus, PiMinus, Proton}, 2}, 1},
      {"pi+ pi- pi0 p", {{PiPlus, PiMinus, Proton, Pi0}, -1, true}, 5},
  };
  constexpr int kEvents = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reaction reaction(c.topology, c.name);
    double sum_cl = 0.0;
    for (int e = 0; e < kEvents; e++) {
      const Candidate candidate(c.topology, reaction, random);
      Event({{&reaction.reaction, {&candidate.combo}}});
      const auto fits = loop.Get<DKinFitResults>();
      ASSERT_EQ(fits.size(), 1u);
      EXPECT_EQ(fits[0]->Get_NDF(), c.ndf);
      EXPECT_EQ(fits[0]->Get_KinFitType(), d_P4Fit);
      sum_cl += fits[0]->Get_ConfidenceLevel();

      TLorentzVector balance(0.0, 0.0, kBeamEnergy, kBeamEnergy + ParticleMass(Proton));
      for (const auto* track : loop.Get<DChargedTrackHypothesis>("KinFit"))
        balance -= P4(track);
      TLorentzVector photons;
      for (const auto* photon : loop.Get<DNeutralParticleHypothesis>("KinFit"))
        photons += P4(photon);
      balance -= photons;
      if (c.topology.missing >= 0) {
        ASSERT_NE(fits[0]->Get_MissingParticle(), nullptr);
        balance -= fits[0]->Get_MissingParticle()->Get_P4();
      }
      for (int k = 0; k < 4; k++)
        EXPECT_NEAR(balance[k], 0.0, kConservation);
      if (c.topology.pi0_decay) {
        EXPECT_NEAR(photons.M(), ParticleMass(Pi0), kConservation);
        std::map<DKinFitResults::DecayingKey, const DKinFitParticle*> decaying;
        fits[0]->Get_DecayingParticles(decaying);
        ASSERT_EQ(decaying.size(), 1u);
        EXPECT_EQ(decaying.begin()->first.first, Pi0);
        EXPECT_EQ(decaying.begin()->first.second.size(), 2u);
      }
    }
    // Smeared with the errors the fit is given: the confidence level is flat.
    EXPECT_NEAR(sum_cl / kEvents, 0.5, 0.12);
  }
}

// A fitted hypothesis carries the fit's values, points back to its measured hypothesis and to
// every combination of its fit; combinations of two reactions with identical steps share one fit.
TEST_F(KinFitResults, FittedHypothesesPointBackAndFitsAreShared) {
  const Topology topology{{PiPlus, PiMinus, Proton}};
  const Reaction first(topology, "first"), second(topology, "second");
  const Candidate candidate(topology, first, random);
  DParticleCombo twin(candidate.combo);
  twin.Set_Reaction(&second.reaction);
  Event({{&first.reaction, {&candidate.combo}}, {&second.reaction, {&twin}}});

  const auto fits = loop.Get<DKinFitResults>();
  ASSERT_EQ(fits.size(), 1u);
  std::set<const DParticleCombo*> combos;
  fits[0]->Get_ParticleCombos(combos);
  EXPECT_EQ(combos, (std::set<const DParticleCombo*>{&candidate.combo, &twin}));

  const auto fitted = loop.Get<DChargedTrackHypothesis>("KinFit");
  ASSERT_EQ(fitted.size(), 3u);
  DKinFitResults::PullMap pulls;
  fits[0]->Get_Pulls(pulls);
  for (size_t i = 0; i < fitted.size(); i++) {
    const DChargedTrackHypothesis* measured = nullptr;
    fitted[i]->GetSingle(measured);
    ASSERT_EQ(measured, candidate.tracks[i].get());
    EXPECT_EQ(fitted[i]->PID(), measured->PID());
    EXPECT_GT((fitted[i]->momentum() - measured->momentum()).Mag(), 1e-6);
    EXPECT_TRUE(fitted[i]->IsAssociated(&candidate.combo));
    EXPECT_TRUE(fitted[i]->IsAssociated(&twin));
    // The pull of px is the move over its shrunk error.
    ASSERT_TRUE(pulls.count(measured));
    const double moved = fitted[i]->momentum().X() - measured->momentum().X();
    const double shrunk = kSigmaP * kSigmaP - fitted[i]->errorMatrix()(0, 0);
    EXPECT_NEAR(pulls[measured][d_PxPull], moved / std::sqrt(shrunk), 1e-6);
  }
  const auto beams = loop.Get<DBeamPhoton>("KinFit");
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_TRUE(beams[0]->IsAssociated(&candidate.beam));
  EXPECT_TRUE(beams[0]->IsAssociated(&twin));
}

// A vertex fit carries each fitted track to the fitted common vertex, where the beam sits too.
TEST_F(KinFitResults, VertexFitsMoveTracksToTheCommonVertex) {
  const Topology topology{{PiPlus, PiMinus, Proton}, -1, false, d_P4AndVertexFit};
  const Reaction reaction(topology, "vertex");
  const Candidate candidate(topology, reaction, random);
  Event({{&reaction.reaction, {&candidate.combo}}});
  const auto fits = loop.Get<DKinFitResults>();
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0]->Get_NDF(), 7u);
  std::deque<const DKinFitConstraint*> constraints;
  fits[0]->Get_KinFitConstraints(constraints);
  const DKinFitConstraint_Vertex* vertex = nullptr;
  for (const DKinFitConstraint* constraint : constraints) {
    EXPECT_FALSE(constraint->Get_ConstraintString().empty());
    if (!vertex) vertex = dynamic_cast<const DKinFitConstraint_Vertex*>(constraint);
  }
  ASSERT_NE(vertex, nullptr);
  // Its path to the timing detector then starts at the vertex: longer by the flight from the
  // vertex to its measured point, the distance along its (nearly straight) trajectory.
  for (const auto* track : loop.Get<DChargedTrackHypothesis>("KinFit")) {
    EXPECT_NEAR((track->position() - vertex->Get_CommonVertex()).Mag(), 0.0, 1e-9);
    const DChargedTrackHypothesis* measured = nullptr;
    track->GetSingle(measured);
    ASSERT_NE(measured, nullptr);
    const double flight =
        (measured->position() - vertex->Get_CommonVertex()).Dot(track->momentum().Unit());
    EXPECT_NEAR(track->pathLength(), kDetectorPath + flight, 1e-3);
    EXPECT_GT(track->pathLength_err(), 1.0);
  }
  const auto beams = loop.Get<DBeamPhoton>("KinFit");
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_NEAR((beams[0]->position() - vertex->Get_CommonVertex()).Mag(), 0.0, 1e-9);
}

// A missing particle of unknown type has no mass: a four-momentum-and-vertex fit of
// gamma p -> pi+ pi- X is the vertex fit of the two tracks (2N - 3 = 1), a four-momentum fit none.
// A vertex fit leaves a missing proton out alike.
TEST_F(KinFitResults, AVertexFitLeavesTheMissingParticleOut) {
  struct Case {
    Particle_t missing;
    DKinFitType type;
  };
  for (const Case& c :
       {Case{Unknown, d_P4AndVertexFit}, Case{Unknown, d_P4Fit}, Case{Proton, d_VertexFit}}) {
    const DKinFitType type = c.type;
    SCOPED_TRACE(type);
    const Topology topology{{PiPlus, PiMinus, c.missing}, 2, false, type};
    const Topology generated{{PiPlus, PiMinus, Proton}, 2, false, type};
    const Reaction reaction(topology, "inclusive");
    const Candidate candidate(generated, reaction, random);
    Event({{&reaction.reaction, {&candidate.combo}}});
    const auto fits = loop.Get<DKinFitResults>();
    if (type == d_P4Fit) {
      EXPECT_TRUE(fits.empty());
      continue;
    }
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0]->Get_KinFitType(), d_VertexFit);
    EXPECT_EQ(fits[0]->Get_NDF(), 1u);
  }
}

// Tracks without errors leave the constraints without variance: the fit fails and gives no
// results and no fitted objects; a reaction without a fit is not fitted.
TEST_F(KinFitResults, FailedAndUnaskedFitsGiveNothing) {
  const Topology topology{{PiPlus, PiMinus, Proton}};
  const Reaction fitted(topology, "fitted");
  Topology none = topology;
  none.fit_type = d_NoFit;
  const Reaction unfitted(none, "unfitted");
  const Candidate without_errors(topology, fitted, random, false);
  const Candidate good(none, unfitted, random);
  Event({{&fitted.reaction, {&without_errors.combo}}, {&unfitted.reaction, {&good.combo}}});
  EXPECT_TRUE(loop.Get<DKinFitResults>().empty());
  EXPECT_TRUE(loop.Get<DChargedTrackHypothesis>("KinFit").empty());
  EXPECT_TRUE(loop.Get<DBeamPhoton>("KinFit").empty());
}

}  // namespace
