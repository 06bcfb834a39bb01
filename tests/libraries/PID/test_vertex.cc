// The event vertex from the tracks: target centre, one track's position, or the fitted common
// vertex of two or more.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DVertex_factory.h>
#include <TMatrixDSym.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPositionVariance = 0.01;  ///< cm^2, each coordinate of a track's position

jerror_t VertexLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DEventRFBunch>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new DVertex_factory());
  return NOERROR;
}

/// A straight pion through `point` with momentum `p`, positioned 3 cm further along the track.
hit_test::Source::Maker Track(mota::oid_t candidate, const DVector3& point, const DVector3& p,
                              double fom = 0.5, double momentum_variance = 1e-4) {
  return [candidate, point, p, fom, momentum_variance] {
    auto* track = new DTrackTimeBased;
    track->candidateid = candidate;
    track->FOM = fom;
    track->setPID(PiPlus);
    track->setMass(ParticleMass(PiPlus));
    track->setCharge(1.0);
    track->setMomentum(p);
    track->setPosition(point + 3.0 * p.Unit());
    DMatrixDSym errors(7);
    for (int i = 0; i < 3; ++i)
      errors(i, i) = momentum_variance;
    for (int i = 3; i < 6; ++i)
      errors(i, i) = kPositionVariance;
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
    if (n < 2) {
      EXPECT_FALSE(vertex.HasPositionCovariance());
    }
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

// Straight lines of known directions, each through a point known to sigma^2 in every
// coordinate, fix the common point to V = sigma^2 [sum_i (1 - u_i u_i^T)]^-1: each line bounds
// it only across itself.
TEST(EventVertex, FittedVertexCarriesTheCovarianceOfItsLines) {
  const DVector3 origin(0.5, -0.3, 60.0);
  const DVector3 momenta[] = {{0.6, 0.1, 1.0}, {-0.5, 0.3, 0.8}, {0.05, -0.7, 1.2}};
  hit_test::Loop loop({VertexLoop}, {"-PBFIELD_MAP=NoField"});
  for (int i = 0; i < 3; ++i)
    loop.source.Add("DTrackTimeBased", Track(i + 1, origin, momenta[i], 0.5, 1e-14));
  loop.source.Add("DEventRFBunch", [] { return new DEventRFBunch; });
  loop.source.Add("DDetectorMatches", [] { return new DDetectorMatches; });
  loop.Event();
  const auto vertices = loop.Get<DVertex>();
  ASSERT_EQ(vertices.size(), 1u);
  ASSERT_TRUE(vertices[0]->HasPositionCovariance());

  TMatrixDSym information(3);
  for (const DVector3& p : momenta) {
    const DVector3 u = p.Unit();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        information(i, j) += ((i == j ? 1.0 : 0.0) - u[i] * u[j]) / kPositionVariance;
  }
  const TMatrixDSym expected = TMatrixDSym(information).Invert();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(vertices[0]->dPositionCovariance[3 * i + j], expected(i, j),
                  1e-3 * std::sqrt(expected(i, i) * expected(j, j)))
          << i << j;
    }
  }
}

// The fit takes the good tracks (probable fits that reached a detector) when there are two of
// them, else every track. A fit less probable than five sigma is not good, however small the
// margin: the third track below starts 5 cm away and would pull the vertex and add 2 NDF.
TEST(EventVertex, GoodTracksWhenThereAreTwo) {
  const DVector3 origin(0.5, -0.3, 60.0);
  const DVector3 momenta[] = {{0.2, 0.1, 1.0}, {-0.3, 0.05, 0.8}, {0.05, -0.4, 1.2}};
  struct Case {
    const char* name;
    int matched;          // tracks 1 .. matched reach a detector
    double third_fom;     // tracking figure of merit of track 3
    DVector3 third_from;  // where track 3 comes from
    unsigned int ndf;
  };
  const Case cases[] = {
      {"two good of three", 3, 1e-7, origin + DVector3(5.0, 0.0, 0.0), 1},
      {"one good of three: all are fitted", 1, 0.5, origin, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hit_test::Loop loop({VertexLoop}, {"-PBFIELD_MAP=NoField"});
    loop.source.Add("DTrackTimeBased", Track(1, origin, momenta[0]));
    loop.source.Add("DTrackTimeBased", Track(2, origin, momenta[1]));
    loop.source.Add("DTrackTimeBased", Track(3, c.third_from, momenta[2], c.third_fom));
    loop.source.Add("DEventRFBunch", [] {
      auto* bunch = new DEventRFBunch;
      bunch->dTime = 4.0;
      bunch->dTimeSource = SYS_RF;
      return bunch;
    });
    const int matched = c.matched;
    loop.source.Add("DDetectorMatches", [&loop, matched] {
      auto* matches = new DDetectorMatches;
      const auto tracks = loop.Get<DTrackTimeBased>();
      for (int i = 0; i < matched && i < static_cast<int>(tracks.size()); ++i) {
        DSCHitMatchParams params;
        params.dTrack = tracks[i];
        matches->Add_Match(tracks[i], static_cast<const DSCHit*>(nullptr), params);
      }
      return matches;
    });
    loop.Event();
    const auto vertices = loop.Get<DVertex>();
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0]->dKinFitNDF, c.ndf);
    EXPECT_LT((vertices[0]->dSpacetimeVertex.Vect() - origin).Mag(), 1e-3);
  }
}

}  // namespace
