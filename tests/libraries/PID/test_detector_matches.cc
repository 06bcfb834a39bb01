// The event's match table: both directions, per-track lookups, nearest-track distances.
#include <BCAL/DBCALShower.h>
#include <DKinematicData.h>
#include <PID/DDetectorMatches.h>
#include <START_COUNTER/DSCHit.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DetectorMatches, MatchesAreKeptInBothDirectionsInTheirOrder) {
  DKinematicData track_a;
  DKinematicData track_b;
  DSCHit hit_1;
  DSCHit hit_2;
  DDetectorMatches matches;
  const auto record = [](const DKinematicData* track, const DSCHit* hit, double dphi) {
    DSCHitMatchParams params;
    params.dTrack = track;
    params.dSCHit = hit;
    params.dDeltaPhiToHit = dphi;
    return params;
  };
  matches.Add_Match(&track_a, &hit_1, record(&track_a, &hit_1, 0.1));
  matches.Add_Match(&track_a, &hit_2, record(&track_a, &hit_2, 0.2));
  matches.Add_Match(&track_b, &hit_2, record(&track_b, &hit_2, 0.3));

  std::vector<DSCHitMatchParams> of_a;
  ASSERT_TRUE(matches.Get_SCMatchParams(&track_a, of_a));
  ASSERT_EQ(of_a.size(), 2u);
  EXPECT_EQ(of_a[0].dSCHit, &hit_1);
  EXPECT_EQ(of_a[1].dSCHit, &hit_2);
  std::vector<DSCHitMatchParams> of_hit_2;
  ASSERT_TRUE(matches.Get_TrackMatchParams(&hit_2, of_hit_2));
  ASSERT_EQ(of_hit_2.size(), 2u);
  EXPECT_EQ(of_hit_2[1].dTrack, &track_b);
  EXPECT_EQ(matches.Get_NumTrackSCMatches(), 3u);

  EXPECT_TRUE(matches.Get_IsMatchedToDetector(&track_b, SYS_START));
  EXPECT_FALSE(matches.Get_IsMatchedToDetector(&track_b, SYS_TOF));
  DKinematicData unmatched;
  EXPECT_FALSE(matches.Get_IsMatchedToHit(&unmatched));
  std::vector<DSCHitMatchParams> none;
  EXPECT_FALSE(matches.Get_SCMatchParams(&unmatched, none));
}

// The barrel distance turns delta phi into an arc at the shower's radius.
TEST(DetectorMatches, BarrelDistanceIsAnArcAtTheShowerRadius) {
  DBCALShower shower;
  shower.x = 30.0f;
  shower.y = 40.0f;  // radius 50 cm
  DDetectorMatches matches;
  double distance = 0.0;
  EXPECT_FALSE(matches.Get_DistanceToNearestTrack(&shower, distance));
  matches.Set_DistanceToNearestTrack(&shower, 0.06, 4.0);
  ASSERT_TRUE(matches.Get_DistanceToNearestTrack(&shower, distance));
  EXPECT_NEAR(distance, 5.0, 1e-9);

  DKinematicData track;
  double value = 1.0;
  EXPECT_FALSE(matches.Get_FlightTimePCorrelation(&track, SYS_BCAL, value));
  matches.Set_FlightTimePCorrelation(&track, SYS_BCAL, 0.0);
  ASSERT_TRUE(matches.Get_FlightTimePCorrelation(&track, SYS_BCAL, value));
  EXPECT_EQ(value, 0.0);
  EXPECT_FALSE(matches.Get_FlightTimePCorrelation(&track, SYS_TOF, value));
}

}  // namespace
