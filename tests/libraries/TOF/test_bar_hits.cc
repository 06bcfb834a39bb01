// Time-of-flight bar hits from end hits: which ends pair, which stand alone, and the crossing
// derived from a pair.
#include "TOFTestKit.h"

#include <TOF/DTOFHit.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPaddleHit_factory.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// An end hit as the hit factory (or a simulated file) gives it.
struct End {
  int plane, bar, end;
  float t, dE;
  bool adc = true, tdc = true;
};

class TOFBarHits : public ::testing::Test {
 protected:
  TOFBarHits() {
    calib.Write("TOF/tof_parms",
                "%keyvalue\nTOF_C_EFFECTIVE 15\nTOF_HALFPADDLE 126\nTOF_E_THRESHOLD 0.0005\n"
                "TOF_ATTEN_LENGTH 400\n");
    calib.List("TOF/propagation_speed", 88, [](size_t i) { return i == 9 ? 15.0 : 16.0; });
  }
  std::vector<const DTOFPaddleHit*> BarHits(const std::vector<End>& ends) {
    loop.source.Clear();
    loop.source.Supply("DTOFHit");
    for (const End& end : ends) {
      loop.source.Add("DTOFHit", [end] {
        auto* hit = new DTOFHit;
        hit->plane = end.plane;
        hit->bar = end.bar;
        hit->end = end.end;
        hit->t = end.t;
        hit->dE = end.dE;
        hit->has_fADC = end.adc;
        hit->has_TDC = end.tdc;
        return hit;
      });
    }
    loop.Event(1, ++event_);
    return loop.Get<DTOFPaddleHit>();
  }
  hit_test::Calibration calib;
  hit_test::Loop loop{{TOF_init}};
  uint64_t event_ = 0;
};

// Bar 10 of plane 0 has light speed 15 cm/ns: ends at 10 and 14 ns put the crossing 30 cm
// toward the north end at 12 - 126 / 15 = 3.6 ns.
TEST_F(TOFBarHits, PairGivesCrossingTimePositionAndEnergy) {
  const auto hits = BarHits({{0, 10, 0, 10.0f, 0.004f}, {0, 10, 1, 14.0f, 0.001f}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0]->timediff, 2.0f);
  EXPECT_FLOAT_EQ(hits[0]->pos, 30.0f);
  EXPECT_FLOAT_EQ(hits[0]->meantime, 3.6f);
  EXPECT_FLOAT_EQ(hits[0]->dpos, 2.0f);
  EXPECT_FLOAT_EQ(hits[0]->dE, static_cast<float>(0.002 * std::exp(126.0 / 400.0)));
  std::vector<const DTOFHit*> ends;
  hits[0]->Get(ends);
  EXPECT_EQ(ends.size(), 2u);
}

TEST_F(TOFBarHits, EndsPairOnlyWhenCompatible) {
  struct Case {
    const char* what;
    std::vector<End> ends;
    size_t bar_hits;
    bool derived;  ///< the first bar hit has a crossing time
  };
  const float below = 0.0004f;
  const Case cases[] = {
      {"an end without TDC time is ignored",
       {{0, 10, 0, 10, 0.004f}, {0, 10, 1, 14, 0.004f, true, false}},
       1,
       false},
      {"ends 17 ns apart (the window is 16.8) are neither paired nor single",
       {{0, 10, 0, 10, 0.004f}, {0, 10, 1, 27.0f, 0.004f}},
       0,
       false},
      {"a lone north end is a single", {{1, 10, 0, 10, 0.004f}}, 1, false},
      {"a pair with one end below threshold has no crossing",
       {{0, 10, 0, 10, 0.004f}, {0, 10, 1, 14, below}},
       1,
       false},
      {"two north ends share one south end",
       {{0, 10, 0, 10, 0.004f}, {0, 10, 0, 11, 0.004f}, {0, 10, 1, 14, 0.004f}},
       2,
       true},
      {"the two paddles of a short row stay apart",
       {{0, 22, 0, 10, 0.004f}, {0, 22, 1, 10, 0.004f}},
       2,
       false},
      {"a single at threshold is dropped", {{0, 10, 0, 10, 0.0004f}}, 0, false},
      {"a NaN time never pairs", {{0, 10, 0, NAN, 0.004f}, {0, 10, 1, 14, 0.004f}}, 0, false},
      {"ends beyond the wall's bars and planes are dropped",
       {{0, 0, 0, 10, 0.004f},
        {0, 0, 1, 14, 0.004f},
        {1, 45, 0, 10, 0.004f},
        {2, 10, 0, 10, 0.004f},
        {2, 10, 1, 14, 0.004f},
        {-1, 10, 0, 10, 0.004f}},
       0,
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto hits = BarHits(test.ends);
    ASSERT_EQ(hits.size(), test.bar_hits);
    if (!hits.empty()) {
      EXPECT_EQ(!std::isnan(hits[0]->meantime), test.derived);
    }
  }
}

// "TOF:TOF_POINT_TAG" picks the end hits; a later loop of the application takes the value in
// force, not the empty default.
TEST_F(TOFBarHits, TagParameterSelectsTheEndHits) {
  hit_test::Loop truth_loop({TOF_init}, {"-PTOF:TOF_POINT_TAG=TRUTH"});
  truth_loop.source.Supply("DTOFHit");
  truth_loop.source.Add("DTOFHit:TRUTH", [] {
    auto* hit = new DTOFHit;
    hit->plane = 1;
    hit->bar = 30;
    hit->t = 12.0f;
    hit->dE = 0.003f;
    hit->has_fADC = hit->has_TDC = true;
    return hit;
  });
  truth_loop.Event();
  const auto bar_hits = truth_loop.Get<DTOFPaddleHit>();
  ASSERT_EQ(bar_hits.size(), 1u);
  EXPECT_EQ(bar_hits[0]->bar, 30);

  mota::JEventLoop later(truth_loop.app.get());
  TOF_init(&later);
  const auto& factory =
      dynamic_cast<const DTOFPaddleHit_factory&>(*later.GetFactory("DTOFPaddleHit"));
  EXPECT_EQ(factory.TOF_POINT_TAG, "TRUTH");
}

// A constant the table lacks takes its stated value, not 0: 0 would make the coincidence window
// and the attenuation factor meaningless.
TEST_F(TOFBarHits, MissingBarConstantTakesItsStatedValue) {
  calib.Write("TOF/tof_parms", "%keyvalue\nTOF_HALFPADDLE 126\nTOF_E_THRESHOLD 0.0005\n");
  const auto hits = BarHits({{0, 10, 0, 10.0f, 0.004f}, {0, 10, 1, 14.0f, 0.001f}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0]->dE, static_cast<float>(0.002 * std::exp(126.0 / 400.0)));
}

}  // namespace
