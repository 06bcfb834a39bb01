// The default candidates: central and forward candidates of one track merged into one with the
// hits of both, forward pieces passed on or joined, the hit-count and candidate-count filters,
// and the ring and plane bit patterns.
#include "ForwardTestKit.h"
#include "NoMatchID.h"
#include "TrackHitsKit.h"

#include <CDC/DCDCTrackHit.h>
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using forward_test::CentralSource;
using forward_test::ForwardTrack;

/// A central candidate over the event's hits [first, first + count).
struct CentralCandidate {
  DVector3 position, momentum;
  double q;
  size_t first, count;
};

/// The "CDC" candidates of the event, made from their descriptions over the event's hits.
class CentralCandidates : public mota::JFactory<DTrackCandidate> {
 public:
  explicit CentralCandidates(const std::vector<CentralCandidate>* wanted)
      : mota::JFactory<DTrackCandidate>("CDC"), wanted_(wanted) {}

 protected:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DCDCTrackHit*> hits;
    loop->Get(hits);
    for (const CentralCandidate& c : *wanted_) {
      auto* can = new DTrackCandidate;
      can->setPosition(c.position);
      can->setMomentum(c.momentum);
      can->setCharge(c.q);
      can->chisq = 3.5f;
      can->Ndof = 7;
      for (size_t i = c.first; i < c.first + c.count && i < hits.size(); ++i) {
        can->AddAssociatedObject(hits[i]);
        can->used_cdc_indexes.push_back(static_cast<int>(i));
      }
      _data.push_back(can);
    }
    return NOERROR;
  }

 private:
  const std::vector<CentralCandidate>* wanted_;
};

/// The "FDCCathodes" candidates of the event: pieces of tracks found in loops of their own.
class GivenForwardCandidates : public mota::JFactory<DTrackCandidate> {
 public:
  explicit GivenForwardCandidates(const std::vector<const DTrackCandidate*>* given)
      : mota::JFactory<DTrackCandidate>("FDCCathodes"), given_(given) {}

 protected:
  jerror_t evnt(mota::JEventLoop*, int) override {
    SetFactoryFlag(NOT_OBJECT_OWNER);
    for (const DTrackCandidate* can : *given_)
      _data.push_back(const_cast<DTrackCandidate*>(can));
    return NOERROR;
  }

 private:
  const std::vector<const DTrackCandidate*>* given_;
};

/// The forward loop with central hits, central candidates and the default candidates. Its tracks
/// are helices that lose no energy, as its application is told.
struct MergeLoop {
  explicit MergeLoop(double Bz, std::vector<std::string> args = {}, bool with_pid = true)
      : forward(Bz, Lossless(std::move(args))), Bz(Bz) {
    if (with_pid) forward.fdc.loop->AddFactory(new fit_test::NoMatchIDFactory);
    forward.fdc.loop->AddFactory(new mota::JFactory<DCDCTrackHit>());
    forward.fdc.loop->AddFactory(new CentralCandidates(&central));
    forward.fdc.loop->AddFactory(new DTrackCandidate_factory);
  }
  static std::vector<std::string> Lossless(std::vector<std::string> args) {
    args.push_back("-PTRKFIT:CORRECT_FOR_ELOSS=0");
    return args;
  }
  /// Central hits of the track, and a central candidate at the vertex with the true momentum,
  /// its polar angle turned by `dtheta` (rad) as a central finder that sees few stereo straws
  /// may give it.
  void AddCentralTrack(const ForwardTrack& t, double dtheta = 0.0) {
    const DVector3 x0(0.0, 0.0, t.z0);
    DVector3 p0;
    p0.SetMagThetaPhi(t.p, t.theta, t.phi);
    owned.push_back(std::make_unique<fit_test::CentralHits>(
        fit_test::MakeCentralHits(fit_test::HelixTruth(x0, p0, t.q, t.Bz), 0.13957, random)));
    const auto& hits = owned.back()->hits;
    DVector3 found;
    found.SetPtThetaPhi(p0.Perp(), t.theta + dtheta, t.phi);
    central.push_back({x0, found, t.q, source.cdchits.size(), hits.size()});
    source.cdchits.insert(source.cdchits.end(), hits.begin(), hits.end());
  }
  std::vector<const DTrackCandidate*> Candidates(uint64_t event) {
    forward.fdc.source.supply_pseudos = true;
    source.pseudos = forward.fdc.source.pseudos;
    source.supply_pseudos = true;
    auto& loop = *forward.fdc.loop;
    loop.GetJEvent().SetJEventSource(&source);
    loop.GetJEvent().SetRunNumber(1);
    loop.GetJEvent().SetEventNumber(event);
    loop.PrepareForEvent();
    std::vector<const DTrackCandidate*> candidates;
    loop.Get(candidates);
    return candidates;
  }

  forward_test::ForwardLoop forward;
  double Bz;
  CentralSource source;
  std::vector<CentralCandidate> central;
  std::vector<std::unique_ptr<fit_test::CentralHits>> owned;
  std::mt19937 random{7};
};

template <class T>
size_t CountHits(const DTrackCandidate* can) {
  std::vector<const T*> hits;
  can->GetT(hits);
  return hits.size();
}

int BitCount(unsigned int bits) {
  int n = 0;
  for (; bits; bits &= bits - 1)
    ++n;
  return n;
}

/// One track seen as two forward candidates, each found in a loop of its own from the
/// pseudo-points of its layers, and a default factory set up to match them in the same field.
struct SeparatePieces {
  explicit SeparatePieces(double Bz) : upstream(Bz), downstream(Bz) {
    factory.bfield = upstream.fdc.app->GetBfield(1);
    factory.FactorForSenseOfRotation = Bz > 0.0 ? -1.0 : 1.0;
    factory.TARGET_Z = upstream.target_z;
    stepper = std::make_unique<DMagneticFieldStepper>(factory.bfield, 1.0);
    stepper->SetStepSize(1.0);
    factory.stepper = stepper.get();
  }
  ~SeparatePieces() {
    factory.stepper = nullptr;
    for (DTrackCandidate* can : factory.trackcandidates)
      delete can;
  }
  /// The candidates of the layers [1, last_upstream] and [first_downstream, last_downstream];
  /// false unless each layer range gives exactly one.
  bool Find(const ForwardTrack& truth, int last_upstream, int first_downstream,
            int last_downstream) {
    upstream.AddTrack(truth, 0.0, 1, last_upstream);
    downstream.AddTrack(truth, 0.0, first_downstream, last_downstream);
    const auto found_upstream = upstream.Candidates(1);
    const auto found_downstream = downstream.Candidates(1);
    if (found_upstream.size() != 1 || found_downstream.size() != 1) return false;
    first = found_upstream[0];
    second = found_downstream[0];
    return true;
  }
  /// The candidate's only segment, or null.
  static const DFDCSegment* OnlySegment(const DTrackCandidate* can) {
    std::vector<const DFDCSegment*> segments;
    can->GetT(segments);
    return segments.size() == 1 ? segments[0] : nullptr;
  }

  forward_test::ForwardLoop upstream, downstream;
  std::unique_ptr<DMagneticFieldStepper> stepper;
  DTrackCandidate_factory factory;
  const DTrackCandidate* first = nullptr;
  const DTrackCandidate* second = nullptr;
};

}  // namespace

TEST(DefaultCandidates, ForwardTracksArePassedOnWithTheirPlanes) {
  MergeLoop merge(-2.0);
  const ForwardTrack truth{-1, 2.0, 6.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0};
  merge.forward.AddTrack(truth, 0.0);
  const auto candidates = merge.Candidates(1);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(CountHits<DFDCPseudo>(candidates[0]), 24u);
  EXPECT_EQ(candidates[0]->dFDCPlanes, 0xFFFFFFu);
  EXPECT_EQ(candidates[0]->dCDCRings, 0u);
  EXPECT_EQ(candidates[0]->charge(), -1.0);
  EXPECT_NEAR(candidates[0]->momentum().Mag(), 2.0, 0.04);
}

TEST(DefaultCandidates, CentralAndForwardPiecesOfOneTrackBecomeOneCandidate) {
  // Tracks at 13-20 degrees cross the central chamber's end plate into the forward chambers.
  // The central candidate's transverse circle is sound, its dip may be several degrees off
  // (dtheta); the pieces are still one track, with the dip the forward points give. A central
  // finder that sees a few straws of a track leaving through the end plate may even give it a
  // direction and a transverse momentum (scaled by pt_scale) far off, its polar angle beyond 45
  // degrees among the backward candidates: the straws still lie on the forward helix. Stiff
  // tracks bend too little for the circle through a few axial wires to find the forward points,
  // and the circle of their merged hits has the beam line as its only lever arm. Slow tracks
  // turn by two to five radians between the innermost straw and the first forward plane, so that
  // the forward points may lie across the beam from the straws, and the chord from the straw to
  // the first forward point tells the arc between them only up to its complement and whole
  // circles. A slow track at 30 degrees may pass the first forward packages near the beam line or
  // beyond their outer edge, so that its forward candidate starts one or more packages downstream
  // (first_layer), beside a central candidate among the backward ones or, with a pt 10% high,
  // among the forward ones with a helix that misses the points of the last package. The merged
  // candidate stands on the track.
  struct Case {
    double q, p, theta_deg, phi, Bz, dtheta_deg, pt_scale = 1.0;
    int first_layer = 1;
  };
  const Case cases[] = {
      {+1, 1.0, 15.0, 0.4, -2.0, 0.0},          {-1, 1.5, 18.0, 2.5, -2.0, 0.0},
      {+1, 2.0, 14.0, 4.0, 2.0, 0.0},           {-1, 1.0, 16.0, 5.5, 2.0, 0.0},
      {+1, 1.0, 15.0, 0.4, -2.0, 7.0},          {-1, 1.5, 18.0, 2.5, 2.0, -5.0},
      {+1, 2.0, 16.0, 4.0, 2.0, 8.0},           {+1, 1.0, 15.0, 0.4, -2.0, 75.0},
      {-1, 2.0, 16.0, 2.5, 2.0, 40.0, 0.2},     {-1, 4.0, 15.0, 1.0, 2.0, 75.0, 0.05},
      {+1, 8.0, 15.0, 0.2, 2.0, 120.0, 0.4},    {-1, 2.0, 15.0, 0.0, 2.0, 0.0},
      {+1, 4.0, 16.0, 1.05, -1.5, 0.0},         {-1, 8.0, 17.0, 2.1, 2.0, 0.0},
      {-1, 0.15, 30.0, 0.4, -2.0, 0.0},         {-1, 0.15, 30.0, 2.5, 2.0, 0.0},
      {+1, 0.2, 30.0, 0.4, -2.0, 0.0},          {+1, 0.2, 30.0, 2.5, 2.0, 0.0},
      {+1, 0.3, 30.0, 2.5, 2.0, 0.0},           {+1, 0.2, 20.0, 0.4, 2.0, 0.0},
      {-1, 0.15, 30.0, 0.4, 2.0, 50.0, 1.0, 7}, {+1, 0.15, 30.0, 2.5, -2.0, 55.0, 1.0, 7},
      {+1, 0.2, 30.0, 4.0, 2.0, 40.0, 1.0, 13}, {-1, 0.3, 30.0, 1.0, -1.5, 6.0, 1.1, 19}};
  for (const Case& c : cases) {
    MergeLoop merge(c.Bz);
    const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, merge.forward.target_z,
                             c.Bz};
    merge.forward.AddTrack(truth, 0.0, c.first_layer);
    merge.AddCentralTrack(truth, c.dtheta_deg * M_PI / 180.0);
    merge.central.back().momentum *= c.pt_scale;
    const size_t n_cdc = merge.source.cdchits.size();
    ASSERT_GE(n_cdc, 6u);
    const auto candidates = merge.Candidates(1);
    const std::string name = "q=" + std::to_string(c.q) + " p=" + std::to_string(c.p) +
                             " theta=" + std::to_string(c.theta_deg) +
                             " Bz=" + std::to_string(c.Bz) +
                             " dtheta=" + std::to_string(c.dtheta_deg);
    ASSERT_EQ(candidates.size(), 1u) << name;
    const DTrackCandidate* can = candidates[0];
    EXPECT_EQ(CountHits<DCDCTrackHit>(can), n_cdc) << name;
    EXPECT_GT(CountHits<DFDCPseudo>(can), 0u) << name;
    EXPECT_EQ(can->charge(), c.q) << name;
    EXPECT_NEAR(can->momentum().Theta(), truth.theta, 3.0 * M_PI / 180.0) << name;
    EXPECT_NEAR(can->momentum().Mag() / c.p, 1.0, 0.1) << name;
    EXPECT_EQ(BitCount(can->dCDCRings), static_cast<int>(n_cdc)) << name;
    EXPECT_EQ(BitCount(can->dFDCPlanes), static_cast<int>(CountHits<DFDCPseudo>(can))) << name;
    const double z = can->position().Z();
    EXPECT_NEAR((can->position().XYvector() - truth.XY(z)).Mod(), 0.0, 1.0) << name << " z=" << z;
  }
}

// Method 2 walks the forward helix back through the central chamber to each straw; the forward
// candidate starts at the first forward plane, downstream of the chamber, and must still find
// the straws of its track. A slow track turns by more than a circle between the end plate and
// its innermost straw: walking back, its distance from a straw rises and falls once a turn, and
// only its smallest value, on the turn that crossed the straw, tells the straw on the helix.
TEST(DefaultCandidates, CentralStrawsLieOnTheForwardHelix) {
  struct Case {
    double q, p, theta_deg, phi, Bz;
  };
  const Case cases[] = {{+1, 2.0, 16.0, 1.0, -2.0},
                        {+1, 2.0, 16.0, 1.0, 2.0},
                        {-1, 0.15, 30.0, 0.4, 2.0},
                        {+1, 0.15, 30.0, 2.5, -2.0},
                        {+1, 0.2, 30.0, 4.0, 2.0}};
  for (const Case& c : cases) {
    const double Bz = c.Bz;
    MergeLoop merge(Bz);
    const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, merge.forward.target_z,
                             Bz};
    merge.forward.AddTrack(truth, 0.0);
    merge.AddCentralTrack(truth);
    merge.Candidates(1);
    std::vector<const DTrackCandidate*> central, forward;
    merge.forward.fdc.loop->Get(central, "CDC");
    merge.forward.fdc.loop->Get(forward, "FDCCathodes");
    ASSERT_EQ(central.size(), 1u) << c.p;
    ASSERT_EQ(forward.size(), 1u) << c.p;
    ASSERT_GT(forward[0]->position().Z(), 170.0) << c.p;

    DTrackCandidate_factory factory;
    factory.bfield = merge.forward.fdc.app->GetBfield(1);
    factory.FactorForSenseOfRotation = Bz > 0.0 ? -1.0 : 1.0;
    double z = 0.0, dz = 0.0, rmin = 0.0, rmax = 0.0;
    merge.forward.fdc.app->GetDGeometry(1)->GetCDCEndplate(z, dz, rmin, rmax);
    factory.cdc_endplate.SetXYZ(0.0, 0.0, z + dz);
    DMagneticFieldStepper stepper(factory.bfield, 1.0);
    factory.stepper = &stepper;
    factory.cdctrackcandidates = central;
    std::vector<unsigned int> ids{0};
    std::vector<DVector3> projections{DVector3()};
    std::vector<unsigned int> used(merge.source.cdchits.size(), 0);
    const std::string name = "p=" + std::to_string(c.p) + " Bz=" + std::to_string(Bz);
    // Every straw of the track lies within the close-hit distance, 2.576 cm, of the forward
    // helix carried back from the end plate.
    DVector3 pos = forward[0]->position(), mom = forward[0]->momentum();
    factory.MoveAlongHelixToZ(factory.cdc_endplate.Z(), c.q, pos, mom);
    for (const DCDCTrackHit* hit : merge.source.cdchits) {
      EXPECT_LT(factory.DocaToHelix(hit, c.q, pos, mom), 6.6349)
          << name << " ring " << hit->wire->ring << " straw " << hit->wire->straw;
    }
    EXPECT_TRUE(factory.MatchMethod2(forward[0], ids, projections, used)) << name;
    EXPECT_TRUE(ids.empty()) << name;
    factory.stepper = nullptr;
    for (DTrackCandidate* can : factory.trackcandidates)
      delete can;
  }
}

TEST(DefaultCandidates, FiltersByHitCountAndCandidateCount) {
  MergeLoop merge(-2.0);
  // Eight hits of a central track; candidates over 6 of them pass, over 5 do not.
  merge.AddCentralTrack({+1, 1.0, 70.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0});
  ASSERT_GE(merge.source.cdchits.size(), 6u);
  const CentralCandidate six = merge.central[0];
  merge.central.clear();
  auto with_hits = [&](size_t count, size_t copies) {
    merge.central.assign(copies, six);
    for (auto& c : merge.central)
      c.count = count;
  };
  struct Case {
    size_t hits, copies, published;
  };
  uint64_t event = 1;
  for (const Case& c : {Case{6, 1, 1}, Case{5, 1, 0}, Case{6, 20, 20}, Case{6, 21, 0}}) {
    with_hits(c.hits, c.copies);
    const auto candidates = merge.Candidates(event++);
    ASSERT_EQ(candidates.size(), c.published) << c.hits << " hits, " << c.copies << " copies";
    for (const DTrackCandidate* can : candidates) {
      EXPECT_EQ(can->chisq, 3.5f);
      EXPECT_EQ(can->Ndof, 7);
      EXPECT_EQ(BitCount(can->dCDCRings), static_cast<int>(c.hits));
    }
  }
  MergeLoop unlimited(-2.0, {"-PTRKFIND:MAX_NUM_TRACK_CANDIDATES=-1"});
  unlimited.AddCentralTrack({+1, 1.0, 70.0 * M_PI / 180.0, 1.0, unlimited.forward.target_z, -2.0});
  unlimited.central.assign(21, unlimited.central[0]);
  EXPECT_EQ(unlimited.Candidates(1).size(), 21u);
}

// A central finder may read a track's stereo straws with two stray straws inside them as a slow
// circle of its own. Beside the track's candidate, a candidate of its straws and fewer than the
// three hits of its own that fix a circle is no track; one with three of its own, or a track that
// crosses another, stands.
TEST(DefaultCandidates, ACandidateOfAnothersHitsAndTooFewOfItsOwnIsDropped) {
  struct Case {
    size_t shared, own, published;
  };
  for (const Case& c : {Case{4, 2, 1}, Case{5, 1, 1}, Case{3, 3, 2}, Case{2, 8, 2}}) {
    MergeLoop merge(-2.0);
    merge.AddCentralTrack({+1, 1.0, 70.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0});
    merge.AddCentralTrack({-1, 0.8, 80.0 * M_PI / 180.0, 3.5, merge.forward.target_z, -2.0});
    const CentralCandidate track = merge.central[0];
    const CentralCandidate other = merge.central[1];
    ASSERT_GE(track.count, 8u);
    ASSERT_GE(other.count, 8u);
    // The track's last `shared` hits and the other's first `own`.
    CentralCandidate piece = track;
    piece.first = track.count - c.shared;
    piece.count = c.shared + c.own;
    merge.central = {track, piece};
    const auto candidates = merge.Candidates(1);
    EXPECT_EQ(candidates.size(), c.published) << c.shared << " shared, " << c.own << " own";
    size_t most = 0;
    for (const DTrackCandidate* can : candidates)
      most = std::max(most, CountHits<DCDCTrackHit>(can));
    EXPECT_EQ(most, track.count) << c.shared << " shared, " << c.own << " own";
  }
}

TEST(DefaultCandidates, RunSetupNeedsTheLoopsParticleIdentification) {
  // The bit patterns come from the loop's one identification object; without it the run setup
  // fails instead of publishing candidates without patterns.
  MergeLoop merge(-2.0, {}, false);
  merge.forward.AddTrack({-1, 2.0, 6.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0}, 0.0);
  EXPECT_ANY_THROW(merge.Candidates(1));
}

TEST(DefaultCandidates, ForwardPiecesInDisjointPackagesJoinBySwimsUpstream) {
  // One track's packages 0-1 and 2-3 as two forward candidates; the downstream piece reaches
  // the upstream one only by running backwards, with the opposite charge.
  for (double Bz : {-2.0, 2.0}) {
    SeparatePieces pieces(Bz);
    const ForwardTrack truth{-1, 1.0, 8.0 * M_PI / 180.0, 0.9, pieces.upstream.target_z, Bz};
    ASSERT_TRUE(pieces.Find(truth, 12, 13, 24)) << Bz;
    DTrackCandidate_factory& factory = pieces.factory;
    factory.fdctrackcandidates = {pieces.second, pieces.first};
    std::vector<int> forward_matches(2, 0);
    int remaining = 2;
    ASSERT_TRUE(factory.MatchMethod4(pieces.second, forward_matches, remaining)) << Bz;
    EXPECT_EQ(forward_matches[1], 1);
    EXPECT_EQ(remaining, 1);
    ASSERT_EQ(factory.trackcandidates.size(), 1u);
    const DTrackCandidate* joined = factory.trackcandidates[0];
    EXPECT_EQ(CountHits<DFDCPseudo>(joined), 24u);
    EXPECT_EQ(joined->charge(), truth.q) << Bz;
    EXPECT_NEAR(joined->momentum().Theta(), truth.theta, 0.5 * M_PI / 180.0) << Bz;
  }
}

TEST(DefaultCandidates, SingleSegmentPiecesJoinThroughTheirCirclesOrSwims) {
  // One track's segments in packages 0 and 2 as two single-segment forward candidates. Method 9
  // joins them by their circles through the beam line; method 10 has only the swims, and the
  // downstream piece reaches the upstream one by running backwards, with the opposite charge.
  // Its circles come from a scan of transverse momenta in steps of 0.5 GeV/c: the track has 1.
  const double theta = 8.0 * M_PI / 180.0;
  for (double Bz : {-2.0, 2.0}) {
    for (double q : {-1.0, 1.0}) {
      for (bool straight : {false, true}) {
        const std::string name = (straight ? "method 10" : "method 9") + std::string(" Bz=") +
                                 std::to_string(Bz) + " q=" + std::to_string(q);
        SeparatePieces pieces(Bz);
        const ForwardTrack truth{q,   1.0 / std::sin(theta),    theta,
                                 0.9, pieces.upstream.target_z, Bz};
        ASSERT_TRUE(pieces.Find(truth, 6, 13, 18)) << name;
        const DFDCSegment* segment = SeparatePieces::OnlySegment(pieces.second);
        ASSERT_NE(segment, nullptr) << name;
        DTrackCandidate_factory& factory = pieces.factory;
        std::vector<const DTrackCandidate*> cands{pieces.second, pieces.first};
        std::vector<int> forward_matches(2, 0);
        const bool joined =
            straight ? factory.MatchMethod10(0, pieces.second, segment, cands, forward_matches)
                     : factory.MatchMethod9(0, pieces.second, segment, cands, forward_matches);
        ASSERT_TRUE(joined) << name;
        EXPECT_EQ(forward_matches, (std::vector<int>{1, 1})) << name;
        ASSERT_EQ(factory.trackcandidates.size(), 1u) << name;
        const DTrackCandidate* can = factory.trackcandidates[0];
        EXPECT_EQ(CountHits<DFDCPseudo>(can), 12u) << name;
        EXPECT_EQ(can->charge(), q) << name;
        EXPECT_NEAR(can->momentum().Theta(), truth.theta, 1.0 * M_PI / 180.0) << name;
      }
    }
  }
}

TEST(DefaultCandidates, SwimAndCountRunsBackwardsWithTheOppositeCharge) {
  // A downstream partner of two pseudo-points cannot pass the forward count, so the join rests
  // on the backward count: the partner's helix, reversed, swum upstream to the source's plane.
  const double theta = 10.0 * M_PI / 180.0;
  for (double Bz : {-2.0, 2.0}) {
    for (double q : {-1.0, 1.0}) {
      SeparatePieces pieces(Bz);
      const ForwardTrack truth{q, 0.5 / std::sin(theta), theta, 0.9, pieces.upstream.target_z, Bz};
      ASSERT_TRUE(pieces.Find(truth, 6, 13, 18));
      const DFDCSegment* source = SeparatePieces::OnlySegment(pieces.first);
      const DFDCSegment* downstream = SeparatePieces::OnlySegment(pieces.second);
      ASSERT_TRUE(source && downstream);
      DFDCSegment partner = *downstream;
      partner.hits.resize(2);

      // The true circle through the beam line: radius pt / (k |Bz|), centre at phi + h pi/2.
      const double h = q * pieces.factory.FactorForSenseOfRotation;
      const double r0 = 0.5 / (0.00299792458 * std::fabs(Bz));
      DHelicalFit fit2;
      fit2.r0 = static_cast<float>(r0);
      fit2.x0 = static_cast<float>(r0 * std::cos(truth.phi + h * M_PI_2));
      fit2.y0 = static_cast<float>(r0 * std::sin(truth.phi + h * M_PI_2));
      fit2.h = static_cast<float>(h);
      fit2.tanl = static_cast<float>(1.0 / std::tan(theta));
      const DFDCPseudo* start = source->hits[0];
      DVector3 mypos(start->xy.X(), start->xy.Y(), start->wire->origin.Z());
      DVector3 mymom;
      mymom.SetMagThetaPhi(truth.p, theta, truth.phi);
      EXPECT_TRUE(pieces.factory.MatchMethod11(q, mypos, mymom, fit2, source, &partner))
          << "Bz=" << Bz << " q=" << q;
    }
  }
}

TEST(DefaultCandidates, SwimAndCountCarriesTheTrackStateFromCallToCall) {
  // A source in package 3 is offered a stray package-0 segment of another track, then a
  // package-1 segment of its own. The first call leaves the state swum upstream, reversed; the
  // second reverses it again, so it runs downstream from there and keeps the source's charge.
  // The partners' circles lie far off, so only the forward counts can match.
  const double theta = 10.0 * M_PI / 180.0;
  for (double Bz : {-2.0, 2.0}) {
    for (double q : {-1.0, 1.0}) {
      const std::string name = "Bz=" + std::to_string(Bz) + " q=" + std::to_string(q);
      forward_test::ForwardLoop own3(Bz), own1(Bz), other0(Bz);
      const ForwardTrack truth{q, 1.0, theta, 0.9, own3.target_z, Bz};
      const ForwardTrack other{q, 1.0, theta, 0.9 + M_PI, own3.target_z, Bz};
      own3.AddTrack(truth, 0.0, 19, 24);
      own1.AddTrack(truth, 0.0, 7, 12);
      other0.AddTrack(other, 0.0, 1, 6);
      const auto source = own3.Candidates(1);
      const auto own = own1.Candidates(1);
      const auto stray = other0.Candidates(1);
      ASSERT_EQ(source.size() + own.size() + stray.size(), 3u) << name;
      const DFDCSegment* s_source = SeparatePieces::OnlySegment(source[0]);
      const DFDCSegment* s_own = SeparatePieces::OnlySegment(own[0]);
      const DFDCSegment* s_stray = SeparatePieces::OnlySegment(stray[0]);
      ASSERT_TRUE(s_source && s_own && s_stray) << name;

      DTrackCandidate_factory factory;
      factory.bfield = own3.fdc.app->GetBfield(1);
      factory.FactorForSenseOfRotation = Bz > 0.0 ? -1.0 : 1.0;
      auto stepper = std::make_unique<DMagneticFieldStepper>(factory.bfield, 1.0);
      stepper->SetStepSize(1.0);
      factory.stepper = stepper.get();
      DHelicalFit far_off;
      far_off.x0 = far_off.y0 = 5000.0f;
      far_off.r0 = 100.0f;
      far_off.h = 1.0f;
      far_off.tanl = 1.0f;
      // The source's true state at its first plane.
      const DFDCPseudo* start = s_source->hits[0];
      const double z = start->wire->origin.Z();
      const DVector2 xy = truth.XY(z);
      DVector3 mypos(xy.X(), xy.Y(), z);
      DVector3 mymom(truth.Pt() * std::cos(truth.PhiAt(z)), truth.Pt() * std::sin(truth.PhiAt(z)),
                     truth.p * std::cos(theta));
      EXPECT_FALSE(factory.MatchMethod11(q, mypos, mymom, far_off, s_source, s_stray)) << name;
      EXPECT_TRUE(factory.MatchMethod11(q, mypos, mymom, far_off, s_source, s_own)) << name;
      factory.stepper = nullptr;
    }
  }
}

// The forward finder may leave one track in two pieces of two segments each, packages 0-1 and
// 2-3, as it does for tracks that skim the chambers' outer edge; here each piece is found in a
// loop of its own. The first joins the central circle; the second continues the merged
// candidate one package downstream, more than two of its first segment's points on the swum
// helix, and extends it, though pieces of two segments are passed on alone when nothing else
// took them.
TEST(DefaultCandidates, ATwoSegmentPieceDownstreamExtendsItsMergedCandidate) {
  struct Case {
    double q, p, theta_deg, phi, Bz;
  };
  const Case cases[] = {{+1, 1.0, 14.0, 1.0, 2.0},  {+1, 2.0, 12.0, 1.0, 2.0},
                        {-1, 2.0, 12.0, 4.0, 2.0},  {+1, 2.0, 12.0, 1.0, -2.0},
                        {-1, 1.0, 12.0, 2.5, -2.0}, {-1, 1.0, 10.0, 5.5, -2.0}};
  for (const Case& c : cases) {
    const double Bz = c.Bz;
    forward_test::ForwardLoop upstream(Bz), downstream(Bz);
    const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, upstream.target_z, Bz};
    upstream.AddTrack(truth, 0.0, 1, 12);
    downstream.AddTrack(truth, 0.0, 13, 24);
    std::vector<const DTrackCandidate*> pieces = upstream.Candidates(1);
    const auto downstream_pieces = downstream.Candidates(1);
    const std::string name = "p=" + std::to_string(c.p) + " theta=" + std::to_string(c.theta_deg) +
                             " Bz=" + std::to_string(Bz);
    ASSERT_EQ(pieces.size(), 1u) << name;
    ASSERT_EQ(downstream_pieces.size(), 1u) << name;
    pieces.push_back(downstream_pieces[0]);

    fdc_test::Loop loop(forward_test::ForwardLoop::WithField(Bz, {}));
    loop.loop->AddFactory(new fit_test::NoMatchIDFactory);
    loop.loop->AddFactory(new mota::JFactory<DCDCTrackHit>());
    std::vector<CentralCandidate> central;
    loop.loop->AddFactory(new CentralCandidates(&central));
    loop.loop->AddFactory(new GivenForwardCandidates(&pieces));
    loop.loop->AddFactory(new DTrackCandidate_factory);
    std::mt19937 random{7};
    DVector3 p0;
    p0.SetMagThetaPhi(truth.p, truth.theta, truth.phi);
    const DVector3 x0(0.0, 0.0, truth.z0);
    const fit_test::CentralHits hits =
        fit_test::MakeCentralHits(fit_test::HelixTruth(x0, p0, truth.q, Bz), 0.13957, random);
    CentralSource source;
    source.cdchits = hits.hits;
    central.push_back({x0, p0, truth.q, 0, hits.hits.size()});
    loop.loop->GetJEvent().SetJEventSource(&source);
    loop.loop->GetJEvent().SetRunNumber(1);
    loop.loop->GetJEvent().SetEventNumber(1);
    loop.loop->PrepareForEvent();
    std::vector<const DTrackCandidate*> candidates;
    loop.loop->Get(candidates);
    ASSERT_EQ(candidates.size(), 1u) << name;
    EXPECT_EQ(CountHits<DCDCTrackHit>(candidates[0]), hits.hits.size()) << name;
    size_t points = 0;
    for (const DTrackCandidate* piece : pieces) {
      std::vector<const DFDCSegment*> segments;
      piece->GetT(segments);
      for (const DFDCSegment* segment : segments)
        points += segment->hits.size();
    }
    EXPECT_EQ(CountHits<DFDCPseudo>(candidates[0]), points) << name;
    EXPECT_EQ(candidates[0]->charge(), truth.q) << name;
  }
}
