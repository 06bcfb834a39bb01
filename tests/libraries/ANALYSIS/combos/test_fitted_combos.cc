// Combinations after the fit, through the whole chain from blueprints to the kinematic fit: an
// unsmeared event fitted with four-momentum conservation gives back its true missing and
// decaying particles; unfitted reactions pass their combinations on unchanged; reactions with
// the same steps share the fitted steps.
#include "ComboTestKit.h"

#include <ANALYSIS/actions/DAnalysisResults_factory_PreKinFit.h>
#include <ANALYSIS/combos/DParticleCombo_factory.h>
#include <ANALYSIS/hypotheses/DBeamPhoton_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_KinFit.h>
#include <ANALYSIS/kinfit/DKinFitResults_factory.h>
#include <KINFITTER/DKinFitResults.h>
#include <gtest/gtest.h>

#include <TLorentzVector.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

using combo_test::kRFTime;
using combo_test::PreFit;
using combo_test::Reactions;

constexpr double kBeamEnergy = 9.0;  // GeV

/// The pre-fit chain, the pre-fit results, the fit (or none), the fitted hypotheses and the
/// fitted combination factory.
struct Fitted : PreFit {
  explicit Fitted(Reactions::Define define, bool with_fit = true, bool with_fitted_photons = true)
      : PreFit(std::move(define), {"-PBFIELD_MAP=NoField"}) {
    loop.AddFactory(new DAnalysisResults_factory_PreKinFit());
    if (with_fit) {
      loop.AddFactory(new DKinFitResults_factory());
    } else {
      loop.AddFactory(new mota::JFactory<DKinFitResults>());
      loop.loop.source.Supply("DKinFitResults");
    }
    loop.AddFactory(new DBeamPhoton_factory_KinFit());
    loop.AddFactory(new DChargedTrackHypothesis_factory_KinFit());
    if (with_fitted_photons) {
      loop.AddFactory(new DNeutralParticleHypothesis_factory_KinFit());
    } else {
      loop.AddFactory(new mota::JFactory<DNeutralParticleHypothesis>("KinFit"));
      loop.loop.source.Supply("DNeutralParticleHypothesis:KinFit");
    }
    loop.AddFactory(new DParticleCombo_factory());
  }
  std::vector<const DParticleCombo*> RunFitted() {
    loop.Event();
    return loop.loop.Get<DParticleCombo>();
  }
  std::vector<const DParticleCombo*> PreFitCombos() {
    return loop.loop.Get<DParticleCombo>("PreKinFit");
  }
};

/// The two products of `parent` (masses m1, m2) at polar angle theta (cos) and azimuth phi in
/// its rest frame, in the laboratory.
std::pair<TLorentzVector, TLorentzVector> TwoBody(const TLorentzVector& parent, double m1,
                                                  double m2, double cos_theta, double phi) {
  const double m = parent.M();
  const double q =
      std::sqrt((m * m - std::pow(m1 + m2, 2)) * (m * m - std::pow(m1 - m2, 2))) / (2.0 * m);
  const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
  const TVector3 direction(sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta);
  TLorentzVector first(q * direction, std::hypot(q, m1));
  TLorentzVector second(-q * direction, std::hypot(q, m2));
  first.Boost(parent.BoostVector());
  second.Boost(parent.BoostVector());
  return {first, second};
}

const TLorentzVector kInitial(0.0, 0.0, kBeamEnergy, kBeamEnergy + ParticleMass(Proton));

/// gamma p -> rho p, rho -> pi+ pi-, unsmeared: the pions' tracks and the beam photon; returns
/// the proton.
TLorentzVector AddRhoEvent(Fitted& fitted) {
  const auto [rho, proton] = TwoBody(kInitial, 0.77, ParticleMass(Proton), 0.8, 0.3);
  const auto [pi_plus, pi_minus] =
      TwoBody(rho, ParticleMass(PiPlus), ParticleMass(PiMinus), 0.4, 1.1);
  fitted.loop.Track({{PiPlus, pi_plus.Vect()}});
  fitted.loop.Track({{PiMinus, pi_minus.Vect()}});
  fitted.loop.Beam(kBeamEnergy, kRFTime);
  return proton;
}

void ExpectNear(const DVector3& found, const TVector3& expected, double tolerance,
                const char* what) {
  EXPECT_NEAR(found.X(), expected.X(), tolerance) << what;
  EXPECT_NEAR(found.Y(), expected.Y(), tolerance) << what;
  EXPECT_NEAR(found.Z(), expected.Z(), tolerance) << what;
}

// gamma p -> pi+ pi- (p) from gamma p -> rho p, rho -> pi+ pi-, unsmeared: the fitted missing
// proton is the true one, the detected slots hold the fitted hypotheses made from the measured
// ones, and each step links its pre-fit step.
TEST(FittedCombos, MissingProtonOfAnUnsmearedEvent) {
  Fitted fitted([](Reactions& r) {
    r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)})->Set_KinFitType(d_P4Fit);
  });
  const TLorentzVector proton = AddRhoEvent(fitted);

  const auto combos = fitted.RunFitted();
  const auto prefit = fitted.PreFitCombos();
  ASSERT_EQ(prefit.size(), 1u);
  ASSERT_EQ(combos.size(), 1u);
  const DParticleCombo* combo = combos[0];
  ASSERT_NE(combo->Get_KinFitResults(), nullptr);
  EXPECT_EQ(combo->Get_Reaction(), prefit[0]->Get_Reaction());
  EXPECT_EQ(combo->Get_EventRFBunch(), prefit[0]->Get_EventRFBunch());
  EXPECT_TRUE(combo->IsAssociated(prefit[0]));

  const DParticleComboStep* step = combo->Get_ParticleComboStep(0);
  const DParticleComboStep* measured = prefit[0]->Get_ParticleComboStep(0);
  EXPECT_EQ(step->Get_MeasuredParticleComboStep(), measured);
  EXPECT_EQ(step->Get_TargetParticle(), measured->Get_TargetParticle());
  ASSERT_NE(step->Get_InitialParticle(), nullptr);
  EXPECT_NE(step->Get_InitialParticle(), measured->Get_InitialParticle());
  ASSERT_EQ(step->Get_NumFinalParticles(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    const DKinematicData* particle = step->Get_FinalParticle(i);
    ASSERT_NE(particle, nullptr);
    EXPECT_NE(particle, measured->Get_FinalParticle(i)) << i;
    EXPECT_TRUE(particle->IsAssociated(measured->Get_FinalParticle(i))) << i;
    EXPECT_EQ(step->Get_FinalParticle_Measured(i), measured->Get_FinalParticle(i)) << i;
  }
  ExpectNear(step->Get_FinalParticle(0)->momentum(),
             step->Get_FinalParticle_Measured(0)->momentum(), 1e-4,
             "pi+ (unsmeared: fitted as measured)");
  const DKinematicData* missing = step->Get_FinalParticle(2);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->PID(), Proton);
  EXPECT_EQ(missing->mass(), ParticleMass(Proton));
  EXPECT_EQ(missing->charge(), 1.0);
  ExpectNear(missing->momentum(), proton.Vect(), 1e-4, "missing proton");
}

// With a vertex fit the production step's vertex is the fitted beam photon's: the true vertex
// that the straight tracks leave from, 1 cm from the reconstructed one; its time stays the
// measured one.
TEST(FittedCombos, VertexFitMovesTheStepToTheFittedVertex) {
  Fitted fitted([](Reactions& r) {
    r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)})
        ->Set_KinFitType(d_P4AndVertexFit);
  });
  AddRhoEvent(fitted);
  fitted.loop.event_vertex = combo_test::kVertex + TLorentzVector(0.0, 0.0, 1.0, 0.0);
  const auto combos = fitted.RunFitted();
  ASSERT_EQ(combos.size(), 1u);
  ASSERT_NE(combos[0]->Get_KinFitResults(), nullptr);
  EXPECT_EQ(combos[0]->Get_ParticleComboStep(0)->Get_MeasuredParticleComboStep()->Get_Position(),
            fitted.loop.event_vertex.Vect());
  const DParticleComboStep* step = combos[0]->Get_ParticleComboStep(0);
  ExpectNear(step->Get_Position(), combo_test::kVertex.Vect(), 1e-3, "vertex");
  EXPECT_EQ(step->Get_Position(), step->Get_InitialParticle()->position());
  EXPECT_EQ(step->Get_Time(), step->Get_MeasuredParticleComboStep()->Get_Time());
}

// gamma p -> pi0 p, pi0 -> gamma gamma with a four-momentum fit: the pi0 is built from its fit
// particle, once as the production step's product and once as the decay step's initial
// particle; without vertex fits both steps keep the pre-fit vertex.
TEST(FittedCombos, DecayingPi0OfAnUnsmearedEvent) {
  Fitted fitted([](Reactions& r) {
    r.Add("R", {r.Step(Gamma, Proton, {Pi0, Proton}), r.Step(Pi0, Unknown, {Gamma, Gamma})})
        ->Set_KinFitType(d_P4Fit);
  });
  const auto [pi0, proton] = TwoBody(kInitial, ParticleMass(Pi0), ParticleMass(Proton), 0.6, 0.2);
  const auto [photon1, photon2] = TwoBody(pi0, 0.0, 0.0, 0.3, 2.0);
  fitted.loop.Track({{Proton, proton.Vect()}});
  fitted.loop.Photon(photon1.Vect());
  fitted.loop.Photon(photon2.Vect());
  fitted.loop.Beam(kBeamEnergy, kRFTime);

  const auto combos = fitted.RunFitted();
  ASSERT_EQ(combos.size(), 1u);
  const DParticleComboStep* production = combos[0]->Get_ParticleComboStep(0);
  const DParticleComboStep* decay = combos[0]->Get_ParticleComboStep(1);
  const DKinematicData* product = production->Get_FinalParticle(0);
  const DKinematicData* initial = decay->Get_InitialParticle();
  ASSERT_TRUE(product && initial);
  EXPECT_NE(product, initial);
  for (const DKinematicData* particle : {product, initial}) {
    EXPECT_EQ(particle->PID(), Pi0);
    EXPECT_EQ(particle->mass(), ParticleMass(Pi0));
    ExpectNear(particle->momentum(), pi0.Vect(), 1e-4, "pi0");
  }
  EXPECT_EQ(decay->Get_SpacetimeVertex(), combo_test::kVertex);
  ASSERT_EQ(decay->Get_NumFinalParticles(), 2u);
  EXPECT_NE(decay->Get_FinalParticle(0), decay->Get_FinalParticle_Measured(0));
}

// A detected slot that the fit gives no hypothesis for keeps its measured particle.
TEST(FittedCombos, SlotWithoutFittedHypothesisKeepsTheMeasuredOne) {
  Fitted fitted(
      [](Reactions& r) {
        r.Add("R", {r.Step(Gamma, Proton, {Pi0, Proton}), r.Step(Pi0, Unknown, {Gamma, Gamma})})
            ->Set_KinFitType(d_P4Fit);
      },
      true, false);
  const auto [pi0, proton] = TwoBody(kInitial, ParticleMass(Pi0), ParticleMass(Proton), 0.6, 0.2);
  const auto [photon1, photon2] = TwoBody(pi0, 0.0, 0.0, 0.3, 2.0);
  fitted.loop.Track({{Proton, proton.Vect()}});
  fitted.loop.Photon(photon1.Vect());
  fitted.loop.Photon(photon2.Vect());
  fitted.loop.Beam(kBeamEnergy, kRFTime);

  const auto combos = fitted.RunFitted();
  ASSERT_EQ(combos.size(), 1u);
  const DParticleComboStep* decay = combos[0]->Get_ParticleComboStep(1);
  ASSERT_EQ(decay->Get_NumFinalParticles(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_NE(decay->Get_FinalParticle(i), nullptr);
    EXPECT_EQ(decay->Get_FinalParticle(i), decay->Get_FinalParticle_Measured(i)) << i;
  }
  EXPECT_NE(combos[0]->Get_ParticleComboStep(0)->Get_FinalParticle(1),
            combos[0]->Get_ParticleComboStep(0)->Get_FinalParticle_Measured(1));
}

// Two reactions built from the same step, one fitted: the unfitted one's combination comes out
// first as the very object of the pre-fit factory; without any fit result, the fitted
// reaction's combination comes out unchanged as well.
TEST(FittedCombos, UnfittedCombinationsPassUnchanged) {
  for (const bool with_fit : {true, false}) {
    Fitted fitted(
        [](Reactions& r) {
          const DReactionStep* step = r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2);
          r.Add("fitted", {step})->Set_KinFitType(d_P4Fit);
          r.Add("unfitted", {step});
        },
        with_fit);
    AddRhoEvent(fitted);

    const auto combos = fitted.RunFitted();
    const auto prefit = fitted.PreFitCombos();
    ASSERT_EQ(prefit.size(), 2u);
    ASSERT_EQ(combos.size(), 2u);
    const DParticleCombo* unfitted =
        prefit[0]->Get_Reaction()->Get_ReactionName() == "unfitted" ? prefit[0] : prefit[1];
    const DParticleCombo* fitted_prefit = (unfitted == prefit[0]) ? prefit[1] : prefit[0];
    EXPECT_EQ(combos[0], unfitted) << with_fit;
    if (with_fit) {
      EXPECT_NE(combos[1], fitted_prefit);
      EXPECT_NE(combos[1]->Get_KinFitResults(), nullptr);
    } else {
      EXPECT_EQ(combos[1], fitted_prefit);
    }
  }
}

// Two fitted reactions with the same step objects share one fit, and so the later combination
// holds the very step objects of the earlier one, with its own reaction.
TEST(FittedCombos, IdenticalReactionsShareFittedSteps) {
  Fitted fitted([](Reactions& r) {
    const DReactionStep* step = r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2);
    r.Add("first", {step})->Set_KinFitType(d_P4Fit);
    r.Add("second", {step})->Set_KinFitType(d_P4Fit);
  });
  AddRhoEvent(fitted);

  const auto combos = fitted.RunFitted();
  ASSERT_EQ(combos.size(), 2u);
  EXPECT_EQ(combos[0]->Get_KinFitResults(), combos[1]->Get_KinFitResults());
  EXPECT_NE(combos[0]->Get_Reaction(), combos[1]->Get_Reaction());
  EXPECT_EQ(combos[0]->Get_ParticleComboStep(0), combos[1]->Get_ParticleComboStep(0));
}

}  // namespace
