// The fit set-up from a reaction chain, for every fit type: the constraints it makes show in the
// degrees of freedom, and the fits converge with flat probability.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitChain.h>
#include <KINFITTER/DKinFitResults.h>

#include <gtest/gtest.h>

using namespace kinfit_test;

namespace {

struct Beam {
  Beam() {
    data.setPID(Gamma);
    data.setMomentum(TVector3(0, 0, 8.5));
  }
  DKinematicData data;
};

}  // namespace

TEST(DKinFitChain, EveryFitTypeOfPiPiP) {
  // gamma p -> pi+ pi- p with timed tracks in 2 T: NDF = 4 (P4), 2N - 3 = 3 (vertex),
  // 3N - 4 = 5 (spacetime), and the sums.
  const std::vector<std::pair<DKinFitType, unsigned int>> types = {{d_P4Fit, 4},
                                                                   {d_VertexFit, 3},
                                                                   {d_SpacetimeFit, 5},
                                                                   {d_P4AndVertexFit, 7},
                                                                   {d_P4AndSpacetimeFit, 9}};
  Generator generator(3);
  ScopedRandom scoped_random(3);
  TLorentzVector initial(0, 0, 8.5, 8.5 + ParticleMass(Proton));
  double masses[3] = {ParticleMass(PiPlus), ParticleMass(PiMinus), ParticleMass(Proton)};
  TGenPhaseSpace phase_space;
  phase_space.SetDecay(initial, 3, masses);
  UniformField field{2.0};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  Beam beam;
  for (const auto& [type, ndf] : types) {
    std::vector<double> levels;
    int failures = 0;
    for (int event = 0; event < 400; event++) {
      phase_space.Generate();
      const TVector3 vertex(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                            generator.Uniform(50, 80));
      const Particle_t pids[3] = {PiPlus, PiMinus, Proton};
      std::vector<std::unique_ptr<DKinematicData>> tracks;
      DKinFitChainStep step;
      step.dInitialParticle = &beam.data;
      step.dTargetPID = Proton;
      for (int i = 0; i < 3; i++) {
        tracks.push_back(generator.Track(pids[i], vertex, 0.0, phase_space.GetDecay(i)->Vect(), 2.0,
                                         2.0, 0.015, 0.003, 0.04, 0.15));
        step.Add_Detected(tracks.back().get());
      }
      DKinFitChain chain({step});
      fitter.Reset_NewEvent();
      fitter.Reset_NewFit();
      ASSERT_TRUE(
          chain.Set_Up(fitter, type, TLorentzVector(vertex + TVector3(0.2, 0.2, 1.0), 0.2)));
      if (!fitter.Fit_Reaction()) {
        failures++;
        continue;
      }
      ASSERT_EQ(fitter.Get_NDF(), ndf) << type;
      levels.push_back(fitter.Get_ConfidenceLevel());
      if (event == 0) {
        DKinFitResults results;
        results.Set_FromFitter(fitter, type);
        EXPECT_EQ(results.Get_NDF(), ndf);
        EXPECT_EQ(results.Get_ChiSq(), fitter.Get_ChiSq());
        EXPECT_EQ(results.Get_NumConstraints() - results.Get_NumUnknowns(), ndf);
        DKinFitResults::PullMap pulls;
        results.Get_Pulls(pulls);
        EXPECT_EQ(pulls.size(), 3u);  // keyed by the three tracks; the beam is fixed
        EXPECT_EQ(results.Get_VXi() != nullptr, type != d_P4Fit);
        EXPECT_EQ(results.Get_MissingParticle(), nullptr);
      }
    }
    EXPECT_EQ(failures, 0) << type;
    EXPECT_NEAR(Of(levels).mean, 0.5, 0.045) << type;
  }
}

// Without four-momentum constraint nothing measures a missing particle: a vertex fit of
// gamma p -> pi+ pi- (p) is the pions' vertex alone, and a decay with a missing product cannot
// be placed at all.
TEST(DKinFitChain, VertexFitsLeaveTheMissingParticleOut) {
  const std::vector<std::pair<DKinFitType, unsigned int>> types = {
      {d_VertexFit, 1}, {d_SpacetimeFit, 2}, {d_P4Fit, 1}, {d_P4AndVertexFit, 2}};
  Generator generator(5);
  ScopedRandom scoped_random(5);
  TLorentzVector initial(0, 0, 8.5, 8.5 + ParticleMass(Proton));
  double masses[3] = {ParticleMass(PiPlus), ParticleMass(PiMinus), ParticleMass(Proton)};
  TGenPhaseSpace phase_space;
  phase_space.SetDecay(initial, 3, masses);
  UniformField field{2.0};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  Beam beam;
  for (const auto& [type, ndf] : types) {
    int failures = 0;
    for (int event = 0; event < 100; event++) {
      phase_space.Generate();
      const TVector3 vertex(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                            generator.Uniform(50, 80));
      std::vector<std::unique_ptr<DKinematicData>> tracks;
      DKinFitChainStep step;
      step.dInitialParticle = &beam.data;
      step.dTargetPID = Proton;
      for (int i = 0; i < 2; i++) {
        tracks.push_back(generator.Track(i == 0 ? PiPlus : PiMinus, vertex, 0.0,
                                         phase_space.GetDecay(i)->Vect(), 2.0, 2.0, 0.015, 0.003,
                                         0.04, 0.15));
        step.Add_Detected(tracks.back().get());
      }
      step.Add_Missing(Proton);
      DKinFitChain chain({step});
      fitter.Reset_NewEvent();
      fitter.Reset_NewFit();
      ASSERT_TRUE(
          chain.Set_Up(fitter, type, TLorentzVector(vertex + TVector3(0.2, 0.2, 1.0), 0.2)));
      EXPECT_EQ(chain.Get_FinalParticle(0, 2) != nullptr,
                type == d_P4Fit || type == d_P4AndVertexFit);
      if (!fitter.Fit_Reaction()) {
        failures++;
        continue;
      }
      EXPECT_EQ(fitter.Get_NDF(), ndf) << type;
    }
    EXPECT_LE(failures, 2) << type;
  }

  DKinematicData proton;
  proton.setPID(Proton);
  DKinFitChainStep step0, step1;
  step0.dInitialParticle = &beam.data;
  step0.dTargetPID = Proton;
  step0.Add_Detected(&proton);
  step0.Add_Decaying(Lambda, 1);
  step1.Add_Detected(&proton);
  step1.Add_Missing(PiMinus);
  DKinFitChain chain({step0, step1});
  fitter.Reset_NewEvent();
  fitter.Reset_NewFit();
  EXPECT_FALSE(chain.Set_Up(fitter, d_VertexFit, TLorentzVector(0, 0, 65, 0)));
  EXPECT_TRUE(chain.Set_Up(fitter, d_P4AndVertexFit, TLorentzVector(0, 0, 65, 0)));
}

TEST(DKinFitChain, LambdaWithAndWithoutItsPion) {
  Generator generator(9);
  ScopedRandom scoped_random(9);
  TLorentzVector initial(0, 0, 8.5, 8.5 + ParticleMass(Proton));
  double masses[2] = {ParticleMass(KPlus), ParticleMass(Lambda)};
  TGenPhaseSpace production;
  production.SetDecay(initial, 2, masses);
  UniformField field{2.0};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  Beam beam;
  int converged[2] = {};
  const int events = 300;
  for (int event = 0; event < events; event++) {
    LambdaEvent lambda_event = GenerateLambda(generator, production, 2.0);
    for (int missing_pion = 0; missing_pion < 2; missing_pion++) {
      DKinFitChainStep step0, step1;
      step0.dInitialParticle = &beam.data;
      step0.dTargetPID = Proton;
      step0.Add_Detected(lambda_event.tracks[0].get());
      step0.Add_Decaying(Lambda, 1);
      step1.Add_Detected(lambda_event.tracks[1].get());
      if (missing_pion) {
        step1.Add_Missing(PiMinus);
      } else {
        step1.Add_Detected(lambda_event.tracks[2].get());
      }
      DKinFitChain chain({step0, step1});
      fitter.Reset_NewEvent();
      fitter.Reset_NewFit();
      ASSERT_TRUE(
          chain.Set_Up(fitter, d_P4AndVertexFit,
                       TLorentzVector(lambda_event.production + TVector3(0.2, -0.2, 0.5), 0)));
      ASSERT_NE(chain.Get_VertexConstraint(0), chain.Get_VertexConstraint(1));
      if (!fitter.Fit_Reaction()) continue;
      converged[missing_pion]++;
      // All detected: 4 + 1 + 1 + 1. Pion missing: the Lambda is defined at production,
      // 4 + 1 + (2 + 4) - 9 unknowns.
      ASSERT_EQ(fitter.Get_NDF(), missing_pion ? 2u : 7u);
      const DKinFitParticle* lambda =
          fitter.Get_OutputKinFitParticle(chain.Get_DecayingParticle(1));
      EXPECT_EQ(lambda->Get_DecayingParticleAtProductionVertexFlag(), missing_pion == 1);
      EXPECT_NEAR(lambda->Get_P4().M(), ParticleMass(Lambda), 1e-6);
      if (missing_pion) {
        // Defined at production, carried to its decay vertex as the fitted combination does.
        DKinematicData carried;
        ASSERT_TRUE(fitter.Propagate_TrackInfoToCommonVertex(&carried, lambda, fitter.Get_VXi()));
        EXPECT_NEAR((carried.position() - chain.Get_VertexConstraint(1)->Get_CommonVertex()).Mag(),
                    0, 1e-9);
        EXPECT_NEAR(carried.pathLength(), lambda_event.flight,
                    6.0 * carried.pathLength_err() + 0.05);
      }
    }
  }
  EXPECT_GE(converged[0], events - 3);
  // With the pion missing the decay vertex has a single track and the Lambda's direction comes
  // from the kaon alone; some 15 % of these fits do not converge and are reported as failed.
  EXPECT_GE(converged[1], events * 80 / 100);
}

TEST(DKinFitChain, RefusesMalformedChains) {
  Beam beam;
  DKinematicData track;
  track.setPID(PiPlus);
  DKinFitter_Quorl fitter;
  auto chain_of = [&](std::vector<DKinFitChainStep> steps, DKinFitType type) {
    fitter.Reset_NewEvent();
    fitter.Reset_NewFit();
    return DKinFitChain(std::move(steps)).Set_Up(fitter, type, TLorentzVector(0, 0, 65, 0));
  };
  DKinFitChainStep step;
  step.dInitialParticle = &beam.data;
  step.dTargetPID = Proton;
  step.Add_Detected(&track);
  step.Add_Missing(Proton);
  EXPECT_TRUE(chain_of({step}, d_P4Fit));
  EXPECT_FALSE(chain_of({step}, d_NoFit));
  DKinFitChainStep two_missing = step;
  two_missing.Add_Missing(PiMinus);
  EXPECT_FALSE(chain_of({two_missing}, d_P4Fit));
  DKinFitChainStep dangling = step;
  dangling.Add_Decaying(Lambda, 1);  // no step 1
  EXPECT_FALSE(chain_of({dangling}, d_P4Fit));
  DKinFitChainStep no_beam = step;
  no_beam.dInitialParticle = nullptr;
  EXPECT_FALSE(chain_of({no_beam}, d_P4Fit));
}
