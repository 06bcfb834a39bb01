// The event vertex from the tracks: target centre, one track's position, or the fitted common
// vertex of two or more.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DVertex_factory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

namespace {

jerror_t VertexLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DEventRFBunch>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new DVertex_factory());
  return NOERROR;
}

/// A straight pion through `point` with momentum `p`, positioned 3 cm further along the track.
hit_test::Source::Maker Track(mota::oid_t candidate, const DVector3& point, const DVector3& p) {
  return [candidate, point, p] {
    auto* track = new DTrackTimeBased;
    track->candidateid = candidate;
    track->FOM = 0.5;
    track->setPID(PiPlus);
    track->setMass(ParticleMass(PiPlus));
    track->setCharge(1.0);
    track->setMomentum(p);
    track->setPosition(point + 3.0 * p.Unit());
    DMatrixDSym errors(7);
    for (int i = 0; i < 3; ++i)
      errors(i, i) = 1e-4;
    for (int i = 3; i < 6; ++i)
      errors(i, i) = 0.01;
    errors(6, 6) = 1.0;
    track->setErrorMatrix(errors);
    return track;
  };
}

// Without field two or three straight tracks from one point have their fitted vertex there, with
// the RF time; one track gives its position; none the target centre.
TEST(EventVertex, FromTheTracksOfTheEvent) {
  const DVector3 origin(0.5, -0.3, 60.0);
  for (int n : {0, 1, 2, 3}) {
    SCOPED_TRACE(n);
    hit_test::Loop loop({VertexLoop}, {"-PBFIELD_MAP=NoField"});
    loop.source.Supply("DTrackTimeBased");
    const DVector3 momenta[] = {{0.2, 0.1, 1.0}, {-0.3, 0.05, 0.8}, {0.05, -0.4, 1.2}};
    for (int i = 0; i < n; ++i)
      loop.source.Add("DTrackTimeBased", Track(i + 1, origin, momenta[i]));
    loop.source.Add("DEventRFBunch", [] {
      auto* bunch = new DEventRFBunch;
      bunch->dTime = 4.0;
      bunch->dTimeSource = SYS_RF;
      return bunch;
    });
    loop.source.Add("DDetectorMatches", [] { return new DDetectorMatches; });
    loop.Event();
    const auto vertices = loop.Get<DVertex>();
    ASSERT_EQ(vertices.size(), 1u);
    const DVertex& vertex = *vertices[0];
    EXPECT_EQ(vertex.dSpacetimeVertex.T(), 4.0);
    if (n == 0) {
      EXPECT_EQ(vertex.dSpacetimeVertex.X(), 0.0);
      EXPECT_EQ(vertex.dKinFitNDF, 0u);
      continue;
    }
    if (n == 1) {
      EXPECT_NEAR((vertex.dSpacetimeVertex.Vect() - origin).Mag(), 3.0, 1e-9);
      continue;
    }
    EXPECT_LT((vertex.dSpacetimeVertex.Vect() - origin).Mag(), 1e-3);
    EXPECT_EQ(vertex.dKinFitNDF, static_cast<unsigned int>(2 * n - 3));
    EXPECT_LT(vertex.dKinFitChiSq, 1e-6);
    EXPECT_EQ(vertex.dKinFitPulls.size(), static_cast<size_t>(n));
  }
}

}  // namespace
