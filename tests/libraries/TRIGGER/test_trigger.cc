// The simulated level-1 trigger from calorimeter and start-counter hits, the level-3 decision
// and the library's registration.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <BCAL/DBCALHit.h>
#include <FCAL/DFCALHit.h>
#include <START_COUNTER/DSCHit.h>
#include <TRIGGER/DL3Trigger.h>
#include <TRIGGER/DL3Trigger_factory.h>
#include <TRIGGER/DMCTrigger.h>
#include <TRIGGER/TRIGGER_init.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

jerror_t HitContainers(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DBCALHit>());
  loop->AddFactory(new mota::JFactory<DFCALHit>());
  loop->AddFactory(new mota::JFactory<DSCHit>());
  return NOERROR;
}

struct Energies {
  std::vector<double> upstream, downstream, forward;  ///< GeV per hit
  int start_counter_hits = 0;
};

class Trigger : public ::testing::Test {
 protected:
  explicit Trigger(std::vector<std::string> args = {})
      : loop({TRIGGER_init, HitContainers}, std::move(args)) {}

  const DMCTrigger& Level1(const Energies& energies) {
    loop.source.Clear();
    for (const char* key : {"DBCALHit", "DFCALHit", "DSCHit"})
      loop.source.Supply(key);
    const auto barrel = [&](double E, DBCALGeometry::End end) {
      loop.source.Add("DBCALHit", [=] {
        auto* hit = new DBCALHit;
        hit->E = static_cast<float>(E);
        hit->end = end;
        return hit;
      });
    };
    for (double E : energies.upstream)
      barrel(E, DBCALGeometry::kUpstream);
    for (double E : energies.downstream)
      barrel(E, DBCALGeometry::kDownstream);
    for (double E : energies.forward) {
      loop.source.Add("DFCALHit", [=] {
        auto* hit = new DFCALHit;
        hit->E = static_cast<float>(E);
        return hit;
      });
    }
    for (int k = 0; k < energies.start_counter_hits; ++k)
      loop.source.Add("DSCHit", [] { return new DSCHit; });
    loop.Event(1, ++event_);
    const auto triggers = loop.Get<DMCTrigger>();
    EXPECT_EQ(triggers.size(), 1u);
    return *triggers.at(0);
  }
  std::vector<DL3Trigger::L3_decision_t> Level3(int events) {
    std::vector<DL3Trigger::L3_decision_t> decisions;
    for (int k = 0; k < events; ++k) {
      loop.Event(1, ++event_);
      const auto l3 = loop.Get<DL3Trigger>();
      EXPECT_EQ(l3.size(), 1u);
      decisions.push_back(l3.at(0)->L3_decision);
    }
    return decisions;
  }

  hit_test::Loop loop;
  uint64_t event_ = 0;
};

// The barrel sum is the mean of the two ends referred to the module middle: x exp(195 / 520).
TEST_F(Trigger, Level1Decisions) {
  constexpr double kMiddle = 1.4549914146182013;
  struct Case {
    const char* what;
    Energies energies;
    bool a, b, c;
    double Ebcal;
  };
  const Case cases[] = {
      {"empty event", {}, false, false, false, 0.0},
      {"one barrel end only", {{0.5, 0.5}, {}, {}}, false, false, false, 1.0 * kMiddle * 0.5},
      {"forward 0.5 alone: the sum passes, the barrel does not",
       {{}, {}, {0.25, 0.25}},
       false,
       false,
       true,
       0},
      {"forward 0.3 alone", {{}, {}, {0.3}}, false, false, true, 0},
      {"forward at 0.25 with the barrel",
       {{1.0}, {1.0}, {0.25}},
       true,
       false,
       true,
       2 * kMiddle * 0.5},
      {"forward at 0.03 with a large barrel",
       {{2.0}, {2.0}, {0.03}},
       false,
       false,
       false,
       4 * kMiddle * 0.5},
      {"large energies and a start-counter hit",
       {{1.0}, {1.0}, {0.5}, 1},
       true,
       true,
       true,
       2 * kMiddle * 0.5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DMCTrigger& trigger = Level1(test.energies);
    EXPECT_EQ(trigger.L1a_fired, test.a);
    EXPECT_EQ(trigger.L1b_fired, test.b);
    EXPECT_EQ(trigger.L1c_fired, test.c);
    EXPECT_NEAR(trigger.Ebcal, test.Ebcal, 1e-6);
    EXPECT_EQ(trigger.Nschits, static_cast<uint32_t>(test.energies.start_counter_hits));
  }
}

TEST_F(Trigger, Level3KeepsEveryEventByDefaultWithoutDrawing) {
  srandom(17);
  const long first_draw = random();
  srandom(17);
  for (auto decision : Level3(5))
    EXPECT_EQ(decision, DL3Trigger::kKEEP_EVENT);
  EXPECT_EQ(random(), first_draw);

  const DL3Trigger& l3 = *loop.Get<DL3Trigger>().front();
  EXPECT_EQ(l3.status, 0u);
  EXPECT_EQ(l3.algorithm, 1u);
  mota::JObject::Row row;
  l3.toStrings(row);
  const std::map<std::string, std::string> columns(row.begin(), row.end());
  EXPECT_EQ(columns.at("L3_decision"), "1");
  EXPECT_EQ(columns.at("status"), "0x" + std::string(15, ' ') + "0");
  EXPECT_EQ(columns.at("algorithm"), "0x" + std::string(7, ' ') + "1");
}

class Level3Fraction : public Trigger, public ::testing::WithParamInterface<const char*> {
 protected:
  Level3Fraction() : Trigger({std::string("-PL3:FRACTION_TO_KEEP=") + GetParam()}) {}
};

TEST_P(Level3Fraction, KeepsAboutTheFraction) {
  srandom(3);
  const double fraction = std::atof(GetParam());
  const auto decisions = Level3(400);
  int kept = 0;
  for (auto decision : decisions)
    kept += decision == DL3Trigger::kKEEP_EVENT;
  EXPECT_NEAR(kept / 400.0, std::min(1.0, fraction), 0.08);
}

INSTANTIATE_TEST_SUITE_P(Fractions, Level3Fraction, ::testing::Values("0", "0.5", "1.5"));

TEST_F(Trigger, RegistrationAddsBothTriggersInOrder) {
  const auto factories = loop.loop->GetFactories();
  ASSERT_GE(factories.size(), 2u);
  EXPECT_STREQ(factories[0]->GetDataClassName(), "DMCTrigger");
  EXPECT_STREQ(factories[1]->GetDataClassName(), "DL3Trigger");
}

}  // namespace
