// Splitting delimited texts, and the unit constants.
#include <SplitString.h>
#include <units.h>

#include <gtest/gtest.h>

TEST(SplitString, NumbersBetweenDelimiters) {
  std::vector<double> v = {7.0};
  SplitString<double>("1.5 -2  3e2 ", v, " ");
  EXPECT_EQ(v, (std::vector<double>{7.0, 1.5, -2.0, 300.0})) << "appends; empty pieces skipped";

  std::vector<int> w;
  SplitString<int>("4::5::6", w, "::");
  EXPECT_EQ(w, (std::vector<int>{4, 5, 6})) << "the delimiter is the whole string";

  std::vector<int> none;
  SplitString<int>("", none, " ");
  EXPECT_TRUE(none.empty());

  std::vector<std::string> words;
  SplitString<std::string>("a b,c d", words, ",");
  EXPECT_EQ(words, (std::vector<std::string>{"a b", "c d"}));
}

TEST(Units, ReconstructionUnits) {
  EXPECT_EQ(k_cm, 1.0);
  EXPECT_EQ(k_GeV, 1.0);
  EXPECT_EQ(k_nsec, 1.0);
  EXPECT_DOUBLE_EQ(25.0 * k_mm, 2.5);
  EXPECT_DOUBLE_EQ(2.0 * k_m, 200.0);
  EXPECT_DOUBLE_EQ(135.0 * k_MeV, 0.135);
  EXPECT_DOUBLE_EQ(3.0 * k_usec, 3000.0);
  EXPECT_DOUBLE_EQ(2.0e9 * k_to_sec, 2.0) << "ns to s";
  EXPECT_DOUBLE_EQ(k_c, 29.9792458);
  EXPECT_DOUBLE_EQ(1.5 * k_Tesla / k_Gauss, 15000.0);
}
