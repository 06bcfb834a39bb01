// The Hough histogram of circle centres: the worked examples, a closure test on the points of a
// known circle through the beam line, and the histogram arithmetic.
#include <TRACKING/finding/DHoughFind.h>

#include <TH2D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kWidth = 800.0 / 99.0;  // 100 bins on -400 to 400

/// The bins as ROOT copies them: bin (i, j) is ROOT's (i + 1, j + 1).
std::unique_ptr<TH2D> Bins(const DHoughFind& hough) {
  std::unique_ptr<TH2D> copy(hough.MakeIntoRootHist("hough_bins"));
  copy->SetDirectory(nullptr);
  return copy;
}

}  // namespace

TEST(HoughFind, EmptyHistogramPointsAtItsCentreBin) {
  DHoughFind hough(-400, 400, -400, 400, 100, 100);
  const DVector2 centre = hough.GetMaxBinLocation();
  EXPECT_NEAR(centre.X(), -400 + 50.5 * kWidth, 1e-9);
  EXPECT_NEAR(centre.Y(), -400 + 50.5 * kWidth, 1e-9);
  EXPECT_NEAR(hough.GetSigmaX(), kWidth / std::sqrt(12.0), 1e-12);
  EXPECT_EQ(DHoughFind::GetMaxBinLocation({}).X(), 0.0);
  const std::vector<const DHoughFind*> empty_sum{&hough};
  EXPECT_NEAR(DHoughFind::GetMaxBinLocation(empty_sum).X(), -400 + 0.5 * kWidth, 1e-9);
}

TEST(HoughFind, ThreePointsOfOneCircleMeetInItsCentreBin) {
  DHoughFind hough(-400, 400, -400, 400, 100, 100);
  hough.AddPoint(200.0, 0.0);
  hough.AddPoint(100.0, 100.0);
  hough.AddPoint(100.0, -100.0);
  const DVector2 centre = hough.Find();
  EXPECT_NEAR(centre.X(), -400 + 61.5 * kWidth, 1e-9);
  EXPECT_NEAR(centre.Y(), -400 + 49.5 * kWidth, 1e-9);
  // The vertical bisector's full bin height plus two diagonal pieces of 0.625 sqrt(2) widths.
  const double peak = kWidth * (1.0 + 2.0 * 0.625 * std::sqrt(2.0));
  EXPECT_NEAR(hough.GetMaxBinContent(), peak, 0.01);

  // A second transform without clearing adds every bisector again.
  hough.Find();
  EXPECT_NEAR(hough.GetMaxBinContent(), 2.0 * peak, 0.02);

  // SetLimits clears the bins but keeps the points.
  hough.SetLimits(-400, 400, -400, 400, 100, 100);
  EXPECT_EQ(hough.GetMaxBinContent(), 0.0);
  hough.Find();
  EXPECT_NEAR(hough.GetMaxBinContent(), peak, 0.01);
}

TEST(HoughFind, OneBisectorFillsOneColumnWithTheBinHeight) {
  DHoughFind hough(-400, 400, -400, 400, 100, 100);
  hough.AddPoint(100.0, 0.0);
  hough.Find();
  const auto bins = Bins(hough);
  double elsewhere = 0.0;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) {
      const double content = bins->GetBinContent(i + 1, j + 1);
      if (i == 55)
        EXPECT_NEAR(content, kWidth, 1e-6) << "row " << j;
      else
        elsewhere += content;
    }
  }
  EXPECT_EQ(elsewhere, 0.0);

  // Points without a bisector in the window, or without any, change nothing.
  DHoughFind none(-400, 400, -400, 400, 100, 100);
  none.AddPoint(0.0, 0.0);
  none.AddPoint(3000.0, 3000.0);
  none.Find();
  EXPECT_EQ(none.GetMaxBinContent(), 0.0);
  EXPECT_EQ(Bins(none)->Integral(), 0.0);
}

// Points of circles through the origin, centres in every quadrant: the rough, medium and fine
// searches of the forward finders end within a fine bin of the true centre.
TEST(HoughFind, RefinedSearchesFindTheCentreOfACircleThroughTheOrigin) {
  const double centres[][2] = {{120.0, 35.0}, {-80.0, 140.0}, {-60.0, -95.0}, {210.0, -150.0}};
  for (const auto& c : centres) {
    SCOPED_TRACE(testing::Message() << "centre " << c[0] << ", " << c[1]);
    const double r = std::hypot(c[0], c[1]);
    const double phi0 = std::atan2(-c[1], -c[0]);  // the origin seen from the centre
    DHoughFind hough(-400, 400, -400, 400, 100, 100);
    for (int k = 1; k <= 12; ++k) {
      const double phase = phi0 + 0.05 * k;
      hough.AddPoint(c[0] + r * std::cos(phase), c[1] + r * std::sin(phase));
    }
    DVector2 found = hough.Find();
    for (const double half_width : {60.0, 8.0}) {
      hough.SetLimits(found.X() - half_width, found.X() + half_width, found.Y() - half_width,
                      found.Y() + half_width, 100, 100);
      found = hough.Find();
    }
    EXPECT_NEAR(found.X(), c[0], 2.0 * 16.0 / 99.0);
    EXPECT_NEAR(found.Y(), c[1], 2.0 * 16.0 / 99.0);
  }
}

TEST(HoughFind, HistogramsAddOnlyWhenTheirDimensionsMatch) {
  DHoughFind a(-400, 400, -400, 400, 100, 100);
  a.AddPoint(100.0, 0.0);
  a.Find();
  DHoughFind b(-400, 400, -400, 400, 100, 100);
  b.AddPoint(0.0, 100.0);
  b.Find();
  DHoughFind other(-300, 400, -400, 400, 100, 100);
  testing::internal::CaptureStderr();
  a.Add(&other);
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("WARNING: trying to add 2 DHoughFind objects with different dimensions!"),
            std::string::npos);
  EXPECT_NE(warning.find("xmin=-400:-300"), std::string::npos);
  EXPECT_NEAR(Bins(a)->Integral(), 100 * kWidth, 1e-6);

  // The horizontal bisector y = 50 enters at the right edge, x = xmax, and walks left: the
  // column beyond xmax is never reached, so it crosses 99 bins where the vertical one crossed 100.
  a.Add(&b);
  EXPECT_NEAR(Bins(a)->Integral(), 199 * kWidth, 1e-6);
  EXPECT_NEAR(a.GetMaxBinContent(), kWidth, 1e-6);  // not updated by Add
  // The crossing of the two bisectors, x = 50 and y = 50, holds the sum's maximum.
  const std::vector<const DHoughFind*> sum{&a, &b};
  const DVector2 crossing = DHoughFind::GetMaxBinLocation(sum);
  EXPECT_NEAR(crossing.X(), -400 + 55.5 * kWidth, 1e-9);
  EXPECT_NEAR(crossing.Y(), -400 + 55.5 * kWidth, 1e-9);
}

TEST(HoughFind, GaussianSpotStaysInsideTheHistogram) {
  DHoughFind hough(0, 99, 0, 99, 100, 100);  // unit bins
  hough.Fill(0.2, 0.5, 50.0, 0.5);
  const auto bins = Bins(hough);
  // exp(-k^2) / sigma per axis: the bin of centre 0.5 has kx = -0.6, the row of centre 49.5
  // and 50.5 have ky = +-1.
  EXPECT_NEAR(bins->GetBinContent(1, 50), std::exp(-0.36) / 0.5 * std::exp(-1.0) / 0.5, 1e-12);
  EXPECT_GT(bins->Integral(), 0.0);
  EXPECT_EQ(hough.GetMaxBinContent(), 0.0);
}

TEST(HoughFind, PrintoutScalesBinsToHexadecimalDigits) {
  DHoughFind hough(0, 11, 0, 2, 12, 3);
  testing::internal::CaptureStdout();
  hough.PrintHist();
  const std::string empty = testing::internal::GetCapturedStdout();
  EXPECT_EQ(empty, "0  11\n............ 0\n............ 1\n............ 2\n");
  hough.AddPoint(2.0, 0.0);  // bisector x = 1, column 1
  hough.Find();
  testing::internal::CaptureStdout();
  hough.PrintHist();
  const std::string column = testing::internal::GetCapturedStdout();
  EXPECT_EQ(column.substr(column.find('\n') + 1, 14), ".f.......... 0");
}
