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

// Such a pion turns on a circle of 33 cm radius: it leaves the central chamber through the end
// plate after about 100 degrees, beyond the radius of the first forward packages, and meets the
// last two with up to 40% less transverse momentum, lost in the matter it crosses between the
// chambers. Its forward points then lie up to 15 cm off the central circle: its central and
// forward candidates stood apart in all but 2 of the 31 events of these 40 that cross both
// chambers. How much it loses depends on how much of that matter its path meets, more than the
// mean loss along the central track swum through it foresees: in a quarter of the events they
// still stand apart.
TEST(ChainCandidates, APionSlowedBetweenTheChambersIsOneCandidate) {
  namespace fs = std::filesystem;
  constexpr int kRun = 30000, kEvents = 40;
  const fs::path file =
      fs::temp_directory_path() / ("sample-merged-" + std::to_string(getpid()) + ".zohm");
  std::vector<std::string> args = {"test_chain_candidates", "--nthreads=1",
                                   "-PBFIELD_MAP=Const:-1.5", file.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto judge = std::make_unique<MergedCandidates>();
  DApplication app(static_cast<int>(args.size()), argv.data());
  sample::DetectorOptions options;
  options.cdc_noise = options.fdc_noise = 0;
  {
    const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
    for (const sample::SampleEvent& event :
         sample::WritePionsOfBothCharges(detector, kRun, file, 0.3, 30.0, kEvents, 23))
      judge->crossing.push_back(!event.cdc_points.empty() && !event.fdc_points.empty());
  }
  app.AddProcessor(judge.get());
  ASSERT_EQ(app.Run(), 0);
  fs::remove(file);
  ASSERT_GE(judge->events, kEvents * 3 / 4);
  EXPECT_GE(judge->one_merged, 2.0 / 3.0 * judge->events) << judge->events << " crossing both";
}

/// Of the events whose thrown particle left straw points and forward points in the first package
/// and in a later one but none in a package between, those whose candidates are one, of the
/// thrown charge, holding straws and forward points.
struct ReturningIntoForward : mota::JEventProcessor {
  const char* className() override { return "ReturningIntoForward"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    if (t.straw_samples.empty() || !LeftAndCameBack(t.forward_packages)) return NOERROR;
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    bool one = candidates.size() == 1 && candidates.front()->charge() == charge;
    if (one) {
      std::vector<const DCDCTrackHit*> straws;
      std::vector<const DFDCPseudo*> points;
      candidates.front()->GetT(straws);
      candidates.front()->GetT(points);
      one = !straws.empty() && !points.empty();
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    one_candidate += one;
    return NOERROR;
  }

  /// Points in package 0, and in a later package past one without any.
  static bool LeftAndCameBack(unsigned int packages) {
    if ((packages & 1u) == 0) return false;
    for (unsigned int later = 2; later < 4; ++later) {
      if ((packages >> later & 1u) != 0 && (packages >> (later - 1) & 1u) == 0) return true;
    }
    return false;
  }

  double charge = 0;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int events = 0, one_candidate = 0;
};

// A kaon of 0.5 GeV/c at 20 degrees turns on a circle of about 28 cm radius in the solenoid,
// whose diameter passes the forward chambers' active radius of 48.5 cm: it leaves their active
// area after the first package and comes back into a later one on a circle shrunk by up to half,
// having lost that share of its pt in the frames outside. Its later piece lies 2 to 30 cm off the
// helix of the earlier one, and stood beside the candidate of both chambers as a forward candidate
// of its own, of more than 1 GeV/c, in a third of these events (17 of 53 K+, 25 of 76 K-).
TEST(ChainCandidates, AKaonBackInALaterForwardPackageIsOneCandidate) {
  for (const Particle_t type : {KPlus, KMinus}) {
    const auto judge = std::make_unique<ReturningIntoForward>();
    judge->charge = ParticleCharge(type);
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-returning", judge.get(), type, 0.5, 20.0, 150, 31), 0);
    ASSERT_GE(judge->events, 10) << ParticleType(type);
    EXPECT_GE(judge->one_candidate, 0.9 * judge->events)
        << ParticleType(type) << ": " << judge->events << " back in a later package";
  }
}

}  // namespace
