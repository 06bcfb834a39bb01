// gamma p -> K+ Lambda, Lambda -> p pi-, in 2 T: four-momentum, the Lambda mass and the two
// vertices, the Lambda flying from one to the other; and the propagation of fitted particles to
// their common vertex.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitter_Quorl.h>

#include <TGenPhaseSpace.h>

#include <gtest/gtest.h>

#include <string>

using namespace kinfit_test;

namespace {

constexpr double kBz = 2.0;

}  // namespace

TEST(DetachedVertexFit, KPlusLambdaGivesBothVerticesAndTheLambdaMass) {
  Generator generator(31);
  ScopedRandom scoped_random(31);
  const double beam_energy = 8.5;
  TLorentzVector initial(0, 0, beam_energy, beam_energy + ParticleMass(Proton));
  double masses[2] = {ParticleMass(KPlus), ParticleMass(Lambda)};
  TGenPhaseSpace production;
  production.SetDecay(initial, 2, masses);
  UniformField field{kBz};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  DKinematicData beam;
  beam.setPID(Gamma);
  beam.setMomentum(TVector3(0, 0, beam_energy));

  std::vector<double> levels, vertex_pulls, flight_pulls, kaon_pulls;
  int failures = 0;
  std::string failure;
  double worst_mass = 0.0, worst_imbalance = 0.0;
  for (int i = 0; i < 1500; i++) {
    LambdaEvent event = GenerateLambda(generator, production, kBz);
    fitter.Reset_NewEvent();
    const DKinFitParticle* kaon = fitter.Make_DetectedParticle(event.tracks[0].get());
    const DKinFitParticle* proton = fitter.Make_DetectedParticle(event.tracks[1].get());
    const DKinFitParticle* pion = fitter.Make_DetectedParticle(event.tracks[2].get());
    const DKinFitParticle* lambda = fitter.Make_DecayingParticle(Lambda, {proton, pion});
    const DKinFitParticle* beam_particle = fitter.Make_BeamParticle(&beam);
    const DKinFitParticle* target = fitter.Make_TargetParticle(Proton);
    auto* production_vertex = fitter.Make_VertexConstraint(
        {beam_particle, target}, {kaon, lambda}, event.production + TVector3(0.2, -0.2, 0.5));
    auto* decay_vertex = fitter.Make_VertexConstraint({lambda}, {proton, pion},
                                                      event.decay + TVector3(-0.3, 0.3, -1.0));
    fitter.Reset_NewFit();
    fitter.Set_Constraint(fitter.Make_P4Constraint({beam_particle, target}, {kaon, lambda}));
    fitter.Set_Constraint(fitter.Make_MassConstraint(lambda));
    fitter.Set_Constraint(production_vertex);
    fitter.Set_Constraint(decay_vertex);
    if (!fitter.Fit_Reaction()) {
      failures++;
      failure = fitter.Get_FailureReason();
      continue;
    }
    ASSERT_EQ(fitter.Get_NDF(), 7u);  // 4 + 1 + (4 - 3) + (4 - 3)
    levels.push_back(fitter.Get_ConfidenceLevel());
    const TMatrixDSym& VXi = *fitter.Get_VXi();
    for (const DKinFitConstraint_Vertex* vertex : {production_vertex, decay_vertex}) {
      const TVector3& truth = vertex == production_vertex ? event.production : event.decay;
      for (int k = 0; k < 3; k++) {
        const int index = vertex->Get_VXiIndex() + k;
        vertex_pulls.push_back((vertex->Get_CommonVertex()[k] - truth[k]) /
                               std::sqrt(VXi(index, index)));
      }
    }
    const DKinFitParticle* fitted_lambda = fitter.Get_OutputKinFitParticle(lambda);
    worst_mass =
        std::max(worst_mass, std::fabs(fitted_lambda->Get_P4().M() - ParticleMass(Lambda)));
    EXPECT_EQ(fitted_lambda->Get_NumVertexFits(), 2u);
    EXPECT_FALSE(fitted_lambda->Get_DecayingParticleAtProductionVertexFlag());
    flight_pulls.push_back((fitted_lambda->Get_PathLength() - event.flight) /
                           fitted_lambda->Get_PathLengthUncertainty());

    // The kaon at the production vertex: momentum there against the truth, with the propagated
    // covariance; the Lambda moves from its decay vertex to the production vertex.
    DKinematicData kaon_there;
    ASSERT_TRUE(fitter.Propagate_TrackInfoToCommonVertex(
        &kaon_there, fitter.Get_OutputKinFitParticle(kaon), &VXi));
    EXPECT_NEAR((kaon_there.position() - production_vertex->Get_CommonVertex()).Mag(), 0.0, 1e-12);
    for (int k = 0; k < 3; k++) {
      kaon_pulls.push_back((kaon_there.momentum()[k] - event.kaon_p[k]) /
                           std::sqrt(kaon_there.errorMatrix()(k, k)));
    }
    // Conservation at the production vertex with the propagated kaon.
    DKinematicData lambda_there;
    ASSERT_TRUE(fitter.Propagate_TrackInfoToCommonVertex(&lambda_there, fitted_lambda, &VXi));
    EXPECT_NEAR((lambda_there.position() - production_vertex->Get_CommonVertex()).Mag(), 0.0,
                1e-12);
    const TVector3 balance =
        TVector3(0, 0, beam_energy) - kaon_there.momentum() - lambda_there.momentum();
    worst_imbalance = std::max(worst_imbalance, balance.Mag());
    EXPECT_NEAR(lambda_there.pathLength(), fitted_lambda->Get_PathLength(), 1e-9);
    // Target and missing particles cannot be propagated, and the data stay as they were.
    DKinematicData untouched;
    EXPECT_FALSE(fitter.Propagate_TrackInfoToCommonVertex(
        &untouched, fitter.Get_OutputKinFitParticle(target), &VXi));
    EXPECT_EQ(untouched.momentum().Mag(), 0.0);
  }
  // Decays whose two helices are nearly tangent leave the decay vertex barely determined; the few
  // such fits that do not converge, or whose covariance comes out ill-conditioned, are reported as
  // failures, never as results.
  EXPECT_LE(failures, 8) << failure;
  EXPECT_NEAR(Of(levels).mean, 0.5, 0.025);
  EXPECT_LT(FlatnessChiSq(levels), 27.9);
  EXPECT_LT(worst_mass, 1e-6);
  EXPECT_LT(worst_imbalance, 1e-6);
  for (const auto* values : {&vertex_pulls, &flight_pulls, &kaon_pulls}) {
    const Moments m = Of(*values);
    EXPECT_NEAR(m.mean, 0.0, 0.08);
    EXPECT_NEAR(m.width, 1.0, 0.08);
  }
}
