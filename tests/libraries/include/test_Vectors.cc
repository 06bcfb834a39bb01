// Conventions of ROOT's vectors that the libraries rely on under their reconstruction names.
#include <DLorentzVector.h>
#include <DVector2.h>
#include <DVector3.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(Vectors, AzimuthRanges) {
  EXPECT_NEAR(DVector2(1, -1).Phi(), 7 * M_PI / 4, 1e-15) << "two-vectors: [0, 2 pi)";
  EXPECT_EQ(DVector2(1, 0).Phi(), 0.0);
  EXPECT_NEAR(DVector3(1, -1, 0).Phi(), -M_PI / 4, 1e-15) << "three-vectors: (-pi, pi]";
  EXPECT_NEAR(DVector3(-1, 0, 0).Phi(), M_PI, 1e-15);
}

TEST(Vectors, FourVectors) {
  const DLorentzVector zero;
  EXPECT_EQ(zero.X(), 0.0);
  EXPECT_EQ(zero.T(), 0.0);
  // A space-like four-vector has the negative square root of |m^2| as its mass.
  const DLorentzVector spacelike(DVector3(0, 0, 5), 3);
  EXPECT_DOUBLE_EQ(spacelike.M(), -4.0);
  EXPECT_DOUBLE_EQ(DLorentzVector(DVector3(0, 0, 3), 5).M(), 4.0);
}
