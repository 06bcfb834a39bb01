// The fixed-binning histogram: bin edges, float binning, copies.
#include <DHistogram.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DHistogram, BinningFromTheEdges) {
  DHistogram h(10, 0.0f, 1.0f);
  EXPECT_EQ(h.Nbins, 10);
  EXPECT_FLOAT_EQ(h.binWidth, 0.1f);
  EXPECT_FLOAT_EQ(h.half_binWidth, 0.05f);
  EXPECT_FLOAT_EQ(h.bin_zero_center, -0.05f);
  EXPECT_FLOAT_EQ(h.GetBinCenter(1), 0.05f);
  for (int bin = 0; bin <= 10; bin++)
    EXPECT_EQ(h.content[bin], 0.0f);

  h.Fill(0.0);        // low edge: bin 1
  h.Fill(0.55, 2.5);  // bin 6
  h.Fill(0.999);      // bin 10
  h.Fill(1.0);        // high edge: outside
  h.Fill(-0.001);     // below: outside, bin 0 stays empty
  h.Fill(1e30);
  h.Fill(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(h.content[0], 0.0f);
  EXPECT_EQ(h.content[1], 1.0f);
  EXPECT_EQ(h.content[6], 2.5f);
  EXPECT_EQ(h.content[10], 1.0f);
  float total = 0;
  for (int bin = 0; bin <= 10; bin++)
    total += h.content[bin];
  EXPECT_EQ(total, 4.5f);
}

TEST(DHistogram, BinsAreFoundInFloat) {
  DHistogram h(10, 0.0f, 1.0f);
  // Just below 0.1 in double, but 0.1f in float: the edge of bin 2.
  const double x = 0.1 - 1e-10;
  ASSERT_EQ(static_cast<float>(x), 0.1f);
  ASSERT_EQ(std::floor(x / 0.1), 0.0);
  EXPECT_EQ(h.FindBin(x), 2);
  h.Fill(x);
  EXPECT_EQ(h.content[2], 1.0f);
}

TEST(DHistogram, CopiesOwnTheirContents) {
  DHistogram h(4, -2.0f, 2.0f);
  h.Fill(-1.5);
  DHistogram copy(h);
  copy.Fill(-1.5);
  EXPECT_EQ(h.content[1], 1.0f);
  EXPECT_EQ(copy.content[1], 2.0f);
  h = copy;
  EXPECT_EQ(h.content[1], 2.0f);
  copy.Reset();
  EXPECT_EQ(copy.content[1], 0.0f);
  EXPECT_EQ(h.content[1], 2.0f);
}
