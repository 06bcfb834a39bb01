// The central finder's candidates judged on single particles of known truth: charged pions of
// 0.5 GeV/c at 30 degrees, written by the sample generator through the solenoid's own map, whose
// field rises by about 7% from the target to the chamber's end plate, and read back through the
// simulated-event source. A candidate's transverse momentum is the one its circle was fitted to,
// which the generator's truth gives: a pion of this momentum loses well below 1% of it before
// the chamber.
#include "SingleParticles.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

}  // namespace
