// The hit selectors: along a trajectory swum from the analytic helix the default selector keeps
// the straws the track passed and drops those it missed, ring by ring from the outside in; the
// per-ring rule keeps the most probable hit and its neighbours; the truth selector keeps the
// hits of the generated particle that matches the trajectory, within the truth windows.
#include "TrackHitsKit.h"

#include <CDC/DCDCTrackHit.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackHitSelectorALT1.h>
#include <TRACKING/fitting/DTrackHitSelectorALT2.h>
#include <TRACKING/fitting/DTrackHitSelectorTHROWN.h>
#include <TRACKING/fitting/HitSelection.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace fit_test;

const DVector3 kVertex(0.0, 0.0, 65.0);
constexpr double kPionMass = 0.13957;

/// A straw of the track moved away from it, with a copy of its hit.
struct MovedStraw {
  DCDCWire wire;
  DCDCTrackHit hit;
};

TEST(DefaultHitSelector, KeepsPassedStrawsAndDropsMissedOnes) {
  for (const auto& [q, Bz] : swim_test::kSignCases) {
    const swim_test::UniformField field(0.0, 0.0, Bz);
    DVector3 p_true;
    p_true.SetMagThetaPhi(1.0, 70.0 * M_PI / 180.0, 0.4);
    const HelixTruth helix(kVertex, p_true, q, Bz);
    std::mt19937 rng(7);
    CentralHits track = MakeCentralHits(helix, kPionMass, rng);

    // Each straw again, 2 cm further from the track: passed well outside a straw radius.
    std::deque<MovedStraw> missed;
    std::vector<const DCDCTrackHit*> event = track.hits;
    for (const DCDCTrackHit* hit : track.hits) {
      MovedStraw& m = missed.emplace_back();
      m.wire = *hit->wire;
      const double s_doca = helix.ClosestToLine(m.wire.origin, m.wire.udir, 0.0, 300.0);
      const DVector3 P = helix.Position(s_doca);
      const DVector3 on_wire = m.wire.origin + (P - m.wire.origin).Dot(m.wire.udir) * m.wire.udir;
      m.wire.origin += 2.0 * (on_wire - P).Unit();
      m.wire.straw += 5;
      m.hit = *hit;
      m.hit.wire = &m.wire;
      event.push_back(&m.hit);
    }
    // The event's list in detector order, as the chamber's factory gives it: the walk from its
    // end takes the outermost hit for the lever arm of the track's resolution.
    std::sort(event.begin(), event.end(), CDCSortByRincreasing);

    DReferenceTrajectory rt(&field);
    rt.Swim(kVertex, p_true, q);
    const DTrackHitSelectorALT2 selector(nullptr, 1);
    for (auto type : {DTrackHitSelector::kHelical, DTrackHitSelector::kWireBased}) {
      std::vector<const DCDCTrackHit*> out;
      selector.GetCDCHits(type, &rt, event, out, static_cast<int>(track.hits.size()));
      const std::set<const DCDCTrackHit*> chosen(out.begin(), out.end());
      const std::set<const DCDCTrackHit*> passed(track.hits.begin(), track.hits.end());
      EXPECT_EQ(chosen, passed) << "q " << q << " Bz " << Bz << " type " << type;
      for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GT(out[i - 1]->wire->ring, out[i]->wire->ring);
    }
  }
}

TEST(ProbabilityHitSelector, DriftDistancesPickThePassedStraws) {
  const swim_test::UniformField field(0.0, 0.0, -2.0);
  DVector3 p_true;
  p_true.SetMagThetaPhi(0.8, 95.0 * M_PI / 180.0, -2.0);
  const HelixTruth helix(kVertex, p_true, -1.0, -2.0);
  std::mt19937 rng(17);
  CentralHits track = MakeCentralHits(helix, kPionMass, rng);
  // The same straws' wires 1.5 cm further out, with the drift times of the passed ones.
  std::deque<MovedStraw> moved;
  std::vector<const DCDCTrackHit*> event = track.hits;
  for (const DCDCTrackHit* hit : track.hits) {
    MovedStraw& m = moved.emplace_back();
    m.wire = *hit->wire;
    const DVector3 radial(m.wire.origin.X(), m.wire.origin.Y(), 0.0);
    m.wire.origin += 1.5 * radial.Unit();
    m.wire.straw += 5;
    m.hit = *hit;
    m.hit.wire = &m.wire;
    event.push_back(&m.hit);
  }
  std::sort(event.begin(), event.end(), CDCSortByRincreasing);

  DReferenceTrajectory rt(&field);
  rt.SetMass(kPionMass);
  rt.Swim(kVertex, p_true, -1.0);
  const DTrackHitSelectorALT1 selector(nullptr);
  std::vector<const DCDCTrackHit*> out;
  selector.GetCDCHits(DTrackHitSelector::kTimeBased, &rt, event, out, 20);
  const std::set<const DCDCTrackHit*> chosen(out.begin(), out.end());
  EXPECT_EQ(chosen, std::set<const DCDCTrackHit*>(track.hits.begin(), track.hits.end()));

  // Forward points of a slow proton: its resolution (mass and momentum factors 6.7 and 10)
  // accepts a point 29 cm away, but none from 30 cm on.
  std::deque<DFDCWire> wires;
  std::deque<DFDCPseudo> points;
  std::vector<const DFDCPseudo*> fdc_in;
  for (auto [layer, distance] : {std::pair{1, 29.0}, {2, 30.0}}) {
    DFDCWire& wire = wires.emplace_back();
    wire.layer = layer;
    wire.origin.SetXYZ(0.0, 0.0, 180.0 + layer);
    DFDCPseudo& point = points.emplace_back();
    point.wire = &wire;
    point.xy.Set(distance, 0.0);
    fdc_in.push_back(&point);
  }
  DReferenceTrajectory slow(&field);
  slow.SetMass(ParticleMass(Proton));
  slow.Swim(kVertex, DVector3(0.0, 0.0, 0.1), 1.0);
  std::vector<const DFDCPseudo*> fdc_out;
  selector.GetFDCHits(DTrackHitSelector::kHelical, &slow, fdc_in, fdc_out, 20);
  EXPECT_EQ(fdc_out, std::vector<const DFDCPseudo*>{fdc_in[0]});
}

TEST(DefaultHitSelector, TrajectoryFarFromEveryWireSelectsNothing) {
  const swim_test::UniformField field(0.0, 0.0, 2.0);
  DVector3 p_true;
  p_true.SetMagThetaPhi(1.0, M_PI / 2, 0.0);
  std::mt19937 rng(3);
  CentralHits track = MakeCentralHits(HelixTruth(kVertex, p_true, 1.0, 2.0), kPionMass, rng);
  DVector3 away = p_true;
  away.SetPhi(0.5);
  DReferenceTrajectory rt(&field);
  rt.Swim(kVertex, away, 1.0);
  std::vector<const DCDCTrackHit*> out;
  DTrackHitSelectorALT2(nullptr, 1)
      .GetCDCHits(DTrackHitSelector::kHelical, &rt, track.hits, out, 20);
  EXPECT_TRUE(out.empty());
}

TEST(HitSelection, MostProbableHitOfEachRingAndItsNeighbours) {
  struct Case {
    std::vector<std::pair<int, double>> straw_probability;  // all on ring 7
    std::vector<int> kept;
  };
  const Case cases[] = {
      {{{10, 0.9}, {11, 0.5}, {14, 0.2}}, {10, 11}},
      {{{11, 0.9}, {14, 0.5}, {10, 0.2}}, {11}},
      {{{20, 0.3}, {21, 0.6}, {22, 0.9}}, {22, 21, 20}},
  };
  for (const Case& c : cases) {
    std::deque<DCDCWire> wires;
    std::deque<DCDCTrackHit> hits;
    std::vector<std::pair<double, const DCDCTrackHit*>> accepted;
    for (auto [straw, probability] : c.straw_probability) {
      DCDCWire& w = wires.emplace_back();
      w.ring = 7;
      w.straw = straw;
      DCDCTrackHit& h = hits.emplace_back();
      h.wire = &w;
      accepted.emplace_back(probability, &h);
    }
    std::vector<const DCDCTrackHit*> out;
    hit_selection::AppendBestPerLayer(
        accepted, DTrackHitSelector_cdchit_cmp, [](const DCDCTrackHit* h) { return h->wire->ring; },
        [](const DCDCTrackHit* h) { return h->wire->straw; }, out);
    std::vector<int> kept;
    for (const DCDCTrackHit* h : out)
      kept.push_back(h->wire->straw);
    EXPECT_EQ(kept, c.kept);
  }
}

/// An event of generated particles and truth hits for the truth selector.
class TruthEvent {
 public:
  TruthEvent() {
    loop.AddFactory(thrown_factory = new mota::JFactory<DMCThrown>());
    loop.AddFactory(truth_factory = new mota::JFactory<DMCTrackHit>());
    loop.PrepareForEvent();
  }
  void Thrown(int myid, const DVector3& p) {
    auto* t = new DMCThrown;
    t->myid = myid;
    t->setMomentum(p);
    throwns.push_back(t);
  }
  /// A truth hit of track `track` at distance `r_from_wire` from the wire, `beyond` cm past its
  /// end along it.
  void Truth(const DCoordinateSystem& wire, int track, int primary, double r_from_wire,
             double along, DetectorSystem_t system) {
    const DVector3 point = wire.origin + along * wire.udir + r_from_wire * wire.sdir;
    auto* h = new DMCTrackHit;
    h->r = static_cast<float>(point.Perp());
    h->phi = static_cast<float>(point.Phi());
    h->z = static_cast<float>(point.Z());
    h->track = track;
    h->primary = primary;
    h->system = system;
    truths.push_back(h);
  }
  void Publish() {
    thrown_factory->CopyTo(throwns);
    truth_factory->CopyTo(truths);
  }
  mota::JEventLoop loop;
  mota::JFactory<DMCThrown>* thrown_factory;
  mota::JFactory<DMCTrackHit>* truth_factory;
  std::vector<DMCThrown*> throwns;
  std::vector<DMCTrackHit*> truths;
};

TEST(TruthHitSelector, KeepsHitsOfTheMatchedParticleWithinTheTruthWindows) {
  const swim_test::UniformField field(0.0, 0.0, 2.0);
  const DVector3 p1(0.9, 0.3, 0.2), p2(-0.5, 0.6, 0.4);
  TruthEvent event;
  event.Thrown(1, p1);
  event.Thrown(2, p2);

  // Axial straws, each with a drift time of 40 ns (0.22 cm), and a truth hit per case.
  struct Case {
    int track, primary;
    double r_from_wire, along;
    bool kept;
  };
  const Case cases[] = {
      {1, 1, 0.22 + 0.29, 0.0, true},   // 0.29 cm off the drift circle
      {1, 1, 0.22 + 0.31, 0.0, false},  // 0.31 cm off
      {1, 1, 0.22, 75.0 + 3.9, true},   // 3.9 cm beyond the wire's end
      {1, 1, 0.22, 75.0 + 4.1, false},  // 4.1 cm beyond
      {1, 0, 0.22, 0.0, false},         // a secondary of the matched track
      {2, 1, 0.22, 0.0, false},         // the other particle's hit
  };
  std::deque<DCDCWire> wires;
  std::deque<DCDCTrackHit> hits;
  std::vector<const DCDCTrackHit*> input;
  for (size_t i = 0; i < std::size(cases); ++i) {
    DCDCWire& w = wires.emplace_back();
    w.origin.SetXYZ(20.0 + 2.0 * i, 5.0, 92.0);
    w.udir.SetXYZ(0, 0, 1);
    w.sdir.SetXYZ(1, 0, 0);
    w.tdir.SetXYZ(0, 1, 0);
    w.L = 150.0;
    w.ring = static_cast<int>(i + 1);
    DCDCTrackHit& h = hits.emplace_back();
    h.wire = &w;
    h.tdrift = 40.0f;
    input.push_back(&h);
    event.Truth(w, cases[i].track, cases[i].primary, cases[i].r_from_wire, cases[i].along, SYS_CDC);
  }
  event.Publish();

  const DTrackHitSelectorTHROWN selector(&event.loop);
  DReferenceTrajectory rt(&field);
  DVector3 near_p1 = p1;
  near_p1.SetMag(1.02 * p1.Mag());
  rt.Swim(kVertex, near_p1, 1.0);
  EXPECT_EQ(selector.FindTrackNumber(&rt), 1);

  std::vector<const DCDCTrackHit*> out;
  selector.GetCDCHits(DTrackHitSelector::kHelical, &rt, input, out, 20);
  std::vector<const DCDCTrackHit*> expected;
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].kept) expected.push_back(input[i]);
  EXPECT_EQ(out, expected);

  // Against a particle along the beam line every transverse trajectory is a miss.
  TruthEvent beam_only;
  beam_only.Thrown(3, DVector3(1e-5, 0.0, 2.0));
  beam_only.Publish();
  const DTrackHitSelectorTHROWN beam_selector(&beam_only.loop);
  EXPECT_EQ(beam_selector.FindTrackNumber(&rt), 0);
  out.clear();
  beam_selector.GetCDCHits(DTrackHitSelector::kHelical, &rt, input, out, 20);
  EXPECT_TRUE(out.empty());
}

}  // namespace
