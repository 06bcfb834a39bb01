// The invariant-mass and missing-mass actions on hand-made combinations of exact kinematics.
#include "HistogramTestKit.h"

#include <ANALYSIS/histograms/DHistogramAction_InvariantMass.h>
#include <ANALYSIS/histograms/DHistogramAction_MissingMass.h>

#include <TH2.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hist_test::Filled;
using hist_test::kMissing;

const DVector3 kVertex(0.0, 0.0, 65.0);

/// gamma p -> pi0 pi0 p, each pi0 -> gamma gamma.
struct TwoPi0 {
  explicit TwoPi0(const std::string& name)
      : reaction(world.Reaction(name, {{Gamma, Proton, {{Pi0, 1}, {Pi0, 2}, {Proton}}},
                                       {Pi0, Unknown, {{Gamma}, {Gamma}}},
                                       {Pi0, Unknown, {{Gamma}, {Gamma}}}})) {}
  /// Two photons of invariant mass `mass`.
  std::pair<Filled, Filled> Photons(double mass, double pz) {
    const auto momenta = hist_test::PhotonPair(mass, pz);
    return {world.Neutral(Gamma, momenta.first, kVertex),
            world.Neutral(Gamma, momenta.second, kVertex)};
  }
  const DParticleCombo* Combo(std::pair<Filled, Filled> first, std::pair<Filled, Filled> second) {
    return world.Combo(
        reaction, {beam},
        {{{}, {}, proton}, {first.first, first.second}, {second.first, second.second}});
  }
  hist_test::World world;
  DReaction* reaction;
  const DKinematicData* beam = world.Beam(5.0, kVertex);
  Filled proton = world.Charged(Proton, DVector3(0.1, 0.0, 0.5), kVertex);
};

constexpr double kPi0Mass = 0.1349768;  // GeV

// Exact photon pairs of the pi0 mass fill the bin that holds it, once per distinct photon set
// per event; the second step of a combination is examined even when the first is a repeat.
TEST(InvariantMass, EachNewPhotonSetOfAnEventFillsThePi0Bin) {
  TwoPi0 fixture("pi0pi0");
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_InvariantMass action(fixture.reaction, Pi0, false, 100, 0.0, 0.2);
  action.Initialize(loop.get());
  TH1* hist = hist_test::Hist("pi0pi0/Hist_InvariantMass/InvariantMass");
  ASSERT_NE(hist, nullptr);
  EXPECT_STREQ(hist->GetXaxis()->GetTitle(), "#gamma#gamma Invariant Mass (GeV/c^{2})");
  EXPECT_STREQ(hist->GetYaxis()->GetTitle(), "# Combos / 2 MeV/c^{2}");

  const auto a = fixture.Photons(kPi0Mass, 1.0);
  const auto b = fixture.Photons(kPi0Mass, 1.5);
  const auto c = fixture.Photons(kPi0Mass, 2.0);
  // The second combination repeats the first's photons in step 1 but brings new ones in step 2.
  const std::vector<const DParticleCombo*> combos = {fixture.Combo(a, b), fixture.Combo(a, c)};
  hist_test::Run(action, loop.get(), combos);
  const int pi0_bin = static_cast<int>(std::floor(kPi0Mass / 0.002)) + 1;
  EXPECT_EQ(hist->GetXaxis()->FindBin(kPi0Mass), pi0_bin);
  EXPECT_EQ(hist->GetBinContent(pi0_bin), 3.0);
  EXPECT_EQ(hist->GetEntries(), 3.0);

  loop.Event(2);  // the same particles in a new event fill again
  hist_test::Run(action, loop.get(), combos);
  EXPECT_EQ(hist->GetBinContent(pi0_bin), 6.0);

  action.dEnableDoubleCounting = true;
  hist_test::Run(action, loop.get(), combos);
  EXPECT_EQ(hist->GetBinContent(pi0_bin), 10.0);
}

// The same track taken as two types makes two particle sets.
TEST(InvariantMass, ATrackUnderAnotherTypeIsANewSet) {
  hist_test::World world;
  DReaction* pions = world.Reaction("ks_pions", {{Gamma, Proton, {{KShort, 1}, {Proton}}},
                                                 {KShort, Unknown, {{PiPlus}, {PiMinus}}}});
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_InvariantMass action(pions, KShort, false, 200, 0.0, 2.0);
  action.Initialize(loop.get());
  const Filled proton = world.Charged(Proton, DVector3(0.0, 0.1, 0.4), kVertex);
  const Filled plus = world.Charged(PiPlus, DVector3(0.2, 0.0, 1.0), kVertex);
  const Filled minus = world.Charged(PiMinus, DVector3(-0.2, 0.0, 1.0), kVertex);
  // The positive track's kaon hypothesis, with the same track behind it.
  const Filled as_kaon = {world.Charged(KPlus, DVector3(0.2, 0.0, 1.0), kVertex).particle,
                          plus.source};
  const std::vector<const DParticleCombo*> combos = {
      world.Combo(pions, {world.Beam(5.0, kVertex)}, {{{}, proton}, {plus, minus}}),
      world.Combo(pions, {world.Beam(5.0, kVertex)}, {{{}, proton}, {as_kaon, minus}})};
  hist_test::Run(action, loop.get(), combos);
  EXPECT_EQ(hist_test::Hist("ks_pions/Hist_InvariantMass/InvariantMass")->GetEntries(), 2.0);
}

// The bin width in the title is written with six significant digits.
TEST(InvariantMass, BinWidthTextHasSixSignificantDigits) {
  hist_test::World world;
  DReaction* reaction = world.Reaction("widths", {{Gamma, Proton, {{Proton}, {Gamma}}}});
  hist_test::Loop loop;
  loop.Event(1);
  struct Case {
    const char* unique;
    unsigned int bins;
    double low, high;
    const char* width;
  };
  for (const Case& c : {Case{"a", 400, 0.8, 1.2, "1"}, Case{"b", 300, 0.0, 1.0, "3.33333"},
                        Case{"c", 100, 0.0, 0.2, "2"}}) {
    DHistogramAction_InvariantMass action(reaction, Gamma, false, c.bins, c.low, c.high, c.unique);
    action.Initialize(loop.get());
    TH1* hist =
        hist_test::Hist(std::string("widths/Hist_InvariantMass_") + c.unique + "/InvariantMass");
    ASSERT_NE(hist, nullptr);
    EXPECT_EQ(std::string(hist->GetYaxis()->GetTitle()),
              std::string("# Combos / ") + c.width + " MeV/c^{2}");
  }
}

/// gamma p -> pi+ pi- (p): the beam energy that makes the missing mass exactly the proton's,
/// from M^2 = 2 E_b (A + P_z) + A^2 - P_z^2 - P_t^2 with A = m_p - E(pi pi).
double BeamEnergyForMissingProton(const DVector3& p1, const DVector3& p2) {
  const double mp = ParticleMass(Proton);
  const double mpi = ParticleMass(PiPlus);
  const double a = mp - std::sqrt(p1.Mag2() + mpi * mpi) - std::sqrt(p2.Mag2() + mpi * mpi);
  const DVector3 sum = p1 + p2;
  return (mp * mp - a * a + sum.Z() * sum.Z() + sum.Perp2()) / (2.0 * (a + sum.Z()));
}

// The missing proton of gamma p -> pi+ pi- (p) peaks in its bin, against the beam energy too;
// a new beam photon makes a new particle set, a repeated one does not.
TEST(MissingMass, MissingProtonPeaksInItsBinOncePerParticleSet) {
  hist_test::World world;
  DReaction* reaction =
      world.Reaction("pipi_p", {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton, kMissing}}}});
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_MissingMass mass(reaction, false, 100, 0.8, 1.1);
  DHistogramAction_MissingMassSquared squared(reaction, false, 100, 0.5, 1.5);
  DHistogramAction_MissingTransverseMomentum pt(reaction, false, 100, 0.0, 1.0);
  for (DAnalysisAction* action : std::vector<DAnalysisAction*>{&mass, &squared, &pt})
    action->Initialize(loop.get());

  const DVector3 p1(0.2, 0.1, 1.5), p2(-0.1, -0.3, 2.0);
  const double beam_energy = BeamEnergyForMissingProton(p1, p2);
  const Filled plus = world.Charged(PiPlus, p1, kVertex);
  const Filled minus = world.Charged(PiMinus, p2, kVertex);
  const auto* beam = world.Beam(beam_energy, kVertex);
  const auto* other_beam = world.Beam(beam_energy, kVertex);
  const std::vector<const DParticleCombo*> combos = {
      world.Combo(reaction, {beam}, {{plus, minus, {}}}),
      world.Combo(reaction, {beam}, {{plus, minus, {}}}),
      world.Combo(reaction, {other_beam}, {{plus, minus, {}}})};
  for (DAnalysisAction* action : std::vector<DAnalysisAction*>{&mass, &squared, &pt})
    hist_test::Run(*action, loop.get(), combos);

  const double mp = ParticleMass(Proton);
  TH1* hist = hist_test::Hist("pipi_p/Hist_MissingMass/MissingMass");
  ASSERT_NE(hist, nullptr);
  EXPECT_STREQ(hist->GetXaxis()->GetTitle(),
               "#gammap#rightarrow#pi^{+}#pi^{-} Missing Mass (GeV/c^{2})");
  EXPECT_STREQ(hist->GetYaxis()->GetTitle(), "# Combos / 3 MeV/c^{2}");
  const int proton_bin = static_cast<int>(std::floor((mp - 0.8) / 0.003)) + 1;
  EXPECT_EQ(hist->GetXaxis()->FindBin(mp), proton_bin);
  EXPECT_EQ(hist->GetBinContent(proton_bin), 2.0);  // two beam photons, two sets
  auto* versus_beam =
      dynamic_cast<TH2*>(hist_test::Hist("pipi_p/Hist_MissingMass/MissingMassVsBeamE"));
  ASSERT_NE(versus_beam, nullptr);
  EXPECT_EQ(versus_beam->GetBinContent(versus_beam->FindBin(beam_energy, mp)), 2.0);

  TH1* squared_hist = hist_test::Hist("pipi_p/Hist_MissingMassSquared/MissingMassSquared");
  ASSERT_NE(squared_hist, nullptr);
  EXPECT_STREQ(squared_hist->GetYaxis()->GetTitle(), "# Combos / 10000 (MeV/c^{2})^{2}");
  EXPECT_EQ(squared_hist->GetBinContent(squared_hist->FindBin(mp * mp)), 2.0);
  auto* squared_versus_beam = dynamic_cast<TH2*>(
      hist_test::Hist("pipi_p/Hist_MissingMassSquared/MissingMassSquaredVsBeamE"));
  ASSERT_NE(squared_versus_beam, nullptr);
  EXPECT_EQ(squared_versus_beam->GetYaxis()->GetNbins(), 50);  // half the mass bins
  EXPECT_EQ(squared_versus_beam->GetXaxis()->GetNbins(), 600);

  // The transverse momentum ignores the beam, so all three are one set; the first step's
  // missing particle makes its final state the zero vector.
  TH1* pt_hist = hist_test::Hist("pipi_p/Hist_MissingTransverseMomentum/MissingTransverseMomentum");
  ASSERT_NE(pt_hist, nullptr);
  EXPECT_EQ(pt_hist->GetEntries(), 1.0);
  EXPECT_EQ(pt_hist->GetBinContent(1), 1.0);
}

// Restricted to one pi+ of the step, only the first pi+ is subtracted; a negative squared mass
// fills a negative mass.
TEST(MissingMass, ARestrictedStepSubtractsOnlyTheListedParticles) {
  hist_test::World world;
  DReaction* reaction =
      world.Reaction("two_pions", {{Gamma, Proton, {{PiPlus}, {PiPlus}, {Neutron, kMissing}}}});
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_MissingMass restricted(reaction, 0, PiPlus, false, 400, -2.0, 2.0, "one");
  restricted.Initialize(loop.get());
  TH1* hist = hist_test::Hist("two_pions/Hist_MissingMass_one/MissingMass");
  ASSERT_NE(hist, nullptr);
  EXPECT_STREQ(hist->GetXaxis()->GetTitle(), "#gammap#rightarrow#pi^{+} Missing Mass (GeV/c^{2})");

  const DVector3 first(0.3, 0.0, 1.0), second(-0.2, 0.1, 3.0);
  const Filled pion1 = world.Charged(PiPlus, first, kVertex);
  const Filled pion2 = world.Charged(PiPlus, second, kVertex);
  const double beam_energy = 2.0;
  hist_test::Run(restricted, loop.get(),
                 {world.Combo(reaction, {world.Beam(beam_energy, kVertex)}, {{pion1, pion2, {}}})});
  const double mp = ParticleMass(Proton);
  const double mpi = ParticleMass(PiPlus);
  TLorentzVector missing(0.0, 0.0, beam_energy, beam_energy + mp);
  missing -= TLorentzVector(first, std::sqrt(first.Mag2() + mpi * mpi));
  EXPECT_EQ(hist->GetBinContent(hist->FindBin(missing.M())), 1.0);

  // Subtracting both pions of a 2 GeV beam leaves a space-like four-momentum: the mass is
  // minus the root of the magnitude of the squared mass.
  DHistogramAction_MissingMass whole(reaction, false, 400, -2.0, 2.0, "all");
  whole.Initialize(loop.get());
  loop.Event(2);
  hist_test::Run(whole, loop.get(),
                 {world.Combo(reaction, {world.Beam(beam_energy, kVertex)}, {{pion1, pion2, {}}})});
  missing -= TLorentzVector(second, std::sqrt(second.Mag2() + mpi * mpi));
  ASSERT_LT(missing.M2(), 0.0);
  TH1* whole_hist = hist_test::Hist("two_pions/Hist_MissingMass_all/MissingMass");
  EXPECT_EQ(whole_hist->GetBinContent(whole_hist->FindBin(-std::sqrt(-missing.M2()))), 1.0);
}

}  // namespace
