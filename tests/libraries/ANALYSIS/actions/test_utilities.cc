// The analysis utilities: the generated decay chain, its match to a reaction, distances and crude
// vertices of straight tracks, and the final-state and missing four-momenta of a combination.
#include "ComboKit.h"

#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using combo_kit::Filled;
using combo_kit::kMissing;

/// A generated record: (myid, type, parentid), in the event's order.
struct Generated {
  int myid;
  Particle_t type;
  int parentid;
};

/// The chain written as "parent:product,product|..." by `myid` (0 for the production step).
std::string ChainOf(const std::vector<Generated>& record) {
  std::vector<std::unique_ptr<DMCThrown>> owned;
  std::vector<const DMCThrown*> thrown;
  for (const Generated& g : record) {
    owned.push_back(std::make_unique<DMCThrown>());
    owned.back()->setPID(g.type);
    owned.back()->type = g.type;
    owned.back()->myid = g.myid;
    owned.back()->parentid = g.parentid;
    thrown.push_back(owned.back().get());
  }
  DThrownSteps steps;
  steps.emplace_back(nullptr, std::deque<const DMCThrown*>());  // emptied by the build
  Build_ThrownDecayChain(thrown, steps);
  std::string text;
  for (const DThrownStep& step : steps) {
    if (!text.empty()) text += "|";
    text += std::to_string(step.first ? step.first->myid : 0) + ":";
    for (size_t i = 0; i < step.second.size(); ++i)
      text += (i ? "," : "") + std::to_string(step.second[i]->myid);
  }
  return text;
}

// Resonances hand their products to their ancestor, final-state types never decay, and a
// particle listed before its parent is placed, or below an unknown identifier, is left out.
TEST(ThrownDecayChain, ChainsOfTheGeneratorsRecords) {
  struct Case {
    const char* name;
    std::vector<Generated> record;
    const char* chain;
  };
  const Case cases[] = {
      {"omega: gamma p -> omega p, omega -> pi+ pi- pi0, pi0 -> gamma gamma",
       {{1, omega, 0},
        {2, Proton, 0},
        {3, PiPlus, 1},
        {4, PiMinus, 1},
        {5, Pi0, 1},
        {6, Gamma, 5},
        {7, Gamma, 5}},
       "0:1,2|1:3,4,5|5:6,7"},
      {"resonances: a rho0 and a Delta++ vanish, their products go up",
       {{1, Rho0, 0},
        {2, DeltaPlusPlus, 0},
        {3, PiPlus, 1},
        {4, PiMinus, 1},
        {5, Proton, 2},
        {6, PiPlus, 2}},
       "0:3,4,5,6"},
      {"resonance inside a decay: omega -> rho0 pi0, rho0 -> pi+ pi-",
       {{1, omega, 0}, {2, Proton, 0}, {3, Rho0, 1}, {4, Pi0, 1}, {5, PiPlus, 3}, {6, PiMinus, 3}},
       "0:1,2|1:4,5,6"},
      {"K+ Lambda: Lambda -> p pi-, a K+ decay in flight is left out",
       {{1, KPlus, 0}, {2, Lambda, 0}, {3, Proton, 2}, {4, PiMinus, 2}, {5, MuonPlus, 1}},
       "0:1,2|2:3,4"},
      {"out of order: photons before their pi0 are left out, the pi0 stays final",
       {{1, Proton, 0}, {3, Gamma, 2}, {4, Gamma, 2}, {2, Pi0, 0}},
       "0:1,2"},
      {"an identifier that names nobody, and an Unknown particle",
       {{1, Proton, 0}, {2, PiPlus, 9}, {3, Unknown, 0}, {4, Pi0, 0}, {5, Gamma, 4}},
       "0:1,4|4:5"},
      {"a resonance ancestry that loops names no parent",
       {{1, Proton, 0}, {2, Rho0, 3}, {3, Rho0, 2}, {4, PiPlus, 2}},
       "0:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChainOf(c.record), c.chain) << c.name;
  EXPECT_EQ(ChainOf({}), "");
}

// Distances of straight tracks: skew lines at right angles 3 cm apart, parallel lines 4 cm
// apart, a vertex 5 cm off a line; the crude vertex of none, one and three tracks.
TEST(AnalysisUtilities, DistancesAndCrudeVertexOfStraightTracks) {
  DAnalysisUtilities utilities;
  utilities.dTargetZCenter = 65.0;
  combo_kit::Kit kit;
  const auto* along_x = kit.Charged(PiPlus, {1, 0, 0}, {0, 0, 65}).particle;
  const auto* along_y = kit.Charged(PiMinus, {0, 2, 0}, {5, -7, 68}).particle;
  const auto* parallel = kit.Charged(Proton, {-3, 0, 0}, {10, 4, 65}).particle;
  EXPECT_NEAR(utilities.Calc_DOCA(along_x, along_y), 3.0, 1e-12);
  EXPECT_NEAR(utilities.Calc_DOCA(along_x, parallel), 4.0, 1e-12);
  EXPECT_NEAR(utilities.Calc_DOCAToVertex(along_x, TVector3(2, 3, 69)), 5.0, 1e-12);

  const TVector3 none = utilities.Calc_CrudeVertex(std::deque<const DKinematicData*>{});
  EXPECT_EQ(none, TVector3(0, 0, 65));
  const TVector3 one = utilities.Calc_CrudeVertex(std::deque<const DKinematicData*>{along_y});
  EXPECT_EQ(one, TVector3(5, -7, 68));
  // x and y lines meet nearest at (5, 0, 65) and (5, 0, 68): midpoint z 66.5; the parallel
  // pair is 4 cm apart and loses.
  const TVector3 three =
      utilities.Calc_CrudeVertex(std::deque<const DKinematicData*>{along_x, parallel, along_y});
  EXPECT_NEAR((three - TVector3(5, 0, 66.5)).Mag(), 0.0, 1e-12);
}

class ComboFourMomenta : public ::testing::Test {
 protected:
  // gamma p -> pi0 p, pi0 -> gamma gamma, with the particles of known four-momenta.
  ComboFourMomenta() {
    kit.Reaction({{Gamma, Proton, {{Pi0, 1}, {Proton}}}, {Pi0, Unknown, {{Gamma}, {Gamma}}}});
    beam = kit.Beam(8.0);
    target = kit.Target();
    proton = kit.Charged(Proton, {0.3, -0.2, 1.5});
    gamma1 = kit.Photon({0.1, 0.4, 2.0});
    gamma2 = kit.Photon({-0.2, -0.1, 3.0});
    combo = kit.Combo(beam, target, {{{}, proton}, {gamma1, gamma2}});
  }
  combo_kit::Kit kit;
  DAnalysisUtilities utilities;
  const DKinematicData* beam;
  const DKinematicData* target;
  Filled proton;
  Filled gamma1;
  Filled gamma2;
  const DParticleCombo* combo;
};

TEST_F(ComboFourMomenta, FinalStateAndMissingFollowTheDecays) {
  const TLorentzVector p = proton.particle->lorentzMomentum();
  const TLorentzVector g1 = gamma1.particle->lorentzMomentum();
  const TLorentzVector g2 = gamma2.particle->lorentzMomentum();
  DAnalysisUtilities::ParticleSet pairs;
  const TLorentzVector final_state = utilities.Calc_FinalStateP4(combo, 0, pairs, false);
  EXPECT_NEAR((final_state - (p + g1 + g2)).Vect().Mag(), 0.0, 1e-12);
  EXPECT_NEAR(final_state.E(), (p + g1 + g2).E(), 1e-12);
  const DAnalysisUtilities::ParticleSet expected{
      {proton.source, Proton}, {gamma1.source, Gamma}, {gamma2.source, Gamma}};
  EXPECT_EQ(pairs, expected);
  EXPECT_NEAR(utilities.Calc_FinalStateP4(combo, 1, false).M(), (g1 + g2).M(), 1e-12);
  EXPECT_EQ(utilities.Calc_FinalStateP4(combo, 2, false), TLorentzVector());

  // Without fit results the fitted form is the measured one.
  DAnalysisUtilities::ParticleSet missing_pairs;
  const TLorentzVector missing = utilities.Calc_MissingP4(combo, missing_pairs, true);
  const TLorentzVector truth = beam->lorentzMomentum() + target->lorentzMomentum() - p - g1 - g2;
  EXPECT_NEAR((missing - truth).Vect().Mag(), 0.0, 1e-12);
  EXPECT_NEAR(missing.E(), truth.E(), 1e-12);
  EXPECT_EQ(missing_pairs.size(), 5u);
  EXPECT_TRUE(missing_pairs.count({beam, Gamma}));
  EXPECT_TRUE(missing_pairs.count({target, Proton}));

  // Up to step 1 keeping one photon: beam + target - proton - first photon.
  const TLorentzVector one_photon = utilities.Calc_MissingP4(combo, 0, 1, {Gamma}, false);
  const TLorentzVector expected_one = beam->lorentzMomentum() + target->lorentzMomentum() - p - g1;
  EXPECT_NEAR((one_photon - expected_one).Vect().Mag(), 0.0, 1e-12);
}

// With fit results a fixed-mass decaying particle stands for its decay with its own (fitted)
// four-momentum, its products' pairs still collected; without the flag the products are summed.
TEST(AnalysisUtilities, AFittedFixedMassDecayStandsForItsProducts) {
  combo_kit::Kit kit;
  kit.Reaction({{Gamma, Proton, {{Pi0, 1}, {Proton}}}, {Pi0, Unknown, {{Gamma}, {Gamma}}}},
               d_P4Fit);
  auto* pi0 = kit.Keep<DKinematicData>();
  combo_kit::SetKinematics(*pi0, Pi0, DVector3(0.1, 0.2, 4.0));
  const Filled proton = kit.Charged(Proton, {0.3, -0.2, 1.5});
  const Filled gamma1 = kit.Photon({0.1, 0.4, 2.0});
  const Filled gamma2 = kit.Photon({-0.2, -0.1, 3.0});
  DParticleCombo* combo =
      kit.Combo(kit.Beam(8.0), kit.Target(), {{{pi0, nullptr}, proton}, {gamma1, gamma2}});
  DKinFitResults fit;
  combo->Set_KinFitResults(&fit);
  DAnalysisUtilities utilities;
  DAnalysisUtilities::ParticleSet pairs;
  const TLorentzVector fitted = utilities.Calc_FinalStateP4(combo, 0, pairs, true);
  const TLorentzVector expected = pi0->lorentzMomentum() + proton.particle->lorentzMomentum();
  EXPECT_NEAR((fitted - expected).Vect().Mag(), 0.0, 1e-12);
  EXPECT_NEAR(fitted.E(), expected.E(), 1e-12);
  EXPECT_EQ(pairs.size(), 3u);
  const TLorentzVector measured = utilities.Calc_FinalStateP4(combo, 0, false);
  EXPECT_NEAR(measured.E(),
              (proton.particle->lorentzMomentum() + gamma1.particle->lorentzMomentum() +
               gamma2.particle->lorentzMomentum())
                  .E(),
              1e-12);
}

// A missing particle zeroes the final state of its step, the pairs met before it staying.
TEST(AnalysisUtilities, AMissingParticleZeroesTheFinalState) {
  combo_kit::Kit kit;
  kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton, kMissing}}}});
  const Filled pip = kit.Charged(PiPlus, {0.5, 0, 1});
  const Filled pim = kit.Charged(PiMinus, {-0.5, 0, 1});
  const DParticleCombo* combo = kit.Combo(kit.Beam(9.0), kit.Target(), {{pip, pim, {}}});
  DAnalysisUtilities utilities;
  DAnalysisUtilities::ParticleSet pairs;
  EXPECT_EQ(utilities.Calc_FinalStateP4(combo, 0, pairs, false), TLorentzVector());
  EXPECT_EQ(pairs.size(), 2u);
  // The missing proton: 9 GeV photon on a proton at rest less the two pions.
  const double mass = utilities.Calc_MissingP4(combo, false).M();
  const TLorentzVector truth = TLorentzVector(0, 0, 9, 9) +
                               TLorentzVector(0, 0, 0, ParticleMass(Proton)) -
                               pip.particle->lorentzMomentum() - pim.particle->lorentzMomentum();
  EXPECT_NEAR(mass, truth.M(), 1e-12);
}

}  // namespace
