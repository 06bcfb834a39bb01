// Block layout of the forward calorimeter: which blocks are active, their channel
// numbers and centres, and the rows and columns of positions on the face.
#include "FCALTestKit.h"

#include <FCAL/DFCALGeometry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using fcal_test::Dump;

TEST(FCALGeometry, ActiveBlocksAreTheRingBetweenTheBeamHoleAndTheRadius) {
  const DFCALGeometry geometry;
  EXPECT_EQ(geometry.numActiveBlocks(), 2800);
  // Independent count: block centres strictly between 5.7 cm and 120 cm of the beam line.
  int active = 0;
  for (int r = 0; r < 59; ++r) {
    for (int c = 0; c < 59; ++c) {
      const double radius = 4.0 * std::hypot(r - 29, c - 29);
      const bool expected = radius < 120 && radius > 5.8;
      EXPECT_EQ(geometry.isBlockActive(r, c), expected) << r << " " << c;
      active += expected;
    }
  }
  EXPECT_EQ(active, 2800);

  struct Channel {
    int channel, row, column;
  };
  // Row 0 holds the 15 blocks of columns 22 to 36; row 1 begins at column 19.
  for (const Channel& c : {Channel{0, 0, 22}, Channel{14, 0, 36}, Channel{15, 1, 19},
                           Channel{1372, 29, 0}, Channel{2799, 58, 36}}) {
    EXPECT_EQ(geometry.row(c.channel), c.row) << c.channel;
    EXPECT_EQ(geometry.column(c.channel), c.column) << c.channel;
    EXPECT_EQ(geometry.channel(c.row, c.column), c.channel);
  }
  const DVector2 centre = geometry.positionOnFace(1372);
  EXPECT_DOUBLE_EQ(centre.X(), -116.0);
  EXPECT_DOUBLE_EQ(centre.Y(), 0.0);

  for (auto [row, column] : {std::pair{29, 29}, {28, 28}, {0, 0}, {-1, 5}, {59, 10}})
    EXPECT_FALSE(geometry.isBlockActive(row, column)) << row << " " << column;
  EXPECT_TRUE(geometry.isBlockActive(29, 31));
  EXPECT_TRUE(geometry.isBlockActive(29, 0));
}

TEST(FCALGeometry, RowsOfPositionsTruncateTowardZero) {
  const DFCALGeometry fcal;
  for (auto [y, row] : {std::pair{0.0f, 29},
                        {-2.0f, 29},
                        {2.0f, 30},
                        {116.0f, 58},
                        {-118.0f, 0},
                        {-119.9f, 0},
                        {-122.0f, -1}}) {
    EXPECT_EQ(fcal.row(y), row) << y;
    EXPECT_EQ(fcal.column(y), row) << y;
  }
}

TEST(FCALGeometry, InactiveBlocksHaveNoChannel) {
  const DFCALGeometry fcal;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fcal.channel(29, 29), -1);
  EXPECT_EQ(fcal.channel(-3, 100), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: request for channel number of inactive block!  row 29 column 29\n"
            "ERROR: request for channel number of inactive block!  row -3 column 100\n");
  EXPECT_EQ(Dump(fcal), "kBlocksWide=59 kBlocksTall=59 kMaxChannels=3481 kBeamHoleSize=3 ");
}

}  // namespace
