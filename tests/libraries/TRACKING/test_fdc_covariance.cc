// The forward-chamber covariance tables: the known entries, symmetry, variances growing from
// package to package downstream, and layers outside 1..24.
#include <TRACKING/fitting/DFDCCovariance.h>

#include <gtest/gtest.h>

namespace {

using Lookup = double (*)(int, int);

TEST(FDCCovariance, KnownEntriesSymmetryAndRange) {
  struct Known {
    Lookup table;
    int a, b;
    double value;
  };
  const Known known[] = {
      {GetFDCCovariance, 1, 1, 0.000585634},         {GetFDCCovariance, 1, 13, -0.000621933},
      {GetFDCCovariance, 23, 24, 0.0737714},         {GetFDCCovariance, 24, 24, 0.158888},
      {GetFDCCathodeCovariance, 1, 2, -1.48748e-06}, {GetFDCCathodeCovariance, 19, 19, 0.191898},
      {GetFDCCathodeCovariance, 23, 24, -0.091654},  {GetFDCCathodeCovariance, 24, 24, 0.206504},
  };
  for (const Known& k : known) {
    EXPECT_DOUBLE_EQ(k.table(k.a, k.b), k.value) << k.a << "," << k.b;
    EXPECT_DOUBLE_EQ(k.table(k.b, k.a), k.value) << k.b << "," << k.a;
  }
  for (Lookup table : {GetFDCCovariance, GetFDCCathodeCovariance}) {
    for (int a = 1; a <= 24; ++a)
      for (int b = 1; b <= 24; ++b)
        EXPECT_EQ(table(a, b), table(b, a));
    // Every package's variances lie above the previous package's.
    for (int a = 7; a <= 24; ++a)
      EXPECT_GT(table(a, a), table(a - 6, a - 6)) << a;
    for (auto [a, b] : {std::pair{0, 5}, {5, 0}, {-3, 2}, {25, 1}, {1, 25}})
      EXPECT_EQ(table(a, b), 0.0) << a << "," << b;
  }
}

}  // namespace
