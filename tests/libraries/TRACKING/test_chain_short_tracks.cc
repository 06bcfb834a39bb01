// Time-based tracks of slow protons, judged on the sample generator's truth, read back through the
// simulated-event source into the whole reconstruction: 0.3 GeV/c at 60 and 120 degrees with
// energy loss, scattering and noise, which stop inside the central chamber; and 0.3 GeV/c at 120
// degrees in a world without material, whose thrown track is a helix of constant momentum through
// all the rings; and pions of 0.15 GeV/c at 30 degrees through the material, which loop inside
// the central chamber.
#include "SingleParticles.h"

#include <CDC/DCDCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr double kProtonMass = 0.938272;  ///< GeV
constexpr double kPionMass = 0.139570;    ///< GeV
/// A track within this of the thrown direction (rad) points the right way.
constexpr double kAligned = 0.2;

/// For each event with a proton fit, the fit nearest the thrown direction against the truth: the
/// angle between their directions (rad), dp/p, and the share of the thrown track's straws the
/// fit kept.
struct ProtonFits : mota::JEventProcessor {
  const char* className() override { return "ProtonFits"; }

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
    dp.push_back(nearest->momentum().Mag() / thrown.Mag() - 1.0);
    std::vector<const DCDCTrackHit*> straws;
    nearest->GetT(straws);
    if (!t.straw_samples.empty())
      kept.push_back(static_cast<double>(straws.size()) / t.straw_samples.size());
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> angles, dp, kept;
};

// They range out before the middle axial super layer, so their few stereo straws lie within a few
// centimetres of path and only the drift distances tell their dip. The circle through the wires
// misses those straws by millimetres, which their 6-degree stereo angle makes centimetres of z:
// the wire-based dip is off by 0.4 in tan(lambda) for half of them, and a time-based fit from that
// dip alone settles in the drift distances' minimum nearest to it, more than 0.2 rad off the
// direction for two in five of these protons.
TEST(ChainShortTracks, StoppingProtonsGetTheDipTheirDriftDistancesMeasure) {
  const int events = 60;
  ProtonFits judge;
  ASSERT_EQ(
      sample::RunOnSingleParticles("sample-short-tracks", &judge, Proton, 0.3, 60.0, events, 29, 2),
      0);
  ASSERT_GE(judge.angles.size(), static_cast<size_t>(events * 9 / 10));
  const auto aligned = std::count_if(judge.angles.begin(), judge.angles.end(),
                                     [](double angle) { return angle < kAligned; });
  EXPECT_GE(static_cast<double>(aligned), 0.75 * judge.angles.size());
}

// The hit search follows the wire-based track's trajectory. Swum through the detector's material
// maps although the fit takes no energy loss, a proton of 0.3 GeV/c loses 3% of its momentum by
// the outer rings and curls away from its straws there by a centimetre: the search offered the
// fit the inner half of the straws in half of the events, and the fit of those came out more than
// five widths of the chamber's resolution (0.3%) off in one in ten. The search's trajectory
// follows the track the fit describes.
TEST(ChainShortTracks, WithoutMaterialSlowProtonsKeepTheirStrawsAndMomentum) {
  constexpr double kFiveWidths = 0.015;
  const int events = 60;
  ProtonFits judge;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-without-material", &judge, Proton, 0.3, 120.0,
                                         events, 31, 2, nullptr, false),
            0);
  ASSERT_GE(judge.kept.size(), static_cast<size_t>(events * 9 / 10));
  const auto most = std::count_if(judge.kept.begin(), judge.kept.end(),
                                  [](double share) { return share >= 0.8; });
  EXPECT_GE(static_cast<double>(most), 0.95 * judge.kept.size());
  const auto within = std::count_if(judge.dp.begin(), judge.dp.end(),
                                    [](double r) { return std::fabs(r) < kFiveWidths; });
  EXPECT_EQ(within, static_cast<long>(judge.dp.size()));
}

/// The fits of a mass and the thrown charge, and those more than 20% off the thrown momentum.
struct FitsOfMass : mota::JEventProcessor {
  const char* className() override { return "FitsOfMass"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    std::vector<const DTrackTimeBased*> tracks;
    loop->Get(tracks);
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const double thrown = std::sqrt(t.px * t.px + t.py * t.py + t.pz * t.pz);
    for (const DTrackTimeBased* track : tracks) {
      if (std::fabs(track->mass() - mass) > 1e-3 || track->charge() != charge) continue;
      ++fits;
      off += std::fabs(track->momentum().Mag() / thrown - 1.0) > 0.2;
    }
    return NOERROR;
  }

  double mass = kPionMass, charge = 0.0;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int fits = 0, off = 0;
};

// A wire-based fit that settled in a wrong dip's minimum lies away from part of its candidate's
// straws, and the hit search along it offers the time-based fit the others alone: of a proton's
// candidate of 15 straws the fit kept 8 and came out at 23 GeV/c. Judged on those few, no other
// dip described the straws better, and 26 of these 298 fits came out more than 20% off the
// thrown momentum; judged on the candidate's straws as well, the dip that describes them all
// stands, and 15 are.
TEST(ChainShortTracks, StoppingProtonsAreFittedOnTheirCandidatesStraws) {
  const int events = 300;
  FitsOfMass judge;
  judge.mass = kProtonMass;
  judge.charge = 1.0;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-short-tracks", &judge, Proton, 0.3, 120.0, events,
                                         47, 2),
            0);
  ASSERT_GE(judge.fits, events * 9 / 10);
  EXPECT_LE(judge.off, 0.065 * judge.fits);
}

// A pion of 0.15 GeV/c at 30 degrees turns on a circle of about 12 cm inside the chamber and
// loses about 7% of its transverse momentum each half turn in the chamber's matter: the finder's
// one circle through its straws misses the stereo straws by centimetres, tens of centimetres in
// z, and its dip is off by more than 0.1 in tan(lambda) in half of the events. The time-based fit
// from that dip alone settled in the drift distances' minimum nearest to it, and 29% of the fits
// came out more than 20% off the thrown momentum; fitted from the dips about it as well, the fit
// that describes the straws best leaves 24%.
TEST(ChainLoopers, PionsThatLoseEnergyAlongTheirTurnsGetTheDipTheirStrawsMeasure) {
  const int events = 150;
  int fits = 0, off = 0;
  for (const auto& [type, charge] : {std::pair{PiPlus, 1.0}, std::pair{PiMinus, -1.0}}) {
    FitsOfMass judge;
    judge.charge = charge;
    ASSERT_EQ(
        sample::RunOnSingleParticles("sample-loopers", &judge, type, 0.15, 30.0, events, 37, 2), 0);
    fits += judge.fits;
    off += judge.off;
  }
  ASSERT_GE(fits, events / 2);
  EXPECT_LE(off, 0.25 * fits);
}

}  // namespace
