// The reaction-independent actions on injected tracks, showers, hits, matches and vertices.
#include "HistogramTestKit.h"

#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALShower.h>
#include <CDC/DCDCHit.h>
#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <PID/DVertex.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>

#include <TAxis.h>
#include <TH2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

namespace {

/// Every object kind the reaction-independent actions read, for one event, owned here and
/// handed to the loop's containers.
class DetectorEvent {
  // First, so that it exists when the members below are made.
  std::vector<std::unique_ptr<mota::JObject>> objects_;

 public:
  /// Event `index` of a series: the detectors that time the tracks rotate with it.
  explicit DetectorEvent(size_t index) {
    const DetectorSystem_t kTiming[] = {SYS_TOF, SYS_BCAL, SYS_FCAL};
    const double target_z = hist_test::TargetZ();
    // (type, time-based confidence level, matched to the outer detectors)
    const std::vector<std::tuple<Particle_t, double, bool>> tracks = {
        {PiPlus, 0.99, true},  {KPlus, 0.5, true},   {Proton, 1e-9, true},
        {PiMinus, 0.99, true}, {KMinus, 1e-9, true}, {PiPlus, 0.5, false}};
    for (size_t i = 0; i < tracks.size(); ++i) {
      const Particle_t pid = std::get<0>(tracks[i]);
      const DVector3 momentum(0.1 * (i + 1), 0.2, 1.0 + 0.3 * i);
      const DVector3 position(0.1, -0.1, target_z + i);
      auto* wire = Make<DTrackWireBased>(wire_based);
      hist_test::SetKinematics(*wire, pid, momentum, position);
      wire->FOM = 0.5;
      auto* fit = Make<DTrackTimeBased>(time_based);
      hist_test::SetKinematics(*fit, pid, momentum, position, 0.5);
      fit->FOM = std::get<1>(tracks[i]);
      fit->trackid = wire->id;
      fit->ddEdx_CDC = 2.0e-6;
      fit->dNumHitsUsedFordEdx_CDC = 10;
      fit->ddx_CDC = 20.0;
      fit->ddEdx_FDC = 3.0e-6;
      fit->dNumHitsUsedFordEdx_FDC = 8;
      fit->ddx_FDC = 10.0;
      auto* candidate = Make<DTrackCandidate>(candidates);
      hist_test::SetKinematics(*candidate, pid, momentum, position);

      auto* hypothesis = Make<DChargedTrackHypothesis>(hypotheses);
      hist_test::SetKinematics(*hypothesis, pid, momentum, position, 0.5);
      hypothesis->setT0(0.0, 0.2, SYS_RF);
      hypothesis->setT1(15.0, 0.2, kTiming[(index + i) % 3]);
      hypothesis->setPathLength(400.0, 1.0);
      hypothesis->dFOM = 0.5;
      hypothesis->AddAssociatedObject(fit);
      auto* charged = Make<DChargedTrack>(charged_tracks);
      charged->dChargedTrackHypotheses.push_back(hypothesis);
      if (std::get<2>(tracks[i])) {
        Match(hypothesis, fit, *matches);
        Match(nullptr, wire, *wire_matches);
      }
      vertex->dKinFitPulls[fit] = {{d_PxPull, 0.5}, {d_PyPull, -0.5}, {d_PzPull, 0.1},
                                   {d_XxPull, 1.0}, {d_XyPull, -1.0}, {d_XzPull, 0.2}};
    }
    // A barrel and a forward shower that no track matched, with their photon and neutron
    // readings.
    const std::pair<DetectorSystem_t, Particle_t> neutrals[] = {{SYS_BCAL, Gamma},
                                                                {SYS_FCAL, Neutron}};
    for (const auto& neutral : neutrals) {
      auto* shower = Make<DNeutralShower>(neutral_showers);
      shower->dDetectorSystem = neutral.first;
      shower->dEnergy = 1.2;
      const DVector3 at =
          neutral.first == SYS_BCAL ? DVector3(65.0, 0.0, 200.0) : DVector3(20.0, 30.0, 620.0);
      shower->dSpacetimeVertex.SetXYZT(at.X(), at.Y(), at.Z(), 20.0);
      if (neutral.first == SYS_BCAL) {
        auto* bcal = Make<DBCALShower>(bcal_showers);
        bcal->E = 1.2f;
        bcal->z = 200.0f;
        bcal->x = 65.0f;
        shower->AddAssociatedObject(bcal);
        matches->Set_DistanceToNearestTrack(bcal, 0.1, 12.0);
      } else {
        auto* fcal = Make<DFCALShower>(fcal_showers);
        fcal->fEnergy = 1.2;
        fcal->fPosition.SetXYZ(20.0, 30.0, 620.0);
        shower->AddAssociatedObject(fcal);
        matches->Set_DistanceToNearestTrack(fcal, 25.0);
      }
      auto* reading = Make<DNeutralParticleHypothesis>(neutral_hypotheses);
      hist_test::SetKinematics(*reading, neutral.second, at.Unit() * 1.2,
                               DVector3(0.0, 0.0, target_z), 0.0);
      reading->setT0(0.0, 0.2, SYS_RF);
      reading->setT1(20.0, 0.3, neutral.first);
      reading->setPathLength(at.Mag(), 1.0);
      reading->dFOM = 0.3f;
      auto* particle = Make<DNeutralParticle>(neutral_particles);
      particle->dNeutralParticleHypotheses.push_back(reading);
      particle->dNeutralShower = shower;
    }
    auto* point = Make<DTOFPoint>(tof_points);
    point->pos.SetXYZ(10.0, -20.0, 600.0);
    point->dE = 0.005f;
    Make<DTOFPaddleHit>(paddle_hits);
    auto* hit = Make<DSCHit>(sc_hits);
    hit->sector = 7;
    hit->dE = 0.002f;
    auto* beam = Make<DBeamPhoton>(beams);
    hist_test::SetKinematics(*beam, Gamma, DVector3(0.0, 0.0, 8.5), DVector3(0, 0, target_z));
    vertex->dSpacetimeVertex.SetXYZT(0.05, -0.05, target_z + 1.0, 0.3);
    vertex->dKinFitNDF = 3;
    vertex->dKinFitChiSq = 2.5;
    bunch->dTime = 0.0;
    bunch->dTimeSource = SYS_RF;
  }

  /// Hands everything to `loop`'s containers.
  void Supply(hist_test::Loop& loop) const {
    hist_test::ObjectSource& source = loop.source;
    source.Set("DTrackWireBased", wire_based);
    source.Set("DTrackTimeBased", time_based);
    source.Set("DTrackCandidate", candidates);
    source.Set("DChargedTrack", charged_tracks);
    source.Set("DChargedTrack:PreSelect",
               std::vector<DChargedTrack*>(charged_tracks.begin(), charged_tracks.begin() + 3));
    source.Set("DNeutralParticle", neutral_particles);
    source.Set("DNeutralParticle:PreSelect", neutral_particles);
    source.Set("DNeutralShower", neutral_showers);
    source.Set("DBCALShower", bcal_showers);
    source.Set("DFCALShower", fcal_showers);
    source.Set("DTOFPoint", tof_points);
    source.Set("DTOFPaddleHit", paddle_hits);
    source.Set("DSCHit", sc_hits);
    source.Set("DBeamPhoton", beams);
    source.Set("DDetectorMatches", std::vector<DDetectorMatches*>{matches});
    source.Set("DDetectorMatches:WireBased", std::vector<DDetectorMatches*>{wire_matches});
    source.Set("DVertex", std::vector<DVertex*>{vertex});
    source.Set("DEventRFBunch", std::vector<DEventRFBunch*>{bunch});
    source.Set("DCDCHit", std::vector<const mota::JObject*>{&cdc_hit});
    source.Set("DFDCHit", std::vector<const mota::JObject*>{&fdc_hit});
    source.Set("DTOFHit", std::vector<const mota::JObject*>{&tof_hit});
    source.Set("DBCALHit", std::vector<const mota::JObject*>{&bcal_hit});
    source.Set("DFCALHit", std::vector<const mota::JObject*>{&fcal_hit});
    source.Set("DTAGHHit", std::vector<const mota::JObject*>{&tagh_hit});
    source.Set("DTAGMHit", std::vector<const mota::JObject*>{&tagm_hit});
    source.Set("DRFDigiTime", std::vector<const mota::JObject*>{&rf_time});
    source.Set("DRFTDCDigiTime", std::vector<const mota::JObject*>{&rf_tdc_time});
  }

  std::vector<DTrackWireBased*> wire_based;
  std::vector<DTrackTimeBased*> time_based;
  std::vector<DTrackCandidate*> candidates;
  std::vector<DChargedTrackHypothesis*> hypotheses;
  std::vector<DChargedTrack*> charged_tracks;
  std::vector<DNeutralShower*> neutral_showers;
  std::vector<DNeutralParticleHypothesis*> neutral_hypotheses;
  std::vector<DNeutralParticle*> neutral_particles;
  std::vector<DBCALShower*> bcal_showers;
  std::vector<DFCALShower*> fcal_showers;
  std::vector<DTOFPoint*> tof_points;
  std::vector<DTOFPaddleHit*> paddle_hits;
  std::vector<DSCHit*> sc_hits;
  std::vector<DBeamPhoton*> beams;
  DDetectorMatches* matches = Keep<DDetectorMatches>();
  DDetectorMatches* wire_matches = Keep<DDetectorMatches>();
  DVertex* vertex = Keep<DVertex>();
  DEventRFBunch* bunch = Keep<DEventRFBunch>();
  DCDCHit cdc_hit;
  DFDCHit fdc_hit;
  DTOFHit tof_hit;
  DBCALHit bcal_hit;
  DFCALHit fcal_hit;
  DTAGHHit tagh_hit;
  DTAGMHit tagm_hit;
  DRFDigiTime rf_time;
  DRFTDCDigiTime rf_tdc_time;

 private:
  template <class T>
  T* Keep() {
    objects_.push_back(std::make_unique<T>());
    return static_cast<T*>(objects_.back().get());
  }
  template <class T>
  T* Make(std::vector<T*>& list) {
    list.push_back(Keep<T>());
    return list.back();
  }
  /// A match of `track` to a new shower in each calorimeter, a time-of-flight point and a
  /// start-counter hit; also recorded on `hypothesis` when given.
  void Match(DChargedTrackHypothesis* hypothesis, const DKinematicData* track,
             DDetectorMatches& table) {
    auto* bcal = Make<DBCALShower>(bcal_showers);
    bcal->E = 0.4f;
    bcal->z = 300.0f;
    bcal->y = 60.0f;
    auto* fcal = Make<DFCALShower>(fcal_showers);
    fcal->fEnergy = 0.6;
    auto* point = Make<DTOFPoint>(tof_points);
    auto* hit = Make<DSCHit>(sc_hits);
    DBCALShowerMatchParams bcal_match;
    bcal_match.dTrack = track;
    bcal_match.dBCALShower = bcal;
    bcal_match.dx = 8.0;
    DFCALShowerMatchParams fcal_match;
    fcal_match.dTrack = track;
    fcal_match.dFCALShower = fcal;
    fcal_match.dx = 20.0;
    DTOFHitMatchParams tof_match;
    tof_match.dTrack = track;
    tof_match.dTOFPoint = point;
    tof_match.dEdx = 0.002;
    DSCHitMatchParams sc_match;
    sc_match.dTrack = track;
    sc_match.dSCHit = hit;
    sc_match.dEdx = 0.003;
    sc_match.dHitEnergy = 0.001;
    sc_match.dDeltaPhiToHit = 0.05;
    table.Add_Match(track, bcal, bcal_match);
    table.Add_Match(track, fcal, fcal_match);
    table.Add_Match(track, point, tof_match);
    table.Add_Match(track, hit, sc_match);
    if (hypothesis == nullptr) return;
    hypothesis->Set_BCALShowerMatchParams(bcal_match);
    hypothesis->Set_FCALShowerMatchParams(fcal_match);
    hypothesis->Set_TOFHitMatchParams(tof_match);
    hypothesis->Set_SCHitMatchParams(sc_match);
  }
};

/// One of each reaction-independent action.
std::vector<std::unique_ptr<DAnalysisAction>> AllActions() {
  std::vector<std::unique_ptr<DAnalysisAction>> actions;
  actions.emplace_back(new DHistogramAction_DetectedParticleKinematics);
  actions.emplace_back(new DHistogramAction_TrackMultiplicity);
  actions.emplace_back(new DHistogramAction_NumReconstructedObjects);
  actions.emplace_back(new DHistogramAction_DetectorMatchParams);
  actions.emplace_back(new DHistogramAction_Neutrals);
  actions.emplace_back(new DHistogramAction_DetectorPID);
  actions.emplace_back(new DHistogramAction_DetectorMatching);
  actions.emplace_back(new DHistogramAction_Reconstruction);
  actions.emplace_back(new DHistogramAction_ObjectMemory);
  actions.emplace_back(new DHistogramAction_EventVertex);
  return actions;
}

// Each action books its histograms under "Independent" and three injected events fill every
// one; the histograms outlive the actions.
TEST(IndependentHistograms, EveryBookedHistogramIsFilledAndOutlivesItsAction) {
  hist_test::Loop loop;
  loop.get()->AddFactory(new DParticleCombo_factory_PreKinFit());
  std::vector<std::unique_ptr<DetectorEvent>> events;
  for (size_t i = 0; i < 3; ++i)
    events.push_back(std::make_unique<DetectorEvent>(i));
  loop.Event(1);
  auto actions = AllActions();
  for (auto& action : actions)
    action->Initialize(loop.get());
  for (size_t i = 0; i < events.size(); ++i) {
    events[i]->Supply(loop);
    loop.Event(i + 1);
    for (auto& action : actions)
      hist_test::Run(*action, loop.get(), {});
  }
  const auto histograms = hist_test::HistogramsBelow("Independent");
  std::set<std::string> directories;
  for (const auto& entry : histograms) {
    SCOPED_TRACE(entry.first);
    EXPECT_GT(entry.second->GetEntries(), 0.0);
    directories.insert(entry.first.substr(0, entry.first.find('/', 12)));
  }
  EXPECT_EQ(directories.size(), 10u);
  actions.clear();
  for (const auto& entry : hist_test::HistogramsBelow("Independent")) {
    SCOPED_TRACE(entry.first);
    EXPECT_GT(entry.second->GetEntries(), 0.0);
  }
  EXPECT_EQ(hist_test::HistogramsBelow("Independent").size(), histograms.size());
}

/// Every bin and the entries of every histogram under "Independent".
std::map<std::string, std::vector<double>> IndependentContents() {
  std::map<std::string, std::vector<double>> contents;
  for (const auto& entry : hist_test::HistogramsBelow("Independent")) {
    std::vector<double>& bins = contents[entry.first];
    for (int bin = 0; bin < entry.second->GetNcells(); ++bin)
      bins.push_back(entry.second->GetBinContent(bin));
    bins.push_back(entry.second->GetEntries());
  }
  return contents;
}

/// Twelve events on `num_threads` threads, event i on thread i mod num_threads, each thread
/// with its own loop and actions.
void RunOnThreads(size_t num_threads) {
  constexpr size_t kNumEvents = 12;
  std::vector<std::unique_ptr<hist_test::Loop>> loops;
  for (size_t t = 0; t < num_threads; ++t)
    loops.push_back(std::make_unique<hist_test::Loop>());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < num_threads; ++t) {
    threads.emplace_back([t, num_threads, &loops] {
      hist_test::Loop& loop = *loops[t];
      loop.Event(1);
      auto actions = AllActions();
      for (auto& action : actions)
        action->Initialize(loop.get());
      for (size_t i = t; i < kNumEvents; i += num_threads) {
        const DetectorEvent event(i);
        event.Supply(loop);
        loop.Event(i + 1);
        for (auto& action : actions)
          hist_test::Run(*action, loop.get(), {});
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
}

TEST(IndependentHistograms, FourThreadsFillAsOne) {
  hist_test::ResetHistograms();
  RunOnThreads(1);
  const auto one_thread = IndependentContents();
  hist_test::ResetHistograms();
  RunOnThreads(4);
  const auto four_threads = IndependentContents();
  ASSERT_EQ(four_threads.size(), one_thread.size());
  for (const auto& entry : one_thread) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(four_threads.at(entry.first), entry.second);
  }
}

// Counts land in the bins of their kinds; a summary file's events fill no hit-level count, and
// its hit-level classes are not even requested.
TEST(IndependentHistograms, ObjectCountsAndSummaryFiles) {
  DetectorEvent event(0);
  for (const char* source : {"HistogramTestSource", "DEventSourceREST"}) {
    SCOPED_TRACE(source);
    hist_test::ResetHistograms();
    hist_test::Loop loop(source);
    loop.Event(1);
    DHistogramAction_NumReconstructedObjects counts;
    DHistogramAction_TrackMultiplicity multiplicity;
    DHistogramAction_ObjectMemory memory;
    counts.Initialize(loop.get());
    multiplicity.Initialize(loop.get());
    memory.Initialize(loop.get());
    event.Supply(loop);
    loop.Event(2);
    loop.get()->record_call_stack = true;
    for (DAnalysisAction* action : std::vector<DAnalysisAction*>{&counts, &multiplicity, &memory})
      hist_test::Run(*action, loop.get(), {});
    std::set<std::string> requested;
    for (const auto& record : loop.get()->call_stack)
      requested.insert(record.callee_name);
    const bool summary = std::string(source) == "DEventSourceREST";
    for (const char* name : {"DFCALShower", "DBCALShower", "DTOFPoint", "DSCHit"})
      EXPECT_EQ(requested.count(name), 1u) << name;
    for (const char* name : {"DCDCHit", "DFDCHit", "DTOFHit", "DBCALHit", "DFCALHit", "DTAGHHit",
                             "DTAGMHit", "DRFDigiTime", "DRFTDCDigiTime"})
      EXPECT_EQ(requested.count(name), summary ? 0u : 1u) << name;

    auto* high = dynamic_cast<TH2*>(
        hist_test::Hist("Independent/Hist_NumReconstructedObjects/NumHighLevelObjects"));
    ASSERT_NE(high, nullptr);
    const int time_based = high->GetXaxis()->FindFixBin("DTrackTimeBased");
    EXPECT_EQ(high->GetBinContent(time_based, high->GetYaxis()->FindBin(6.0)), 1.0);
    const int bcal_matches = high->GetXaxis()->FindFixBin("TrackBCALMatches");
    EXPECT_EQ(high->GetBinContent(bcal_matches, high->GetYaxis()->FindBin(5.0)), 1.0);
    auto* low = dynamic_cast<TH2*>(
        hist_test::Hist("Independent/Hist_NumReconstructedObjects/NumLowLevelObjects"));
    EXPECT_EQ(low->GetEntries(), summary ? 0.0 : 11.0);

    // Six tracks (four positive), two neutrals; three tracks and both neutrals pre-selected.
    auto* all = dynamic_cast<TH2*>(
        hist_test::Hist("Independent/Hist_TrackMultiplicity/NumReconstructedParticles"));
    auto* good = dynamic_cast<TH2*>(
        hist_test::Hist("Independent/Hist_TrackMultiplicity/NumGoodReconstructedParticles"));
    const auto Count = [](TH2* hist, const char* category) {
      const int bin = hist->GetXaxis()->FindFixBin(category);
      for (int y = 1; y <= hist->GetNbinsY(); ++y)
        if (hist->GetBinContent(bin, y) > 0) return hist->GetYaxis()->GetBinCenter(y);
      return -1.0;
    };
    EXPECT_EQ(Count(all, "# Total"), 8.0);
    EXPECT_EQ(Count(all, "# q = +"), 4.0);
    EXPECT_EQ(Count(all, "# q = -"), 2.0);
    EXPECT_EQ(Count(all, "# q = 0"), 2.0);
    EXPECT_EQ(Count(all, "# #pi^{+}"), 2.0);
    EXPECT_EQ(Count(good, "# Total"), 5.0);
    EXPECT_EQ(Count(good, "# p"), 1.0);

    // Memory: objects times the class size, per factory that holds the event's objects.
    auto* objects = dynamic_cast<TH2*>(hist_test::Hist("Independent/Hist_ObjectMemory/NumObjects"));
    auto* kilobytes = dynamic_cast<TH2*>(hist_test::Hist("Independent/Hist_ObjectMemory/Memory"));
    const int sc_bin = objects->GetXaxis()->FindFixBin("DSCHit");
    const double sc_hits = event.sc_hits.size();
    EXPECT_EQ(objects->GetBinContent(sc_bin, objects->GetYaxis()->FindBin(sc_hits)), 1.0);
    EXPECT_EQ(kilobytes->GetBinContent(
                  sc_bin, kilobytes->GetYaxis()->FindBin(sc_hits * sizeof(DSCHit) / 1024.0)),
              1.0);
    const int thrown_bin = objects->GetXaxis()->FindFixBin("DMCThrown");
    ASSERT_GT(thrown_bin, 0);
    EXPECT_EQ(objects->Integral(thrown_bin, thrown_bin, 0, objects->GetNbinsY() + 1), 0.0)
        << "a class nobody asked for is not made for the count";
  }
}

// Built and destroyed without Initialize, every action leaves the output file alone.
TEST(IndependentHistograms, ActionsBuiltAndDestroyedBookNothing) {
  const size_t before = hist_test::HistogramsBelow("Independent").size();
  hist_test::OutputFile();
  { auto actions = AllActions(); }
  EXPECT_EQ(hist_test::HistogramsBelow("Independent").size(), before);
}

}  // namespace
