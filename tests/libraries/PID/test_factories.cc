// The service and match factories in an event loop of the collaboration's application.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <PID/DDetectorMatches.h>
#include <PID/DParticleID_PID1.h>
#include <PID/PID_init.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <gtest/gtest.h>

namespace {

/// Containers for what the tracking and detector libraries would make, filled by the source.
jerror_t Containers(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DTrackWireBased>());
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  loop->AddFactory(new mota::JFactory<DSCHit>());
  loop->AddFactory(new mota::JFactory<DTOFPoint>());
  loop->AddFactory(new mota::JFactory<DFCALShower>());
  loop->AddFactory(new mota::JFactory<DBCALShower>());
  return NOERROR;
}

void SupplyEmptyEvent(hit_test::Source& source) {
  for (const char* key : {"DTrackTimeBased", "DTrackWireBased", "DSCHit", "DTOFPoint",
                          "DFCALShower", "DBCALShower", "DTrackFinder"})
    source.Supply(key);
}

// One service per loop, the same object under both tags and at every event.
TEST(PIDFactories, EachLoopKeepsOneService) {
  hit_test::Loop first({Containers, PID_init});
  hit_test::Loop second({Containers, PID_init});
  SupplyEmptyEvent(first.source);
  SupplyEmptyEvent(second.source);
  first.Event(1, 1);
  const auto untagged = first.Get<DParticleID>();
  const auto pid1 = first.Get<DParticleID>("PID1");
  ASSERT_EQ(untagged.size(), 1u);
  ASSERT_EQ(pid1.size(), 1u);
  EXPECT_EQ(untagged[0], pid1[0]);
  EXPECT_NE(dynamic_cast<const DParticleID_PID1*>(untagged[0]), nullptr);
  EXPECT_STREQ(untagged[0]->className(), "DParticleID");
  first.Event(2, 2);
  EXPECT_EQ(first.Get<DParticleID>()[0], pid1[0]);
  second.Event(1, 1);
  EXPECT_NE(second.Get<DParticleID>()[0], pid1[0]);
}

// Without tracks the event still has one match table, with every shower at 999 from a track.
TEST(PIDFactories, ShowersWithoutTracksAreFarFromEveryTrack) {
  hit_test::Loop loop({Containers, PID_init});
  SupplyEmptyEvent(loop.source);
  loop.source.Add("DBCALShower", [] {
    auto* shower = new DBCALShower;
    shower->x = 60.0f;
    shower->z = 200.0f;
    return shower;
  });
  loop.source.Add("DFCALShower", [] { return new DFCALShower; });
  loop.Event();
  for (const char* tag : {"", "WireBased"}) {
    SCOPED_TRACE(tag);
    const auto matches = loop.Get<DDetectorMatches>(tag);
    ASSERT_EQ(matches.size(), 1u);
    const auto bcal = loop.Get<DBCALShower>();
    const auto fcal = loop.Get<DFCALShower>();
    double dphi = 0.0;
    double dz = 0.0;
    ASSERT_TRUE(matches[0]->Get_DistanceToNearestTrack(bcal[0], dphi, dz));
    EXPECT_EQ(dphi, 999.0);
    EXPECT_EQ(dz, 999.0);
    double distance = 0.0;
    ASSERT_TRUE(matches[0]->Get_DistanceToNearestTrack(fcal[0], distance));
    EXPECT_EQ(distance, 999.0);
    EXPECT_TRUE(matches[0]->dFlightTimePCorrelations.empty());
  }
}

}  // namespace
