// The central finder on thrown tracks through the chamber's real wires: single tracks over the
// acceptance for both signs of field and charge, four separated tracks, a curling track, and
// events that must end without a crash or promptly.
#include "CDCFinderTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using namespace cdc_finder_test;

namespace {

constexpr double kDegree = M_PI / 180.0;

/// Runs the finder in 2 T on one event of each track `thrown(q, i)` for both charges q and
/// i < `per_charge`, and hands `judge` the track, its candidates and the detector; the number of
/// events.
template <class Throw, class Judge>
int ForEachLooper(unsigned int seed, int per_charge, Throw thrown, Judge judge) {
  std::mt19937 random(seed);
  Detector detector(2.0);
  FinderLoop finder(detector);
  int events = 0;
  for (const double q : {1.0, -1.0}) {
    for (int i = 0; i < per_charge; ++i, ++events) {
      const Thrown track = thrown(q, i);
      judge(track, finder.Run(EventHits(detector, {track}, random)), detector);
    }
  }
  return events;
}

}  // namespace

TEST(CDCFinder, FindsSingleCentralTracksForBothSignsOfFieldAndCharge) {
  std::mt19937 random(20261228);
  for (const double Bz : {2.0, -2.0}) {
    Detector detector(Bz);
    FinderLoop finder(detector);
    for (const double q : {1.0, -1.0}) {
      Tally tally;
      int close_theta = 0;
      for (int i = 0; i < 50; ++i) {
        const std::vector<Thrown> tracks{RandomCentralTrack(random, q)};
        const EventHits hits(detector, tracks, random);
        const auto candidates = finder.Run(hits);
        tally.Add(hits, tracks, candidates);
        for (const DTrackCandidate* candidate : candidates)
          close_theta +=
              std::fabs(candidate->momentum().Theta() - tracks[0].theta) < 10.0 * kDegree;
      }
      SCOPED_TRACE(testing::Message() << "Bz=" << Bz << " q=" << q);
      EXPECT_GE(tally.Efficiency(), 0.95);
      EXPECT_GE(tally.RightCharge(), 0.98);
      EXPECT_LE(tally.Clones(), 0.05);
      // The dip from the stereo wires: a mirrored or lost dip would miss by far more.
      EXPECT_GE(close_theta, 0.9 * tally.found);
    }
  }
}

TEST(CDCFinder, FindsEachOfFourSeparatedTracks) {
  std::mt19937 random(4);
  Detector detector(2.0);
  FinderLoop finder(detector);
  std::uniform_real_distribution<double> pt(0.5, 1.5), theta(60.0 * kDegree, 100.0 * kDegree),
      jitter(-0.3, 0.3);
  std::vector<int> found(4, 0);
  const int events = 25;
  for (int i = 0; i < events; ++i) {
    std::vector<Thrown> tracks;
    for (int k = 0; k < 4; ++k)
      tracks.push_back(
          Thrown{pt(random), theta(random), k * M_PI_2 + jitter(random), k % 2 ? 1.0 : -1.0});
    const EventHits hits(detector, tracks, random);
    std::vector<bool> matched(4, false);
    for (const DTrackCandidate* candidate : finder.Run(hits)) {
      const int track = hits.TrackOf(candidate);
      if (track >= 0) matched[track] = true;
    }
    for (int k = 0; k < 4; ++k)
      found[k] += matched[k];
  }
  for (int k = 0; k < 4; ++k)
    EXPECT_GE(double(found[k]) / events, 0.9) << "track " << k;
}

// A track of pt 0.12 GeV/c in 2 T curls on a circle of 20 cm radius and turns back at 40 cm.
// The returning arm runs from the turn back to the beam line as a track of the other charge from
// the target would, on the same circle: at 90 degrees the two arms are mirror images that the
// chamber's wires cannot tell apart. The track gives one candidate on its circle, not one for
// each arm. Away from 90 degrees the returning arm, read from the beam line, starts a turn of the
// helix away from the target (here 2 pi 20 cm / tan 45 degrees = 126 cm): the candidate is the
// outgoing arm.
TEST(CDCFinder, ACurlingTrackGivesOneCandidateOnItsCircle) {
  std::mt19937 random(7);
  Detector detector(2.0);
  FinderLoop finder(detector);
  constexpr double kPt = 0.12;
  for (const double theta_deg : {45.0, 85.0, 90.0}) {
    for (const double q : {1.0, -1.0}) {
      const std::vector<Thrown> tracks{Thrown{kPt, theta_deg * kDegree, 1.0, q}};
      const auto candidates = finder.Run(EventHits(detector, tracks, random));
      ASSERT_EQ(candidates.size(), 1u) << "theta=" << theta_deg << " q=" << q;
      EXPECT_LT(std::fabs(candidates.front()->momentum().Perp() / kPt - 1.0), 0.1);
      if (theta_deg == 45.0) {
        EXPECT_EQ(candidates.front()->charge(), q);
      }
    }
  }
}

// Tracks of pt 0.165 and 0.17 GeV/c in 2 T turn back at 55 and 57 cm, within a few centimetres
// of the outermost ring: the fit of one arm may place the turn beyond the ring, and the
// returning arm must still give no candidate of its own. Read from the beam line it starts a
// turn away from the target (2 pi r / tan 70 degrees = 63 cm here), so the candidate is the
// outgoing arm, unless the outgoing arm took its stereo hits where the two arms cross.
TEST(CDCFinder, ATrackTurningAtTheOutermostRingGivesOneCandidate) {
  std::mt19937 random(13);
  Detector detector(2.0);
  FinderLoop finder(detector);
  int events = 0, right_charge = 0;
  for (const double pt : {0.165, 0.170}) {
    for (const double q : {1.0, -1.0}) {
      for (int event = 0; event < 5; ++event, ++events) {
        const std::vector<Thrown> tracks{Thrown{pt, 70.0 * kDegree, 1.0 + event, q}};
        const auto candidates = finder.Run(EventHits(detector, tracks, random));
        ASSERT_EQ(candidates.size(), 1u) << "pt=" << pt << " q=" << q << " event " << event;
        EXPECT_LT(std::fabs(candidates.front()->momentum().Perp() / pt - 1.0), 0.1);
        right_charge += candidates.front()->charge() == q;
      }
    }
  }
  EXPECT_GE(right_charge, 0.75 * events);
}

// A track of pt 0.15 GeV/c at 30 degrees in 2 T turns through about 130 degrees on a circle of
// 25 cm radius and leaves through the end plate before its turning point. Its outer stereo hits
// lie far along their wires and on a steeply turning arc; they still measure its dip.
TEST(CDCFinder, ATrackThatTurnsAndLeavesThroughTheEndPlateKeepsItsDip) {
  std::mt19937 random(30);
  Detector detector(2.0);
  FinderLoop finder(detector);
  std::uniform_real_distribution<double> azimuth(0.0, 2.0 * M_PI);
  const double tanl = 1.0 / std::tan(30.0 * kDegree);
  int tracks = 0, close_dip = 0;  // within 15% in tan(lambda)
  for (int i = 0; i < 40; ++i) {
    const std::vector<Thrown> thrown{
        Thrown{0.15, 30.0 * kDegree, azimuth(random), i % 2 ? 1.0 : -1.0}};
    const auto candidates = finder.Run(EventHits(detector, thrown, random));
    ++tracks;
    if (candidates.size() != 1u) continue;
    const DVector3 p = candidates.front()->momentum();
    close_dip += std::fabs(p.Z() / p.Perp() / tanl - 1.0) < 0.15;
  }
  EXPECT_GE(close_dip, 0.95 * tracks);
}

// A pion of 0.15 GeV/c at 60 degrees in 2 T curls on a circle of 21.7 cm radius and crosses the
// half of the circle it left the target on again a turn later, 2 pi r tan(lambda) = 79 cm
// further along z, before it leaves through the end plate. Stereo hits of either pass lie on a
// line in (s, z) of the track's dip: those of the first pass put the vertex at the target.
TEST(CDCFinder, ALooperTakesItsDipAndVertexFromItsFirstTurn) {
  std::mt19937 random(60);
  Detector detector(2.0);
  FinderLoop finder(detector);
  std::uniform_real_distribution<double> azimuth(0.0, 2.0 * M_PI), target(50.0, 80.0);
  const double theta = 60.0 * kDegree, pt = 0.15 * std::sin(theta);
  int events = 0, one = 0, right_charge = 0, at_target = 0;
  for (const double q : {1.0, -1.0}) {
    for (int i = 0; i < 15; ++i, ++events) {
      const Thrown thrown{pt, theta, azimuth(random), q, target(random)};
      const auto candidates = finder.Run(EventHits(detector, {thrown}, random));
      if (candidates.size() != 1u) continue;
      ++one;
      const DTrackCandidate& candidate = *candidates.front();
      right_charge += candidate.charge() == q;
      // A turn away the candidate would start 79 cm downstream.
      at_target +=
          candidate.momentum().Z() > 0.0 && std::fabs(candidate.position().Z() - thrown.z0) < 20.0;
    }
  }
  EXPECT_GE(one, 0.95 * events);
  EXPECT_GE(right_charge, 0.95 * events);
  EXPECT_GE(at_target, 0.9 * events);
}

// A pion of pt 0.12 GeV/c at 70 degrees in 2 T that loses a quarter of its transverse momentum a
// turn, as a slow pion does in the chamber's material, turns back near 38 cm from a circle of
// 20 cm radius and returns on one about 3 cm smaller, which misses the beam line by some 5 cm:
// the two arms' circles differ by more than the hits' scale, yet where the track turned it ran
// along one ring. Read from the beam line the returning arm is a track of the other charge; it
// gives no curling candidate of its own. (Short pieces near the turn, fitted as stiff tracks,
// are not counted: they are not the arm.)
TEST(CDCFinder, ALooperSlowingDownGivesOneCandidateOnItsCurl) {
  constexpr double kPt = 0.12, kLossPerTurn = 0.25;
  int one_curl = 0, other_charge = 0;
  const int events = ForEachLooper(
      25, 10,
      [](double q, int i) {
        return Thrown{kPt, 70.0 * kDegree, 0.3 + 0.6 * i, q, 65.0, kLossPerTurn};
      },
      [&](const Thrown& thrown, const std::vector<const DTrackCandidate*>& candidates,
          const Detector&) {
        int curls = 0;
        bool returning = false;
        for (const DTrackCandidate* candidate : candidates) {
          if (std::fabs(candidate->momentum().Perp() / kPt - 1.0) > 0.3) continue;
          ++curls;
          returning |= candidate->charge() != thrown.q;
        }
        one_curl += curls == 1;
        other_charge += returning;
      });
  EXPECT_GE(one_curl, 0.6 * events);
  EXPECT_LE(other_charge, 0.3 * events);
}

// A pion of pt 0.13 GeV/c at 70 degrees in 2 T that loses a fifth of its transverse momentum a
// turn returns on a circle 2 to 4 cm smaller than the one it left on: its returning arm runs
// within the hits' scale of the outgoing arm's circle, but the arm's own fit, held at the beam
// line the arm misses, lies farther off. The two arms give one candidate, of the track's charge.
TEST(CDCFinder, TheReturningArmOfASlowingLooperJoinsTheCircleItRunsAlong) {
  int one = 0;
  const int events = ForEachLooper(
      7, 15,
      [](double q, int i) { return Thrown{0.13, 70.0 * kDegree, 0.1 + 0.4 * i, q, 65.0, 0.2}; },
      [&one](const Thrown& thrown, const std::vector<const DTrackCandidate*>& candidates,
             const Detector&) {
        one += candidates.size() == 1u && candidates.front()->charge() == thrown.q;
      });
  EXPECT_GE(one, 0.8 * events);
}

// A pion of pt 0.14 GeV/c at 90 degrees in 2 T that loses a quarter of its transverse momentum a
// turn stays at the target's z and turns twice, on circles of 23 and 17 cm radius about nearly
// one centre: its second turn misses the beam line by some 6 cm. The second turn's hits, alone or
// with its halves mixed, make no candidate of their own, and the first turn keeps its candidate
// of the right charge. (The first turn split into pieces is not counted here.)
TEST(CDCFinder, ALooperTurningAgainGivesNoCandidateOfItsLaterTurn) {
  int with_later_turn = 0, with_first_turn = 0;
  const int events = ForEachLooper(
      41, 10,
      [](double q, int i) {
        return Thrown{0.14, 90.0 * kDegree, 0.2 + 0.6 * i, q, 65.0, 0.25, 2.0};
      },
      [&](const Thrown& thrown, const std::vector<const DTrackCandidate*>& candidates,
          const Detector& detector) {
        Thrown first_turn_only = thrown;
        first_turn_only.turns = 1.0;
        const auto first = Straws(detector, first_turn_only);
        bool later_turn = false, first_turn = false;
        for (const DTrackCandidate* candidate : candidates) {
          std::vector<const DCDCTrackHit*> straws;
          candidate->GetT(straws);
          const auto on_first =
              std::count_if(straws.begin(), straws.end(), [&first](const DCDCTrackHit* hit) {
                return std::binary_search(first.begin(), first.end(),
                                          std::make_pair(hit->wire->ring, hit->wire->straw));
              });
          const long n = static_cast<long>(straws.size());
          later_turn |= 2 * on_first < n;
          first_turn |= 2 * on_first > n && candidate->charge() == thrown.q;
        }
        with_later_turn += later_turn;
        with_first_turn += first_turn;
      });
  EXPECT_LE(with_later_turn, 0.3 * events);
  EXPECT_GE(with_first_turn, 0.95 * events);
}

// A pion of 0.15 GeV/c at 60 degrees in 2 T that loses 15% of its transverse momentum a turn, as a
// slow pion does in the chamber's material, turns back some 42 cm from the beam line and comes back
// to the beam line on a circle that has shrunk: where it turned it ran along one ring, and its
// circle joins both halves' straws there. Its candidate, of the track's charge, holds the straws of
// its first way out, from the beam line to the farthest point, and those of the returning half
// beyond it at most where the fitted circle, through both halves, misplaces the turn: of 1,064
// straws of 30 candidates 90 were of the returning half alone, 3 in each, when the candidates took
// the turn's seeds whole, and 16 are, 2 or fewer in each.
TEST(CDCFinder, ALoopersCandidateHoldsTheStrawsOfItsFirstWayOut) {
  const double kPt = 0.15 * std::sin(60.0 * kDegree), kLossPerTurn = 0.15;
  int right_charge = 0, returning = 0, held = 0, most_returning = 0;
  const int events = ForEachLooper(
      61, 15,
      [&](double q, int i) {
        return Thrown{kPt, 60.0 * kDegree, 0.2 + 0.4 * i, q, 55.0 + i, kLossPerTurn, 1.0};
      },
      [&](const Thrown& thrown, const std::vector<const DTrackCandidate*>& candidates,
          const Detector& detector) {
        if (candidates.empty()) return;
        Thrown way_out = thrown;
        way_out.turns = 0.5;
        const auto first = Straws(detector, way_out);
        std::vector<const DCDCTrackHit*> straws;
        candidates.front()->GetT(straws);
        const int off =
            static_cast<int>(std::count_if(straws.begin(), straws.end(), [&first](const auto* hit) {
              return !std::binary_search(first.begin(), first.end(),
                                         std::make_pair(hit->wire->ring, hit->wire->straw));
            }));
        right_charge += candidates.front()->charge() == thrown.q;
        returning += off;
        most_returning = std::max(most_returning, off);
        held += static_cast<int>(straws.size());
      });
  EXPECT_EQ(right_charge, events);
  EXPECT_LE(returning, 0.03 * held);
  EXPECT_LE(most_returning, 2);
}

// A pi+ and a pi- of 0.15 GeV/c leaving the target back to back at 80 degrees in 1.5 T lie on
// the two halves of one circle of 33 cm radius, which turns 67 cm from the beam line, outside the
// chamber: read from the beam line they are what one track leaving the chamber and coming back
// would leave. They are two tracks, each with its own charge.
TEST(CDCFinder, OppositeChargesLeavingBackToBackGiveTwoCandidates) {
  std::mt19937 random(90);
  Detector detector(-1.5);
  FinderLoop finder(detector);
  const double theta = 80.0 * kDegree, pt = 0.15 * std::sin(theta);
  for (int i = 0; i < 5; ++i) {
    const double phi = 0.5 + 1.2 * i;
    const auto candidates = finder.Run(EventHits(
        detector, {Thrown{pt, theta, phi, 1.0}, Thrown{pt, theta, phi + M_PI, -1.0}}, random));
    ASSERT_EQ(candidates.size(), 2u) << "event " << i;
    EXPECT_NE(candidates[0]->charge(), candidates[1]->charge()) << "event " << i;
  }
}

TEST(CDCFinder, EventsOfEveryStrawOrOfTimesThatAreNoNumbersEndPromptly) {
  std::mt19937 random(11);
  Detector detector(2.0);
  FinderLoop finder(detector);
  const std::vector<Thrown> tracks{Thrown{0.8, 80.0 * kDegree, 2.0, 1.0}};
  const EventHits full(detector, tracks, random, true);
  EXPECT_GT(full.wire.size(), 3000u);
  const auto start = std::chrono::steady_clock::now();
  finder.Run(full);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 30.0);  // a guard against a runaway, not a speed figure

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const EventHits no_times(detector, tracks, random, false, &nan);
  for (const DTrackCandidate* candidate : finder.Run(no_times))
    EXPECT_EQ(no_times.TrackOf(candidate), 0);

  // And the finder goes on with ordinary events afterwards.
  const EventHits ordinary(detector, tracks, random);
  Tally tally;
  tally.Add(ordinary, tracks, finder.Run(ordinary));
  EXPECT_EQ(tally.found, 1);
}

// A track from a vertex off the beam line (a decay's daughter) whose wires lie inside the circle
// of a slow pion from the target that curls in the chamber misses the beam line as the pion's own
// later turns do, but it turns about a centre of its own: farther from the pion's than the two
// radii differ, which no turn of a slowing track can be (its centre of curvature moves by no
// more than its radius changes). Pions of 0.10-0.17 GeV/c at 90 degrees in 2 T beside tracks of
// 0.05-0.30 GeV/c from points 20-80% of the way from the beam line to the pion's centre, in any
// direction: of the 266 the finder finds alone, 19 are lost beside the pion without the filter of
// later turns, 59 with one that asks nothing of the centre, 42 with it, and 46 when the circles
// that run on from the pion's first super-layer seed inside its circle go too (the 4 more are such
// circles, found by most of their hits, with |tan(lambda)| of 0.8 to 3.3 where the detached
// tracks, at 60 to 120 degrees, have at most 0.58).
TEST(CDCFinder, ATrackFromAVertexOffTheBeamLineInsideALoopersCircleIsKept) {
  std::mt19937 random(5);
  Detector detector(2.0);
  FinderLoop finder(detector);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int alone = 0, lost = 0;
  for (int i = 0; i < 300; ++i) {
    const double phi = 2.0 * M_PI * u(random), q = i % 2 ? 1.0 : -1.0;
    const double pt = 0.10 + 0.07 * u(random);
    const Thrown looper{pt, 90.0 * kDegree, phi, q, 65.0, 0.0, 1.0};
    // The looper's centre: to the right of its direction where q Bz > 0.
    const double radius = pt / (kCurvature * detector.Bz());
    const double centre = phi + (q > 0 ? -M_PI_2 : M_PI_2), f = 0.2 + 0.6 * u(random);
    const double x0 = f * radius * std::cos(centre), y0 = f * radius * std::sin(centre);
    const double phi2 = 2.0 * M_PI * u(random), q2 = u(random) < 0.5 ? 1.0 : -1.0;
    const double pt2 = 0.05 + 0.25 * u(random), theta2 = (60.0 + 60.0 * u(random)) * kDegree;
    const Thrown detached{pt2, theta2, phi2, q2, 65.0, 0.0, 1.0, x0, y0};
    const EventHits on_its_own(detector, {detached}, random);
    bool found_alone = false;
    for (const DTrackCandidate* candidate : finder.Run(on_its_own))
      found_alone |= on_its_own.TrackOf(candidate) == 0;
    if (!found_alone) continue;
    ++alone;
    const EventHits both(detector, {looper, detached}, random);
    bool found = false;
    for (const DTrackCandidate* candidate : finder.Run(both))
      found |= both.TrackOf(candidate) == 1;
    lost += !found;
  }
  ASSERT_GE(alone, 200);
  EXPECT_LE(lost, 0.18 * alone);
}
