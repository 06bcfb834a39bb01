// The service and match factories in an event loop of the collaboration's application.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALShower.h>
#include <PID/DDetectorMatches.h>
#include <PID/DParticleID_PID1.h>
#include <PID/PID_init.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFGeometry_factory.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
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

/// The calorimeter and time-of-flight geometries of the shipped detector.
jerror_t Geometries(mota::JEventLoop* loop) {
  loop->AddFactory(new DFCALGeometry_factory());
  loop->AddFactory(new DTOFGeometry_factory());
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

// With the shipped detector the service holds thirty paddles; a track from the target centre at
// the azimuth of paddle k's straight section is matched to paddle k alone.
TEST(PIDFactories, ShippedStartCounterPaddlesMatchTheirAzimuth) {
  hit_test::Loop loop({Containers, Geometries, PID_init});
  SupplyEmptyEvent(loop.source);
  mota::JEventLoop* event_loop = loop.loop.get();
  loop.source.Add("DTrackFinder", [event_loop] { return new DTrackFinder(event_loop); });
  loop.Event();
  const auto services = loop.Get<DParticleID>();
  ASSERT_EQ(services.size(), 1u);
  const auto* pid = dynamic_cast<const DParticleID_PID1*>(services[0]);
  ASSERT_NE(pid, nullptr);
  ASSERT_EQ(pid->sc_pos.size(), 30u);
  ASSERT_EQ(pid->sc_pt_slope[0].size(), 30u);

  const DMagneticFieldMapNoField field;
  for (int sector : {1, 9, 22}) {
    const auto& points = pid->sc_pos[sector - 1];
    const DVector3 middle = 0.5 * (points[0] + points[1]);
    const DVector3 vertex(0.0, 0.0, pid->dTargetZCenter - 20.0);
    DReferenceTrajectory rt(&field);
    rt.Swim(vertex, (middle - vertex).Unit(), 1.0);
    std::vector<DSCHit> hits(30);
    std::vector<const DSCHit*> list;
    int matched = 0;
    int matched_sector = 0;
    for (int s = 1; s <= 30; ++s) {
      hits[s - 1].sector = s;
      hits[s - 1].t = 5.0f;
      DSCHitMatchParams match;
      if (pid->MatchToSC(nullptr, &rt, &hits[s - 1], 0.0, match, true)) {
        ++matched;
        matched_sector = s;
      }
    }
    EXPECT_EQ(matched, 1) << sector;
    EXPECT_EQ(matched_sector, sector);
    EXPECT_EQ(pid->PredictSCSector(&rt, 999.9), static_cast<unsigned int>(sector));
  }
}

}  // namespace
