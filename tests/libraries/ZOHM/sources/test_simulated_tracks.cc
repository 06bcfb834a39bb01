// Stored tracks of simulated records: the track's values and covariances, and the reference
// trajectories the source lends them from its pool.
#include "SourceTestKit.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace source_test;

namespace {

constexpr int kRun = 30000;

/// The numbers first, first + 1, ... of an upper triangle of n rows, as the record stores them.
std::string Triangle(int n, double first) {
  std::ostringstream text;
  for (int k = 0; k < n * (n + 1) / 2; ++k)
    text << (k ? " " : "") << first + k;
  return text.str();
}

/// Records with two stored tracks each: a pi+ and a negative track of 0.3 GeV (which names
/// no particle), with covariances; the second track's covariance claims a million rows.
void TwoTracks(zohm_s::ZOHM& record, int i) {
  zohm_s::ReconView& view = NewEvent(record, i + 1, kRun).addReconViews(1, -1).front();
  for (int t = 0; t < 2; ++t) {
    zohm_s::Tracktimebased& track = view.addTracktimebaseds(1, -1).front();
    track.setId(100 + t);
    track.setTrackid(55);
    track.setCandidateid(7 + t);
    track.setChisq(3.5f);
    track.setNdof(12);
    track.setFOM(0.25f);
    zohm_s::Momentum& p = track.addMomenta(1, -1).front();
    p.setPx(0.5f);
    p.setPz(1.0f + t);
    zohm_s::Properties& properties = track.addPropertiesList(1, -1).front();
    properties.setCharge(t == 0 ? 1 : -1);
    properties.setMass(t == 0 ? 0.13957f : 0.3f);
    track.addOrigins(1, -1).front().setVz(65.0f);
    zohm_s::ErrorMatrix& errors = track.addErrorMatrixs(1, -1).front();
    errors.setNrows(t == 0 ? 7 : 1000000);
    errors.setNcols(t == 0 ? 7 : 1000000);
    errors.setVals(Triangle(7, 1.0));
    zohm_s::TrackingErrorMatrix& tracking = track.addTrackingErrorMatrixs(1, -1).front();
    tracking.setNrows(5);
    tracking.setNcols(5);
    tracking.setVals(Triangle(5, 0.5));
  }
}

TEST(SimulatedTracks, StoredTracksComeBackWithTheirCovariancesAndASwum) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "tracks.zohm", 1, TwoTracks), {"-PBFIELD_MAP=Const:2"});
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto tracks = loop.Get<DTrackTimeBased>();
  ASSERT_EQ(tracks.size(), 2u);
  const DTrackTimeBased& pion = *tracks[0];
  EXPECT_EQ(pion.id, 100u);
  EXPECT_EQ(pion.trackid, 0u);  // the stored trackid is not read
  EXPECT_EQ(pion.candidateid, 7u);
  EXPECT_EQ(pion.Ndof, 12);
  EXPECT_EQ(pion.FOM, 0.25);
  EXPECT_EQ(pion.PID(), PiPlus);
  EXPECT_EQ(tracks[1]->PID(), Unknown);
  // Element (1, 3) is the tenth number of the triangle; (3, 1) mirrors it.
  EXPECT_EQ(pion.errorMatrix()(1, 3), 10.0);
  EXPECT_EQ(pion.errorMatrix()(3, 1), 10.0);
  EXPECT_EQ(pion.TrackingErrorMatrix()(4, 4), 0.5 + 14);
  // A covariance that claims another size is left off, not allocated.
  EXPECT_EQ(tracks[1]->errorMatrix()(0, 0), 0.0);
  ASSERT_NE(pion.rt, nullptr);
  EXPECT_GT(pion.rt->Nswim_steps, 10);
  EXPECT_DOUBLE_EQ(pion.rt->GetMass(), 0.13957f);
  EXPECT_NE(pion.rt, tracks[1]->rt);
}

TEST(SimulatedTracks, TrajectoriesReturnToThePoolWhenTheirRecordIsFreed) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "tracks.zohm", 3, TwoTracks), {"-PBFIELD_MAP=Const:2"});
  std::set<const DReferenceTrajectory*> first;
  ASSERT_EQ(loop.Next(), NOERROR);
  for (const DTrackTimeBased* track : loop.Get<DTrackTimeBased>())
    first.insert(track->rt);
  ASSERT_EQ(first.size(), 2u);
  for (int event = 1; event < 3; ++event) {
    ASSERT_EQ(loop.Next(), NOERROR);
    std::vector<const DReferenceTrajectory*> again;
    for (const DTrackTimeBased* track : loop.Get<DTrackTimeBased>())
      again.push_back(track->rt);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0], again[1]);
    for (const DReferenceTrajectory* rt : again)
      EXPECT_TRUE(first.count(rt)) << "event " << event << ": a new trajectory was made";
  }
}

TEST(SimulatedTracks, ARecordWithoutStoredTracksLeavesTheFitToTheFactory) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "none.zohm", 1,
                      [](zohm_s::ZOHM& record, int) { NewEvent(record, 1, kRun); }));
  ASSERT_EQ(loop.Next(), NOERROR);
  mota::JFactory<DTrackTimeBased> tracks;
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &tracks), OBJECT_NOT_AVAILABLE);
}

}  // namespace
