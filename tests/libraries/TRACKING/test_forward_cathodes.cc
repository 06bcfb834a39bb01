// Forward candidates from chamber segments: tracks of both charges in both field directions give
// one candidate with their charge, momentum and direction; segments that skip a package are
// joined by swims downstream and upstream; the packages of a track whose circle misses the beam
// line are linked all the same; the matching window and the momentum correction.
#include "ForwardTestKit.h"

#include <FDC/DFDCSegment.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using forward_test::ForwardLoop;
using forward_test::ForwardTrack;

std::string Describe(const ForwardTrack& t) {
  return "q=" + std::to_string(t.q) + " p=" + std::to_string(t.p) +
         " theta=" + std::to_string(t.theta) + " phi=" + std::to_string(t.phi) +
         " Bz=" + std::to_string(t.Bz);
}

/// The candidate's charge, momentum, and direction and position at its own z, against the truth.
void ExpectTrack(const DTrackCandidate& candidate, const ForwardTrack& truth, double p_tolerance) {
  const std::string name = Describe(truth);
  EXPECT_EQ(candidate.charge(), truth.q) << name;
  EXPECT_NEAR(candidate.momentum().Mag() / truth.p, 1.0, p_tolerance) << name;
  EXPECT_NEAR(candidate.momentum().Theta(), truth.theta, 0.003) << name;
  const double z = candidate.position().Z();
  EXPECT_NEAR(std::remainder(candidate.momentum().Phi() - truth.PhiAt(z), 2 * M_PI), 0.0, 0.004)
      << name;
  EXPECT_NEAR((candidate.position().XYvector() - truth.XY(z)).Mod(), 0.0, 0.1) << name;
}

}  // namespace

TEST(ForwardCandidates, TracksThroughFourPackagesGiveOneCandidateEach) {
  for (double Bz : {-2.0, 2.0}) {
    ForwardLoop forward(Bz);
    struct Case {
      double q, p, theta_deg, phi;
    };
    const Case cases[] = {{+1, 1.0, 8.0, 0.3},
                          {-1, 1.0, 8.0, 2.2},
                          {+1, 3.0, 5.0, 4.0},
                          {-1, 2.0, 10.0, 5.5},
                          {+1, 4.0, 6.0, 1.2}};
    uint64_t event = 1;
    for (const Case& c : cases) {
      const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, forward.target_z, Bz};
      forward.AddTrack(truth, 0.0);
      const auto candidates = forward.Candidates(event++);
      ASSERT_EQ(candidates.size(), 1u) << Describe(truth);
      std::vector<const DFDCSegment*> segments;
      candidates[0]->Get(segments);
      EXPECT_EQ(segments.size(), 4u) << Describe(truth);
      // The field is uniform, so only the fit remains.
      ExpectTrack(*candidates[0], truth, 0.01);
    }
  }
}

TEST(ForwardCandidates, ASkippedPackageIsBridgedBySwimsBothWays) {
  for (double Bz : {-2.0, 2.0}) {
    ForwardLoop forward(Bz);
    const ForwardTrack truth{-1, 1.0, 8.0 * M_PI / 180.0, 0.7, forward.target_z, Bz};
    // Packages 0 and 2: no chain; the package-2 segment attaches to the single-segment
    // candidate of package 0 by a swim downstream.
    forward.AddTrack(truth, 0.0, 1, 6);
    forward.AddTrack(truth, 0.0, 13, 18);
    auto candidates = forward.Candidates(1);
    ASSERT_EQ(candidates.size(), 1u) << Describe(truth);
    std::vector<const DFDCSegment*> segments;
    candidates[0]->Get(segments);
    EXPECT_EQ(segments.size(), 2u);
    ExpectTrack(*candidates[0], truth, 0.02);

    // Packages 0, 2 and 3: the chain of 2 and 3 takes the package-0 segment by a swim upstream,
    // which runs the track backwards with the opposite charge.
    forward.AddTrack(truth, 0.0, 1, 6);
    forward.AddTrack(truth, 0.0, 13, 24);
    candidates = forward.Candidates(2);
    ASSERT_EQ(candidates.size(), 1u) << Describe(truth);
    candidates[0]->Get(segments);
    EXPECT_EQ(segments.size(), 3u);
    ExpectTrack(*candidates[0], truth, 0.02);
  }
}

TEST(ForwardCandidates, SpirallingTracksGiveOneCandidateWithTheirDipAndCharge) {
  // Slow tracks that turn more than half a circle between the target and the first package, and
  // by up to two radians from one package to the next.
  struct Case {
    double q, p, theta_deg, phi;
  };
  const Case cases[] = {
      {+1, 0.2, 20.0, 0.4}, {-1, 0.2, 20.0, 2.5}, {+1, 0.15, 25.0, 4.0}, {-1, 0.12, 15.0, 5.3}};
  for (double Bz : {-2.0, 2.0}) {
    ForwardLoop forward(Bz);
    uint64_t event = 1;
    for (const Case& c : cases) {
      const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, forward.target_z, Bz};
      ASSERT_GT(truth.ArcAt(forward.geometry.wires[0][0]->origin.Z()) / truth.R(), M_PI);
      forward.AddTrack(truth, 0.0);
      const auto candidates = forward.Candidates(event++);
      ASSERT_EQ(candidates.size(), 1u) << Describe(truth);
      // Every package the track crosses away from the beam hole gives a segment.
      const auto made = forward.fdc.Get<DFDCSegment>();
      ASSERT_GE(made.size(), 2u) << Describe(truth);
      std::vector<const DFDCSegment*> segments;
      candidates[0]->Get(segments);
      EXPECT_EQ(segments.size(), made.size()) << Describe(truth);
      ExpectTrack(*candidates[0], truth, 0.02);
    }
  }
}

TEST(ForwardCandidates, SegmentsOfASlowedTrackMissTheBeamLine) {
  // A track that lost part of its momentum before the chambers crosses them on a circle that
  // lies centimetres off the beam line (kaons of 0.3 GeV/c at 30 degrees in material: 3 to 8
  // cm); its packages' points say so, and a chain of them is fitted without holding its circle
  // on the beam line. The same track from the beam line does not miss it, nor one a few
  // millimetres off.
  struct Case {
    double q, p, theta_deg, phi, shift_x, shift_y;
    bool misses;
  };
  const Case cases[] = {{+1, 0.18, 30.0, 0.4, 3.0, -2.0, true},
                        {-1, 0.18, 30.0, 2.5, -2.5, -2.5, true},
                        {+1, 0.18, 30.0, 0.4, 0.0, 0.0, false},
                        {-1, 0.2, 12.0, 5.3, 0.2, -0.2, false},
                        {+1, 2.0, 8.0, 1.0, 0.0, 0.0, false}};
  for (double Bz : {-2.0, 2.0}) {
    for (const Case& c : cases) {
      ForwardLoop forward(Bz);
      ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, forward.target_z, Bz};
      truth.shift = DVector2(c.shift_x, c.shift_y);
      forward.AddTrack(truth, 0.0);
      forward.Candidates(1);
      const auto segments = forward.fdc.Get<DFDCSegment>();
      ASSERT_GE(segments.size(), 2u) << Describe(truth);
      EXPECT_EQ(SegmentsMissBeamLine(segments, forward.target_z), c.misses) << Describe(truth);
    }
  }
}

TEST(ForwardCandidates, PackagesOfASlowedTrackLinkIntoOneCandidate) {
  // The circle of a kaon slowed and deflected on its way to the chambers, as the sample
  // generator's transport gives it at 0.3 GeV/c: 10-15 cm off the beam line at 30 degrees (pt
  // 0.09 GeV/c there) and 2-5 cm at 8 degrees (pt 0.04 GeV/c). Each package's segment, its
  // circle held at the beam line, takes a wrong radius and at times the wrong sense; the track
  // is still one candidate of all the packages it crosses, with its charge and the momentum of
  // its circle in the chambers; also when it leaves no points in one package, whose neighbours
  // the candidate's swim, with a momentum not yet the track's, misses.
  struct Case {
    double q, p, theta_deg, phi, shift_x, shift_y;
    int skipped_package = -1;
  };
  const Case cases[] = {{+1, 0.18, 30.0, 0.4, 9.0, -8.0},    {-1, 0.18, 30.0, 2.5, -7.0, -10.0},
                        {+1, 0.3, 8.0, 1.0, 2.0, -2.5},      {-1, 0.3, 8.0, 4.0, -3.0, 1.5},
                        {+1, 0.18, 30.0, 0.4, 9.0, -8.0, 2}, {-1, 0.3, 8.0, 4.0, -3.0, 1.5, 2},
                        {+1, 0.3, 8.0, 1.0, 2.0, -2.5, 1}};
  for (double Bz : {-2.0, 2.0}) {
    uint64_t event = 1;
    for (const Case& c : cases) {
      ForwardLoop forward(Bz);
      ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, forward.target_z, Bz};
      truth.shift = DVector2(c.shift_x, c.shift_y);
      int packages = 0;
      for (int package = 0; package < 4; ++package) {
        if (package == c.skipped_package) continue;
        forward.AddTrack(truth, 0.02, 6 * package + 1, 6 * package + 6);
        packages++;
      }
      const auto candidates = forward.Candidates(event++);
      ASSERT_EQ(candidates.size(), 1u) << Describe(truth);
      std::vector<const DFDCSegment*> segments;
      candidates[0]->Get(segments);
      EXPECT_EQ(segments.size(), static_cast<size_t>(packages)) << Describe(truth);
      EXPECT_EQ(candidates[0]->charge(), truth.q) << Describe(truth);
      EXPECT_NEAR(candidates[0]->momentum().Perp() / truth.Pt(), 1.0, 0.05) << Describe(truth);
      EXPECT_NEAR(candidates[0]->momentum().Theta(), truth.theta, 0.01) << Describe(truth);
    }
  }
}

TEST(ForwardCandidates, TwoTracksOfOppositeChargeStaySeparate) {
  ForwardLoop forward(-2.0);
  const ForwardTrack tracks[] = {{+1, 2.0, 7.0 * M_PI / 180.0, 1.0, forward.target_z, -2.0},
                                 {-1, 1.5, 9.0 * M_PI / 180.0, 4.0, forward.target_z, -2.0}};
  for (const ForwardTrack& track : tracks)
    forward.AddTrack(track, 0.01);
  const auto candidates = forward.Candidates(1);
  ASSERT_EQ(candidates.size(), 2u);
  // Negative charges first.
  ExpectTrack(*candidates[0], tracks[1], 0.02);
  ExpectTrack(*candidates[1], tracks[0], 0.02);
}

TEST(ForwardCandidates, MomentumCorrectionScalesByTheDipOfTheCandidate) {
  const ForwardTrack truth{+1, 2.0, 6.0 * M_PI / 180.0, 2.0, 65.0, -2.0};
  ForwardLoop plain(-2.0);
  plain.AddTrack(truth, 0.0);
  const auto uncorrected = plain.Candidates(1);
  ForwardLoop corrected(-2.0, {"-PTRKFIND:APPLY_MOMENTUM_CORRECTION=1"});
  corrected.AddTrack(truth, 0.0);
  const auto candidates = corrected.Candidates(1);
  ASSERT_EQ(uncorrected.size(), 1u);
  ASSERT_EQ(candidates.size(), 1u);
  const double theta = uncorrected[0]->momentum().Theta();
  EXPECT_NEAR(candidates[0]->momentum().Mag() / uncorrected[0]->momentum().Mag(),
              1.0 + 0.02809980095710871 / theta - 0.0766, 1e-12);
  EXPECT_NEAR(candidates[0]->momentum().Theta(), theta, 1e-12);
}

TEST(ForwardCandidates, MatchingWindowFollowsMomentum) {
  struct Case {
    double p, window;
  };
  for (const Case& c : {Case{0.5, 16.0}, Case{13.5 / 17.0, 16.0}, Case{1.0, 12.5}, Case{3.0, 3.5},
                        Case{6.75, 1.0}, Case{10.0, 1.0}})
    EXPECT_DOUBLE_EQ(DTrackCandidate_factory_FDCCathodes::Match(c.p), c.window) << c.p;
}

TEST(ForwardCandidates, NoSegmentsGiveNoCandidates) {
  ForwardLoop forward(-2.0);
  EXPECT_TRUE(forward.Candidates(1).empty());
  // Two hits per package make no segment.
  forward.AddTrack({+1, 2.0, 0.1, 0.0, forward.target_z, -2.0}, 0.0, 1, 2);
  EXPECT_TRUE(forward.Candidates(2).empty());
}
