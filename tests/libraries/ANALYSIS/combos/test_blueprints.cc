// The blueprint search against brute force: every assignment of tracks and showers to a
// reaction's detected particles that is not a permutation of another, in the search's order,
// with the candidate rules, the event pre-checks and the invariant-mass windows.
#include "ComboTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

using combo_test::BlueprintLoop;
using combo_test::Reactions;

const DVector3 kAlongZ(0.0, 0.0, 1.0);

/// A loop with the blueprint factory and one reaction factory.
struct Search {
  explicit Search(Reactions::Define define, std::vector<std::string> args = {}) : loop(args) {
    loop.AddReactions(std::move(define));
    combo_test::AddBlueprintFactory(loop);
  }
  void Tracks(int positive_pions, int negative_pions) {
    for (int i = 0; i < positive_pions; ++i)
      loop.Track({{PiPlus, kAlongZ}});
    for (int i = 0; i < negative_pions; ++i)
      loop.Track({{PiMinus, kAlongZ}});
  }
  std::vector<std::string> Run() {
    loop.Event();
    return loop.DescribeAll();
  }
  BlueprintLoop loop;
};

void PiPlusPiMinusMissingProton(Reactions& r) {
  r.Add("pippim_missp", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)});
}

/// gamma p -> pi0 pi0 p, each pi0 -> gamma gamma.
DReaction* AddTwoPi0(Reactions& r) {
  const DReactionStep* production = r.Step(Gamma, Proton, {Pi0, Pi0, Proton});
  const DReactionStep* first = r.Step(Pi0, Unknown, {Gamma, Gamma});
  return r.Add("pi0pi0p", {production, first, r.Step(Pi0, Unknown, {Gamma, Gamma})});
}
void TwoPi0(Reactions& r) {
  AddTwoPi0(r);
}

/// The words of a description, per step.
std::vector<std::vector<std::string>> Split(const std::string& description) {
  std::vector<std::vector<std::string>> steps(1);
  std::istringstream words(description);
  for (std::string word; words >> word;) {
    if (word == "|")
      steps.emplace_back();
    else
      steps.back().push_back(word);
  }
  return steps;
}

std::string Pair(std::string a, std::string b) {
  if (b < a) std::swap(a, b);
  return a + "+" + b;
}

TEST(BlueprintSearch, WorkedExamplesComeOutInSearchOrder) {
  struct Case {
    const char* name;
    Reactions::Define reaction;
    int positive;
    int negative;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"pi+ pi- (p)", PiPlusPiMinusMissingProton, 2, 1, {"t0 t2 m", "t1 t2 m"}},
      {"pi+ pi+ pi-",
       [](Reactions& r) {
         r.Add("3pi", {r.Step(Gamma, Proton, {PiPlus, PiPlus, PiMinus})});
       },
       3,
       1,
       {"t0 t1 t3", "t0 t2 t3", "t1 t2 t3"}},
  };
  for (const Case& c : cases) {
    Search search(c.reaction);
    search.Tracks(c.positive, c.negative);
    EXPECT_EQ(search.Run(), c.expected) << c.name;
  }
}

// Worked example of the search: four showers pair up in three ways, in this order, and the
// production step (two decay links and the proton) is one object shared by all three.
TEST(BlueprintSearch, TwoPi0FromFourShowers) {
  Search search(TwoPi0);
  search.loop.Track({{Proton, kAlongZ}});
  search.loop.Photons(4);
  const std::vector<std::string> expected = {"d1 d2 t0 | s2 s3 | s0 s1", "d1 d2 t0 | s1 s3 | s0 s2",
                                             "d1 d2 t0 | s1 s2 | s0 s3"};
  EXPECT_EQ(search.Run(), expected);
  const auto blueprints = search.loop.Blueprints();
  ASSERT_EQ(blueprints.size(), 3u);
  for (const DParticleComboBlueprint* blueprint : blueprints) {
    EXPECT_EQ(blueprint->Get_ParticleComboBlueprintStep(0),
              blueprints[0]->Get_ParticleComboBlueprintStep(0));
    EXPECT_EQ(blueprint->Get_Reaction(), blueprints[0]->Get_Reaction());
  }
}

// The trace of "COMBOBLUEPRINTS:DEBUG_LEVEL" changes nothing of the result.
TEST(BlueprintSearch, TraceAtTheHighestDebugLevel) {
  Search search(TwoPi0, {"-PCOMBOBLUEPRINTS:DEBUG_LEVEL=60"});
  search.loop.Track({{Proton, kAlongZ}});
  search.loop.Photons(4);
  testing::internal::CaptureStdout();
  const auto found = search.Run();
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(found.size(), 3u);
  for (const char* line :
       {"#+, #-, #0 particles = 1, 0, 4", "save combo", "duplicate step, force abort",
        "Pi0 decays later in the reaction, at step index 2", "just saved blueprint",
        "pop the step"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
}

// Each pi0 pairing once: n showers give C(n,2) C(n-2,2) / 2 unordered pairs of pairs.
TEST(BlueprintSearch, TwoPi0MatchesBruteForce) {
  for (int n : {4, 5, 6}) {
    Search search(TwoPi0);
    search.loop.Track({{Proton, kAlongZ}});
    search.loop.Photons(n);
    std::set<std::string> brute_force;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        for (int c = 0; c < n; ++c)
          for (int d = 0; d < n; ++d) {
            if (std::set<int>{a, b, c, d}.size() < 4) continue;
            const std::string p = Pair("s" + std::to_string(a), "s" + std::to_string(b));
            const std::string q = Pair("s" + std::to_string(c), "s" + std::to_string(d));
            brute_force.insert(std::min(p, q) + "," + std::max(p, q));
          }
    std::multiset<std::string> found;
    for (const std::string& description : search.Run()) {
      const auto steps = Split(description);
      const std::string p = Pair(steps[1][0], steps[1][1]);
      const std::string q = Pair(steps[2][0], steps[2][1]);
      found.insert(std::min(p, q) + "," + std::max(p, q));
    }
    EXPECT_EQ(found.size(), brute_force.size()) << n;
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), brute_force) << n;
  }
}

// gamma p -> omega pi0 p, omega -> pi+ pi- pi0: the two pi0 steps are identical but decay from
// different steps, so both assignments of two photon pairs count. Two positive tracks that can
// each be the proton or the pi+, one pi-, four showers: 2 x 6 = 12.
TEST(BlueprintSearch, OmegaPi0ProtonMatchesBruteForce) {
  Search search([](Reactions& r) {
    r.Add("omegapi0p",
          {r.Step(Gamma, Proton, {omega, Pi0, Proton}),
           r.Step(omega, Unknown, {PiPlus, PiMinus, Pi0}), r.Step(Pi0, Unknown, {Gamma, Gamma}),
           r.Step(Pi0, Unknown, {Gamma, Gamma})});
  });
  for (int i = 0; i < 2; ++i)
    search.loop.Track({{Proton, kAlongZ}, {PiPlus, kAlongZ}});
  search.loop.Track({{PiMinus, kAlongZ}});
  search.loop.Photons(4);

  std::set<std::string> brute_force;
  for (int proton = 0; proton < 2; ++proton)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        for (int c = 0; c < 4; ++c)
          for (int d = c + 1; d < 4; ++d) {
            if (std::set<int>{a, b, c, d}.size() < 4) continue;
            brute_force.insert("p=t" + std::to_string(proton) + " pi+=t" +
                               std::to_string(1 - proton) + " prompt=s" + std::to_string(a) + "+s" +
                               std::to_string(b) + " omega=s" + std::to_string(c) + "+s" +
                               std::to_string(d));
          }
  std::multiset<std::string> found;
  for (const std::string& description : search.Run()) {
    const auto s = Split(description);
    ASSERT_EQ(s[0], (std::vector<std::string>{"d1", "d2", s[0][2]})) << description;
    ASSERT_EQ(s[1][2], "d3") << description;
    EXPECT_EQ(s[1][1], "t2") << description;
    found.insert("p=" + s[0][2] + " pi+=" + s[1][0] + " prompt=" + Pair(s[2][0], s[2][1]) +
                 " omega=" + Pair(s[3][0], s[3][1]));
  }
  EXPECT_EQ(brute_force.size(), 12u);
  EXPECT_EQ(found.size(), brute_force.size());
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), brute_force);
}

// gamma p -> omega omega p, each omega -> pi+ pi- pi0 with its own pi0 -> gamma gamma: the omega
// steps are identical through their decays and ordered, their pi0 steps (of different parents)
// are not. Two pi+, two pi-, four showers: 2 x 2 x 6 / 2 = 12 distinct pairs of omegas.
TEST(BlueprintSearch, TwoOmegasMatchBruteForce) {
  Search search([](Reactions& r) {
    const DReactionStep* omega_step = r.Step(omega, Unknown, {PiPlus, PiMinus, Pi0});
    const DReactionStep* pi0_step = r.Step(Pi0, Unknown, {Gamma, Gamma});
    r.Add("omegaomegap", {r.Step(Gamma, Proton, {omega, omega, Proton}), omega_step, omega_step,
                          pi0_step, pi0_step});
  });
  search.loop.Track({{Proton, kAlongZ}});
  search.Tracks(2, 2);
  search.loop.Photons(4);

  // An omega as "pi+ pi- photon+photon"; a blueprint as its two omegas in sorted order.
  auto Omega = [](const std::string& plus, const std::string& minus, const std::string& pair) {
    return plus + " " + minus + " " + pair;
  };
  std::set<std::string> brute_force;
  for (int plus = 1; plus <= 2; ++plus)
    for (int minus = 3; minus <= 4; ++minus)
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
          std::vector<int> rest;
          for (int s = 0; s < 4; ++s)
            if (s != a && s != b) rest.push_back(s);
          const std::string first = Omega("t" + std::to_string(plus), "t" + std::to_string(minus),
                                          Pair("s" + std::to_string(a), "s" + std::to_string(b)));
          const std::string second =
              Omega("t" + std::to_string(3 - plus), "t" + std::to_string(7 - minus),
                    Pair("s" + std::to_string(rest[0]), "s" + std::to_string(rest[1])));
          brute_force.insert(std::min(first, second) + " / " + std::max(first, second));
        }
  std::multiset<std::string> found;
  for (const std::string& description : search.Run()) {
    const auto s = Split(description);
    // Step 1's pi0 decays in step 3, step 2's in step 4.
    ASSERT_EQ(s[1][2], "d3") << description;
    ASSERT_EQ(s[2][2], "d4") << description;
    const std::string first = Omega(s[1][0], s[1][1], Pair(s[3][0], s[3][1]));
    const std::string second = Omega(s[2][0], s[2][1], Pair(s[4][0], s[4][1]));
    found.insert(std::min(first, second) + " / " + std::max(first, second));
  }
  EXPECT_EQ(brute_force.size(), 12u);
  EXPECT_EQ(found.size(), brute_force.size());
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), brute_force);
}

// A missing pi0 takes no decay step: the other pi0 decays in the one pi0 step.
TEST(BlueprintSearch, MissingParticleOfADecayingType) {
  Search search([](Reactions& r) {
    r.Add("missing_pi0",
          {r.Step(Gamma, Proton, {Pi0, Pi0, Proton}, 0), r.Step(Pi0, Unknown, {Gamma, Gamma})});
  });
  search.loop.Track({{Proton, kAlongZ}});
  search.loop.Photons(2);
  EXPECT_EQ(search.Run(), (std::vector<std::string>{"m d1 t0 | s0 s1"}));
}

// Two back-to-back photon pairs along x and along y are pi0s; the crossed pairs (90 degrees)
// have m = sqrt(2) E = 0.095 GeV and fall outside the window.
TEST(BlueprintSearch, InvariantMassWindowKeepsTheTruePairs) {
  const double half = ParticleMass(Pi0) / 2.0;
  struct Case {
    double min, max;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0.0,
       1.0,
       {"d1 d2 t0 | s2 s3 | s0 s1", "d1 d2 t0 | s1 s3 | s0 s2", "d1 d2 t0 | s1 s2 | s0 s3"}},
      {0.12, 0.15, {"d1 d2 t0 | s2 s3 | s0 s1"}},
      {0.2, 0.3, {}},
  };
  for (const Case& c : cases) {
    Search search([&c](Reactions& r) { AddTwoPi0(r)->Set_InvariantMassCut(Pi0, c.min, c.max); });
    search.loop.Track({{Proton, kAlongZ}});
    for (const DVector3& direction :
         {DVector3(1, 0, 0), DVector3(-1, 0, 0), DVector3(0, 1, 0), DVector3(0, -1, 0)})
      search.loop.Photon(half * direction);
    EXPECT_EQ(search.Run(), c.expected) << c.min;
  }
}

// A massive neutral's speed comes from its flight time; one that seems to arrive before it
// left, or faster than light, still has a real four-momentum (the mass of a lone neutron is
// its own), so a window that excludes the neutron mass rejects it whatever the time.
TEST(BlueprintSearch, MassiveNeutralAlwaysHasARealMass) {
  for (const double flight_time : {-0.1, 0.0, 5.0}) {
    for (const bool window_holds_neutron : {false, true}) {
      Search search([window_holds_neutron](Reactions& r) {
        DReaction* reaction = r.Add("klambda", {r.Step(Gamma, Proton, {KPlus, Lambda}),
                                                r.Step(Lambda, Unknown, {Neutron})});
        if (window_holds_neutron)
          reaction->Set_InvariantMassCut(Lambda, 0.9, 1.0);
        else
          reaction->Set_InvariantMassCut(Lambda, 1.0, 1.1);
      });
      search.loop.Track({{KPlus, kAlongZ}});
      search.loop.Shower(combo_test::kVertex.Vect() + DVector3(100.0, 0.0, 0.0), flight_time, 0.5);
      EXPECT_EQ(search.Run().size(), window_holds_neutron ? 1u : 0u)
          << flight_time << " ns, window holds the neutron mass: " << window_holds_neutron;
    }
  }
}

// The event must hold enough candidates of each charge, and no more extra tracks than the
// reaction allows.
TEST(BlueprintSearch, EventPreChecks) {
  struct Case {
    const char* name;
    int positive, negative;
    size_t expected;
  };
  const Case cases[] = {
      {"too few negative", 2, 0, 0},
      {"one extra track", 2, 1, 2},
      {"two extra tracks", 3, 1, 0},
  };
  for (const Case& c : cases) {
    Search search([](Reactions& r) {
      r.Add("pippim_missp", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)})
          ->Set_MaxExtraGoodTracks(1);
    });
    search.Tracks(c.positive, c.negative);
    EXPECT_EQ(search.Run().size(), c.expected) << c.name;
  }
}

// A lighter hypothesis standing for a heavy particle must reach the minimum momentum: the
// reaction's own 0.25 GeV/c, or the parameter's value, which replaces it. A wanted proton is
// met by the track's own proton hypothesis at any momentum.
TEST(BlueprintSearch, MinimumMomentumOfHeavySubstitutes) {
  struct Case {
    const char* name;
    Particle_t wanted, hypothesis;
    double momentum;
    std::vector<std::string> args;
    size_t expected;
  };
  const Case cases[] = {
      {"deuteron from a pion, reaction's cut", Deuteron, PiPlus, 0.3, {}, 1},
      {"deuteron from a pion, parameter",
       Deuteron,
       PiPlus,
       0.3,
       {"-PCOMBO:MIN_PROTON_MOMENTUM=0.5"},
       0},
      {"proton of low momentum", Proton, Proton, 0.1, {"-PCOMBO:MIN_PROTON_MOMENTUM=0.5"}, 1},
      {"pi+ without its own hypothesis", PiPlus, KPlus, 1.0, {}, 0},
  };
  for (const Case& c : cases) {
    const Particle_t wanted = c.wanted;
    Search search(
        [wanted](Reactions& r) {
          r.Add("heavy", {r.Step(Gamma, Proton, {wanted, Unknown}, 1)});
        },
        c.args);
    search.loop.Track({{c.hypothesis, DVector3(0.0, 0.0, c.momentum)}});
    EXPECT_EQ(search.Run().size(), c.expected) << c.name;
  }
}

// Reactions of one event share steps of equal content; a "Thrown" reaction gets no blueprints,
// and a reaction with missing particles in two steps none either.
TEST(BlueprintSearch, ReactionsOfTheLoop) {
  BlueprintLoop loop;
  const DReactionStep* shared = nullptr;
  loop.AddReactions([&shared](Reactions& r) {
    shared = r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2);
    r.Add("first", {shared});
    r.Add("second", {shared});
    r.Add("two missing",
          {r.Step(Gamma, Proton, {Pi0, Proton}, 1), r.Step(Pi0, Unknown, {Gamma, Gamma}, 1)});
  });
  loop.AddReactions(PiPlusPiMinusMissingProton, "Thrown");
  combo_test::AddBlueprintFactory(loop);
  loop.Track({{PiPlus, kAlongZ}});
  loop.Track({{PiMinus, kAlongZ}});
  loop.Photons(2);

  testing::internal::CaptureStdout();
  loop.Event();
  const auto blueprints = loop.Blueprints();
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(blueprints.size(), 2u);
  EXPECT_EQ(blueprints[0]->Get_Reaction()->Get_ReactionName(), "first");
  EXPECT_EQ(blueprints[1]->Get_Reaction()->Get_ReactionName(), "second");
  EXPECT_EQ(blueprints[0]->Get_ParticleComboBlueprintStep(0),
            blueprints[1]->Get_ParticleComboBlueprintStep(0));
  EXPECT_EQ(blueprints[0]->Get_ParticleComboBlueprintStep(0)->Get_ReactionStep(), shared);
  EXPECT_NE(printed.find("ERROR: Too many missing particles in DReaction.  No "
                         "DParticleComboBlueprints generated."),
            std::string::npos);
}

}  // namespace
