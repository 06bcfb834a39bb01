#include "Contradiction.h"

#include <DAQ/fa125algo.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

std::vector<uint16_t> Window(int n, uint16_t baseline, int first, std::vector<uint16_t> pulse) {
  std::vector<uint16_t> samples(static_cast<std::size_t>(n), baseline);
  std::copy(pulse.begin(), pulse.end(), samples.begin() + first);
  return samples;
}

const std::vector<uint16_t> kPulse = {130, 220, 400, 600, 700, 650, 500, 380,
                                      300, 240, 200, 170, 150, 140, 130};

TEST(fa125algo, UpsamplingAConstantKeepsItWithinOneCount) {
  std::vector<int32_t> x(15, 1000);
  for (int32_t start : {4, 5, 8}) {
    int32_t z[8];
    upsamplei(x.data(), start, z, 8);
    EXPECT_EQ(std::vector<int32_t>(z, z + 8),
              (std::vector<int32_t>{999, 1000, 999, 1000, 1000, 999, 1000, 999}));
  }
}

TEST(fa125algo, FindsTheFirmwareTimeOfAPulseOnEitherParameterSet) {
  fa125_algos_data_t other{};
  fa125_algos(50, Window(60, 100, 40, kPulse), other);
  EXPECT_EQ(other.q_code, 0);
  EXPECT_EQ(other.time, 398);
  EXPECT_EQ(other.pedestal, 100);
  EXPECT_EQ(other.integral, 4410);
  EXPECT_EQ(other.overflows, 0);
  EXPECT_EQ(other.maxamp, 700);
  EXPECT_EQ(other.WINDOW_START, 30);
  EXPECT_EQ(other.WINDOW_END, 52);

  fa125_algos_data_t chamber{};
  fa125_algos(26, Window(160, 100, 90, kPulse), chamber);
  EXPECT_EQ(chamber.q_code, 0);
  EXPECT_EQ(chamber.time, 899);
  EXPECT_EQ(chamber.maxamp, 700);
  EXPECT_EQ(chamber.HIT_THRES, 125);

  // The pieces of the first example, step by step.
  std::vector<int32_t> subset = {100, 100, 100, 100, 100, 100, 100, 100,
                                 130, 220, 400, 600, 700, 650, 500};
  int32_t le_time = 0;
  int32_t q_code = 0;
  int64_t integral1 = 0;
  cdc_time(le_time, q_code, integral1, subset.data(), 15, 80, 20, 24, 6, 511, 4094, 9, 5, 20, 30);
  EXPECT_EQ(le_time, 78);
  EXPECT_EQ(integral1, 50);
  EXPECT_EQ(subset, (std::vector<int32_t>{20, 20, 20, 20, 20, 20, 20, 20, 50, 140, 320, 520, 620,
                                          570, 420}));
}

TEST(fa125algo, QualityCodesOfWindowsWithoutAGoodTime) {
  fa125_algos_data_t quiet{};
  std::vector<uint16_t> flat(60, 100);
  flat[10] = 200;  // among the pedestal samples before the search window
  fa125_algos(50, flat, quiet);
  EXPECT_EQ(quiet.q_code, -1);
  EXPECT_EQ(quiet.time, 0);
  EXPECT_EQ(quiet.integral, 0);
  EXPECT_EQ(quiet.maxamp, 0);
  EXPECT_EQ(quiet.pedestal, 100);

  auto with = [](int index, uint16_t value) {
    auto samples = Window(60, 100, 40, kPulse);
    samples[static_cast<std::size_t>(index)] = value;
    fa125_algos_data_t d{};
    fa125_algos(50, samples, d);
    return d;
  };
  const fa125_algos_data_t zero = with(35, 0);  // in the subset of the hit at 41
  EXPECT_EQ(zero.q_code, 5);
  EXPECT_EQ(zero.time, 10 * 41 - 24);
  EXPECT_EQ(with(44, 4095).q_code, 6);
  EXPECT_EQ(with(44, 4094).q_code, 0);
  // A pedestal region above its limit needs a baseline close to it, below the hit threshold.
  std::vector<uint16_t> raised_pulse = kPulse;
  for (uint16_t& v : raised_pulse)
    v += 350;
  auto raised = Window(60, 450, 40, raised_pulse);
  raised[33] = 520;
  fa125_algos_data_t high_pedestal{};
  fa125_algos(50, raised, high_pedestal);
  EXPECT_EQ(high_pedestal.q_code, 7);
  EXPECT_EQ(high_pedestal.time, 10 * 41 - 24);

  auto overflowing = Window(60, 100, 40, kPulse);
  overflowing[45] = 5000;
  fa125_algos_data_t o{};
  fa125_algos(50, overflowing, o);
  EXPECT_EQ(o.overflows, 1);
  EXPECT_EQ(o.q_code, 6);
  EXPECT_EQ(o.maxamp, 5000);
}

TEST(fa125algo, AWindowNoLongerThanItsEndIsRefused) {
  fa125_algos_data_t d{};
  EXPECT_THAT(daq_test::Contradiction([&d] { fa125_algos(50, std::vector<uint16_t>(52, 100), d); }),
              testing::HasSubstr("is less than the"));
  fa125_algos(50, std::vector<uint16_t>(53, 100), d);
  EXPECT_EQ(d.q_code, -1);
}

}  // namespace
