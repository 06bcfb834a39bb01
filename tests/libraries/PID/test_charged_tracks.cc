// Charged tracks gather a candidate's hypotheses; the pre-selection keeps those with a probable
// fit that reached an outer detector.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DChargedTrack_factory.h>
#include <PID/DDetectorMatches.h>
#include <START_COUNTER/DSCHit.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

namespace {

jerror_t TrackLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DChargedTrackHypothesis>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new DChargedTrack_factory());
  loop->AddFactory(new DChargedTrack_factory_PreSelect());
  return NOERROR;
}

TEST(ChargedTracks, PreSelectionKeepsProbableMatchedFits) {
  hit_test::Loop loop({TrackLoop});
  const DTrackTimeBased* matched = loop.source.Keep<DTrackTimeBased>();
  const DTrackTimeBased* unmatched = loop.source.Keep<DTrackTimeBased>();
  struct Fit {
    mota::oid_t candidate;
    double chisq;
    unsigned int ndf;
    const DTrackTimeBased* track;
  };
  // Candidate 1: one good fit, one improbable; candidate 2: good but unmatched; candidate 3:
  // one good fit only.
  const Fit fits[] = {
      {2, 5.0, 5, unmatched}, {1, 5.0, 5, matched}, {1, 60.0, 5, matched}, {3, 0.0, 0, matched}};
  for (const Fit& fit : fits)
    loop.source.Add("DChargedTrackHypothesis", [fit] {
      auto* hypothesis = new DChargedTrackHypothesis;
      hypothesis->candidateid = fit.candidate;
      hypothesis->dChiSq_Track = fit.chisq;
      hypothesis->dNDF_Track = fit.ndf;
      hypothesis->AddAssociatedObject(fit.track);
      return hypothesis;
    });
  loop.source.Add("DDetectorMatches", [matched] {
    auto* matches = new DDetectorMatches;
    DSCHitMatchParams params;
    params.dTrack = matched;
    matches->Add_Match(matched, static_cast<const DSCHit*>(nullptr), params);
    return matches;
  });
  loop.Event();

  const auto tracks = loop.Get<DChargedTrack>();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0]->dChargedTrackHypotheses.size(), 2u);
  EXPECT_EQ(tracks[0]->dChargedTrackHypotheses[0]->candidateid, 1u);
  EXPECT_EQ(tracks[1]->dChargedTrackHypotheses[0]->candidateid, 2u);

  const auto selected = loop.Get<DChargedTrack>("PreSelect");
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_NE(selected[0], tracks[0]);  // reduced to its probable fit
  ASSERT_EQ(selected[0]->dChargedTrackHypotheses.size(), 1u);
  EXPECT_EQ(selected[0]->dChargedTrackHypotheses[0], tracks[0]->dChargedTrackHypotheses[0]);
  EXPECT_EQ(selected[1], tracks[2]);  // kept whole: the very object
}

}  // namespace
