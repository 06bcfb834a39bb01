// Time-based tracks of protons that stop inside the central chamber, judged on the sample
// generator's truth: 0.3 GeV/c at 60 degrees with energy loss, scattering and noise, read back
// through the simulated-event source into the whole reconstruction. They range out before the
// middle axial super layer, so their few stereo straws lie within a few centimetres of path and
// only the drift distances tell their dip.
#include "SingleParticles.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr double kProtonMass = 0.938272;  ///< GeV
/// A track within this of the thrown direction (rad) points the right way.
constexpr double kAligned = 0.2;

/// For each event with a proton fit, the angle between the fit nearest the thrown direction and
/// the thrown direction (rad).
struct ProtonDips : mota::JEventProcessor {
  const char* className() override { return "ProtonDips"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    std::vector<const DTrackTimeBased*> tracks;
    loop->Get(tracks);
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const DVector3 thrown(t.px, t.py, t.pz);
    const DTrackTimeBased* nearest = nullptr;
    for (const DTrackTimeBased* track : tracks) {
      if (std::fabs(track->mass() - kProtonMass) > 1e-3) continue;
      if (!nearest || track->momentum().Angle(thrown) < nearest->momentum().Angle(thrown))
        nearest = track;
    }
    if (!nearest) return NOERROR;
    angles.push_back(nearest->momentum().Angle(thrown));
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> angles;
};

// The circle through the wires misses such a track's stereo straws by millimetres, which their
// 6-degree stereo angle makes centimetres of z: the wire-based dip is off by 0.4 in tan(lambda)
// for half of them, and a time-based fit from that dip alone settles in the drift distances'
// minimum nearest to it, more than 0.2 rad off the direction for two in five of these protons.
TEST(ChainShortTracks, StoppingProtonsGetTheDipTheirDriftDistancesMeasure) {
  const int events = 60;
  ProtonDips judge;
  ASSERT_EQ(
      sample::RunOnSingleParticles("sample-short-tracks", &judge, Proton, 0.3, 60.0, events, 29, 2),
      0);
  ASSERT_GE(judge.angles.size(), static_cast<size_t>(events * 9 / 10));
  const auto aligned = std::count_if(judge.angles.begin(), judge.angles.end(),
                                     [](double angle) { return angle < kAligned; });
  EXPECT_GE(static_cast<double>(aligned), 0.75 * judge.angles.size());
}

}  // namespace
