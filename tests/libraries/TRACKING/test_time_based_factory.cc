// The time-based track factory in a loop with the least-squares fitter: a wire-based track near
// an analytic helix is refitted with drift times from its best start time (the start counter
// before the narrower time-of-flight estimate), its missing kaon and proton hypotheses are made
// on trajectories of their own, and the truth figure of merit finds the generated particle by
// its identifier and compares azimuths across the +-pi seam.
#include "KalmanTestKit.h"
#include "NoMatchID.h"
#include "TrackHitsKit.h"

#include <BCAL/DBCALShower.h>
#include <CDC/DCDCHit.h>
#include <DFDCWire.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackFitter_factory.h>
#include <TRACKING/fitting/DTrackHitSelector_factory.h>
#include <TRACKING/fitting/DTrackTimeBased_factory.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/TrackHits.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

using namespace fit_test;

constexpr double kPionMass = 0.13957018;
const DVector3 kVertex(0.0, 0.0, 65.0);
constexpr double kSCTime = 1.5;   ///< ns
constexpr double kTOFTime = 1.2;  ///< ns

/// Identification that matches every track to the start counter and the time-of-flight wall.
class TimingID : public NoMatchID {
 public:
  bool MatchToSC(const DReferenceTrajectory*, const std::vector<const DSCHit*>&, double& t,
                 double& var, bool) const override {
    t = kSCTime;
    var = 0.09;
    return true;
  }
  bool MatchToTOF(const DReferenceTrajectory*, const std::vector<const DTOFPoint*>&, double& t,
                  double& var) const override {
    t = kTOFTime;
    var = 0.01;
    return true;
  }
};

class TimingIDFactory : public mota::JFactory<DParticleID> {
  jerror_t evnt(mota::JEventLoop*, int) override {
    _data.push_back(new TimingID);
    SetFactoryFlag(PERSISTANT);
    return NOERROR;
  }
};

std::vector<std::string> WithFitterArgs(std::vector<std::string> args) {
  args.push_back("-PTRKFIT:MATERIAL_MAP_MODEL=NONE");
  args.push_back("-PDEFTAG:DTrackFitter=ALT1");
  return args;
}

/// An identification factory that finds no identification object.
class NoIDFactory : public mota::JFactory<DParticleID> {};

struct WireBasedEvent {
  /// `published` of the track's straws, the innermost, are the event's; the others stay the
  /// wire-based track's alone, out of the hit selector's reach.
  explicit WireBasedEvent(std::vector<std::string> args = {}, bool with_id = true,
                          size_t published = std::numeric_limits<size_t>::max(),
                          mota::JFactory_base* fitter_factory = nullptr,
                          mota::JFactory_base* id_factory = nullptr)
      : app(MakeApplication(2.0, WithFitterArgs(args))),
        loop(app.get()),
        factory(new DTrackTimeBased_factory()) {
    loop.AddFactory(new mota::JFactory<DCDCTrackHit>());
    loop.AddFactory(new mota::JFactory<DFDCPseudo>());
    loop.AddFactory(new mota::JFactory<DTrackWireBased>());
    loop.AddFactory(new mota::JFactory<DSCHit>());
    loop.AddFactory(new mota::JFactory<DTOFPoint>());
    loop.AddFactory(new mota::JFactory<DBCALShower>());
    loop.AddFactory(new mota::JFactory<DFCALShower>());
    loop.AddFactory(new mota::JFactory<DMCThrown>("FinalState"));
    loop.AddFactory(factory);
    loop.AddFactory(new DTrackFitter_factory());
    loop.AddFactory(fitter_factory ? fitter_factory : new DTrackFitter_factory_ALT1());
    loop.AddFactory(new DTrackHitSelector_factory());
    loop.AddFactory(new DTrackHitSelector_factory_ALT2());
    if (id_factory) {
      loop.AddFactory(id_factory);
    } else if (with_id) {
      loop.AddFactory(new TimingIDFactory());
    } else {
      loop.AddFactory(new NoIDFactory());
    }
    loop.GetJEvent().SetRunNumber(1);
    loop.PrepareForEvent();

    p_true.SetMagThetaPhi(1.0, 85.0 * M_PI / 180.0, 0.7);
    std::mt19937 rng(31);
    hits = MakeCentralHits(HelixTruth(kVertex, p_true, 1.0, 2.0), kPionMass, rng);
    std::vector<DCDCTrackHit*> cdc;
    for (auto& owned : hits.owned)
      cdc.push_back(new DCDCTrackHit(*owned));

    // A wire-based pion near the helix, on a trajectory swum from it.
    rt = std::make_unique<DReferenceTrajectory>(app->GetBfield(1));
    auto* wirebased = new DTrackWireBased;
    wirebased->setCharge(1.0);
    wirebased->setMass(kPionMass);
    wirebased->setPosition(kVertex);
    DVector3 seed = p_true;
    seed.SetMag(1.03 * p_true.Mag());
    seed.SetTheta(p_true.Theta() + 0.005);
    wirebased->setMomentum(seed);
    wirebased->setT0(0.0, 5.0, SYS_CDC);
    rt->Swim(kVertex, seed, 1.0);
    wirebased->rt = rt.get();
    wirebased->candidateid = 1;
    wirebased->Ndof = static_cast<int>(cdc.size()) - 5;
    for (DCDCTrackHit* hit : cdc)
      wirebased->AddAssociatedObject(hit);
    tracks.push_back(wirebased);
    for (size_t i = std::min(published, cdc.size()); i < cdc.size(); ++i)
      unpublished_cdc.emplace_back(cdc[i]);
    cdc.resize(std::min(published, cdc.size()));
    std::vector<const DCDCTrackHit*> unused_cdc;
    loop.Get(unused_cdc)->CopyTo(cdc);
    published_cdc = cdc;
  }
  /// A forward wire-based track: two central hits of the event and four pseudo-points.
  void AddForwardTrack() {
    auto* forward = new DTrackWireBased(*tracks.front());
    forward->ClearAssociatedObjects();
    forward->candidateid = 2;
    forward->chisq = 3.5f;
    forward->Ndof = 1;
    for (int i = 0; i < 2; ++i)
      forward->AddAssociatedObject(hits.hits[i]);
    for (int layer = 1; layer <= 4; ++layer) {
      DFDCWire& wire = fdc_wires.emplace_back();
      wire.layer = layer;
      DFDCPseudo& point = fdc_points.emplace_back();
      point.wire = &wire;
      forward->AddAssociatedObject(&point);
    }
    tracks.push_back(forward);
  }
  /// A second candidate's wire-based track on the same straws but the outermost one.
  void AddTrackWithoutLastStraw() {
    auto* inner = new DTrackWireBased(*tracks.front());
    inner->ClearAssociatedObjects();
    inner->candidateid = 2;
    for (size_t i = 0; i + 1 < hits.hits.size(); ++i)
      inner->AddAssociatedObject(published_cdc[i]);
    tracks.push_back(inner);
  }
  /// The wire-based track of `thrown`'s straws, which the event holds as well, and of `unheld`
  /// ones, which it does not: seeded 3% off in momentum, with the central chamber's start time
  /// t0 of error t0_err (ns).
  void TrackOfThrownStraws(const kalman_test::Track& thrown, double t0, double t0_err,
                           const std::vector<const DCDCTrackHit*>& unheld = {}) {
    std::vector<DCDCTrackHit*> straws;
    for (const DCDCTrackHit* hit : thrown.cdc_hits)
      straws.push_back(new DCDCTrackHit(*hit));
    DTrackWireBased& track = *tracks.front();
    track.ClearAssociatedObjects();
    for (const DCDCTrackHit* hit : straws)
      track.AddAssociatedObject(hit);
    for (const DCDCTrackHit* hit : unheld)
      track.AddAssociatedObject(hit);
    track.Ndof = static_cast<int>(straws.size() + unheld.size()) - 5;
    track.setCharge(thrown.q);
    track.setPosition(thrown.x0);
    track.setMomentum(kalman_test::Seed(thrown, 1.03));
    track.setT0(t0, t0_err, SYS_CDC);
    rt->Swim(thrown.x0, track.momentum(), thrown.q);
    std::vector<const DCDCTrackHit*> unused;
    loop.Get(unused)->CopyTo(straws);
  }
  void Publish() {
    std::vector<const DTrackWireBased*> unused;
    loop.Get(unused)->CopyTo(tracks);
  }
  std::vector<const DTrackTimeBased*> Tracks() {
    std::vector<const DTrackTimeBased*> tracks;
    loop.Get(tracks);
    return tracks;
  }

  std::unique_ptr<DApplication> app;
  mota::JEventLoop loop;
  DTrackTimeBased_factory* factory;
  std::unique_ptr<DReferenceTrajectory> rt;
  DVector3 p_true;
  CentralHits hits;
  std::vector<DTrackWireBased*> tracks;
  std::vector<DCDCTrackHit*> published_cdc;
  std::vector<std::unique_ptr<DCDCTrackHit>> unpublished_cdc;
  std::deque<DFDCWire> fdc_wires;
  std::deque<DFDCPseudo> fdc_points;
};

TEST(TimeBasedFactory, RefitsFromTheBestStartTimeAndFillsTheMissingHypotheses) {
  WireBasedEvent event;
  event.Publish();
  const auto tracks = event.Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  const double masses[] = {ParticleMass(PiPlus), ParticleMass(KPlus), ParticleMass(Proton)};
  std::set<const DReferenceTrajectory*> trajectories;
  for (size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_DOUBLE_EQ(tracks[i]->mass(), masses[i]);
    EXPECT_EQ(tracks[i]->candidateid, 1u);
    trajectories.insert(tracks[i]->rt);
  }
  EXPECT_EQ(trajectories.size(), 3u);

  const DTrackTimeBased* pion = tracks[0];
  ASSERT_EQ(pion->start_times.size(), 3u);
  EXPECT_EQ(pion->start_times[0].system, SYS_START);
  EXPECT_EQ(pion->start_times[1].system, SYS_TOF);
  EXPECT_EQ(pion->start_times[2].system, SYS_CDC);
  EXPECT_DOUBLE_EQ(pion->t0(), kSCTime);
  EXPECT_DOUBLE_EQ(pion->t0_err(), 0.3);
  EXPECT_EQ(pion->t0_detector(), SYS_START);
  EXPECT_DOUBLE_EQ(pion->time(), kSCTime);
  EXPECT_EQ(pion->dMCThrownMatchMyID, -1);
  EXPECT_EQ(pion->cdc_hit_usage.inner_layer, 1u);
  EXPECT_EQ(pion->cdc_hit_usage.outer_layer, event.hits.hits.size());
  // The drift times fix the momentum to the straws' resolution: 1% at 1 GeV/c.
  EXPECT_NEAR(pion->momentum().Mag(), 1.0, 0.01);
}

/// A start counter whose hit, 30 cm along the track, gives the start time of a track of the
/// trajectory's own mass and momentum: the hit's time less that flight.
class FlightTimingID : public NoMatchID {
 public:
  static constexpr double kHitTime = 4.0;  ///< ns
  static double Flight(double mass, double p) {
    return 30.0 * std::sqrt(1.0 + mass * mass / (p * p)) / 29.9792458;
  }
  bool MatchToSC(const DReferenceTrajectory* rt, const std::vector<const DSCHit*>&, double& t,
                 double& var, bool) const override {
    if (!rt || rt->Nswim_steps < 1) return false;
    t = kHitTime - Flight(rt->GetMass(), rt->swim_steps[0].mom.Mag());
    var = 0.09;
    return true;
  }
};

class FlightTimingIDFactory : public mota::JFactory<DParticleID> {
  jerror_t evnt(mota::JEventLoop*, int) override {
    _data.push_back(new FlightTimingID);
    SetFactoryFlag(PERSISTANT);
    return NOERROR;
  }
};

// The kaon and proton made from the pion's fit fly slower to the counter than the pion: each
// starts earlier, by the difference of the flights along its own trajectory.
TEST(TimeBasedFactory, HypothesesMadeFromAnotherMassStartFromTheirOwnFlight) {
  WireBasedEvent event({}, true, std::numeric_limits<size_t>::max(), nullptr,
                       new FlightTimingIDFactory);
  event.Publish();
  const auto tracks = event.Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  const DTrackTimeBased* pion = tracks[0];
  EXPECT_DOUBLE_EQ(pion->mass(), ParticleMass(PiPlus));
  for (const DTrackTimeBased* copy : {tracks[1], tracks[2]}) {
    ASSERT_NE(copy->rt, nullptr);
    ASSERT_GT(copy->rt->Nswim_steps, 0);
    const double own = FlightTimingID::kHitTime -
                       FlightTimingID::Flight(copy->mass(), copy->rt->swim_steps[0].mom.Mag());
    EXPECT_NEAR(copy->t0(), own, 1e-9) << copy->mass();
    EXPECT_DOUBLE_EQ(copy->time(), copy->t0());
    EXPECT_EQ(copy->t0_detector(), SYS_START);
    ASSERT_FALSE(copy->start_times.empty());
    EXPECT_DOUBLE_EQ(copy->start_times.front().t0, copy->t0());
  }
  // 0.1 ns for the kaon, 0.36 ns for the proton at 1 GeV/c.
  EXPECT_LT(tracks[1]->t0(), pion->t0() - 0.08);
  EXPECT_LT(tracks[2]->t0(), tracks[1]->t0() - 0.2);
}

// The hit selector can hand the fit only the straws the event holds: a fit of fewer than half
// of the wire-based track's straws is no time-based track, one of more than half is.
/// A fitter that fits all its hits well from the true start time, 0, and measures there a start
/// time of kFarStartTime from the chambers; fitted from any other start time it keeps a third of
/// the degrees of freedom at a worse chi-square.
class StartTimeFitter : public DTrackFitter {
 public:
  static constexpr double kFarStartTime = -24.0;  ///< ns
  explicit StartTimeFitter(mota::JEventLoop* loop) : DTrackFitter(loop) {}
  std::string Name() const override { return "StartTime"; }
  fit_status_t FitTrack() override {
    const bool true_start = std::fabs(input_params.t0()) < 0.5;
    fit_params = input_params;
    fit_params.setT0(kFarStartTime, 1.0, SYS_CDC);
    const int all = static_cast<int>(cdchits.size()) - 5;
    Ndof = true_start ? all : all / 3;
    chisq = true_start ? all : 3.0 * Ndof;
    cdchits_used_in_fit = cdchits;
    fdchits_used_in_fit = fdchits;
    return kFitSuccess;
  }
  double ChiSq(fit_type_t, DReferenceTrajectory*, double*, int*, std::vector<pull_t>*) override {
    return chisq;
  }
};

class StartTimeFitterFactory : public DToolFactory<DTrackFitter, StartTimeFitter> {
 public:
  const char* Tag() override { return "ALT1"; }
};

// The fit measures the start time again from its hits and is made once more from it; a start
// time far off, from which the hits fit worse, leaves the first fit standing.
TEST(TimeBasedFactory, AFarOffMeasuredStartTimeLeavesTheFirstFit) {
  WireBasedEvent event({}, true, std::numeric_limits<size_t>::max(), new StartTimeFitterFactory,
                       new NoMatchIDFactory);
  event.Publish();
  const auto tracks = event.Tracks();
  ASSERT_FALSE(tracks.empty());
  const int all = static_cast<int>(event.hits.hits.size()) - 5;
  for (const DTrackTimeBased* track : tracks)
    EXPECT_EQ(track->Ndof, all) << track->mass();
}

/// Measures the start time again from its straws, kMeasured with error kMeasuredError, whatever
/// it was given, and fits every hit; each fit's given start time and error is kept.
class MeasuringStartTimeFitter : public DTrackFitter {
 public:
  static constexpr double kMeasured = 0.4, kMeasuredError = 1.2;  ///< ns
  struct Given {
    double t0, t0_err;
  };
  static std::vector<Given>& Calls() {
    static std::vector<Given> calls;
    return calls;
  }
  explicit MeasuringStartTimeFitter(mota::JEventLoop* loop) : DTrackFitter(loop) {}
  std::string Name() const override { return "MeasuringStartTime"; }
  fit_status_t FitTrack() override {
    Calls().push_back({input_params.t0(), input_params.t0_err()});
    fit_params = input_params;
    fit_params.setT0(kMeasured, kMeasuredError, SYS_CDC);
    Ndof = static_cast<int>(cdchits.size()) - 5;
    chisq = Ndof;
    cdchits_used_in_fit = cdchits;
    fdchits_used_in_fit = fdchits;
    return kFitSuccess;
  }
  double ChiSq(fit_type_t, DReferenceTrajectory*, double*, int*, std::vector<pull_t>*) override {
    return chisq;
  }
};

class MeasuringStartTimeFitterFactory
    : public DToolFactory<DTrackFitter, MeasuringStartTimeFitter> {
 public:
  const char* Tag() override { return "ALT1"; }
};

// The refit from the start time the straws measured takes it with its error, and that start time
// counts as a parameter of the track: one degree of freedom fewer, while the number of hits
// matched to the generated particle still counts every measurement.
TEST(TimeBasedFactory, AFitFromItsOwnMeasuredStartTimeCountsItAsAParameter) {
  MeasuringStartTimeFitter::Calls().clear();
  WireBasedEvent event({}, true, std::numeric_limits<size_t>::max(),
                       new MeasuringStartTimeFitterFactory, new NoMatchIDFactory);
  std::deque<DCDCHit> reco, truth;
  for (DCDCTrackHit* hit : event.published_cdc) {
    truth.emplace_back().itrack = 5;
    reco.emplace_back().AddAssociatedObject(&truth.back());
    hit->AddAssociatedObject(&reco.back());
  }
  DMCThrown particle;
  particle.myid = 5;
  particle.setCharge(1.0);
  particle.setMass(kPionMass);
  particle.setMomentum(event.p_true);
  std::vector<DMCThrown*> throwns{new DMCThrown(particle)};
  std::vector<const DMCThrown*> unused;
  event.loop.Get(unused, "FinalState")->CopyTo(throwns);
  event.Publish();
  const auto tracks = event.Tracks();
  ASSERT_FALSE(tracks.empty());
  const int hits = static_cast<int>(event.published_cdc.size());
  for (const DTrackTimeBased* track : tracks) {
    SCOPED_TRACE(testing::Message() << "mass " << track->mass());
    EXPECT_EQ(track->Ndof, hits - 6);
    EXPECT_DOUBLE_EQ(track->t0(), MeasuringStartTimeFitter::kMeasured);
    EXPECT_EQ(track->dMCThrownMatchMyID, 5);
    EXPECT_EQ(track->dNumHitsMatchedToThrown, hits);
  }
  const auto& calls = MeasuringStartTimeFitter::Calls();
  const bool refitted = std::any_of(calls.begin(), calls.end(), [](const auto& given) {
    return given.t0 == MeasuringStartTimeFitter::kMeasured &&
           given.t0_err == MeasuringStartTimeFitter::kMeasuredError;
  });
  EXPECT_TRUE(refitted);
}

TEST(TimeBasedFactory, AFitOfFewerThanHalfOfTheTracksHitsIsNoTrack) {
  const size_t all = WireBasedEvent().hits.hits.size();
  ASSERT_GE(all, 20u);
  const struct {
    size_t published;
    bool kept;
  } cases[] = {{all / 3, false}, {all / 2 - 1, false}, {all / 2 + 3, true}};
  for (const auto& c : cases) {
    WireBasedEvent event({}, true, c.published);
    event.Publish();
    const auto tracks = event.Tracks();
    EXPECT_EQ(!tracks.empty(), c.kept) << c.published << " of " << all << " straws";
    for (const DTrackTimeBased* track : tracks)
      EXPECT_GE(2 * (track->Ndof + 5), static_cast<int>(all));
  }
}

// A wire-based fit that settled on a wrong track keeps a few of its candidate's straws, and a
// time-based fit of those few describes them well: it is no track when the candidate held more
// than twice as many straws, and one when it held fewer. A slow track that curls on through the
// end plate leaves its candidate forward hits of later turns, which a fit of its central arms
// does not reach: they do not count against it.
TEST(TimeBasedFactory, AFitOfFewerThanHalfOfTheCandidatesHitsIsNoTrack) {
  const size_t all = WireBasedEvent().hits.hits.size();
  ASSERT_GE(all, 20u);
  const size_t kept = all / 3;
  const struct {
    size_t candidate_straws, candidate_forward_hits;
    bool kept;
  } cases[] = {{all, 0, false}, {2 * kept + 1, 0, false}, {2 * kept, 0, true},
               {kept, 0, true}, {kept, 3 * kept, true},   {2 * kept + 1, 3 * kept, false}};
  for (const auto& c : cases) {
    WireBasedEvent event({"-PTRKFIT:USE_HITS_FROM_WIREBASED_FIT=1"});
    DTrackCandidate candidate;
    for (size_t i = 0; i < c.candidate_straws; ++i)
      candidate.AddAssociatedObject(event.published_cdc[i]);
    DFDCWire wire;
    wire.layer = 1;
    std::deque<DFDCPseudo> later_turns(c.candidate_forward_hits);
    for (DFDCPseudo& point : later_turns) {
      point.wire = &wire;
      candidate.AddAssociatedObject(&point);
    }
    DTrackWireBased& track = *event.tracks.front();
    track.ClearAssociatedObjects();
    for (size_t i = 0; i < kept; ++i)
      track.AddAssociatedObject(event.published_cdc[i]);
    track.AddAssociatedObject(&candidate);
    track.Ndof = static_cast<int>(kept) - 5;
    event.Publish();
    const auto tracks = event.Tracks();
    EXPECT_EQ(!tracks.empty(), c.kept)
        << kept << " of the candidate's " << c.candidate_straws << " straws and "
        << c.candidate_forward_hits << " forward hits";
    for (const DTrackTimeBased* fitted : tracks)
      EXPECT_EQ(fitted->Ndof + 5, static_cast<int>(kept));
  }
}

TEST(TimeBasedFactory, ForwardBypassCopiesForwardTracksAndFitsTheOthers) {
  WireBasedEvent event({"-PTRKFIT:BYPASS_TB_FOR_FORWARD_TRACKS=1"});
  event.AddForwardTrack();
  event.Publish();
  const auto tracks = event.Tracks();
  // Each candidate's pion with the kaon and proton made from it.
  ASSERT_EQ(tracks.size(), 6u);
  for (const DTrackTimeBased* track : tracks) {
    if (track->candidateid == 1) {
      EXPECT_EQ(track->start_times.size(), 3u) << "the central track is fitted";
    } else {
      EXPECT_TRUE(track->start_times.empty()) << "the forward track is copied";
      EXPECT_FLOAT_EQ(track->chisq, 3.5f);
      EXPECT_EQ(track->trackid, event.tracks[1]->id);
    }
  }
}

TEST(TimeBasedFactory, TheCandidateWithFewerSharedHitsIsAClone) {
  // Each track is refitted on its own hits: 28 straws against the same 27.
  WireBasedEvent event({"-PTRKFIT:USE_HITS_FROM_WIREBASED_FIT=1"});
  event.AddTrackWithoutLastStraw();
  event.Publish();
  const auto tracks = event.Tracks();
  ASSERT_EQ(tracks.size(), 3u);  // the survivor's pion, kaon and proton
  for (const DTrackTimeBased* track : tracks)
    EXPECT_EQ(track->candidateid, 1u);
}

// A positive candidate whose proton hypothesis comes back negative (its hits are those of a
// negative track) gets twins of the other charge, but never an antiproton, which no negative
// hypothesis lists. One all of whose fits come back negative, as a stiff track's do when the
// finder took its sign wrong, is a negative track: its pion and kaon stand, and its proton goes.
TEST(TimeBasedFactory, AFlippedProtonHypothesisLeavesNoAntiproton) {
  const struct {
    bool all_negative;
    std::set<std::pair<double, double>> published;  ///< (charge, mass)
  } cases[] = {
      {false,
       {{1.0, ParticleMass(PiPlus)},
        {1.0, ParticleMass(KPlus)},
        {1.0, ParticleMass(Proton)},
        {-1.0, ParticleMass(PiPlus)},
        {-1.0, ParticleMass(KPlus)}}},
      {true, {{-1.0, ParticleMass(PiPlus)}, {-1.0, ParticleMass(KPlus)}}},
  };
  for (const auto& c : cases) {
    WireBasedEvent event({"-PTRKFIT:USE_HITS_FROM_WIREBASED_FIT=1"});
    std::mt19937 rng(37);
    CentralHits negative =
        MakeCentralHits(HelixTruth(kVertex, event.p_true, -1.0, 2.0), ParticleMass(Proton), rng);
    std::vector<DTrackWireBased*> flipped;
    for (double mass : {ParticleMass(PiPlus), ParticleMass(KPlus), ParticleMass(Proton)}) {
      if (!c.all_negative && mass < 0.9) continue;
      flipped.push_back(new DTrackWireBased(*event.tracks.front()));
      flipped.back()->setMass(mass);
    }
    if (c.all_negative) {
      delete event.tracks.front();
      event.tracks.clear();
    }
    for (DTrackWireBased* track : flipped) {
      track->ClearAssociatedObjects();
      track->setCharge(-1.0);
      for (const DCDCTrackHit* hit : negative.hits)
        track->AddAssociatedObject(hit);
      event.tracks.push_back(track);
    }
    event.Publish();
    std::set<std::pair<double, double>> published;
    for (const DTrackTimeBased* track : event.Tracks())
      published.insert({track->charge(), track->mass()});
    EXPECT_EQ(published, c.published) << (c.all_negative ? "all negative" : "proton negative");
  }
}

/// The Kalman fitter, the time-based pass's own, in the place of the least-squares one.
class KalmanFitterFactory : public DToolFactory<DTrackFitter, DTrackFitterKalmanSIMD_ALT1> {
 public:
  const char* Tag() override { return "ALT1"; }
};

// The finder does not measure the charge of a stiff track, and the wire-based fit keeps the sign
// it is given. Pions of 8 GeV/c across the chamber whose wire-based tracks have the other charge
// and 1.5 times their momentum: of 150 such tracks of this seed, fitted from that sign alone,
// these three settle on the wrong charge through a part of their straws. Each is fitted with its
// own charge, within 20% of its momentum.
TEST(TimeBasedFactory, AStiffTrackOfTheWrongChargeIsFittedWithItsOwn) {
  kalman_test::Detector detector(2.0);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  const std::set<int> settled_wrong = {56, 71, 138};
  for (int i = 0; i <= *settled_wrong.rbegin(); ++i) {
    kalman_test::Track thrown =
        kalman_test::Thrown(8.0, (60.0 + i % 3 * 30.0) * M_PI / 180.0, azimuth(rng), 1.0);
    kalman_test::MakeHits(detector, thrown, rng);
    if (!settled_wrong.count(i)) continue;
    WireBasedEvent event({"-PTRKFIT:USE_HITS_FROM_WIREBASED_FIT=1"}, true,
                         std::numeric_limits<size_t>::max(), new KalmanFitterFactory,
                         new NoMatchIDFactory);
    DTrackWireBased& track = *event.tracks.front();
    track.ClearAssociatedObjects();
    track.setCharge(-1.0);
    track.setPosition(thrown.x0);
    track.setMomentum(1.5 * thrown.p0);
    track.Ndof = static_cast<int>(thrown.cdc_hits.size()) - 5;
    for (const DCDCTrackHit* hit : thrown.cdc_hits)
      track.AddAssociatedObject(hit);
    event.Publish();
    int pions = 0;
    for (const DTrackTimeBased* fit : event.Tracks()) {
      if (fit->mass() > 0.2) continue;
      pions++;
      EXPECT_GT(fit->charge(), 0.0) << "track " << i;
      EXPECT_NEAR(fit->momentum().Mag(), 8.0, 1.6) << "track " << i;
    }
    EXPECT_EQ(pions, 1) << "track " << i;
  }
}

// A positive candidate whose proton fit comes back negative gets twins of the other charge of
// each fit, and fills in its kaon from its pion: each carries the tracking parameters of the fit
// it comes from, at the same point and in the same direction, with a curvature of its own charge
// and momentum, as a reader of a stored track computes it from them.
TEST(TimeBasedFactory, HypothesesMadeFromAnotherFitCurveWithTheirOwnChargeAndMomentum) {
  kalman_test::Detector detector(2.0);
  std::mt19937_64 rng(13);
  kalman_test::Track positive = kalman_test::Thrown(1.0, 80.0 * M_PI / 180.0, 0.4, 1.0);
  kalman_test::Track negative = kalman_test::Thrown(1.0, 80.0 * M_PI / 180.0, 0.4, -1.0);
  kalman_test::MakeHits(detector, positive, rng);
  kalman_test::MakeHits(detector, negative, rng);
  WireBasedEvent event({"-PTRKFIT:USE_HITS_FROM_WIREBASED_FIT=1"}, true,
                       std::numeric_limits<size_t>::max(), new KalmanFitterFactory,
                       new NoMatchIDFactory);
  const auto of_thrown = [](DTrackWireBased& track, const kalman_test::Track& thrown) {
    track.ClearAssociatedObjects();
    track.setCharge(thrown.q);
    track.setPosition(thrown.x0);
    track.setMomentum(kalman_test::Seed(thrown, 1.03));
    track.Ndof = static_cast<int>(thrown.cdc_hits.size()) - 5;
    for (const DCDCTrackHit* hit : thrown.cdc_hits)
      track.AddAssociatedObject(hit);
  };
  of_thrown(*event.tracks.front(), positive);
  auto* proton = new DTrackWireBased(*event.tracks.front());
  proton->setMass(ParticleMass(Proton));
  of_thrown(*proton, negative);
  event.tracks.push_back(proton);
  event.Publish();
  std::set<std::pair<double, double>> published;  // (charge, mass)
  for (const DTrackTimeBased* track : event.Tracks()) {
    published.insert({track->charge(), track->mass()});
    ASSERT_FALSE(track->forwardParmFlag());
    EXPECT_NEAR(track->TrackingStateVector()[0], track->charge() / track->momentum().Perp(), 1e-9)
        << track->charge() << " " << track->mass();
  }
  const std::set<std::pair<double, double>> expected = {{1.0, ParticleMass(PiPlus)},
                                                        {1.0, ParticleMass(KPlus)},
                                                        {1.0, ParticleMass(Proton)},
                                                        {-1.0, ParticleMass(PiPlus)},
                                                        {-1.0, ParticleMass(KPlus)}};
  EXPECT_EQ(published, expected);
}

// Six pions of 1 GeV/c at 40-120 degrees in 2 T, each with a noise pulse on a straw along the
// track `lead` ns before the track's start, which makes it the wire-based track's earliest hit;
// `judge` sees each pion's time-based pion fit, of which there must be one.
template <typename Judge>
void ForEachPionAfterANoisePulse(double lead, unsigned seed, Judge judge) {
  kalman_test::Detector detector(2.0);
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "track " << i);
    kalman_test::Track thrown =
        kalman_test::Thrown(1.0, (40.0 + 16.0 * i) * M_PI / 180.0, 0.9 * i, i % 2 ? 1.0 : -1.0);
    kalman_test::MakeHits(detector, thrown, rng);
    WireBasedEvent event({}, true, std::numeric_limits<size_t>::max(), new KalmanFitterFactory,
                         new NoMatchIDFactory);
    DCDCTrackHit noise(*thrown.cdc_hits[thrown.cdc_hits.size() / 2]);
    noise.tdrift = static_cast<float>(thrown.t0 - lead);
    event.TrackOfThrownStraws(thrown, noise.tdrift, 4.0, {&noise});
    event.Publish();
    int pions = 0;
    for (const DTrackTimeBased* fit : event.Tracks()) {
      if (fit->mass() > 0.2) continue;
      pions++;
      judge(*fit, thrown);
    }
    EXPECT_EQ(pions, 1);
  }
}

// A noise pulse on a straw along the track, 90 ns before the track's start, is the wire-based
// track's earliest hit, and the chambers' own start time made from it stands 90 ns early. The hit
// selector, which weighs drift distances, leaves the pulse out of the time-based fit (here the
// event does not hold it). From that start time every drift distance came out long: five of
// these six fits failed, the other kept 17 of 25 straws. Pions of 1 GeV/c are fitted as their
// straws measure them, to 3% (about three of their widths), with all but a few of their straws.
TEST(TimeBasedFactory, ANoisePulseBeforeTheTrackDoesNotSetItsStartTime) {
  ForEachPionAfterANoisePulse(
      90.0, 5, [](const DTrackTimeBased& fit, const kalman_test::Track& thrown) {
        SCOPED_TRACE(testing::Message()
                     << "start time " << fit.t0() - thrown.t0 << " ns from the thrown one");
        EXPECT_NEAR(fit.momentum().Mag(), 1.0, 0.03);
        EXPECT_GE(fit.Ndof + 5 + 3, static_cast<int>(thrown.cdc_hits.size()));
      });
}

// A noise pulse on a straw along the track, 35 ns before the track's start, is the wire-based
// track's earliest hit, and the chambers' own start time made from it stands 35 ns early: less
// than a pulse far before every hit (kEarliestHitLead), so that nothing sets it aside, while the
// hit selector leaves the pulse out of the time-based fit (the event does not hold it). The
// fit's straws measure the start time again; where they measure it only to more than the
// chambers' 5 ns (one of these six pions of 1 GeV/c), the chambers' time would stand, 35 ns
// early, though the measurement disagrees with it by more than three of their combined errors.
// Each pion's start time lies within three of its errors of the thrown one.
TEST(TimeBasedFactory, AStartTimeTheStrawsContradictGivesWayToTheirOwn) {
  constexpr double kNoiseLead = 35.0;  ///< ns before the thrown start time
  ForEachPionAfterANoisePulse(
      kNoiseLead, 11, [](const DTrackTimeBased& fit, const kalman_test::Track& thrown) {
        SCOPED_TRACE(testing::Message() << "start time " << fit.t0() - thrown.t0 << " +- "
                                        << fit.t0_err() << " ns from the thrown one");
        EXPECT_LT(std::fabs(fit.t0() - thrown.t0), 3.0 * fit.t0_err());
        EXPECT_NEAR(fit.momentum().Mag(), 1.0, 0.03);
      });
}

// A hit comes no earlier than its track passes the wire, and no drift time is negative: the
// start time of the chambers is never later than the earliest straw a fit describes. Here the
// wire-based track's start time is 40 ns late, as when its earliest straw was one of a later
// turn, and the time-based fit measures its own from the straws' distances to about 4 ns. That
// measurement came out after the earliest fitted straw in 4 of these 20 pions of 1 GeV/c, by up
// to 4 ns, and in one more the fit's measurement, wider than the chambers' 5 ns, left the
// wire-based time itself standing, 38 ns after that straw. Every pion is fitted, with a start
// time its straws allow.
TEST(TimeBasedFactory, NoChamberStartTimeComesAfterTheEarliestFittedStraw) {
  constexpr double kLate = 40.0;  ///< ns
  kalman_test::Detector detector(2.0);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20; ++i) {
    kalman_test::Track thrown =
        kalman_test::Thrown(1.0, (40.0 + 4.0 * i) * M_PI / 180.0, 0.7 * i, i % 2 ? 1.0 : -1.0);
    kalman_test::MakeHits(detector, thrown, rng);
    WireBasedEvent event({}, true, std::numeric_limits<size_t>::max(), new KalmanFitterFactory,
                         new NoMatchIDFactory);
    event.TrackOfThrownStraws(thrown, thrown.t0 + kLate, 5.0);
    event.Publish();
    int pions = 0;
    for (const DTrackTimeBased* fit : event.Tracks()) {
      if (fit->mass() > 0.2) continue;
      pions++;
      const double earliest = track_hits::EarliestTime(track_hits::Direct<DCDCTrackHit>(fit),
                                                       std::vector<const DFDCPseudo*>());
      SCOPED_TRACE(testing::Message() << "track " << i << ", start time " << fit->t0() - thrown.t0
                                      << " +- " << fit->t0_err() << " ns from the thrown one");
      EXPECT_LE(fit->t0(), earliest);
      EXPECT_NEAR(fit->momentum().Mag(), 1.0, 0.05);
    }
    EXPECT_EQ(pions, 1) << "track " << i;
  }
}

TEST(TimeBasedFactory, WithoutIdentificationNothingIsFitted) {
  WireBasedEvent event({}, false);
  event.Publish();
  EXPECT_TRUE(event.Tracks().empty());
}

TEST(TimeBasedFactory, TruthFigureOfMeritFindsTheParticleByItsIdentifier) {
  WireBasedEvent event;
  event.Publish();
  // The track's hits were made by generated particle 5, listed first.
  std::deque<DCDCHit> reco, truth;
  for (const DCDCTrackHit* hit : event.hits.hits) {
    DCDCHit& t = truth.emplace_back();
    t.itrack = 5;
    DCDCHit& r = reco.emplace_back();
    r.AddAssociatedObject(&t);
    const_cast<DCDCTrackHit*>(hit)->AddAssociatedObject(&r);
  }
  DTrackTimeBased track;
  track.setCharge(1.0);
  track.setMass(kPionMass);
  DVector3 p;
  p.SetMagThetaPhi(1.0, 1.2, M_PI - 0.001);
  track.setMomentum(p);
  for (const DCDCTrackHit* hit : event.hits.hits)
    track.AddAssociatedObject(hit);

  DMCThrown particle5, particle1;
  particle5.myid = 5;
  particle5.setCharge(1.0);
  particle5.setMass(kPionMass);
  DVector3 g;
  g.SetMagThetaPhi(1.0, 1.2, -M_PI + 0.001);  // 2 mrad away across the seam
  particle5.setMomentum(g);
  particle1.myid = 1;
  particle1.setCharge(-1.0);
  particle1.setMomentum(DVector3(0.0, 1.0, 0.0));
  std::vector<const DMCThrown*> throwns{&particle5, &particle1};

  double f = 0.0;
  EXPECT_EQ(event.factory->GetThrownIndex(throwns, &track, f), 5);
  EXPECT_DOUBLE_EQ(f, 1.0);
  // chisq = (2 mrad / 20 mrad)^2 = 0.01 for three degrees of freedom.
  EXPECT_NEAR(event.factory->GetTruthMatchingFOM(0, &track, throwns), TMath::Prob(0.01, 3), 1e-6);
}

}  // namespace
