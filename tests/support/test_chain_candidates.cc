// Track candidates judged on single particles of known truth, written by the sample generator
// and read back through the simulated-event source.
//
// The central finder's: charged pions of 0.5 GeV/c at 30 degrees through the solenoid's own map,
// whose field rises by about 7% from the target to the chamber's end plate. A candidate's
// transverse momentum is the one its circle was fitted to, which the generator's truth gives: a
// pion of this momentum loses well below 1% of it before the chamber.
//
// The merged ones: charged pions of 0.3 GeV/c at 30 degrees in a uniform field of -1.5 T, with
// energy loss and scattering, whose central straws and forward points make one candidate.
#include "SampleDetector.h"
#include "SingleParticles.h"

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <ZTGEOMETRY/DApplication.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

/// The ratio of the central candidate's transverse momentum to the thrown one, for each event
/// with exactly one central candidate.
struct CentralCandidates : mota::JEventProcessor {
  const char* className() override { return "CentralCandidates"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates, "CDC");
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 1 || number > truth.size() || candidates.size() != 1) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    ratios.push_back(candidates.front()->momentum().Perp() / std::hypot(t.px, t.py));
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> ratios;
};

// The fitted radius belongs to the field along the hits, p_t = k |Bz| r. Taken at the
// candidate's own point inside the first ring, near the target where the map is weakest, the
// field made forward-going candidates 5 to 7% too low in p_t (the seeds of every fit of them).
TEST(ChainCandidates, ACentralCandidateCarriesTheTransverseMomentumOfItsHits) {
  const int events = 60;
  auto* judge = new CentralCandidates;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-candidates", judge, PiPlus, 0.5, 30.0, events, 12),
            0);
  std::vector<double> ratios = judge->ratios;
  ASSERT_GE(ratios.size(), static_cast<size_t>(events * 3 / 4));
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.04);
}

/// Of the events whose thrown track left points in both chambers (`crossing`, by event number
/// from 1), those whose candidates are one, holding straws and forward points.
struct MergedCandidates : mota::JEventProcessor {
  const char* className() override { return "MergedCandidates"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > crossing.size() || !crossing[number - 1]) return NOERROR;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    bool merged = candidates.size() == 1;
    if (merged) {
      std::vector<const DCDCTrackHit*> straws;
      std::vector<const DFDCPseudo*> points;
      candidates.front()->GetT(straws);
      candidates.front()->GetT(points);
      merged = !straws.empty() && !points.empty();
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    one_merged += merged;
    return NOERROR;
  }

  std::vector<bool> crossing;
  std::mutex mutex;
  int events = 0, one_merged = 0;
};

/// Writes `events` pions of both charges of p GeV/c at theta degrees in a uniform field of bz
/// tesla, with energy loss and scattering but no noise, and runs the reconstruction on them.
std::unique_ptr<MergedCandidates> MergePions(double p, double theta, const char* bz, int events,
                                             unsigned long long seed) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000;
  const fs::path file =
      fs::temp_directory_path() / ("sample-merged-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_candidates", "--nthreads=1",
                                   std::string("-PBFIELD_MAP=Const:") + bz, file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto judge = std::make_unique<MergedCandidates>();
  DApplication app(static_cast<int>(args.size()), argv.data());
  sample::DetectorOptions options;
  options.cdc_noise = options.fdc_noise = 0;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    for (const sample::SampleEvent& event :
         sample::WritePionsOfBothCharges(detector, kRun, file, p, theta, events, seed))
      judge->crossing.push_back(!event.cdc_points.empty() && !event.fdc_points.empty());
  }
  app.AddProcessor(judge.get());
  EXPECT_EQ(app.Run(), 0);
  fs::remove(file);
  return judge;
}

// A pion of 0.3 GeV/c at 30 degrees in -1.5 T turns on a circle of 33 cm radius: it leaves the
// central chamber through the end plate after about 100 degrees, beyond the radius of the first
// forward packages, and meets the last two with up to 40% less transverse momentum, lost in the
// matter it crosses between the chambers. Its forward points then lie up to 15 cm off the central
// circle: its central and forward candidates stood apart in all but 2 of the 31 events of these 40
// that cross both chambers. How much it loses depends on how much of that matter its path meets,
// more than the mean loss along the central track swum through it foresees: in a quarter of the
// events they still stand apart.
//
// A pion of 0.15 GeV/c at 30 degrees turns on a circle of 12-17 cm radius and leaves up to a third
// of its pt in that matter. Its few stereo straws near the end plate give its central candidate a
// dip off by 0.7 to 8 in tan(lambda) (1.73 thrown), and its central track swum with that dip
// passes the forward points far off: the two pieces stood apart in 4 (in -1.5 T) and 13 (in 2 T)
// of these 40 events. Swum with the forward candidate's dip they meet in all but 1 and 5.
TEST(ChainCandidates, APionSlowedBetweenTheChambersIsOneCandidate) {
  struct Case {
    double p, theta;
    const char* bz;
    unsigned long long seed;
    double share;  ///< least share of the events crossing both chambers with one candidate
  };
  constexpr int kEvents = 40;
  const Case cases[] = {{0.3, 30.0, "-1.5", 23, 2.0 / 3.0},
                        {0.15, 30.0, "-1.5", 29, 0.95},
                        {0.15, 30.0, "2.0", 29, 0.85}};
  for (const Case& c : cases) {
    const std::unique_ptr<MergedCandidates> judge = MergePions(c.p, c.theta, c.bz, kEvents, c.seed);
    ASSERT_GE(judge->events, kEvents * 3 / 4) << c.p << " GeV/c";
    EXPECT_GE(judge->one_merged, c.share * judge->events)
        << c.p << " GeV/c: " << judge->one_merged << " of the " << judge->events
        << " crossing both are one candidate";
  }
}

// A kaon of 0.3 GeV/c at 30 degrees in 2 T leaves the central chamber with a pt of 0.13-0.15 GeV/c
// and meets the first forward plane with 0.05-0.08: the matter between the chambers takes up to
// 60% of its pt, more than half of its momentum, where a pion's swim foresees a few per cent. The
// central track swum as a pion passes the forward points far off, and the forward candidate
// carries less than half of that swim's momentum: 9 of these 60 kaons, with the detector's noise,
// were not one candidate of straws and forward points. Swum with the kaon's mass, 4 are not.
TEST(ChainCandidates, ASlowKaonSlowedBetweenTheChambersIsOneCandidate) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000, kEvents = 60;
  const fs::path file =
      fs::temp_directory_path() / ("sample-kaons-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_candidates", "--nthreads=1",
                                   "-PBFIELD_MAP=Const:2.0", file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto judge = std::make_unique<MergedCandidates>();
  DApplication app(static_cast<int>(args.size()), argv.data());
  for (const sample::SingleTruth& truth :
       sample::WriteSingleParticles(app, kRun, file.string(), KPlus, 0.3, 30.0, kEvents, 41))
    judge->crossing.push_back(!truth.straw_samples.empty() && !truth.forward_samples.empty());
  app.AddProcessor(judge.get());
  ASSERT_EQ(app.Run(), 0);
  fs::remove(file);
  ASSERT_GE(judge->events, kEvents * 3 / 4);
  EXPECT_GE(judge->one_merged, 0.9 * judge->events)
      << judge->one_merged << " of the " << judge->events << " crossing both are one candidate";
}

}  // namespace
