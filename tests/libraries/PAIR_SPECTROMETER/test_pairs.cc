// Coincidences of hits in the two arms: the time cut, the order of the pairs, and what each
// finder counts as a hit.
#include "PSTestKit.h"

#include <PAIR_SPECTROMETER/DPSPairs.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

DPSHit Fine(DPSArms::Arm arm, int column, double t, double E = 3.0) {
  DPSHit hit;
  hit.arm = arm;
  hit.column = column;
  hit.t = t;
  hit.E = E;
  return hit;
}

DPSCHit Coarse(DPSArms::Arm arm, int module, double t, bool adc = true, bool tdc = true) {
  DPSCHit hit;
  hit.arm = arm;
  hit.module = module;
  hit.t = t;
  hit.time_tdc = t;
  hit.has_fADC = adc;
  hit.has_TDC = tdc;
  return hit;
}

template <class Hit>
void Supply(ps_test::Source& source, const char* name, const std::vector<Hit>& hits) {
  source.Supply(name);
  for (const Hit& hit : hits)
    source.Add(name, [hit] { return new Hit(hit); });
}

constexpr auto N = DPSArms::kNorth;
constexpr auto S = DPSArms::kSouth;

TEST(PSPairs, FineHitsInOppositeArmsWithinTheCutPairClosestFirst) {
  struct Case {
    const char* what;
    std::vector<DPSHit> hits;
    std::vector<std::pair<int, int>> pairs;  // (north column, south column)
  };
  for (const Case& c :
       {Case{"one hit", {Fine(N, 1, 0)}, {}},
        Case{"one arm", {Fine(N, 1, 0), Fine(N, 2, 1), Fine(N, 3, 2)}, {}},
        Case{"just inside", {Fine(N, 1, 5), Fine(S, 2, 14.9)}, {{1, 2}}},
        Case{"exactly 10 ns", {Fine(N, 1, 5), Fine(S, 2, 15)}, {}},
        Case{"closest first", {Fine(N, 1, 0), Fine(S, 3, 3), Fine(S, 4, 1)}, {{1, 4}, {1, 3}}},
        Case{"south listed first", {Fine(S, 90, 2), Fine(N, 20, 1)}, {{20, 90}}}}) {
    ps_test::Loop ps({PAIR_SPECTROMETER_init});
    Supply(ps.source, "DPSHit", c.hits);
    ps.Event();
    std::vector<std::pair<int, int>> found;
    for (const DPSPair* pair : ps.Get<DPSPair>()) {
      EXPECT_EQ(pair->ee.first->arm, N);
      found.emplace_back(pair->ee.first->column, pair->ee.second->column);
    }
    EXPECT_EQ(found, c.pairs) << c.what;
  }
}

TEST(PSPairs, APairDumpsItsColumnsAndTheirEnergySum) {
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  Supply(ps.source, "DPSHit", std::vector<DPSHit>{Fine(S, 90, 2, 3.0), Fine(N, 20, 1, 2.5)});
  ps.Event();
  const auto pairs = ps.Get<DPSPair>();
  ASSERT_EQ(pairs.size(), 1u);
  mota::JObject::Row row;
  pairs[0]->toStrings(row);
  ASSERT_GE(row.size(), 3u);
  EXPECT_EQ(row[0], (std::pair<std::string, std::string>{"column_left", "20"}));
  EXPECT_EQ(row[1], (std::pair<std::string, std::string>{"column_right", "90"}));
  EXPECT_EQ(row[2], (std::pair<std::string, std::string>{"Epair", "5.500000"}));
}

TEST(PSCPairs, CoarseCoincidencesNeedBothPartsOfEachHit) {
  struct Case {
    const char* what;
    std::vector<DPSCHit> hits;
    std::vector<std::pair<int, int>> pairs;  // (north module, south module)
  };
  for (const Case& c : {Case{"same arm", {Coarse(N, 1, 0), Coarse(N, 2, 0)}, {}},
                        Case{"exactly 10 ns", {Coarse(N, 1, 0), Coarse(S, 2, 10)}, {}},
                        Case{"just inside", {Coarse(N, 1, 0), Coarse(S, 2, 9.99)}, {{1, 2}}},
                        Case{"no TDC part", {Coarse(N, 1, 0, true, false), Coarse(S, 2, 1)}, {}},
                        Case{"no ADC part", {Coarse(N, 1, 0), Coarse(S, 2, 1, false, true)}, {}},
                        Case{"shared south hit",
                             {Coarse(S, 5, 0), Coarse(N, 1, 3), Coarse(N, 2, 1)},
                             {{2, 5}, {1, 5}}}}) {
    ps_test::Loop ps({PAIR_SPECTROMETER_init});
    Supply(ps.source, "DPSCHit", c.hits);
    ps.Event();
    std::vector<std::pair<int, int>> found;
    for (const DPSCPair* pair : ps.Get<DPSCPair>())
      found.emplace_back(pair->ee.first->module, pair->ee.second->module);
    EXPECT_EQ(found, c.pairs) << c.what;
  }
}

}  // namespace
