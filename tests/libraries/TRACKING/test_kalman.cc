// The Kalman fitters against analytic helices in a uniform field without material: time-based
// fits of central and forward tracks of both charges in both field directions, from seeds 10%
// and 20 mrad off, judged by their success rate, momentum bias and resolution, parameter pulls
// and chi-square; outliers, kinks and hopeless hit sets; the step Jacobians against the
// derivatives of the equations of motion, and their shapes.
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include "CoreStatistics.h"
#include "KalmanTestKit.h"
#include "SampleDetector.h"

#include <TRACKING/kalman/ForwardMeasuredState.h>
#include <TRACKING/kalman/KalmanIteration.h>

#include <TMath.h>
#include <TMatrixDSymEigen.h>
#include <gtest/gtest.h>
#include <units.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <numeric>
#include <type_traits>
#include <utility>

// Every allocation of this program is counted, so that a test can see how many a fit makes.
// The non-throwing forms are replaced as well: every form of operator delete here frees with
// std::free, so every form of operator new must take its memory from the same allocator.
namespace {
std::atomic<long> allocations{0};
void* Allocate(std::size_t bytes, std::size_t alignment) {
  allocations++;
  void* p = nullptr;
  const std::size_t size = bytes ? bytes : 1;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace
void* operator new(std::size_t bytes) {
  return Allocate(bytes, alignof(std::max_align_t));
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return Allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes, alignof(std::max_align_t));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes, static_cast<std::size_t>(alignment));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

using namespace kalman_test;

namespace {

/// Without material: the thrown helices lose no energy and do not scatter.
const std::vector<std::string> kNoMaterial = {"TRKFIT:CORRECT_FOR_ELOSS=0",
                                              "TRKFIT:USE_MULS_COVARIANCE=0"};

using core_statistics::CoreMean;
using core_statistics::CoreWidth;
using core_statistics::Quantile;

struct Case {
  double theta_deg, Bz, q;
  const char* extra = nullptr;
};

}  // namespace

// 300 tracks of 1 GeV/c per case. Truth at the vertex: q/pt, phi, tanl, D = 0, z = 65 cm.
TEST(KalmanFit, TimeBasedFitsMeetTheirErrors) {
  const Case cases[] = {{90, 2.0, 1}, {90, -2.0, -1}, {60, 2.0, -1}, {60, -2.0, 1},
                        {8, 2.0, 1},  {8, -2.0, 1},   {8, 2.0, -1},  {60, 2.0, 1}};
  constexpr int kTracks = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theta=" << c.theta_deg << " Bz=" << c.Bz << " q=" << c.q);
    std::vector<std::string> parameters = kNoMaterial;
    if (c.extra) parameters.push_back(c.extra);
    Detector detector(c.Bz, parameters);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
    int successes = 0;
    std::vector<double> dp, chi2ndf;
    std::vector<double> pulls[5];
    std::vector<double> hit_pulls;
    for (int n = 0; n < kTracks; n++) {
      Track track = Thrown(1.0, c.theta_deg * M_PI / 180.0, azimuth(rng), c.q);
      MakeHits(detector, track, rng);
      const double scale = n % 2 ? 1.1 : 0.9;
      if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, scale)) !=
          DTrackFitter::kFitSuccess) {
        continue;
      }
      successes++;
      const DKinematicData& fit = fitter.GetFitParameters();
      const bool forward = c.theta_deg < 30;
      dp.push_back(forward ? fit.momentum().Mag() / track.p0.Mag() - 1.0
                           : fit.momentum().Perp() / track.p0.Perp() - 1.0);
      chi2ndf.push_back(fitter.GetChisq() / fitter.GetNdof());
      for (const DTrackFitter::pull_t& pull : fitter.GetPulls()) {
        hit_pulls.push_back(pull.resi / pull.err);
      }
      ASSERT_FALSE(fit.forwardParmFlag());
      const auto& state = fit.TrackingStateVector();
      const DMatrixDSym& cov = fit.TrackingErrorMatrix();
      const double truth[5] = {c.q / track.p0.Perp(), track.p0.Phi(),
                               std::tan(M_PI_2 - track.p0.Theta()), 0.0, 65.0};
      for (int i = 0; i < 5; i++) {
        double diff = state[i] - truth[i];
        if (i == 1) diff = std::remainder(diff, 2 * M_PI);
        pulls[i].push_back(diff / std::sqrt(cov(i, i)));
      }
    }
    EXPECT_GE(successes, 0.95 * kTracks);
    ASSERT_GT(dp.size(), 20u);
    const double expected_resolution =
        c.theta_deg < 30 ? 0.005 : 0.0065 * std::sin(c.theta_deg * M_PI / 180.0);
    std::printf(
        "theta %3.0f Bz %+.0f q %+.0f: success %d/%d bias %+.4f%% width %.4f%% (best "
        "%.4f%%) chi2/ndf median %.3f pulls",
        c.theta_deg, c.Bz, c.q, successes, kTracks, 100 * CoreMean(dp), 100 * CoreWidth(dp),
        100 * expected_resolution, Quantile(chi2ndf, 0.5));
    for (auto& p : pulls)
      std::printf(" %+.2f/%.2f", CoreMean(p), CoreWidth(p));
    std::printf(" hits %+.2f/%.2f\n", CoreMean(hit_pulls), CoreWidth(hit_pulls));
    EXPECT_LT(std::fabs(CoreMean(dp)), 0.003);
    EXPECT_LT(CoreWidth(dp), 1.5 * expected_resolution);
    // Smoothed hit residuals: central ones near 0.8 by design (their error holds the
    // measurement's whole variance), forward ones near 1.
    EXPECT_LT(std::fabs(CoreMean(hit_pulls)), 0.1);
    EXPECT_GT(CoreWidth(hit_pulls), 0.7);
    EXPECT_LT(CoreWidth(hit_pulls), 1.1);
    const double median_chi2 = Quantile(chi2ndf, 0.5);
    EXPECT_GT(median_chi2, 0.7);
    EXPECT_LT(median_chi2, 1.3);
    const char* names[5] = {"q/pt", "phi", "tanl", "D", "z"};
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(names[i]);
      EXPECT_LT(std::fabs(CoreMean(pulls[i])), 0.2);
      EXPECT_GT(CoreWidth(pulls[i]), 0.8);
      EXPECT_LT(CoreWidth(pulls[i]), 1.3);
    }
  }
}

// The errors of a central fit are those of the helix its hits measure: per track, against a
// least-squares helix fit of the same hits told the thrown sides, whose errors are the inverse
// of the hits' information. A state carried along a step at a fixed path length instead of to
// its transverse point gave a dipping track's tanl 16% too large an error at 60 degrees (and
// q/pt 4%), where the fits' own spread stood at the least-squares fit's.
TEST(KalmanFit, CentralErrorsAreThoseOfTheHelixTheHitsMeasure) {
  const Case cases[] = {{60, 2.0, 1}, {60, -2.0, 1}, {90, 2.0, -1}};
  const char* names[5] = {"q/pt", "phi", "tanl", "D", "z"};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theta=" << c.theta_deg << " Bz=" << c.Bz << " q=" << c.q);
    Detector detector(c.Bz, kNoMaterial);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(41);
    std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
    std::vector<double> ratios[5];
    for (int n = 0; n < 60; n++) {
      Track track = Thrown(1.0, c.theta_deg * M_PI / 180.0, azimuth(rng), c.q);
      MakeHits(detector, track, rng);
      const HelixFit reference = LeastSquaresHelix(detector, track);
      if (!reference.ok || Fit(fitter, track, DTrackFitter::kTimeBased,
                               Seed(track, n % 2 ? 1.1 : 0.9)) != DTrackFitter::kFitSuccess) {
        continue;
      }
      const DMatrixDSym& cov = fitter.GetFitParameters().TrackingErrorMatrix();
      ASSERT_FALSE(fitter.GetFitParameters().forwardParmFlag());
      for (int i = 0; i < 5; i++)
        ratios[i].push_back(std::sqrt(cov(i, i)) / reference.error[i]);
    }
    ASSERT_GE(ratios[0].size(), 50u);
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(names[i]);
      EXPECT_NEAR(Quantile(ratios[i], 0.5), 1.0, 0.05);
    }
  }
}

namespace {

/// The fit probabilities of 800 pions of 1 GeV/c at 60 and 90 degrees of both charges without
/// material, the kit's hits smeared from `seed`, fitted time-based from the thrown state or from
/// seeds 10% off.
struct ProbabilityTally {
  int fits = 0, below_001 = 0, lowest_tenth = 0, highest_tenth = 0;
  double chisq = 0.0, ndf = 0.0;
  double Share(int count) const { return static_cast<double>(count) / fits; }
};
ProbabilityTally FitPionsAt60And90Degrees(std::uint64_t seed, bool from_thrown_state) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(seed);
  constexpr int kTracks = 800;
  ProbabilityTally tally;
  for (int n = 0; n < kTracks; n++) {
    Track track = Thrown(1.0, (n % 2 ? 60.0 : 90.0) * M_PI / 180.0,
                         2.0 * M_PI * (n + 0.5) / kTracks, n % 4 < 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    const DVector3 start = from_thrown_state ? track.p0 : Seed(track, n % 3 ? 1.1 : 0.9);
    if (Fit(fitter, track, DTrackFitter::kTimeBased, start) != DTrackFitter::kFitSuccess) continue;
    tally.fits++;
    tally.chisq += fitter.GetChisq();
    tally.ndf += fitter.GetNdof();
    const double probability = TMath::Prob(fitter.GetChisq(), fitter.GetNdof());
    tally.below_001 += probability < 0.01;
    tally.lowest_tenth += probability < 0.1;
    tally.highest_tenth += probability >= 0.9;
  }
  EXPECT_GE(tally.fits, 0.98 * kTracks);
  return tally;
}

}  // namespace

// Each straw's distance smeared by the resolution at the distance the track passed (the kit's
// hits, as a chamber makes them). The resolution falls steeply away from the wire: taken at the
// measured time, a distance smeared outwards got the smaller resolution of where it landed, and
// 4-5% of these fits came out below a probability of 0.01, 15-18% in the lowest tenth.
TEST(KalmanFit, FitProbabilityHasNoTailOfStrawsSmearedOutwards) {
  const ProbabilityTally tally = FitPionsAt60And90Degrees(41, false);
  EXPECT_LT(tally.Share(tally.below_001), 0.025);
  EXPECT_LT(tally.Share(tally.lowest_tenth), 0.125);
}

// The straws resolved as calibrated and seen folded at the wire, as the sample generator makes
// them: a distance d smeared by sigma is read as |d + n|. Within a few sigma of the wire (700 um
// there) that is no Gaussian about d: it lies above d on average and spreads less, so compared
// with the doca under sigma^2 these hits gave too small a chi-square: chi2/ndf 0.961 over these
// fits, 13.5% of them in the highest tenth of the probability and 8.4% in the lowest. A fit that
// predicts the mean and variance of the folded distance gives 0.997, 11.0% and 10.1%, as fits of
// such tracks' straws far from their wires alone, which no fold reaches, do (0.98-1.00).
TEST(KalmanFit, FitChiSquareCountsStrawsFoldedAtTheWire) {
  const ProbabilityTally tally = FitPionsAt60And90Degrees(43, true);
  EXPECT_NEAR(tally.chisq / tally.ndf, 1.0, 0.03);
  EXPECT_LT(tally.Share(tally.highest_tenth), 0.125);
  EXPECT_LT(tally.Share(tally.lowest_tenth), 0.125);
}

// Without a timing detector the chambers give the start time themselves: first from the earliest
// hit, late by that hit's drift time and known to a few ns, then as the fit measures it from its
// straws' distances, from which the track is fitted once more. That start time is a sixth
// parameter the straws determine: the refit takes it with the error it was measured to and counts
// one degree of freedom fewer. Taken as known only to the chambers' 7.5 ns^2 and counted with
// five parameters, these refits had chi2/ndf 0.944 and 13.5% of them in the highest tenth of the
// probability; now 0.976, 11.1% in the highest and 8.6% in the lowest.
TEST(KalmanFit, AFitFromItsOwnStartTimeCountsThatTimeAsAParameter) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(47);
  constexpr int kTracks = 600;
  constexpr double kEarliestHitLateness = 3.0;  // ns
  constexpr double kMeasuredWell = 5.0;         // ns: a start time measured worse is not refitted
  ProbabilityTally tally;
  for (int n = 0; n < kTracks; n++) {
    Track track = Thrown(1.0, (n % 2 ? 60.0 : 90.0) * M_PI / 180.0,
                         2.0 * M_PI * (n + 0.5) / kTracks, n % 4 < 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(track.cdc_hits);
    if (fitter.FitTrack(track.x0, track.p0, track.q, track.mass, track.t0 + kEarliestHitLateness,
                        SYS_CDC) != DTrackFitter::kFitSuccess) {
      continue;
    }
    DKinematicData own = fitter.GetFitParameters();
    if (!(own.t0_err() > 0.0 && own.t0_err() < kMeasuredWell)) continue;
    own.setPosition(track.x0);
    own.setMomentum(track.p0);
    own.setCharge(track.q);
    own.setMass(track.mass);
    if (fitter.FitTrack(own) != DTrackFitter::kFitSuccess) continue;
    const int ndf = fitter.GetNdof() - 1;
    tally.fits++;
    tally.chisq += fitter.GetChisq();
    tally.ndf += ndf;
    const double probability = TMath::Prob(fitter.GetChisq(), ndf);
    tally.lowest_tenth += probability < 0.1;
    tally.highest_tenth += probability >= 0.9;
  }
  ASSERT_GE(tally.fits, 0.9 * kTracks);
  EXPECT_NEAR(tally.chisq / tally.ndf, 1.0, 0.04);
  EXPECT_LT(tally.Share(tally.highest_tenth), 0.125);
  EXPECT_LT(tally.Share(tally.lowest_tenth), 0.125);
}

// Pions of 1 GeV/c at 60 degrees without material, the straws resolved as calibrated. A drift
// distance says how far from its wire the track passed, not on which side. A pass that took the
// side from its own filtered state, which after the first few hits of the pass can be millimetres
// off, put a hit within a millimetre of its wire on the mirror side; the hits after it became
// outliers to a track bent away from the thrown one, and the iteration settled there: 3 of these
// 600 tracks came out 5.5 to 10% off with 19 to 22 of 26 hits, from the seed and from the thrown
// state alike. A filter pass whose reference is a fitted track takes each side from it; fitted
// from the thrown state, none is off.
TEST(KalmanFit, PassesKeepTheSidesOfTheirFittedReference) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  int fits = 0;
  std::vector<int> far_off;
  for (int n = 0; n < 600; n++) {
    Track track = Thrown(1.0, 60.0 * M_PI / 180.0, azimuth(rng), 1.0);
    MakeHits(detector, track, rng);
    if (Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) != DTrackFitter::kFitSuccess)
      continue;
    fits++;
    if (std::fabs(fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0) > 0.05)
      far_off.push_back(n);
  }
  EXPECT_GE(fits, 590);
  EXPECT_THAT(far_off, testing::IsEmpty());
}

// Pions of 2 GeV/c at 30 degrees seen by the central chamber alone, from seeds 20% and 20 mrad
// off, as a wire-based fit gives them: the forward-CDC fit starts at the outer rings, where the
// seed's curvature error has moved the track by far more than the drift distances, so that its
// first pass took hits on the mirror side of their wires and the passes after it followed the
// track they made, with half the hits left out (15 of 294 fits came out more than 20% off, 21
// more than 5%). A first pass that weighs each hit with its mirror image, from the seed's
// covariance carried to the outer end, gives the passes a track on the hits' sides.
TEST(KalmanFit, ForwardCDCFitFromAPoorSeedFindsTheTrack) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  int fits = 0, off5 = 0, off20 = 0;
  for (int n = 0; n < 300; n++) {
    Track track = Thrown(2.0, 30.0 * M_PI / 180.0, azimuth(rng), 1.0);
    MakeHits(detector, track, rng);
    track.fdc_hits.clear();
    const DVector3 seed = Seed(track, n % 2 ? 1.2 : 0.8);
    if (Fit(fitter, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess) continue;
    fits++;
    const double dp = fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0;
    off5 += std::fabs(dp) > 0.05;
    off20 += std::fabs(dp) > 0.2;
  }
  EXPECT_GE(fits, 297);
  EXPECT_LE(off5, 3);
  EXPECT_EQ(off20, 0);
}

// Tracks whose two innermost hits are moved 3.5 mm, as a delta ray or a noise hit on the
// first rings would: a pass that used every other hit ends with the break point of a track
// that left its hits, and its recovery refits from three quarters of the way in, dropping a
// quarter of the hits beyond. That refit fits the track's hits worse than the pass did, each
// left out at the cut; the search from the seed, ended by the same break point, was not taken
// either. From seeds 20% off, 25 to 38 of 123 to 138 fits per case came out more than 20% off,
// and 32 to 45 kept fewer than all but four hits; the pass is kept and the outliers left out.
TEST(KalmanFit, InnerOutliersDoNotBreakTheTrack) {
  const Case cases[] = {{90, 2.0, 1}, {120, 2.0, 1}};
  for (const Case& c : cases) {
    for (double p : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "theta=" << c.theta_deg << " p=" << p);
      Detector detector(c.Bz, kNoMaterial);
      DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
      std::mt19937_64 rng(11);
      std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
      int fits = 0, off20 = 0, lost_hits = 0;
      for (int n = 0; n < 150; n++) {
        Track track = Thrown(p, c.theta_deg * M_PI / 180.0, azimuth(rng), c.q);
        MakeHits(detector, track, rng);
        for (int j = 0; j < 2; j++) {
          DCDCTrackHit& moved = track.cdc[j];
          const double d = moved.dist < 0.4 ? moved.dist + 0.35 : moved.dist - 0.35;
          moved.tdrift += DriftTime(d) - DriftTime(moved.dist);
        }
        const DVector3 seed = Seed(track, n % 2 ? 1.2 : 0.8);
        if (Fit(fitter, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess)
          continue;
        fits++;
        const double dp = fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0;
        off20 += std::fabs(dp) > 0.2;
        lost_hits += fitter.GetCDCFitHits().size() + 4 < track.cdc_hits.size();
      }
      EXPECT_GE(fits, 147);
      EXPECT_EQ(off20, 0);
      EXPECT_LE(lost_hits, 1);
    }
  }
}

// Perfect hits of helices bent by the true constant c / 1e11 fit to the thrown momentum: the
// fitter bends its tracks by the same constant (a rounded 0.003 shows as +0.07%).
TEST(KalmanFit, PerfectHitsGiveTheThrownMomentum) {
  const Case cases[] = {{90, 2.0, 1}, {60, -2.0, -1}, {8, 2.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theta=" << c.theta_deg << " Bz=" << c.Bz << " q=" << c.q);
    Detector detector(c.Bz, kNoMaterial);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(17);
    std::vector<double> dp;
    for (int n = 0; n < 20; n++) {
      Track track = Thrown(1.0, c.theta_deg * M_PI / 180.0, 0.3 * n, c.q);
      MakeHits(detector, track, rng, false);
      ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, track.p0), DTrackFitter::kFitSuccess);
      dp.push_back(fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0);
    }
    EXPECT_LT(std::fabs(CoreMean(dp)), 1e-4);
  }
}

// Wire positions alone measure the curvature of an 8 GeV/c track at 90 degrees to about its own
// size, and the finder's charge of it is often wrong: a wire-based fit whose momentum comes out
// beyond 12 GeV/c within its error is a measurement, kept for the time-based fit to sharpen,
// whichever charge it started from, and from the finder's seed of a few times the momentum.
TEST(KalmanFit, StraightTrackBeyondTheMomentumBoundWithinItsErrorIsKept) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(29);
  int fits = 0, successes = 0;
  for (int n = 0; n < 100; n++) {
    Track track = Thrown(8.0, 90.0 * M_PI / 180.0, 0.06 * n, 1.0);
    MakeHits(detector, track, rng);
    for (double q : {1.0, -1.0}) {
      fitter.Reset();
      fitter.SetFitType(DTrackFitter::kWireBased);
      fitter.AddHits(track.cdc_hits);
      fits++;
      successes += fitter.FitTrack(track.x0, track.p0 * 4.0, q, track.mass, track.t0, SYS_TOF) ==
                   DTrackFitter::kFitSuccess;
    }
  }
  EXPECT_EQ(successes, fits);
}

// A hit moved 3.5 mm off its track is left out of the fit, which keeps the others.
TEST(KalmanFit, DisplacedHitIsRejected) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(3);
  int rejected = 0;
  int kept_track = 0;
  for (int n = 0; n < 10; n++) {
    Track track = Thrown(1.0, 80.0 * M_PI / 180.0, 0.4 * n, n % 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    ASSERT_GT(track.cdc.size(), 20u);
    DCDCTrackHit& moved = track.cdc[track.cdc.size() / 2];
    const double d = moved.dist < 0.4 ? moved.dist + 0.35 : moved.dist - 0.35;
    moved.tdrift += DriftTime(d) - DriftTime(moved.dist);
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitSuccess);
    const auto& used = fitter.GetCDCFitHits();
    if (std::find(used.begin(), used.end(), &moved) == used.end()) rejected++;
    const double dp = fitter.GetFitParameters().momentum().Perp() / track.p0.Perp() - 1.0;
    if (used.size() + 3 >= track.cdc.size() && std::fabs(dp) < 0.03) kept_track++;
  }
  EXPECT_EQ(rejected, 10);
  // One of the ten fits, from its seed 10% off, loses nine hits with the outlier (pt 22% low).
  EXPECT_GE(kept_track, 9);
}

/// The hits of `inner` (made here) up to `kink_ring`, and beyond it those of the track turned
/// by `turn` rad in azimuth where `inner` crosses that ring; `num_inner` counts the first.
Track Kinked(Detector& detector, Track& inner, int kink_ring, double turn, std::mt19937_64& rng,
             size_t& num_inner) {
  MakeHits(detector, inner, rng);
  const swim_test::HelixTruth helix(inner.x0, inner.p0, inner.q, detector.Bz());
  const double kink_r = detector.Rings()[kink_ring - 1][0]->origin.Perp() + 0.8;
  double s = 0.0;
  while (helix.Position(s).Perp() < kink_r)
    s += 0.05;
  Track outer;
  outer.x0 = helix.Position(s);
  outer.p0 = helix.Momentum(s);
  outer.p0.RotateZ(turn);
  MakeHits(detector, outer, rng);
  Track kinked = inner;
  kinked.cdc.clear();
  for (const DCDCTrackHit& hit : inner.cdc) {
    if (hit.wire->ring <= kink_ring) kinked.cdc.push_back(hit);
  }
  num_inner = kinked.cdc.size();
  for (const DCDCTrackHit& hit : outer.cdc) {
    if (hit.wire->ring > kink_ring) kinked.cdc.push_back(hit);
  }
  kinked.cdc_hits.clear();
  for (const DCDCTrackHit& hit : kinked.cdc)
    kinked.cdc_hits.push_back(&hit);
  return kinked;
}

// A track that kinks in the outer chamber (its hits beyond ring 18 from a track turned by
// 0.1 rad there) is recovered from its inner hits; a set of hits on straws picked at random
// is no track, and fewer than six hits are not fitted.
TEST(KalmanFit, KinkedRecoveredHopelessFails) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(5);
  constexpr int kKinkRing = 18;
  int recovered = 0;
  for (int n = 0; n < 40; n++) {
    Track inner = Thrown(1.0, 85.0 * M_PI / 180.0, 0.15 * n, 1.0);
    size_t num_inner = 0;
    const Track kinked = Kinked(detector, inner, kKinkRing, 0.1, rng, num_inner);
    if (Fit(fitter, kinked, DTrackFitter::kTimeBased, Seed(inner)) != DTrackFitter::kFitSuccess) {
      continue;
    }
    int inner_used = 0, outer_used = 0;
    for (const DCDCTrackHit* hit : fitter.GetCDCFitHits()) {
      (hit->wire->ring <= kKinkRing ? inner_used : outer_used)++;
    }
    const double dp = fitter.GetFitParameters().momentum().Perp() / inner.p0.Perp() - 1.0;
    // The inner 18 rings alone measure pt to a few percent.
    if (inner_used >= static_cast<int>(num_inner) - 2 && outer_used <= 2 && std::fabs(dp) < 0.1) {
      recovered++;
    }
  }
  // 18 of forty; the others keep a few hits beyond the kink or follow the outer track, whose
  // ten rings a first pass that starts there with the seed's error at the outer rings may
  // take up before it meets the kink.
  EXPECT_GE(recovered, 17);

  // Hits on one random straw in each ring, with random drift times.
  int fitted = 0;
  for (int n = 0; n < 10; n++) {
    Track noise = Thrown(1.0, M_PI / 2, 0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& ring : detector.Rings()) {
      DCDCTrackHit& hit = noise.cdc.emplace_back();
      hit.wire = ring[static_cast<size_t>(unit(rng) * ring.size()) % ring.size()];
      hit.tdrift = 800.0 * unit(rng);
    }
    for (const DCDCTrackHit& hit : noise.cdc)
      noise.cdc_hits.push_back(&hit);
    if (Fit(fitter, noise, DTrackFitter::kTimeBased, Seed(noise)) == DTrackFitter::kFitSuccess &&
        TMath::Prob(fitter.GetChisq(), fitter.GetNdof()) > 0.001) {
      fitted++;
    }
  }
  EXPECT_EQ(fitted, 0);

  Track few = Thrown(1.0, M_PI / 2, 0.0, 1.0);
  MakeHits(detector, few, rng);
  few.cdc_hits.resize(5);
  EXPECT_EQ(Fit(fitter, few, DTrackFitter::kTimeBased, Seed(few)), DTrackFitter::kFitNotDone);
}

// Tracks at 60 degrees seen by the central chamber alone, from seeds 10% and 20 mrad off: the
// forward-CDC fit may settle on a subset of the hits, so the reported fit never describes the
// whole set worse than the central fit of the same hits (a fitter held to central parameters
// gives that), a hit left out counting with the chi-square of the outlier cut, 3.5^2. Nor is
// it ever more than 20% off: the pair is the case of the fits that left their hits.
namespace {
class CentralParametersOnly : public DTrackFitterKalmanSIMD_ALT1 {
 public:
  explicit CentralParametersOnly(mota::JEventLoop* loop) : DTrackFitterKalmanSIMD_ALT1(loop) {
    THETA_CUT = 0.0;
  }
};
double ChiSquareOfAllHits(DTrackFitterKalmanSIMD& fitter, const Track& track) {
  const double left_out =
      static_cast<double>(track.cdc_hits.size() - fitter.GetCDCFitHits().size());
  return fitter.GetChisq() + 3.5 * 3.5 * left_out;
}
}  // namespace

TEST(KalmanFit, CentralOnlyTrackReportsTheFitThatDescribesItsHits) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  CentralParametersOnly central(detector.loop.get());
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  int compared = 0, worse = 0, far_off = 0;
  for (int i = 0; i < 250; i++) {
    Track track = Thrown(1.0, 60.0 * M_PI / 180.0, azimuth(rng), 1.0);
    MakeHits(detector, track, rng);
    ASSERT_TRUE(track.fdc_hits.empty());
    const DVector3 seed = Seed(track, i % 2 ? 1.1 : 0.9);
    if (Fit(central, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess) continue;
    const double central_chisq = ChiSquareOfAllHits(central, track);
    if (Fit(fitter, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess) continue;
    compared++;
    if (ChiSquareOfAllHits(fitter, track) > central_chisq * (1.0 + 1e-9)) worse++;
    const double dp = fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0;
    if (std::fabs(dp) > 0.2) far_off++;
  }
  EXPECT_GT(compared, 240);
  EXPECT_EQ(worse, 0);
  EXPECT_EQ(far_off, 0);
}

// Hits of a track that kinks sharply at ring 9 (0.4 rad): the inner third alone is a track the
// filter may settle on, but a fit that leaves out most of its hits has not described them, and
// is not reported successful; a fit of the outer two thirds may be.
TEST(KalmanFit, FitThatDropsMostOfItsHitsIsNotSuccessful) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(13);
  constexpr int kKinkRing = 9;
  int successes = 0, kept_most = 0;
  for (int n = 0; n < 40; n++) {
    Track inner = Thrown(1.0, 85.0 * M_PI / 180.0, 0.15 * n, 1.0);
    size_t num_inner = 0;
    const Track kinked = Kinked(detector, inner, kKinkRing, 0.4, rng, num_inner);
    if (Fit(fitter, kinked, DTrackFitter::kTimeBased, Seed(inner)) != DTrackFitter::kFitSuccess) {
      continue;
    }
    successes++;
    if (2 * fitter.GetCDCFitHits().size() >= kinked.cdc_hits.size()) kept_most++;
  }
  EXPECT_GT(successes, 0);
  EXPECT_EQ(kept_most, successes);
}

/// A time-based fit from the thrown state of the straws and forward points given, from a start
/// time t0 (ns) that `system` measured.
DTrackFitter::fit_status_t FitFromThrownState(DTrackFitter& fitter, const Track& track,
                                              const std::vector<const DCDCTrackHit*>& straws,
                                              const std::vector<const DFDCPseudo*>& points,
                                              double t0, DetectorSystem_t system) {
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.AddHits(straws);
  fitter.AddHits(points);
  return fitter.FitTrack(track.x0, track.p0, track.q, track.mass, t0, system);
}

/// The start times, less the thrown ones, that time-based fits of all hits of `tracks` tracks
/// (thrown(n) makes the n-th, with its hits) measure again when given one `late` ns late from
/// `system`: each fit must report it as that system's, with an error below max_error ns.
template <class Thrower>
std::vector<double> MeasuredStartTimes(DTrackFitter& fitter, int tracks, Thrower thrown,
                                       double late, DetectorSystem_t system, double max_error) {
  std::vector<double> dt;
  for (int n = 0; n < tracks; n++) {
    const Track track = thrown(n);
    if (FitFromThrownState(fitter, track, track.cdc_hits, track.fdc_hits, track.t0 + late,
                           system) != DTrackFitter::kFitSuccess) {
      continue;
    }
    const DKinematicData& fit = fitter.GetFitParameters();
    EXPECT_EQ(fit.t0_detector(), system);
    EXPECT_TRUE(fit.t0_err() > 0.0 && fit.t0_err() < max_error) << fit.t0_err();
    dt.push_back(fit.t0() - track.t0);
  }
  return dt;
}

// A time-based fit given a start time of the chamber itself measures it again from its hits,
// 2 ns late or not. The hits are smeared by the chamber's resolution, 700 um at the wire; each
// hit's time less t(doca) comes later by t''/2 times its residual's variance on average, 5 ns
// on the wire, which made the estimate 1.3 ns late given the true time (1.7 ns given a time
// 2 ns late). Now measured -0.03 and +0.03 ns, with a spread of 6 ns per track.
TEST(KalmanFit, ChamberStartTimeIsMeasuredFromTheHits) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(23);
  const auto thrown = [&](int n) {
    Track track = Thrown(1.0, 75.0 * M_PI / 180.0, 0.5 * n, n % 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    return track;
  };
  for (double late : {0.0, 2.0}) {
    const std::vector<double> dt = MeasuredStartTimes(fitter, 300, thrown, late, SYS_CDC, 10.0);
    ASSERT_GT(dt.size(), 280u);
    EXPECT_NEAR(Quantile(dt, 0.5), 0.0, 0.8) << "given a start time " << late << " ns late";
  }
}

// The forward chambers measure the start time again too, each wire from its time less t(doca),
// t = 1279 d^2 - 1158 d^4 ns, convex near the wire: a hit smeared by the wire's resolution and a
// doca known to the strips' precision came late on average by 1279 ns/cm^2 times their variance,
// the more so where the doca came out small and the estimate weighs most: the medians of these
// tracks came 0.60 and 0.69 ns late, given the true start time and one 2 ns late. Where the
// wires' drift distances enter the fit, the doca also leant toward the hit's own distance,
// measured from the given time: 0.32 and 0.70 ns late. Now -0.08 to -0.05 ns.
TEST(KalmanFit, ForwardChamberStartTimeIsMeasuredFromTheHits) {
  for (bool drift_distances : {false, true}) {
    std::vector<std::string> parameters = kNoMaterial;
    if (drift_distances) parameters.push_back("KALMAN:USE_FDC_DRIFT_TIMES=1");
    Detector detector(2.0, parameters);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(29);
    const auto thrown = [&](int n) {
      Track track = Thrown(n % 3 ? 1.0 : 3.0, (n % 2 ? 5.0 : 11.0) * M_PI / 180.0, 0.37 * n,
                           n % 4 < 2 ? 1.0 : -1.0);
      MakeHits(detector, track, rng);
      return track;
    };
    for (double late : {0.0, 2.0}) {
      const std::vector<double> dt = MeasuredStartTimes(fitter, 400, thrown, late, SYS_FDC, 5.0);
      ASSERT_GT(dt.size(), 390u);
      EXPECT_NEAR(Quantile(dt, 0.5), 0.0, 0.2)
          << (drift_distances ? "with" : "without") << " drift distances, given a start time "
          << late << " ns late";
    }
  }
}

// A track at 14 to 20 degrees crosses both chambers, and its forward fit measures the start time
// from its straws as well: each straw's residual is taken against the track of the other hits
// alone, r V / (V - var_doca), V the straw's variance. The forward filter recorded that variance
// times 1 - HK, so that the estimates overcorrected the start time the fit was given: given one
// 2 ns late, the same tracks came out 0.16 ns earlier in the median than given the true one;
// now 0.05 ns.
TEST(KalmanFit, StartTimeOfTracksThroughBothChambersDoesNotFollowTheOneGiven) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(29);
  constexpr double kLate = 2.0;  // ns
  std::vector<double> response;
  for (int n = 0; n < 600; n++) {
    Track track = Thrown(n % 3 ? 1.0 : 3.0, (14.0 + 3.0 * (n % 3)) * M_PI / 180.0, 0.37 * n,
                         n % 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    double t0[2];
    bool measured = true;
    for (int late = 0; late < 2; late++) {
      measured = measured &&
                 FitFromThrownState(fitter, track, track.cdc_hits, track.fdc_hits,
                                    track.t0 + late * kLate, SYS_FDC) == DTrackFitter::kFitSuccess;
      measured =
          measured && fitter.GetFitParameters().t0_err() < 5.0 && !fitter.GetCDCFitHits().empty();
      t0[late] = fitter.GetFitParameters().t0();
    }
    if (measured) response.push_back(t0[1] - t0[0]);
  }
  ASSERT_GT(response.size(), 400u);
  EXPECT_NEAR(Quantile(response, 0.5), 0.0, 0.1);
}

// A track at 20 to 24 degrees leaves the central chamber through its end plate and is fitted in
// forward parameters from its straws alone. A straw's fitted distance is the smoothed track's at
// its closest approach to the wire, which can lie a centimetre before the step the filter
// measured the hit at, the filter's state having known the track's z less well: searched from
// that step onwards only, the distances came out 20 um too large on average, some by a
// millimetre, and every residual the start time is measured from short by as much. Now within
// 1 um. The kit's wires are endless lines; a hit whose approach lies beyond the end plate, where
// the fitter ends the wire, is left out.
TEST(KalmanFit, ForwardFitsMeasureStrawsAtTheirClosestApproach) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(29);
  std::vector<double> excess;
  for (int n = 0; n < 450; n++) {
    Track track = Thrown(n % 3 ? 1.0 : 3.0, (20.0 + 2.0 * (n % 3)) * M_PI / 180.0, 0.37 * n,
                         n % 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    const swim_test::HelixTruth helix(track.x0, track.p0, track.q, detector.Bz());
    std::vector<const DCDCTrackHit*> inside;
    std::vector<double> thrown_doca;
    for (const DCDCTrackHit* hit : track.cdc_hits) {
      double s = 0.0;
      const double doca =
          DocaToWire(helix, *hit->wire, hit->wire->origin.Perp() / std::sin(track.p0.Theta()), s);
      if (helix.Position(s).Z() >= detector.EndplateZ()) continue;
      inside.push_back(hit);
      thrown_doca.push_back(doca);
    }
    if (FitFromThrownState(fitter, track, inside, {}, track.t0, SYS_CDC) !=
        DTrackFitter::kFitSuccess) {
      continue;
    }
    for (const DTrackFitter::pull_t& pull : fitter.GetPulls()) {
      const auto at = std::find(inside.begin(), inside.end(), pull.cdc_hit);
      if (at == inside.end()) continue;
      // Away from the wire and the wall, where neither folds the distance.
      const double doca = thrown_doca[at - inside.begin()];
      if (doca > 0.1 && doca < 0.7) excess.push_back(pull.d - doca);
    }
  }
  ASSERT_GT(excess.size(), 5000u);
  EXPECT_NEAR(std::accumulate(excess.begin(), excess.end(), 0.0) / excess.size(), 0.0, 0.001);
}

// A straw's drift distance is the distance between the track and the wire in space; the forward
// fits find where the two come nearest in a plane of one z and scale that separation. Against
// the distance of the two lines |(P - W) . (a x b)| / |a x b|, for a stereo wire of 6 degrees
// (slope 0.105 across the radius at azimuth 0) and tracks from the beam line: crossing the
// straws outward (where the scale is cos(stereo)), at 3 to 30 degrees at azimuths that turn
// their motion partly along the wire's lean, and along the wire itself.
TEST(KalmanFit, ForwardStrawDistanceIsThatOfTrackAndWireInSpace) {
  struct Line {
    double tx, ty;
  };
  const Line wire{0.0, std::tan(6.0 * M_PI / 180.0)};
  const double kWireX = 15.0, kWireY = 0.0;  // cm, where the wire crosses z = 0
  const Line tracks[] = {{0.0, 0.0},   {2.0, 0.0},    {0.176, 0.0},  {0.176, 0.05},
                         {0.1, 0.08},  {0.052, 0.02}, {0.4, -0.3},   {0.0, 0.105},
                         {-0.2, 0.15}, {0.577, 0.2},  {0.176, -0.1}, {0.03, 0.1}};
  for (const Line& t : tracks) {
    for (double offset : {0.05, 0.3, 0.7}) {
      // The track passes the point (kWireX - offset, kWireY + offset / 2) at z = 0.
      const double px = kWireX - offset, py = kWireY + 0.5 * offset;
      // In space: a = (tx, ty, 1), b = (wx, wy, 1), n = a x b.
      const double n[3] = {t.ty - wire.ty, wire.tx - t.tx, t.tx * wire.ty - t.ty * wire.tx};
      const double n_mod = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      const double dx = px - kWireX, dy = py - kWireY;
      // In the planes of one z the separation dx + z u runs along u = t - w.
      const double ux = t.tx - wire.tx, uy = t.ty - wire.ty;
      const double u2 = ux * ux + uy * uy;
      if (n_mod < 1e-9 || u2 < 1e-12) continue;
      const double in_space = std::fabs(dx * n[0] + dy * n[1]) / n_mod;
      const double z_least = -(dx * ux + dy * uy) / u2;
      const double in_plane = std::hypot(dx + z_least * ux, dy + z_least * uy);
      const double f = kalman::WireDistanceFactor(t.tx, t.ty, KalmanVector2(wire.tx, wire.ty));
      EXPECT_NEAR(f * in_plane, in_space, 1e-9)
          << "track slopes " << t.tx << ", " << t.ty << ", " << offset << " cm off";
    }
  }
  // A track along the wire: no plane of least separation; the scale is cos(stereo).
  EXPECT_DOUBLE_EQ(kalman::WireDistanceFactor(wire.tx, wire.ty, KalmanVector2(wire.tx, wire.ty)),
                   std::cos(6.0 * M_PI / 180.0));
}

// A slow track crosses two neighbouring straws of one ring in an order along its path that
// depends on its sense of turning, while the filter takes the straws of a ring in one fixed
// order: for one charge (and for the other where the two are a ring's last and first straw) it
// meets the second straw steps after passing it. The smoothed distance of that straw is still its
// closest approach: with perfect hits, the thrown one. Kaons of 0.3 GeV/c at 30 degrees (central
// fits) and 8 degrees (forward fits with the upstream straws).
TEST(KalmanFit, SmoothedStrawDistancesAreTheThrownOnesForBothSensesOfTurning) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(31);
  constexpr double kKaonMass = 0.493677;  // GeV
  for (double theta_deg : {30.0, 8.0}) {
    for (double q : {1.0, -1.0}) {
      size_t straws = 0;
      double worst = 0.0;
      for (int n = 0; n < 30; n++) {
        Track track = Thrown(0.3, theta_deg * M_PI / 180.0, 0.41 * n, q, kKaonMass);
        MakeHits(detector, track, rng, false);
        if (FitFromThrownState(fitter, track, track.cdc_hits, track.fdc_hits, track.t0, SYS_CDC) !=
            DTrackFitter::kFitSuccess) {
          continue;
        }
        const swim_test::HelixTruth helix(track.x0, track.p0, track.q, detector.Bz());
        for (const DTrackFitter::pull_t& pull : fitter.GetPulls()) {
          if (!pull.cdc_hit) continue;
          // A closest approach beyond the end plate is measured on it.
          double s = 0.0;
          DocaToWire(helix, *pull.cdc_hit->wire, pull.s, s);
          if (helix.Position(s).Z() >= detector.EndplateZ()) continue;
          straws++;
          worst = std::max(worst, std::fabs(pull.d - pull.cdc_hit->dist));
        }
      }
      EXPECT_GT(straws, theta_deg > 10.0 ? 300u : 20u) << theta_deg << " degrees, q " << q;
      EXPECT_LT(worst, 0.05) << theta_deg << " degrees, q " << q;
    }
  }
}

// A time-based fit that does not measure the start time again, given the start counter's,
// reports the one it used: the earliest hit's estimate belongs to wire-based fits (it reported
// 1e6 ns of the central chamber).
TEST(KalmanFit, TimeBasedFitReportsTheStartTimeItUsed) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(31);
  Track track = Thrown(1.0, 75.0 * M_PI / 180.0, 0.3, 1.0);
  track.t0 = 1.5;
  MakeHits(detector, track, rng);
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.AddHits(track.cdc_hits);
  ASSERT_EQ(fitter.FitTrack(track.x0, track.p0, track.q, track.mass, track.t0, SYS_START),
            DTrackFitter::kFitSuccess);
  const DKinematicData& fit = fitter.GetFitParameters();
  EXPECT_EQ(fit.t0(), track.t0);
  EXPECT_EQ(fit.t0_detector(), SYS_START);
  EXPECT_NEAR(fit.t0_err(), 0.3, 1e-9);
}

/// The start time, less the thrown one, of a wire-based fit from the thrown state of the track's
/// straws and, with `forward_points`, its forward points, which the chamber's earliest hit must
/// have measured; NaN where the fit fails.
double WireBasedStartTime(DTrackFitter& fitter, const Track& track, bool forward_points) {
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kWireBased);
  fitter.AddHits(track.cdc_hits);
  if (forward_points) fitter.AddHits(track.fdc_hits);
  if (fitter.FitTrack(track.x0, track.p0, track.q, track.mass, 0.0, SYS_NULL) !=
      DTrackFitter::kFitSuccess) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  EXPECT_EQ(fitter.GetFitParameters().t0_detector(), SYS_CDC);
  return fitter.GetFitParameters().t0() - track.t0;
}

// The start time of a wire-based fit comes from its hits' times less their flight times, the
// earliest of which is the start time plus the drift time of the earliest of the track's hits,
// which is not measured: the median one of the earliest of n hits is taken. Perfect hits at
// distances spread evenly over the straws give the thrown start time in the median (measured
// -0.03 ns for pions of 1 GeV/c, +0.07 ns for protons of 0.35 GeV/c; a fixed 1.18 ns added to the
// earliest hit instead gave +1.74 ns). A proton of 0.35 GeV/c (beta 0.35) reaches the outer rings
// some 5 ns after the inner ones: taken at the hit of the earliest time, an inner straw farther
// from its wire than the earliest drift of all the straws, the start time came out late (+0.34
// ns, pions +0.10 ns).
TEST(KalmanFit, WireBasedStartTimeFromTheEarliestHitIsUnbiased) {
  constexpr double kProton = 0.938272046;
  const struct { double p, mass; } cases[] = {{1.0, 0.13957}, {0.35, kProton}};
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  for (const auto& one : cases) {
    SCOPED_TRACE(one.mass);
    std::mt19937_64 rng(29);
    std::vector<double> dt;
    for (int n = 0; n < 200; n++) {
      Track track =
          Thrown(one.p, (60.0 + 0.15 * n) * M_PI / 180.0, 0.37 * n, n % 2 ? 1.0 : -1.0, one.mass);
      track.t0 = 0.1 * (n % 7);
      MakeHits(detector, track, rng, false);
      const double late = WireBasedStartTime(fitter, track, false);
      if (!std::isnan(late)) dt.push_back(late);
    }
    ASSERT_GT(dt.size(), 180u);
    EXPECT_NEAR(Quantile(dt, 0.5), 0.0, 0.2);
  }
}

// Protons of 0.3 GeV/c at 30 degrees in 2 T turn on a circle of 50 cm across: they leave the
// chamber through its end plate near their circle's far point and cross the forward planes on
// their way back to the beam line. The forward filter meets the straws only behind those
// planes' hits. The wire-based start time walked the trajectory from its downstream end, where
// the track moves away from every straw, took the first step for the pass of them all and gave
// each the flight time to that end, up to 30 ns too long: half of these tracks started more than
// 5 ns early, down to 33 ns (median 4 ns early). Now the earliest is 1.7 ns early.
TEST(KalmanFit, WireBasedStartTimeOfATrackThatTurnsBackIntoTheForwardPlanes) {
  constexpr double kProton = 0.938272046;
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(41);
  std::vector<double> dt;
  for (int n = 0; n < 40; n++) {
    Track track =
        Thrown(0.3, (29.0 + 0.05 * n) * M_PI / 180.0, 0.37 * n, n % 2 ? 1.0 : -1.0, kProton);
    track.t0 = 0.1 * (n % 7);
    MakeHits(detector, track, rng, false);
    ASSERT_GT(track.fdc.size(), 5u);
    const double late = WireBasedStartTime(fitter, track, true);
    if (!std::isnan(late)) dt.push_back(late);
  }
  ASSERT_GT(dt.size(), 35u);
  // The earliest straw's own drift time spreads the estimate by a few ns, late more than early.
  EXPECT_NEAR(Quantile(dt, 0.5), 0.0, 1.0);
  EXPECT_GT(*std::min_element(dt.begin(), dt.end()), -5.0);
}

// Pions of 0.15 GeV/c at 90 degrees in 2 T curl inside the chamber: the circle's far point, a
// diameter of 50 cm from the beam line, lies among the outer rings. Where it lies less than 1 cm
// beyond the outermost ring hit, the reference trajectory never left the rings; it curled on for
// its whole length, 1,500 cm or ten turns, and the filter, which measures each wire where it
// first meets the wire's closest approach on its way back from the trajectory's end, measured
// the straws on the last turn, with nine turns of flight time, 60 ns, too many: the wire-based
// start time came out tens of ns early (median -68 ns, 91 of these 96 beyond 20 ns), and the
// time-based fit from the thrown state failed for 18 of them and left out three or more straws
// in 75 of the other 78.
// Fitted to where the track turns back, the straws are measured on the pass that fired them.
TEST(KalmanFit, LooperIsMeasuredOnThePassThatFiredItsStraws) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(37);
  std::vector<double> dt;
  int n = 0, time_based = 0;
  for (const auto& ring : detector.Rings()) {
    if (ring.empty()) continue;
    const double ring_r = ring[0]->origin.Perp();
    if (ring_r < 40.0 || ring_r > 52.0) continue;
    for (double beyond : {0.2, 0.5, 0.8}) {
      // The far point of the circle through the beam line lies `beyond` cm outside the ring.
      const double pt = k_pt_per_tesla_cm * detector.Bz() * 0.5 * (ring_r + beyond);
      for (int k = 0; k < 4; k++, n++) {
        SCOPED_TRACE(testing::Message() << "ring radius " << ring_r << " cm, far point " << beyond
                                        << " cm beyond it, track " << k);
        Track track = Thrown(pt, 0.5 * M_PI, 0.7 * n, n % 2 ? 1.0 : -1.0);
        track.t0 = 0.2 * (n % 5);
        MakeHits(detector, track, rng);
        ASSERT_GT(track.cdc.size(), 20u);
        fitter.Reset();
        fitter.SetFitType(DTrackFitter::kWireBased);
        fitter.AddHits(track.cdc_hits);
        ASSERT_EQ(fitter.FitTrack(track.x0, track.p0, track.q, track.mass, 0.0, SYS_NULL),
                  DTrackFitter::kFitSuccess);
        dt.push_back(fitter.GetFitParameters().t0() - track.t0);
        EXPECT_LT(std::fabs(dt.back()), 20.0);

        if (Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) != DTrackFitter::kFitSuccess)
          continue;
        const double dp = fitter.GetFitParameters().momentum().Mag() / pt - 1.0;
        EXPECT_LT(std::fabs(dp), 0.02);
        EXPECT_GE(fitter.GetCDCFitHits().size() + 2, track.cdc.size());
        time_based++;
      }
    }
  }
  ASSERT_GT(n, 20);
  EXPECT_EQ(time_based, n);
  EXPECT_NEAR(Quantile(dt, 0.5), 0.0, 1.0);
}

// One of the track's straws keeps a noise pulse 120 ns before the track's start as its earliest
// pulse. Taken for the track's earliest hit, it set the chamber's own start time and, against a
// start counter's time, the start time that keeps drift times from going negative, 120 ns early:
// the fit failed, or kept half of the straws with the momentum up to 50% off. From either start
// time the fit must leave that straw out and give what the other straws give alone.
TEST(KalmanFit, OneHitFarBeforeTheTrackDoesNotDecideItsStartTime) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  const auto fit_from = [&fitter](const Track& track, double t0, DetectorSystem_t system) {
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(track.cdc_hits);
    return fitter.FitTrack(track.x0, Seed(track), track.q, track.mass, t0, system);
  };
  std::mt19937_64 rng(37);
  for (int n = 0; n < 12; n++) {
    Track track =
        Thrown(n % 2 ? 1.0 : 2.0, (60.0 + 5.0 * n) * M_PI / 180.0, 0.5 * n, n % 4 < 2 ? 1.0 : -1.0);
    track.t0 = 0.3 * n;
    MakeHits(detector, track, rng);
    ASSERT_GT(track.cdc.size(), 15u);
    const size_t noisy = track.cdc.size() / 2;
    Track without = track;
    without.cdc_hits.erase(without.cdc_hits.begin() + static_cast<long>(noisy));
    ASSERT_EQ(fit_from(without, track.t0, SYS_START), DTrackFitter::kFitSuccess);
    const double p_alone = fitter.GetFitParameters().momentum().Mag();
    const size_t used_alone = fitter.GetCDCFitHits().size();

    track.cdc[noisy].tdrift = track.t0 - 120.0;
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kWireBased, Seed(track)), DTrackFitter::kFitSuccess);
    const DKinematicData wire = fitter.GetFitParameters();
    const std::pair<double, DetectorSystem_t> starts[] = {{wire.t0(), wire.t0_detector()},
                                                          {track.t0, SYS_START}};
    for (const auto& [t0, system] : starts) {
      SCOPED_TRACE(testing::Message() << "track " << n << ", start time " << t0 - track.t0
                                      << " ns from the thrown one, detector " << system);
      ASSERT_EQ(fit_from(track, t0, system), DTrackFitter::kFitSuccess);
      const DKinematicData& fit = fitter.GetFitParameters();
      EXPECT_NEAR(fit.momentum().Mag(), p_alone, 0.005 * p_alone);
      // The chamber's start time is measured again from the straws (spread 8 ns on one track).
      EXPECT_NEAR(fit.t0(), track.t0, system == SYS_START ? 1e-9 : 20.0);
      const auto& used = fitter.GetCDCFitHits();
      EXPECT_EQ(std::count(used.begin(), used.end(), &track.cdc[noisy]), 0);
      EXPECT_GE(used.size() + 1, used_alone);
    }
  }
}

// Protons of 0.4 GeV/c from the target centre, slowed down by the target, the start counter and
// the chamber's inner wall on their way out (about 11% of their momentum): the fit corrected
// for the energy loss gives back the momentum at the vertex to 0.4%, because each of its steps
// takes the material of every cell it crosses over the path that lies in it, also where the
// material changes by little from cell to cell and where the change lies within 1 mm (steps
// that took the material of their start for the whole step left it 0.7% low); without the
// correction it comes out low, at the momentum in the chamber.
TEST(KalmanFit, SlowProtonsRecoverVertexMomentum) {
  constexpr double kProton = 0.938272046;
  for (const char* correction : {"TRKFIT:CORRECT_FOR_ELOSS=1", "TRKFIT:CORRECT_FOR_ELOSS=0"}) {
    SCOPED_TRACE(correction);
    const bool corrected = std::string(correction).back() == '1';
    Detector detector(2.0, {correction});
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(23);
    std::vector<double> dp;
    for (int n = 0; n < 40; n++) {
      Track track = Thrown(0.4, M_PI / 2 - 0.2 * (n % 3), 0.5 * n, 1.0, kProton);
      MakeHitsWithEnergyLoss(detector, track, rng);
      if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)) != DTrackFitter::kFitSuccess) {
        continue;
      }
      dp.push_back(fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0);
    }
    ASSERT_GE(dp.size(), 36u);
    const double bias = Quantile(dp, 0.5);
    if (corrected) {
      EXPECT_LT(std::fabs(bias), 0.004);
    } else {
      EXPECT_LT(bias, -0.08);
    }
  }
}

// A candidate states a slow proton's momentum where the track enters the chamber, below its
// momentum at the vertex by the loss in the target and the walls: protons of 0.3 GeV/c enter it
// below the fit's lowest seed momentum of a heavy track. Swum back to the beam line from there,
// the seed comes out near the vertex momentum, and so do the wire-based fits; a seed raised to
// the bound inside the chamber and then swum back starts high by the whole loss in front of it,
// and the fits of these tracks, of 8 to 20 rings, follow it (median +11.7%; measured +0.6%).
TEST(KalmanFit, SlowProtonSeededInsideTheChamberFitsItsVertexMomentum) {
  constexpr double kProton = 0.938272046;
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(29);
  std::vector<double> dp;
  for (int n = 0; n < 60; n++) {
    Track track = Thrown(0.3, M_PI / 3 - 0.1 * (n % 3), 0.5 * n, 1.0, kProton);
    MakeHitsWithEnergyLoss(detector, track, rng);
    if (track.cdc_hits.size() < 8) continue;
    ASSERT_LT(track.p_chamber.Mag(), 0.28);
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kWireBased);
    fitter.AddHits(track.cdc_hits);
    if (fitter.FitTrack(track.x_chamber, track.p_chamber, track.q, track.mass, 0.0, SYS_NULL) !=
        DTrackFitter::kFitSuccess) {
      continue;
    }
    dp.push_back(fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0);
  }
  ASSERT_GE(dp.size(), 30u);
  EXPECT_LT(std::fabs(Quantile(dp, 0.5)), 0.03);
}

/// A copy of the default calibration with one table of one folder replaced by the
/// given text or, for an empty text, left out; the calibration of the process while it lives.
class CalibrationWithTable {
 public:
  CalibrationWithTable(const std::string& folder, const std::string& table, const std::string& text)
      : root_(std::filesystem::temp_directory_path() /
              ("kalman_calib_" + std::to_string(getpid()) + "_" + std::to_string(++copies_))),
        had_url_(std::getenv("MOTA_CALIB_URL") != nullptr),
        url_(had_url_ ? std::getenv("MOTA_CALIB_URL") : "") {
    namespace fs = std::filesystem;
    fs::remove_all(root_);
    // The calibration refuses links that lead outside its directory: a copy.
    const fs::path source = VEXMOOR_CALIB_DIR;
    const fs::path left_out = fs::path(folder) / table;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      const fs::path relative = fs::relative(entry.path(), source);
      if (entry.is_directory()) {
        fs::create_directories(root_ / relative);
      } else if (relative != left_out) {
        fs::copy_file(entry.path(), root_ / relative);
      }
    }
    if (!text.empty()) std::ofstream(root_ / folder / table) << text;
    setenv("MOTA_CALIB_URL", ("file://" + root_.string()).c_str(), 1);
  }
  ~CalibrationWithTable() {
    if (had_url_) {
      setenv("MOTA_CALIB_URL", url_.c_str(), 1);
    } else {
      unsetenv("MOTA_CALIB_URL");
    }
    std::filesystem::remove_all(root_);
  }

 private:
  static inline int copies_ = 0;  // calibrations are kept by their address: a new one each time
  std::filesystem::path root_;
  bool had_url_;
  std::string url_;
};

/// A forward drift table of n rows of rising distances, with row `falling` (if any) smaller
/// than the row before it.
std::string ForwardDriftTable(int n, int falling = -1) {
  std::string text = "%columns d\n";
  for (int i = 0; i < n; i++)
    text += std::to_string(i == falling ? 0.0 : 0.0037 * i) + "\n";
  return text;
}

// Without the central drift table the job cannot measure a time-based track, nor with a forward
// drift table that is not a whole rising list of distances: the fitter names the table and the
// job ends with a failure status. Without a forward table the forward fit measures the strips.
TEST(KalmanFit, DriftTablesThatCannotServeEndTheJob) {
  const struct {
    const char *folder, *table;
    std::string text, message;
  } cases[] = {
      {"CDC", "cdc_drift_table", "", "CDC time-to-distance table not available"},
      {"FDC", "fdc_drift_table", ForwardDriftTable(138), "\"FDC/fdc_drift_table\" has 138 rows"},
      {"FDC", "fdc_drift_table", ForwardDriftTable(139, 70), "\"FDC/fdc_drift_table\" row 70"},
      {"FDC", "fdc_drift_table", "%columns t" + ForwardDriftTable(139).substr(10),
       "\"FDC/fdc_drift_table\" lacks the column \"d\""},
  };
  for (const auto& c : cases) {
    CalibrationWithTable calibration(c.folder, c.table, c.text);
    EXPECT_THAT(
        [] {
          Detector detector(2.0);
          DTrackFitterKalmanSIMD fitter(detector.loop.get());
        },
        testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr(c.message)))
        << c.table << " " << c.message;
  }
  CalibrationWithTable no_forward_table("FDC", "fdc_drift_table", "");
  {
    Detector detector(2.0);
    EXPECT_NO_THROW(DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get()));
  }
  EXPECT_THAT(
      [] {
        Detector detector(2.0, {"KALMAN:USE_FDC_DRIFT_TIMES=1"});
        DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
      },
      testing::ThrowsMessage<mota::JFatalError>(
          testing::HasSubstr("\"FDC/fdc_drift_table\" is not in the calibration")));
}

// The other forward filter, measuring each pseudo-point across and along its wire, fits forward
// tracks too; a wire-based fit in the pass-1 time mode uses the drift times from the earliest
// hit's time when it is given no start time.
TEST(KalmanFit, OtherForwardFilterAndPassOneTimeMode) {
  std::mt19937_64 rng(41);
  {
    Detector detector(2.0, kNoMaterial);
    DTrackFitterKalmanSIMD fitter(detector.loop.get());
    EXPECT_EQ(fitter.Name(), "KalmanSIMD");
    std::vector<double> dp;
    for (int n = 0; n < 40; n++) {
      Track track = Thrown(1.0, 8.0 * M_PI / 180.0, 0.3 * n, n % 2 ? 1.0 : -1.0);
      MakeHits(detector, track, rng);
      ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)),
                DTrackFitter::kFitSuccess);
      EXPECT_FALSE(fitter.GetFDCFitHits().empty());
      dp.push_back(fitter.GetFitParameters().momentum().Mag() - 1.0);
    }
    // Across the wires it measures the wire position alone: a few percent, unbiased.
    EXPECT_LT(std::fabs(CoreMean(dp)), 0.01);
    EXPECT_LT(CoreWidth(dp), 0.05);
  }
  {
    Detector detector(2.0, {"TRKFIT:CORRECT_FOR_ELOSS=0", "TRKFIT:USE_MULS_COVARIANCE=0",
                            "KALMAN:USE_PASS1_TIME_MODE=1"});
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::vector<double> dp;
    for (int n = 0; n < 40; n++) {
      Track track = Thrown(1.0, M_PI / 2, 0.3 * n, 1.0);
      track.t0 = 0.0;
      MakeHits(detector, track, rng);
      fitter.Reset();
      fitter.SetFitType(DTrackFitter::kWireBased);
      fitter.AddHits(track.cdc_hits);
      ASSERT_EQ(fitter.FitTrack(track.x0, Seed(track), track.q, track.mass, std::nan(""), SYS_NULL),
                DTrackFitter::kFitSuccess);
      EXPECT_TRUE(std::isfinite(fitter.GetT0()));
      dp.push_back(fitter.GetFitParameters().momentum().Perp() - 1.0);
    }
    // The earliest hit stands in for the start time: drift times a few ns short, a fit far
    // better than the wire positions alone give.
    EXPECT_LT(CoreWidth(dp), 0.03);
  }
}

// On the beam line the change to central parameters has the limit of its Jacobian, not NaN.
TEST(KalmanFit, ForwardToCentralOnTheBeamLine) {
  Detector detector(2.0);
  DTrackFitterKalmanSIMD fitter(detector.loop.get());
  const DMatrix5x1 S(0.0, 0.0, 0.1, 0.0, 0.5);
  const DMatrix5x5 C = DMatrix5x5::Identity();
  DMatrix5x1 Sc;
  DMatrix5x5 Cc;
  fitter.ConvertStateVectorAndCovariance(65.0, S, Sc, C, Cc);
  EXPECT_DOUBLE_EQ(Sc(DTrackFitterKalmanSIMD::state_D), 0.0);
  EXPECT_NEAR(Sc(DTrackFitterKalmanSIMD::state_tanl), 10.0, 1e-12);
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++)
      EXPECT_TRUE(std::isfinite(Cc(i, j))) << i << "," << j;
  }
  // phi = 0: D moves with y alone.
  EXPECT_NEAR(Cc(DTrackFitterKalmanSIMD::state_D, DTrackFitterKalmanSIMD::state_D), 1.0, 1e-12);
}

namespace {

/// A fitter whose mass and matter can be set and read from outside a fit.
class ClosestApproachProbe : public DTrackFitterKalmanSIMD {
 public:
  using DTrackFitterKalmanSIMD::DTrackFitterKalmanSIMD;
  using DTrackFitterKalmanSIMD::SetMassHypothesis;
  /// The material maps' K rho Z / A (GeV/cm), rho Z / A (g/cm^3) and ln(I / GeV) at a point.
  void Matter(double x, double y, double z, double& K_rho_Z_over_A, double& rho_Z_over_A,
              double& LnI) {
    double c = 0, a = 0, a_corr = 0;
    ASSERT_EQ(MaterialAt(DVector3(x, y, z), nullptr, K_rho_Z_over_A, rho_Z_over_A, LnI, c, a,
                         a_corr, nullptr),
              NOERROR);
  }
};

}  // namespace

// The change to central parameters places the state at its closest approach to the beam line,
// whose z moves with x, y and the slopes; the momentum there moves with it by the loss of the
// matter on the way, d(q/pt)/dz = E (-dE/ds) / (p^3 sin(theta) cos(theta)). A kaon of 0.3 GeV/c
// at 6 degrees in the target's hydrogen loses 0.5% of its momentum per cm of z, and its fitted z
// is uncertain by some 14 cm: the q/pt error that comes with z is then twice that of the
// momentum itself. The z of the state here is uncertain by 5 cm and its momentum not at all, so
// q/pt takes the closed-form rate times z: Cov(q/pt, z) = rate Var(z), Var(q/pt) = rate^2 Var(z).
// Where there is no matter (in the vacuum upstream of the target) and without the energy-loss
// correction, the two stay apart.
TEST(KalmanFit, ForwardToCentralCarriesTheMomentumAlongTheClosestApproach) {
  constexpr double kKaon = 0.493677, p = 0.3, sigma_z = 5.0;
  constexpr double kVacuum = 1e-20;  // rho Z / A of the maps' empty cells, g/cm^3
  const double theta = 6.0 * M_PI / 180.0, tx = std::tan(theta);
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    double dz_from_target;  ///< cm from the target's centre
    bool in_matter, corrected;
  };
  const Case cases[] = {
      {"hydrogen", {}, -10.0, true, true},
      {"vacuum upstream", {}, -40.0, false, true},
      {"no energy-loss correction", {"TRKFIT:CORRECT_FOR_ELOSS=0"}, -10.0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detector detector(2.0, c.parameters);
    ClosestApproachProbe fitter(detector.loop.get());
    fitter.SetMassHypothesis(kKaon);
    double target_z = 0;
    ASSERT_TRUE(detector.app->GetDGeometry(1)->GetTargetZ(target_z));
    const double z = target_z + c.dz_from_target, x = 1e-3;
    double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0;
    fitter.Matter(x, 0.0, z, K_rho_Z_over_A, rho_Z_over_A, LnI);
    ASSERT_EQ(rho_Z_over_A > kVacuum, c.in_matter);
    const DMatrix5x1 S(x, 0.0, tx, 0.0, 1.0 / p);
    DMatrix5x5 C;
    for (int i = 0; i < 5; i++)
      C(i, i) = 1e-14;
    C(0, 0) = std::pow(sigma_z * tx, 2);  // x along the direction of the track moves its z
    DMatrix5x1 Sc;
    DMatrix5x5 Cc;
    fitter.ConvertStateVectorAndCovariance(z, S, Sc, C, Cc);
    using F = DTrackFitterKalmanSIMD;
    const double var_z = Cc(F::state_z, F::state_z);
    ASSERT_NEAR(std::sqrt(var_z), sigma_z, 1e-6 * sigma_z);
    const double rate = c.corrected && c.in_matter
                            ? std::hypot(p, kKaon) * BetheLoss(p, kKaon, K_rho_Z_over_A, LnI) /
                                  (p * p * p * std::sin(theta) * std::cos(theta))
                            : 0.0;
    const double cov = Cc(F::state_q_over_pt, F::state_z);
    const double var_q = Cc(F::state_q_over_pt, F::state_q_over_pt);
    if (rate > 0.0) {
      EXPECT_NEAR(cov / var_z, rate, 0.01 * rate);
      EXPECT_NEAR(var_q, rate * rate * var_z, 0.02 * rate * rate * var_z);
    } else {
      EXPECT_LT(std::fabs(cov), 1e-12);
      EXPECT_LT(var_q, 1e-8);
    }
  }
}

// A seed far upstream of the detector, as a nearly straight candidate's intersection with the beam
// line can put it, is refused rather than swum towards the first forward plane: from 1 km away
// that would be some 50,000 trajectory records, from 300 km the gigabytes of a whole job.
TEST(KalmanFit, SeedFarUpstreamIsRefusedWithoutSwimming) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD fitter(detector.loop.get());
  std::mt19937_64 rng(41);
  Track track = Thrown(1.0, 20.0 * M_PI / 180.0, 0.4, 1.0);
  MakeHits(detector, track, rng);
  ASSERT_FALSE(track.fdc_hits.empty());
  for (auto type : {DTrackFitter::kWireBased, DTrackFitter::kTimeBased}) {
    SCOPED_TRACE(testing::Message() << "fit type " << type);
    fitter.Reset();
    fitter.SetFitType(type);
    fitter.AddHits(track.cdc_hits);
    fitter.AddHits(track.fdc_hits);
    const DVector3 far(track.x0.X(), track.x0.Y(), -1.0e5);
    EXPECT_NE(fitter.FitTrack(far, Seed(track), track.q, track.mass, track.t0, SYS_TOF),
              DTrackFitter::kFitSuccess);
    EXPECT_LT(fitter.GetForwardTrajectory().size(), 1000u);
  }
}

// A slow track at 90 degrees curls inside the chamber without ever leaving it; without energy
// loss nothing would end its reference trajectory, which stops at its length bound instead.
TEST(KalmanFit, CurlerEnds) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(43);
  Track track = Thrown(0.15, M_PI / 2, 0.3, 1.0);
  MakeHits(detector, track, rng);
  ASSERT_GT(track.cdc.size(), 10u);
  const auto status = Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track));
  EXPECT_NE(status, DTrackFitter::kFitNotDone);
  EXPECT_LE(fitter.GetCentralTrajectory().size(), 20000u);
}

namespace {

/// A field with gradients in every direction, divergence-free:
///   B = (0.3 + g x, -0.2 + g y, Bz0 - 2 g (z - 300)) tesla, g = 0.004 T/cm.
class SlopedField : public swim_test::UniformField {
 public:
  using DMagneticField::GetField;
  explicit SlopedField(double Bz0) : UniformField(0.0, 0.0, Bz0), Bz0_(Bz0) {}
  void GetField(double x, double y, double z, double& Bx, double& By, double& Bz,
                int) const override {
    Bx = 0.3 + kG * x;
    By = -0.2 + kG * y;
    Bz = GetBz(x, y, z);
  }
  double GetBz(double, double, double z) const override { return Bz0_ - 2.0 * kG * (z - 300.0); }
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
    dBxdx = dBydy = kG;
    dBzdz = -2.0 * kG;
    dBxdy = dBxdz = dBydx = dBydz = dBzdx = dBzdy = 0.0;
  }

 private:
  static constexpr double kG = 0.004;
  double Bz0_;
};

/// The fitter with its field and field cache in the test's hands.
struct FieldProbe : DTrackFitterKalmanSIMD_ALT1 {
  using DTrackFitterKalmanSIMD::LookUpField;
  using DTrackFitterKalmanSIMD_ALT1::DTrackFitterKalmanSIMD_ALT1;
  void UseField(const DMagneticFieldMap* field) { bfield = field; }
};

/// Largest relative difference between the rate matrix (J - 1)/dz of a step Jacobian and the
/// derivative of the equations of motion by central differences, over the rows listed. With
/// `slides`, the columns expect as well the rates at S times each column's slide along the
/// path per cm of step (see CentralSlides).
template <class Rate>
double WorstRateDifference(const DMatrix5x5& J, double dz, const DMatrix5x1& S,
                           const double (&h)[5], const std::vector<int>& rows, Rate&& rate,
                           const double* slides = nullptr) {
  double worst = 0.0;
  const DMatrix5x1 D0 = rate(S);
  for (int j = 0; j < 5; j++) {
    DMatrix5x1 plus = S, minus = S;
    plus(j) += h[j];
    minus(j) -= h[j];
    const DMatrix5x1 Dplus = rate(plus), Dminus = rate(minus);
    const double slide = slides ? slides[j] : 0.0;
    for (int i : rows) {
      const double numeric = (Dplus(i) - Dminus(i)) / (2.0 * h[j]) + D0(i) * slide;
      const double analytic = (J(i, j) - (i == j ? 1.0 : 0.0)) / dz;
      worst = std::max(worst, std::fabs(analytic - numeric) / (1e-9 + std::fabs(numeric)));
    }
  }
  return worst;
}

/// Largest difference between a step Jacobian J and the central differences of the step itself,
/// S -> step(S), each relative to the largest element of its column of the step's J - 1.
template <class Step>
double WorstStepDifference(const DMatrix5x5& J, const DMatrix5x1& S, const double (&h)[5],
                           Step&& step) {
  double worst = 0.0;
  for (int j = 0; j < 5; j++) {
    DMatrix5x1 plus = S, minus = S;
    plus(j) += h[j];
    minus(j) -= h[j];
    const DMatrix5x1 column = (1.0 / (2.0 * h[j])) * (step(plus) - step(minus));
    double scale = 1e-12;
    for (int i = 0; i < 5; i++)
      scale = std::max(scale, std::fabs(column(i) - (i == j ? 1.0 : 0.0)));
    for (int i = 0; i < 5; i++)
      worst = std::max(worst, std::fabs(J(i, j) - column(i)) / scale);
  }
  return worst;
}

/// A central state stays at the foot of its transverse point on the track, so a change of an
/// element at the start of a step of path dz slides the end point along the track: per cm of
/// step and per unit, on the circle that turns by alpha = (dphi/ds) dz, q/pt by
/// -(alpha - sin alpha)/(alpha q/pt), phi by -(1 - cos alpha)/alpha, tanl by sinl cosl and D
/// by -sin(alpha)/(cosl dz); z moves no point.
std::array<double, 5> CentralSlides(const DMatrix5x1& S, const DMatrix5x1& rates, double dz) {
  const double tanl = S(DTrackFitterKalmanSIMD::state_tanl);
  const double cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
  const double alpha = rates(DTrackFitterKalmanSIMD::state_phi) * dz;
  return {-(alpha - std::sin(alpha)) / (alpha * S(DTrackFitterKalmanSIMD::state_q_over_pt)),
          -(1.0 - std::cos(alpha)) / alpha, tanl / (1.0 + tanl * tanl),
          -std::sin(alpha) / (cosl * dz), 0.0};
}

}  // namespace

// The step Jacobians against central differences, in a field with gradients and with energy
// loss. The forward one (x, y, tx, ty, q/p) is the derivative of the Runge-Kutta step itself
// over half a centimetre (a first-order 1 + dz dD/dS leaves x and y still while the slopes
// turn: dx/d(q/p) 0 for dz^2/2 d(dtx/dz)/d(q/p)). The central ones (q/pt, phi, tanl, D, z), in
// both forms (the one the reference trajectory's steps use takes the cached field), are
// 1 + dz dD/dS with D the equations of motion at the step's start, their columns with the slides
// that keep the state at the foot of its transverse point; their D row comes from the circle's
// geometry, not from D, and is left out.
TEST(KalmanFit, StepJacobiansAreTheDerivativesOfTheMotion) {
  Detector detector(2.0);
  FieldProbe fitter(detector.loop.get());
  constexpr double kDEdx = -2e-3;  // GeV/cm
  for (double Bz0 : {2.0, -2.0}) {
    const SlopedField field(Bz0);
    fitter.UseField(&field);
    for (double q : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << "Bz=" << Bz0 << " q=" << q);
      const double z = 310.0;
      const DMatrix5x1 forward(12.0, -7.0, 0.15, -0.1, q / 0.8);
      DMatrix5x5 J;
      fitter.StepJacobian(z, z + 0.5, forward, kDEdx, J);
      const double h_forward[5] = {1e-3, 1e-3, 1e-5, 1e-5, 1e-5};
      const auto forward_step = [&](DMatrix5x1 S) {
        fitter.Step(z, z + 0.5, kDEdx, S);
        return S;
      };
      EXPECT_LT(WorstStepDifference(J, forward, h_forward, forward_step), 1e-3);

      const KalmanVector2 xy(20.0, 15.0);
      const DMatrix5x1 central(q / 0.6, 0.7, 0.4, 0.0, 120.0);
      const double h_central[5] = {1e-5, 1e-6, 1e-6, 1e-3, 1e-3};
      const auto central_rate = [&](const DMatrix5x1& S) {
        fitter.LookUpField(xy.X(), xy.Y(), S(DTrackFitterKalmanSIMD::state_z));
        KalmanVector2 dxy;
        DMatrix5x1 D;
        fitter.CalcDeriv(dxy, S, kDEdx, D);
        return D;
      };
      const std::vector<int> rows = {
          DTrackFitterKalmanSIMD::state_q_over_pt, DTrackFitterKalmanSIMD::state_phi,
          DTrackFitterKalmanSIMD::state_tanl, DTrackFitterKalmanSIMD::state_z};
      const DMatrix5x1 central_rates = central_rate(central);
      fitter.StepJacobian(xy, 0.5, central, kDEdx, J);
      EXPECT_LT(WorstRateDifference(J, 0.5, central, h_central, rows, central_rate,
                                    CentralSlides(central, central_rates, 0.5).data()),
                1e-5);
      fitter.LookUpField(xy.X(), xy.Y(), central(DTrackFitterKalmanSIMD::state_z));
      fitter.StepJacobian(xy, KalmanVector2(0.3, 0.4), -0.5, central, kDEdx, J);
      EXPECT_LT(WorstRateDifference(J, -0.5, central, h_central, rows, central_rate,
                                    CentralSlides(central, central_rates, -0.5).data()),
                1e-5);
    }
  }
}

namespace {

/// The central state of a helix in a uniform field Bz at the transverse point b, the helix given
/// by its state S at the point a: the track's point nearest b on its circle (the foot of b), its
/// direction and z there, and its offset D from b across that direction. The foot is taken on
/// the turn nearest the transverse path `sigma_guess` from a.
DMatrix5x1 HelixStateAt(const DMatrix5x1& S, const KalmanVector2& a, const KalmanVector2& b,
                        double Bz, double sigma_guess) {
  using F = DTrackFitterKalmanSIMD;
  const double phi = S(F::state_phi), D = S(F::state_D);
  const double omega = -k_pt_per_tesla_cm * S(F::state_q_over_pt) * Bz;  // dphi per transverse cm
  const KalmanVector2 point = a + D * KalmanVector2(-std::sin(phi), std::cos(phi));
  const KalmanVector2 centre = point + (1.0 / omega) * KalmanVector2(-std::sin(phi), std::cos(phi));
  const KalmanVector2 towards_b = omega * (b - centre);
  const double period = 2.0 * M_PI / std::fabs(omega);
  double sigma = (std::atan2(towards_b.X(), -towards_b.Y()) - phi) / omega;
  sigma = sigma_guess + std::remainder(sigma - sigma_guess, period);
  const double psi = phi + omega * sigma;
  const KalmanVector2 foot = centre + (1.0 / omega) * KalmanVector2(std::sin(psi), -std::cos(psi));
  DMatrix5x1 out = S;
  out(F::state_phi) = psi;
  const KalmanVector2 offset = foot - b;
  out(F::state_D) = -offset.X() * std::sin(psi) + offset.Y() * std::cos(psi);
  out(F::state_z) = S(F::state_z) + S(F::state_tanl) * sigma;
  return out;
}

}  // namespace

// The filter carries a deviation from the reference along the whole chamber by the product of
// the reference trajectory's step Jacobians: checked against the derivatives, by central
// differences, of the exact helix's state at the trajectory's inner end as a function of its
// state at the outer end. Steps at a fixed path length that moved only D with the circle left
// phi and z where the path ended instead of at the foot of the new point: over the 57 cm of a
// pion of 0.5 GeV/c at 60 degrees d(phi)/d(phi) came out 1 for cos(turn) = 0.71, d(phi)/dD 0
// for 0.0098 and dz/dphi 0 for 12 cm, and the fits' best-measured combination of q/pt, phi and
// D was 1.4 times as wide as its error.
TEST(KalmanFit, CentralTransportIsTheDerivativeOfTheHelix) {
  using F = DTrackFitterKalmanSIMD;
  const Case cases[] = {{60, 2.0, 1}, {90, 2.0, -1}, {60, -2.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theta=" << c.theta_deg << " Bz=" << c.Bz << " q=" << c.q);
    Detector detector(c.Bz, kNoMaterial);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    std::mt19937_64 rng(3);
    Track track = Thrown(0.5, c.theta_deg * M_PI / 180.0, 0.3, c.q);
    MakeHits(detector, track, rng, false);
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, track.p0), DTrackFitter::kFitSuccess);
    const auto& traj = fitter.GetCentralTrajectory();
    ASSERT_GT(traj.size(), 50u);
    DMatrix5x5 product;
    for (int i = 0; i < 5; i++)
      product(i, i) = 1.0;
    for (size_t k = 1; k < traj.size(); k++)
      product = traj[k].J * product;
    const auto& outer = traj.front();
    const auto& inner = traj.back();
    const double tanl = outer.S(F::state_tanl);
    const double sigma = (inner.s - outer.s) / std::sqrt(1.0 + tanl * tanl);
    const double h[5] = {1e-6 * std::fabs(outer.S(F::state_q_over_pt)), 1e-7, 1e-7, 1e-5, 1e-5};
    for (int j = 0; j < 5; j++) {
      DMatrix5x1 up = outer.S, down = outer.S;
      up(j) += h[j];
      down(j) -= h[j];
      const DMatrix5x1 derivative =
          (1.0 / (2.0 * h[j])) * (HelixStateAt(up, outer.xy, inner.xy, detector.Bz(), sigma) -
                                  HelixStateAt(down, outer.xy, inner.xy, detector.Bz(), sigma));
      for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "d" << i << "/d" << j);
        // Elements of a few 1e-3 (dphi/dD, dz/dD at 90 degrees) are held to 1e-6 absolute.
        EXPECT_NEAR(product(i, j), derivative(i), 1e-6 + 1e-4 * std::fabs(derivative(i)));
      }
    }
  }
}

// A fit of the central chamber's hits (in central parameters, or for these dipping tracks in
// forward ones, whichever describes the hits better) is the least-squares helix's of the same
// hits (told the thrown sides) in the combination of q/pt, phi and D that the hits measure best,
// whose error is a twentieth of the parameters' own: per track, the difference of the two fits
// along that combination (the least-squares fit's eigenvector of least variance, in units of
// its error) stays well within its error (0.17 here). Central steps that left phi and z where a
// fixed path ended, a central filter state that stood at its own closest approach to a wire
// where the transport back expected it at the foot of the reference's point there, and forward
// steps of first order left these pions of 0.5 GeV/c at 60 degrees 0.52 of that error apart;
// 0.46 with the central steps mended, 0.24 with the forward steps left.
TEST(KalmanFit, CentralFitsMeetTheLeastSquaresHelixWhereTheHitsMeasureBest) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(43);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  std::vector<double> apart;
  for (int n = 0; n < 120; n++) {
    Track track = Thrown(0.5, 60.0 * M_PI / 180.0, azimuth(rng), 1.0);
    MakeHits(detector, track, rng);
    const HelixFit reference = LeastSquaresHelix(detector, track);
    if (!reference.ok || Fit(fitter, track, DTrackFitter::kTimeBased,
                             Seed(track, n % 2 ? 1.1 : 0.9)) != DTrackFitter::kFitSuccess) {
      continue;
    }
    TMatrixDSym correlation(5);
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        correlation(i, j) = reference.cov(i, j) / (reference.error[i] * reference.error[j]);
    }
    const TMatrixDSymEigen eigen(correlation);
    const TVectorD& values = eigen.GetEigenValues();
    const int best = static_cast<int>(TMath::LocMin(5, values.GetMatrixArray()));
    const auto& state = fitter.GetFitParameters().TrackingStateVector();
    double along = 0.0;
    for (int i = 0; i < 5; i++) {
      double difference = state[i] - reference.a[i];
      if (i == 1) difference = std::remainder(difference, 2 * M_PI);
      along += eigen.GetEigenVectors()(i, best) * difference / reference.error[i];
    }
    apart.push_back(along / std::sqrt(values[best]));
  }
  ASSERT_GE(apart.size(), 110u);
  EXPECT_LT(CoreWidth(apart), 1.0 / 3.0);
  EXPECT_LT(std::fabs(CoreMean(apart)), 0.1);
}

struct StepPieceProbe : DTrackFitterKalmanSIMD_ALT1 {
  using DTrackFitterKalmanSIMD::GetdEdx;
  using DTrackFitterKalmanSIMD::GetEnergyVariance;
  using DTrackFitterKalmanSIMD::SetMassHypothesis;
  using DTrackFitterKalmanSIMD::StepMaterial_t;
  using DTrackFitterKalmanSIMD::StepPieces;
  using DTrackFitterKalmanSIMD::SumStepPieces;
  using DTrackFitterKalmanSIMD_ALT1::DTrackFitterKalmanSIMD_ALT1;
};

// A reference step takes the material of each cell it crosses as one layered slab. Split into
// pieces of one material it is that material's step: its straggling, and the layer it scatters
// as (Lynch and Dahl's layers: chi2c adds, ln chi2a is chi2c-weighted) with its kicks spread
// evenly over it, are those of a step in the material alone. Through a wall its straggling is
// that of sum(l K rho Z/A), the wall's included, and its kicks centre on the wall. Its mean loss is
// the integral of the rate along the path as the proton slows, 6.3 MeV in 0.5 cm of the wall: a
// rate held at each piece's start leaves it 1.6% short.
TEST(KalmanFit, AStepTakesTheMaterialOfEachPieceOfItsPath) {
  Detector detector(2.0);
  StepPieceProbe fitter(detector.loop.get());
  constexpr double kProton = 0.938272046;
  fitter.SetMassHypothesis(kProton);
  auto material = [](double rho_Z_over_A, double Z) {
    StepPieceProbe::StepMaterial_t m;
    m.rho_Z_over_A = rho_Z_over_A;
    m.K_rho_Z_over_A = 0.1535e-3 * rho_Z_over_A;
    m.LnI = std::log(16e-9 * std::pow(Z, 0.9));
    m.chi2c_factor = 0.157 * rho_Z_over_A * (Z + 1);
    m.chi2a_factor = 2.007e-5 * std::pow(Z, 2.0 / 3.0);
    m.chi2a_corr = 3.34 * (Z / 137.036) * (Z / 137.036);
    return m;
  };
  const StepPieceProbe::StepMaterial_t gas = material(8e-4, 18), wall = material(1.3, 13);
  const DMatrix5x1 S(1.0 / 0.45, 0.3, 0.6, 0.0, 40.0);  // q/pt, phi, tanl, D, z
  const double cosl = 1.0 / std::sqrt(1.0 + 0.6 * 0.6);
  const double q_over_p = S(0) * cosl, q_over_p_sq = q_over_p * q_over_p;
  const double one_over_beta2 = 1.0 + kProton * kProton * q_over_p_sq;
  constexpr double kStep = 0.5;  // cm
  auto dEdx = [&](const StepPieceProbe::StepMaterial_t& m) {
    return fitter.GetdEdx(q_over_p, m.K_rho_Z_over_A, m.rho_Z_over_A, m.LnI);
  };
  // The energy lost over `cut`, integrated in steps of 1 um at the rate of each step's midpoint.
  auto integrated_loss =
      [&](const std::vector<std::pair<double, StepPieceProbe::StepMaterial_t>>& cut) {
        constexpr double kFineStep = 1e-4;  // cm
        const double E_start = std::sqrt(1.0 / q_over_p_sq + kProton * kProton);
        double E = E_start, s = 0.0;
        for (const auto& [end, m] : cut) {
          for (; s < end - 0.5 * kFineStep; s += kFineStep) {
            auto rate_at = [&](double E_at) {
              return fitter.GetdEdx(1.0 / std::sqrt(E_at * E_at - kProton * kProton),
                                    m.K_rho_Z_over_A, m.rho_Z_over_A, m.LnI);
            };
            E += kFineStep * rate_at(E + 0.5 * kFineStep * rate_at(E));
          }
        }
        return E - E_start;
      };
  auto pieces_of = [&](const std::vector<std::pair<double, StepPieceProbe::StepMaterial_t>>& cut) {
    StepPieceProbe::StepPieces pieces;
    for (const auto& [end, m] : cut) {
      pieces.material[pieces.n] = m;
      pieces.dEdx[pieces.n] = dEdx(m);
      pieces.s[++pieces.n] = end;
    }
    return pieces;
  };

  for (const auto& m : {gas, wall}) {
    const auto totals = fitter.SumStepPieces(pieces_of({{0.1, m}, {0.35, m}, {kStep, m}}), kStep,
                                             one_over_beta2, q_over_p_sq);
    const double loss = integrated_loss({{kStep, m}});
    EXPECT_NEAR(totals.dEdx * kStep, loss, 3e-4 * std::fabs(loss));
    const double varE = fitter.GetEnergyVariance(kStep, one_over_beta2, m.K_rho_Z_over_A);
    EXPECT_NEAR(totals.varE, varE, 1e-12 * varE);
    EXPECT_NEAR(totals.scattering.chi2c_factor, m.chi2c_factor, 1e-12 * m.chi2c_factor);
    const double chi2a = m.chi2a_factor * (1.0 + m.chi2a_corr * one_over_beta2);
    EXPECT_NEAR(totals.scattering.chi2a_factor, chi2a, 1e-12 * chi2a);
    EXPECT_NEAR(totals.kick_distance, 0.5 * kStep, 1e-12);
    EXPECT_NEAR(totals.kick_distance_sq, kStep * kStep / 3.0, 1e-12);
  }

  const auto totals = fitter.SumStepPieces(pieces_of({{0.2, gas}, {0.3, wall}, {kStep, gas}}),
                                           kStep, one_over_beta2, q_over_p_sq);
  const double loss = integrated_loss({{0.2, gas}, {0.3, wall}, {kStep, gas}});
  EXPECT_NEAR(totals.dEdx * kStep, loss, 3e-4 * std::fabs(loss));
  const double sigma_E =
      10.0 * (0.4 * gas.K_rho_Z_over_A + 0.1 * wall.K_rho_Z_over_A) * one_over_beta2;
  EXPECT_NEAR(totals.varE, sigma_E * sigma_E, 1e-12 * sigma_E * sigma_E);
  EXPECT_NEAR(totals.kick_distance, 0.25, 1e-3);  // the wall's centre, 0.25 cm into the step
}

// The scattering a reference trajectory adds from its start to any point is the width of the
// whole path crossed so far, as the sample generator takes it from Highland's formula for x/X0
// of the description's material, however finely the path is stepped: over the dense matter
// before the chambers (the target, its cell, the beam pipe and start counter) and over the few
// millimetres of gas of each step in the chambers after it. Pions of 1 GeV/c across the central
// chamber and through the forward chambers, fitted from their thrown state.
TEST(KalmanFit, ScatteringAlongATrackIsHighlandsWidthOfItsWholePath) {
  using F = DTrackFitterKalmanSIMD;
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  const DGeometry& geom = *detector.app->GetDGeometry(1);
  constexpr double kPion = 0.13957, kSample = 0.01;  // GeV, cm
  auto highland = [](double X, double beta_p, double beta) {
    return sample::HighlandWidthSquared(X, beta) / (beta_p * beta_p);
  };
  auto radiation_lengths = [&geom](const DVector3& start, const DVector3& dir, double length) {
    return sample::RadiationLengths(geom, start, dir, length, kSample);
  };
  std::mt19937_64 rng(3);
  for (double theta_deg : {90.0, 8.0}) {
    SCOPED_TRACE(theta_deg);
    Track track = Thrown(1.0, theta_deg * M_PI / 180.0, 0.3, 1.0, kPion);
    MakeHits(detector, track, rng, false);
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, track.p0), DTrackFitter::kFitSuccess);
    // Per step from the trajectory's start: its radius or z, X/X0 and the angle variance the fit
    // adds (rad^2), at the step's beta p.
    struct Step {
      double where, X, added, beta_p, beta;
    };
    std::vector<Step> steps;
    const bool forward = theta_deg < 20.0;
    if (forward) {
      const auto& traj = fitter.GetForwardTrajectory();
      ASSERT_GT(traj.size(), 10u);
      for (size_t k = traj.size(); k-- > 1;) {
        const auto& record = traj[k];
        const double tx = record.S(F::state_tx), ty = record.S(F::state_ty);
        const double t2 = tx * tx + ty * ty;
        const DVector3 dir = DVector3(tx, ty, 1.0).Unit();
        const double p = 1.0 / std::fabs(record.S(F::state_q_over_p));
        const DVector3 start(record.S(F::state_x), record.S(F::state_y), record.z);
        steps.push_back({record.z,
                         radiation_lengths(start, dir, (traj[k - 1].z - record.z) / dir.Z()),
                         record.Q(F::state_tx, F::state_tx) / ((1.0 + t2) * (1.0 + tx * tx)),
                         p * p / std::hypot(p, kPion), p / std::hypot(p, kPion)});
      }
    } else {
      const auto& traj = fitter.GetCentralTrajectory();
      ASSERT_GT(traj.size(), 10u);
      for (size_t k = traj.size(); k-- > 1;) {
        const auto& record = traj[k];
        const double tanl = record.S(F::state_tanl), cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
        const double phi = record.S(F::state_phi);
        const DVector3 dir(cosl * std::cos(phi), cosl * std::sin(phi), cosl * tanl);
        const double p = 1.0 / std::fabs(record.S(F::state_q_over_pt) * cosl);
        const DVector3 start(record.xy.X(), record.xy.Y(), record.S(F::state_z));
        steps.push_back({record.xy.Mod(), radiation_lengths(start, dir, traj[k - 1].s - record.s),
                         record.Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl),
                         p * p / std::hypot(p, kPion), p / std::hypot(p, kPion)});
      }
    }
    // The chambers begin at the first straw's radius or the first forward plane.
    double chambers = 1e9;
    if (forward) {
      for (const DFDCPseudo* point : track.fdc_hits)
        chambers = std::min(chambers, point->wire->origin.Z());
    } else {
      for (const DCDCTrackHit* hit : track.cdc_hits)
        chambers = std::min(chambers, hit->wire->origin.Perp() - 0.8);
    }
    double X = 0.0, fitted = 0.0, X_chambers = 0.0, fitted_chambers = 0.0;
    const Step* entry = nullptr;
    for (const Step& step : steps) {
      if (!entry && step.where > chambers) {
        entry = &step;
        X_chambers = X;
        fitted_chambers = fitted;
      }
      X += step.X;
      fitted += step.added;
    }
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(X - X_chambers, 1e-3);
    const Step& last = steps.back();
    const double before = highland(X_chambers, entry->beta_p, entry->beta);
    const double whole = highland(X, last.beta_p, last.beta);
    EXPECT_NEAR(fitted_chambers / before, 1.0, 0.1) << "before the chambers, x/X0 " << X_chambers;
    EXPECT_NEAR((fitted - fitted_chambers) / (whole - before), 1.0, 0.1)
        << "in the chambers, x/X0 " << X - X_chambers;
  }
}

// Every element a step Jacobian leaves out of its record's shape is exactly the identity's, so
// that the shaped products (the predicted state and covariance, the sandwich of the
// extrapolations, the smoother's C J^T) give the full products' values bit for bit: forward
// and central steps (both central forms) in a field with gradients, at low and high momentum,
// steep and shallow, in material (energy loss) and out of it.
TEST(KalmanFit, StepJacobiansKeepTheirShapes) {
  Detector detector(2.0);
  FieldProbe fitter(detector.loop.get());
  const SlopedField field(2.0);
  fitter.UseField(&field);
  struct Case {
    const char* name;
    bool forward;
    DMatrix5x1 S;
    double dEdx, step;
  };
  const Case cases[] = {
      {"forward, 1 GeV, in material", true, DMatrix5x1(12.0, -7.0, 0.15, -0.1, 1.0), -2e-3, 0.5},
      {"forward, 0.1 GeV, in material", true, DMatrix5x1(-30.0, 4.0, -0.6, 0.4, -10.0), -2e-3,
       -1.5},
      {"forward, 9 GeV, in vacuum", true, DMatrix5x1(2.0, 1.0, 0.02, 0.03, 1.0 / 9.0), 0.0, 2.0},
      {"forward, above the q/p limit, steep", true, DMatrix5x1(5.0, 5.0, 3.0, -2.5, 150.0), -2e-3,
       0.5},
      {"central, 0.6 GeV, in material", false, DMatrix5x1(1.0 / 0.6, 0.7, 0.4, 0.3, 120.0), -2e-3,
       0.5},
      {"central, 0.08 GeV, in material", false, DMatrix5x1(-1.0 / 0.08, -2.5, -1.2, -0.5, 40.0),
       -2e-3, -0.5},
      {"central, 4 GeV, in vacuum", false, DMatrix5x1(0.25, 3.0, 0.05, 0.0, 90.0), 0.0, 1.5},
      {"central, steep", false, DMatrix5x1(-1.0 / 1.5, 1.2, 4.0, -1.0, 200.0), -2e-3, 0.5},
  };
  // A covariance with every correlation, a process noise and a state difference.
  DMatrix5x5 C, Q;
  DMatrix5x1 dS;
  for (int i = 0; i < 5; i++) {
    dS(i) = 0.1 * (i + 1) - 0.27;
    for (int j = 0; j < 5; j++) {
      C(i, j) =
          (i == j ? 2.0 + i : 0.3 / (1 + i + j)) * (j % 2 ? -1.0 : 1.0) * (i % 2 ? -1.0 : 1.0);
      Q(i, j) = 1e-4 * (i == j ? 1.0 : 0.1 / (1 + i + j));
    }
  }
  const auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const auto check = [&](const DMatrix5x5& J, auto shape) {
    constexpr std::uint32_t kShape = decltype(shape)::value;
    for (int i = 0; i < 5; i++) {
      for (int k = 0; k < 5; k++) {
        if (!kalman::Computed<kShape>(i, k)) {
          EXPECT_EQ(J(i, k), i == k ? 1.0 : 0.0) << "J(" << i << ", " << k << ")";
        }
      }
    }
    const std::pair<DMatrix5x5, DMatrix5x5> products[] = {
        {kalman::PredictedCovariance<kShape>(Q, C, J), kalman::PredictedCovariance(Q, C, J)},
        {kalman::Sandwich<kShape>(C, J), kalman::Sandwich(C, J)},
        {kalman::TimesJacobianTranspose<kShape>(C, J), kalman::TimesJacobianTranspose(C, J)},
    };
    const DMatrix5x1 shaped_state = kalman::JacobianTimes<kShape>(J, dS);
    const DMatrix5x1 full_state = kalman::JacobianTimes(J, dS);
    for (int i = 0; i < 5; i++) {
      EXPECT_TRUE(same_bits(shaped_state(i), full_state(i))) << "state " << i;
      for (int j = 0; j < 5; j++) {
        for (const auto& [shaped, full] : products) {
          EXPECT_TRUE(same_bits(shaped(i, j), full(i, j)))
              << "(" << i << ", " << j << "): " << shaped(i, j) << " vs " << full(i, j);
        }
      }
    }
  };
  using ForwardShape = std::integral_constant<std::uint32_t, kalman::kForwardShape>;
  using CentralShape = std::integral_constant<std::uint32_t, kalman::kCentralShape>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DMatrix5x5 J;
    if (c.forward) {
      fitter.StepJacobian(310.0, 310.0 + c.step, c.S, c.dEdx, J);
      check(J, ForwardShape{});
      continue;
    }
    const KalmanVector2 xy(20.0, -15.0);
    fitter.StepJacobian(xy, c.step, c.S, c.dEdx, J);
    check(J, CentralShape{});
    fitter.LookUpField(xy.X(), xy.Y(), c.S(DTrackFitterKalmanSIMD::state_z));
    fitter.StepJacobian(xy, KalmanVector2(0.3, -0.4), c.step, c.S, c.dEdx, J);
    check(J, CentralShape{});
  }
}

// A fit's steps allocate nothing once the fitter has run: a repeated fit of a central track of
// 0.3 GeV/c, whose tight circle takes short steps, and of a forward track makes its few
// allocations per hit and per fit, far fewer than its trajectory's steps (with storage taken per
// step, at least twice as many as the steps).
TEST(KalmanFit, RepeatedFitsAllocateNothingPerStep) {
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(5);
  const struct { double theta_deg, p; } cases[] = {{90.0, 0.3}, {8.0, 1.0}};
  for (const auto& one : cases) {
    const double theta_deg = one.theta_deg;
    SCOPED_TRACE(testing::Message() << "theta=" << theta_deg);
    Track track = Thrown(one.p, theta_deg * M_PI / 180.0, 0.4, 1.0);
    MakeHits(detector, track, rng);
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitSuccess);
    const long before = allocations;
    ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitSuccess);
    const long made = allocations - before;
    const size_t steps =
        fitter.GetCentralTrajectory().size() + fitter.GetForwardTrajectory().size();
    ASSERT_GT(steps, 100u);
    EXPECT_LT(made, static_cast<long>(steps / 2)) << steps << " steps";
  }
}

namespace {

/// Everything a fit reports, as numbers: status, parameters, errors, chi-square and pulls.
std::vector<double> Outcome(const DTrackFitter& fitter, DTrackFitter::fit_status_t status) {
  std::vector<double> outcome = {static_cast<double>(status), fitter.GetChisq(),
                                 static_cast<double>(fitter.GetNdof())};
  const DKinematicData& fit = fitter.GetFitParameters();
  const auto& state = fit.TrackingStateVector();
  const DMatrixDSym& cov = fit.TrackingErrorMatrix();
  for (int i = 0; i < 5; i++) {
    outcome.push_back(state[i]);
    for (int j = 0; j < 5; j++)
      outcome.push_back(cov(i, j));
  }
  for (const DTrackFitter::pull_t& pull : fitter.GetPulls()) {
    outcome.push_back(pull.resi);
    outcome.push_back(pull.err);
  }
  return outcome;
}

}  // namespace

// The trajectory storage a long fit left behind goes back once a window of fits has passed
// without needing it: after two windows of short forward fits the fitter keeps no more than a
// fitter that has only ever made the short fit. The long fit, made again in fresh storage, gives
// the same bits as before.
TEST(KalmanFit, StorageOfALongFitIsGivenBackAfterAWindowOfShortFits) {
  Detector detector(2.0);
  DTrackFitterKalmanSIMD fitter(detector.loop.get()), short_only(detector.loop.get());
  std::mt19937_64 rng(17);
  Track long_track = Thrown(0.3, M_PI / 2, 0.4, 1.0);
  Track short_track = Thrown(1.0, 8.0 * M_PI / 180.0, 0.4, 1.0);
  MakeHits(detector, long_track, rng);
  MakeHits(detector, short_track, rng);
  auto fit_long = [&] {
    return Outcome(fitter, Fit(fitter, long_track, DTrackFitter::kTimeBased, Seed(long_track)));
  };
  auto fit_short = [&](DTrackFitterKalmanSIMD& f) {
    ASSERT_EQ(Fit(f, short_track, DTrackFitter::kTimeBased, Seed(short_track)),
              DTrackFitter::kFitSuccess);
  };

  const std::vector<double> first = fit_long();
  ASSERT_EQ(first[0], DTrackFitter::kFitSuccess);
  ASSERT_GT(fitter.GetCentralTrajectory().size(), 100u);
  fit_short(fitter);
  const std::size_t kept_after_long = fitter.GetKeptTrajectoryBytes();
  fit_short(short_only);
  fit_short(short_only);
  const std::size_t kept_short_only = short_only.GetKeptTrajectoryBytes();
  ASSERT_GT(kept_after_long, kept_short_only + 100 * sizeof(DKalmanCentralTrajectory_t));

  for (int n = 0; n < 2 * DTrackFitterKalmanSIMD::kReleaseFits; n++)
    fit_short(fitter);
  EXPECT_LE(fitter.GetKeptTrajectoryBytes(), kept_short_only);

  const std::vector<double> again = fit_long();
  ASSERT_EQ(again.size(), first.size());
  EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(double)), 0);
}

namespace {

/// The fitter with its drift calibration in the test's hands.
class DriftProbe : public DTrackFitterKalmanSIMD {
 public:
  using DTrackFitterKalmanSIMD::CDC_DRIFT_BSCALE_PAR1;
  using DTrackFitterKalmanSIMD::CDC_DRIFT_BSCALE_PAR2;
  using DTrackFitterKalmanSIMD::cdc_drift_table;
  using DTrackFitterKalmanSIMD::CDC_RES_PAR1;
  using DTrackFitterKalmanSIMD::CDC_RES_PAR2;
  using DTrackFitterKalmanSIMD::DTrackFitterKalmanSIMD;
  using DTrackFitterKalmanSIMD::mVarT0;
};

}  // namespace

// The drift models against the relations they stand for: the default table's t = 1131 d^2 +
// 140.7 d^4 ns, read after the field scaling t -> t (1 - b1 - b2 B); the resolution
// 1.2/(t + 1) + 0.013 cm from 40 ns on and its tangent below, so that it joins at 40 ns and at
// the wire; the start time's variance through the table's local slope; the straw wall beyond the
// table. The table search's ends, and the forward variance's floor at 1 ns.
TEST(KalmanFit, DriftModelsFollowTheirRelations) {
  Detector detector(2.0);
  DriftProbe fitter(detector.loop.get());
  ASSERT_EQ(fitter.cdc_drift_table.size(), 79u);
  ASSERT_DOUBLE_EQ(fitter.CDC_RES_PAR1, 1.2);
  ASSERT_DOUBLE_EQ(fitter.CDC_RES_PAR2, 0.013);
  fitter.CDC_DRIFT_BSCALE_PAR1 = 0.05;
  fitter.CDC_DRIFT_BSCALE_PAR2 = -0.01;
  auto t_of_d = [](double d) { return 1131.0 * d * d + 140.7 * d * d * d * d; };
  auto sigma_of_t = [](double t) {
    return t >= 40.0 ? 1.2 / (t + 1.0) + 0.013 : 1.2 / 41.0 + 0.013 - 1.2 * (t - 40.0) / 1681.0;
  };
  struct DriftCase {
    double d, B, var_t0, tolerance;  // cm, T, ns^2, cm
  };
  // Table nodes are exact; between nodes the straight line misses the curve by up to ~40 um.
  const DriftCase cases[] = {{0.30, 2.0, 0.0, 1e-7},
                             {0.30, 2.0, 4.0, 1e-7},
                             {0.02, 1.5, 0.0, 1e-7},
                             {0.555, 1.5, 7.5, 1e-4}};
  for (const DriftCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "d=" << c.d << " B=" << c.B);
    fitter.mVarT0 = c.var_t0;
    const double scaling = 1.0 - 0.05 + 0.01 * c.B;
    const double tcorr_true = t_of_d(c.d);
    double d = 0, V = 0, tcorr = 0;
    fitter.ComputeCDCDrift(tcorr_true / scaling, c.B, d, V, tcorr);
    EXPECT_NEAR(tcorr, tcorr_true, 1e-9);
    EXPECT_NEAR(d, c.d, c.tolerance);
    EXPECT_DOUBLE_EQ(fitter.cdc_drift_distance(tcorr_true / scaling, c.B), d);
    const double node = std::floor(100.0 * c.d + 1e-9) / 100.0;
    const double dt = t_of_d(node + 0.01) - t_of_d(node);
    const double sigma = sigma_of_t(tcorr_true);
    EXPECT_NEAR(V, sigma * sigma + 1e-4 * c.var_t0 / (dt * dt), 1e-6 * V);
  }

  fitter.mVarT0 = 0.0;
  auto variance_at = [&](double t) {
    double d = 0, V = 0, tcorr = 0;
    fitter.ComputeCDCDrift(t, 2.0, d, V, tcorr);
    return V;
  };
  const double scaling = 1.0 - 0.05 + 0.02;
  // No time or a negative one: the wire itself, with the resolution the curve has there.
  for (double t : {0.0, -4.0}) {
    double d = 1, V = 0, tcorr = 0;
    fitter.ComputeCDCDrift(t, 2.0, d, V, tcorr);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(tcorr, t);
    EXPECT_NEAR(V, std::pow(sigma_of_t(0.0), 2), 1e-12);
    EXPECT_NEAR(variance_at(1e-9), V, 1e-12);
  }
  EXPECT_NEAR(variance_at((40.0 - 1e-9) / scaling), variance_at((40.0 + 1e-9) / scaling), 1e-12);
  // Beyond the table: the straw wall.
  const double beyond = (t_of_d(0.78) + 5.0) / scaling;
  double d = 0, V = 0, tcorr = 0;
  fitter.ComputeCDCDrift(beyond, 2.0, d, V, tcorr);
  EXPECT_EQ(d, 0.78);
  EXPECT_EQ(fitter.cdc_drift_distance(beyond, 2.0), 0.78);

  // The search: xx[j] <= x < xx[j+1] on a rising table, its last interval at its end, -1 below
  // and n - 1 above it; on a falling one the last index above x.
  const std::vector<double> rising = {1.0, 2.0, 4.0, 8.0};
  const std::vector<double> falling = {8.0, 4.0, 2.0, 1.0};
  struct LocateCase {
    const std::vector<double>* table;
    double x;
    int j;
  };
  const LocateCase searches[] = {{&rising, 1.0, 0},  {&rising, 2.0, 1},  {&rising, 3.0, 1},
                                 {&rising, 8.0, 2},  {&rising, 0.5, -1}, {&rising, 9.0, 3},
                                 {&falling, 3.0, 1}, {&falling, 8.0, 0}, {&falling, 1.0, 2}};
  for (const LocateCase& c : searches) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x);
    EXPECT_EQ(DTrackFitterKalmanSIMD::locate(*c.table, c.x), static_cast<unsigned int>(c.j));
    int j = 99;
    DTrackFitterKalmanSIMD::locate(c.table->data(), 4, c.x, &j);
    EXPECT_EQ(j, c.j);
  }

  // Forward chambers: sigma = 0.008993/(t + 0.001) + 0.006051 - 1.118e-5 t - 1.658e-6 t^2 +
  // 2.036e-8 t^3 cm, enlarged by 1.1, with t no less than 1 ns.
  auto fdc_sigma = [](double t) {
    return 1.1 * (0.008993 / (t + 0.001) + 0.006051 - 1.118e-5 * t - 1.658e-6 * t * t +
                  2.036e-8 * t * t * t);
  };
  for (double t : {-5.0, 0.0, 1.0})
    EXPECT_NEAR(fdc_drift_variance(t), std::pow(fdc_sigma(1.0), 2), 1e-15);
  EXPECT_NEAR(fdc_drift_variance(100.0), std::pow(fdc_sigma(100.0), 2), 1e-15);
}

// A second hit on a straw is an after-pulse: left out of the whole fit, whichever comes first in
// the input, and not counted as a good hit. Fewer than six good hits are not fitted, nor is a
// lone forward hit counted with five central ones.
TEST(KalmanFit, LaterHitOnAStrawIsLeftOut) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(11);
  Track track = Thrown(1.0, 90.0 * M_PI / 180.0, 0.7, 1.0);
  MakeHits(detector, track, rng);
  ASSERT_GT(track.cdc.size(), 20u);
  ASSERT_EQ(Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitSuccess);
  const DVector3 p_alone = fitter.GetFitParameters().momentum();
  const size_t used_alone = fitter.GetCDCFitHits().size();

  for (bool pulse_first : {false, true}) {
    SCOPED_TRACE(pulse_first ? "after-pulse first in the input" : "after-pulse last");
    Track pulsed = track;
    DCDCTrackHit after_pulse = track.cdc[10];
    after_pulse.tdrift += 25.0;
    pulsed.cdc.push_back(after_pulse);
    pulsed.cdc_hits.clear();
    if (pulse_first) pulsed.cdc_hits.push_back(&pulsed.cdc.back());
    for (size_t i = 0; i + 1 < pulsed.cdc.size(); i++)
      pulsed.cdc_hits.push_back(&pulsed.cdc[i]);
    if (!pulse_first) pulsed.cdc_hits.push_back(&pulsed.cdc.back());
    ASSERT_EQ(Fit(fitter, pulsed, DTrackFitter::kTimeBased, Seed(track)),
              DTrackFitter::kFitSuccess);
    int late = 0;
    for (const auto* record : fitter.GetCDCHitRecords()) {
      if (record->status != DTrackFitterKalmanSIMD::late_hit) continue;
      late++;
      EXPECT_EQ(record->hit, &pulsed.cdc.back());
    }
    EXPECT_EQ(late, 1);
    const auto& used = fitter.GetCDCFitHits();
    EXPECT_EQ(std::count(used.begin(), used.end(), &pulsed.cdc.back()), 0);
    EXPECT_EQ(used.size(), used_alone);
    // Its wire is passed over once more, which moves the next measurements by a step at most:
    // the fit is the same to a small fraction of its resolution (0.65%).
    EXPECT_NEAR(fitter.GetFitParameters().momentum().Mag(), p_alone.Mag(), 1e-4 * p_alone.Mag());
  }

  // Five distinct straws and a second hit on one of them: five good hits.
  Track few = track;
  few.cdc_hits.resize(5);
  few.cdc.push_back(track.cdc[2]);
  few.cdc.back().tdrift += 25.0;
  few.cdc_hits.push_back(&few.cdc.back());
  EXPECT_EQ(Fit(fitter, few, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitNotDone);
  // Five central hits and one forward hit, which alone is dropped.
  Track forward = Thrown(1.0, 15.0 * M_PI / 180.0, 0.3, 1.0);
  MakeHits(detector, forward, rng);
  ASSERT_FALSE(forward.fdc_hits.empty());
  few.cdc_hits.resize(5);
  few.fdc_hits = {forward.fdc_hits[0]};
  EXPECT_EQ(Fit(fitter, few, DTrackFitter::kTimeBased, Seed(track)), DTrackFitter::kFitNotDone);
}

// A pass whose recovery fails after it found a break point stands as the pass's result; its
// pulls must then come from that pass too, not from the last refit tried: every central pull
// belongs to a hit the reported fit used. Forward tracks with central hits, a quarter of their
// strip coordinates spoiled by up to 2 cm, so that passes break.
TEST(KalmanFit, PullsBelongToTheReportedFit) {
  Detector detector(2.0, kNoMaterial);
  DTrackFitterKalmanSIMD fitter(detector.loop.get());
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI), theta_deg(12, 30), unit(0, 1);
  int fits = 0, central_pulls = 0;
  for (int n = 0; n < 200; n++) {
    Track track = Thrown(unit(rng) < 0.5 ? 0.5 : 1.5, theta_deg(rng) * M_PI / 180, azimuth(rng),
                         unit(rng) < 0.5 ? 1 : -1);
    MakeHits(detector, track, rng);
    for (DFDCPseudo& point : track.fdc) {
      if (unit(rng) < 0.25) point.s += (unit(rng) - 0.5) * 4.0;
    }
    if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, n % 2 ? 1.1 : 0.9)) !=
        DTrackFitter::kFitSuccess) {
      continue;
    }
    fits++;
    const auto& used = fitter.GetCDCFitHits();
    for (const DTrackFitter::pull_t& pull : fitter.GetPulls()) {
      if (!pull.cdc_hit) continue;
      central_pulls++;
      EXPECT_EQ(std::count(used.begin(), used.end(), pull.cdc_hit), 1) << "track " << n;
    }
  }
  EXPECT_GT(fits, 150);
  EXPECT_GT(central_pulls, 1000);
}

namespace {
/// Whether the time-based fit of the track from the seed succeeds within 3% of the thrown
/// momentum with all its central hits but two.
bool FitsAsThrown(DTrackFitter& fitter, const Track& track, const DVector3& seed) {
  if (Fit(fitter, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess) return false;
  const double dp = fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0;
  return std::fabs(dp) < 0.03 && fitter.GetCDCFitHits().size() + 2 >= track.cdc_hits.size();
}
}  // namespace

// Slow pions seeded 30% below and 50% above their momentum: curved by the seed, the reference
// trajectory reaches the outer rings several cm from the track, which the seed's covariance
// at the vertex, 20% of q/pt, allows there once carried along the trajectory. Started from the
// seed's covariance as if it held at the outer end (1 cm), the outer hits were outliers or
// mirrored, and 3 of 40 tracks seeded 30% low were fitted; now 39, 34 of them with all their
// hits (from the true seed 40, all with all their hits).
TEST(KalmanFit, SlowPionFromAPoorSeedFitsAsFromTheTrueOne) {
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  for (double scale : {0.7, 1.5}) {
    SCOPED_TRACE(scale);
    std::mt19937_64 rng(23);
    int fitted = 0;
    for (int n = 0; n < 40; n++) {
      Track track = Thrown(0.3, M_PI / 2 - 0.2 * (n % 3), 0.5 * n, 1.0);
      MakeHitsWithEnergyLoss(detector, track, rng);
      if (FitsAsThrown(fitter, track, track.p0 * scale)) fitted++;
    }
    EXPECT_GE(fitted, 30);
  }
}

// Protons of 0.3 GeV/c slow down along the chamber, at 60 degrees to a quarter of their
// momentum at their last rings, and stop in it. Fitted from seeds 30% and 60% fast, as the
// wire-based tracks of short protons come, about half of them fit to within 3% of the thrown
// momentum with all their hits but two (measured 16 to 20 of 30). The filter followed the loss
// only to first order about a reference swum from the seed: from 0.375 GeV/c the state came out
// at 0.264 at the vertex, the reference swum from it stopped short of the hits, and 0 or 1 of
// 30 were fitted.
TEST(KalmanFit, SlowProtonFromAFastSeedFitsAsFromTheTrueOne) {
  constexpr double kProton = 0.938272046;
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  for (double theta_deg : {60.0, 90.0}) {
    for (double scale : {1.3, 1.6}) {
      SCOPED_TRACE(testing::Message() << "theta " << theta_deg << " seed " << scale);
      std::mt19937_64 rng(31);
      std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
      int tracks = 0, fitted = 0;
      while (tracks < 30) {
        Track track = Thrown(0.3, theta_deg * M_PI / 180.0, azimuth(rng), 1.0, kProton);
        MakeHitsWithEnergyLoss(detector, track, rng);
        if (track.cdc_hits.size() < 10) continue;
        tracks++;
        if (FitsAsThrown(fitter, track, track.p0 * scale)) fitted++;
      }
      EXPECT_GE(fitted, 14);
    }
  }
}

// Pions of 0.5 GeV/c at 90 and 120 degrees seeded 40% and 25% low and 30% and 60% high, 50 mrad
// off in dip: from such a seed the fit can settle in a neighbouring minimum, a few straws taken
// on the wrong side of their wires pulling the track a mirror of part of itself, with the hits
// it then cannot describe left out. Reported successful, one of these tracks came out 32% above
// its fit from the thrown state with 19 of its 27 hits (chi-square 130 for 14 degrees of
// freedom) from the seed 40% low, and 10% above with 15 of them from the seed 30% high. Every fit
// from a poor seed that is reported successful must be the fit from the thrown state: within 2%
// of its momentum (5 core widths), with as many hits but one.
TEST(KalmanFit, FitFromAPoorSeedDoesNotSettleInANeighbouringMinimum) {
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  int fits = 0, successes = 0, elsewhere = 0;
  for (int n = 0; n < 40; n++) {
    std::mt19937_64 rng(n);
    Track track =
        Thrown(0.5, (n % 2 ? 90.0 : 120.0) * M_PI / 180.0, 0.5 + 0.3 * n, n % 4 < 2 ? 1.0 : -1.0);
    MakeHits(detector, track, rng);
    if (Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) != DTrackFitter::kFitSuccess)
      continue;
    const double p_thrown_state = fitter.GetFitParameters().momentum().Mag();
    const size_t hits_thrown_state = fitter.GetCDCFitHits().size();
    for (double scale : {0.6, 0.75, 1.3, 1.6}) {
      DVector3 seed = track.p0 * scale;
      seed.SetTheta(seed.Theta() + 0.05);
      fits++;
      if (Fit(fitter, track, DTrackFitter::kTimeBased, seed) != DTrackFitter::kFitSuccess) continue;
      successes++;
      const double dp = fitter.GetFitParameters().momentum().Mag() / p_thrown_state - 1.0;
      if (std::fabs(dp) > 0.02 || fitter.GetCDCFitHits().size() + 1 < hits_thrown_state) {
        ADD_FAILURE() << "track " << n << " seed " << scale << ": " << 100 * dp << "% with "
                      << fitter.GetCDCFitHits().size() << " of " << hits_thrown_state << " hits";
        elsewhere++;
      }
    }
  }
  EXPECT_EQ(elsewhere, 0);
  EXPECT_GE(successes, fits - 4);
}

// A forward state on a helix from a vertex beside the beam line, taken 35 and 95 cm downstream
// of it, is carried back to the helix's own closest approach to the beam line, by the swim with
// covariance and by the state alone, for both charges in both field directions: z within
// 0.01 cm, the position within 0.005 cm.
namespace {
class VertexSwim : public DTrackFitterKalmanSIMD {
 public:
  using DTrackFitterKalmanSIMD::DTrackFitterKalmanSIMD;
  void StartAt(double z) { z_ = z; }
  DVector3 Reached() const { return DVector3(x_, y_, z_); }
};
}  // namespace

TEST(KalmanFit, ForwardStateSwimsToTheClosestApproachOfItsHelix) {
  const DVector3 vertex(0.15, -0.1, 65.0);
  for (const swim_test::SignCase& sign : swim_test::kSignCases) {
    Detector detector(sign.Bz, kNoMaterial);
    VertexSwim swim(detector.loop.get());
    for (double p : {1.0, 3.0}) {
      for (double phi : {0.3, 2.1, -1.7}) {
        DVector3 momentum;
        momentum.SetMagThetaPhi(p, 6.0 * M_PI / 180.0, phi);
        const swim_test::HelixTruth helix(vertex, momentum, sign.q, sign.Bz);
        const double s_closest =
            helix.ClosestToLine(DVector3(0, 0, 0), DVector3(0, 0, 1), -20.0, 20.0);
        const DVector3 closest = helix.Position(s_closest);
        for (double z_start : {100.0, 160.0}) {
          SCOPED_TRACE(testing::Message() << "q=" << sign.q << " Bz=" << sign.Bz << " p=" << p
                                          << " phi=" << phi << " z=" << z_start);
          const double s = (z_start - vertex.Z()) * p / momentum.Z();
          const DVector3 x = helix.Position(s), d = helix.Momentum(s);
          const DMatrix5x1 start(x.X(), x.Y(), d.X() / d.Z(), d.Y() / d.Z(), sign.q / p);
          for (bool with_covariance : {true, false}) {
            DMatrix5x1 S = start;
            DMatrix5x5 C = DMatrix5x5::Identity();
            swim.StartAt(x.Z());
            ASSERT_EQ(
                with_covariance ? swim.ExtrapolateToVertex(S, C) : swim.ExtrapolateToVertex(S),
                NOERROR);
            const DVector3 reached = swim.Reached();
            EXPECT_NEAR(reached.Z(), closest.Z(), 0.01);
            EXPECT_NEAR(reached.X(), closest.X(), 0.005);
            EXPECT_NEAR(reached.Y(), closest.Y(), 0.005);
          }
        }
      }
    }
  }
}

// A slow forward track (0.15 GeV/c at 6 degrees in 2 T) turns through more than half a circle
// within 80 cm of its vertex: taken 95 and 135 cm downstream, it lies beyond the helix's
// outermost point, where the distance from the beam line first grows upstream. The swim with
// covariance still reaches the closest approach near the vertex: before, it stopped where it
// started (z 200) or ran downstream to the end of the chamber (z 160).
TEST(KalmanFit, SlowForwardStateSwimsBackThroughItsOutermostPoint) {
  const DVector3 vertex(0.15, -0.1, 65.0);
  for (const swim_test::SignCase& sign : swim_test::kSignCases) {
    Detector detector(sign.Bz, kNoMaterial);
    VertexSwim swim(detector.loop.get());
    for (double phi : {0.3, 2.1, -1.7}) {
      DVector3 momentum;
      momentum.SetMagThetaPhi(0.15, 6.0 * M_PI / 180.0, phi);
      const swim_test::HelixTruth helix(vertex, momentum, sign.q, sign.Bz);
      const double s_closest = helix.ClosestToLine(DVector3(0, 0, 0), DVector3(0, 0, 1), -5.0, 5.0);
      const DVector3 closest = helix.Position(s_closest);
      for (double z_start : {160.0, 200.0}) {
        SCOPED_TRACE(testing::Message()
                     << "q=" << sign.q << " Bz=" << sign.Bz << " phi=" << phi << " z=" << z_start);
        const double s = (z_start - vertex.Z()) * momentum.Mag() / momentum.Z();
        const DVector3 x = helix.Position(s), d = helix.Momentum(s);
        DMatrix5x1 S(x.X(), x.Y(), d.X() / d.Z(), d.Y() / d.Z(), sign.q / momentum.Mag());
        DMatrix5x5 C = DMatrix5x5::Identity();
        swim.StartAt(x.Z());
        ASSERT_EQ(swim.ExtrapolateToVertex(S, C), NOERROR);
        const DVector3 reached = swim.Reached();
        EXPECT_NEAR(reached.Z(), closest.Z(), 0.05);
        EXPECT_NEAR(reached.X(), closest.X(), 0.005);
        EXPECT_NEAR(reached.Y(), closest.Y(), 0.005);
      }
    }
  }
}

// Forward tracks: the time-based fit measures each plane across its wire by the drift distance
// as well, which the wire-based fit of the same hits cannot, so its core is far narrower; and it
// takes the side of the wire from the track only where that is sure, so that no fit is thrown
// into the tail by a drift distance put on the wrong side.
TEST(KalmanFit, ForwardDriftDistancesNarrowTheCoreWithoutATail) {
  std::mt19937_64 rng(7);
  std::vector<std::string> parameters = kNoMaterial;
  parameters.push_back("KALMAN:USE_FDC_DRIFT_TIMES=1");
  Detector detector(2.0, parameters);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  for (double theta : {5.0, 11.0}) {
    std::vector<double> wire_based, time_based;
    for (int n = 0; n < 200; n++) {
      Track track = Thrown(1.0, theta * M_PI / 180.0, 0.1 * n, n % 2 ? 1.0 : -1.0);
      MakeHits(detector, track, rng);
      if (track.fdc_hits.size() < 10) continue;
      for (auto [type, dp] : {std::pair{DTrackFitter::kWireBased, &wire_based},
                              std::pair{DTrackFitter::kTimeBased, &time_based}}) {
        if (Fit(fitter, track, type, Seed(track, 1.05)) == DTrackFitter::kFitSuccess)
          dp->push_back(fitter.GetFitParameters().momentum().Mag() - 1.0);
      }
    }
    ASSERT_GE(time_based.size(), 196u) << theta;
    const double core = CoreWidth(time_based), centre = CoreMean(time_based);
    EXPECT_LT(core, 0.7 * CoreWidth(wire_based)) << theta;
    EXPECT_LE(std::count_if(time_based.begin(), time_based.end(),
                            [&](double r) { return std::fabs(r - centre) > 5.0 * core; }),
              1)
        << theta;
  }
}

// Scattering noise of a step against the spread of straight tracks kicked many times along it
// (kicks of equal variance in the two planes across the track, the track's end held fixed at
// the side the covariance is carried from): the shape of the noise, its correlations of offsets
// with angles of the sign of the direction carried in, the z of a dipped central track among
// them. The overall scale, the width of the scattering, is the formula's and divides out.
namespace {

struct Line {
  DVector3 x, u;
};

/// Carries `line` over the path `ds` (backwards when negative) in `kSteps` steps, each kicking
/// the direction at its middle by angles of variance sigma2 / kSteps in both planes across it.
Line Scattered(Line line, double ds, double sigma2, std::mt19937_64& rng) {
  constexpr int kSteps = 40;
  std::normal_distribution<double> kick(0.0, std::sqrt(sigma2 / kSteps));
  const double h = ds / kSteps;
  for (int i = 0; i < kSteps; i++) {
    line.x += 0.5 * h * line.u;
    const DVector3 a = line.u.Orthogonal().Unit(), b = line.u.Cross(a);
    line.u = (line.u + kick(rng) * a + kick(rng) * b).Unit();
    line.x += 0.5 * h * line.u;
  }
  return line;
}

/// Covariance of the deviations `deviation(rng)` of `kTracks` tracks.
template <class Deviation>
DMatrix5x5 Spread(Deviation deviation, std::mt19937_64& rng) {
  constexpr int kTracks = 40000;
  DMatrix5x5 sum;
  for (int n = 0; n < kTracks; n++) {
    const DMatrix5x1 d = deviation(rng);
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        sum(i, j) += d(i) * d(j) / kTracks;
    }
  }
  return sum;
}

/// Each element of the noise, over the formula's angle variance, against the tracks' spread
/// over theirs, within 4% of the diagonal elements' geometric mean and 0.1% of the angle's
/// variance (second-order terms, such as the change of q/pt by a dip at tanl = 0).
void ExpectSameShape(const DMatrix5x5& Q, double q_scale, const DMatrix5x5& spread,
                     double spread_scale) {
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      const double a = Q(i, j) / q_scale, b = spread(i, j) / spread_scale;
      const double scale = std::sqrt(std::fabs(spread(i, i) * spread(j, j))) / spread_scale;
      EXPECT_NEAR(a, b, 0.04 * scale + 1e-3) << "element " << i << "," << j;
    }
  }
}

constexpr double kSigma2 = 1e-6;  // angle variance of the tracks, rad^2
constexpr double kStep = 2.0;     // cm
// Argon gas: chi2c, chi2a and chi2a_corr per Lynch and Dahl.
constexpr double kChi2c = 2.4e-3, kChi2a = 1.4e-4, kChi2aCorr = 0.06;

}  // namespace

TEST(KalmanFit, ForwardScatteringNoiseIsTheSpreadOfScatteredTracks) {
  using F = DTrackFitterKalmanSIMD;
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(11);
  struct Slopes {
    double tx, ty;
  };
  for (const Slopes& slopes : {Slopes{0.0, 0.0}, Slopes{0.3, -0.2}}) {
    for (double direction : {-1.0, 1.0}) {
      SCOPED_TRACE(testing::Message() << "tx=" << slopes.tx << " ty=" << slopes.ty << " carried "
                                      << (direction > 0 ? "down" : "up"));
      const DVector3 u = DVector3(slopes.tx, slopes.ty, 1.0).Unit();
      const Line start{DVector3(1.0, 2.0, 200.0), u};
      const DVector3 end = start.x + direction * kStep * u;
      // The state at the plane of the unscattered end, less the unscattered state there.
      auto deviation = [&](std::mt19937_64& r) {
        const Line line = Scattered(start, direction * kStep, kSigma2, r);
        const DVector3 x = line.x + (end.Z() - line.x.Z()) / line.u.Z() * line.u;
        return DMatrix5x1(x.X() - end.X(), x.Y() - end.Y(), line.u.X() / line.u.Z() - slopes.tx,
                          line.u.Y() / line.u.Z() - slopes.ty, 0.0);
      };
      const DMatrix5x5 spread = Spread(deviation, rng);
      DMatrix5x5 Q;
      const DMatrix5x1 S(end.X(), end.Y(), slopes.tx, slopes.ty, 1.0);
      fitter.GetProcessNoise(direction * kStep, kChi2c, kChi2a, kChi2aCorr, S, Q);
      const double t2 = 1.0 + slopes.tx * slopes.tx + slopes.ty * slopes.ty;
      const double sigma2 = Q(F::state_tx, F::state_tx) / ((1.0 + slopes.tx * slopes.tx) * t2);
      ASSERT_GT(sigma2, 0.0);
      ExpectSameShape(Q, sigma2, spread, kSigma2);
    }
  }
}

TEST(KalmanFit, CentralScatteringNoiseIsTheSpreadOfScatteredTracks) {
  using F = DTrackFitterKalmanSIMD;
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(13);
  const double phi = 0.7, q_over_pt = -2.0;
  for (double tanl : {0.0, 1.2}) {
    for (double direction : {-1.0, 1.0}) {
      SCOPED_TRACE(testing::Message()
                   << "tanl=" << tanl << " carried " << (direction > 0 ? "outward" : "inward"));
      const double cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
      const DVector3 u(cosl * std::cos(phi), cosl * std::sin(phi), cosl * tanl);
      const Line start{DVector3(20.0, -5.0, 80.0), u};
      const DVector3 end = start.x + direction * kStep * u;
      // At the unscattered end's reference point: the track's point on the line across the
      // unscattered direction there gives D and z.
      const DVector3 along(std::cos(phi), std::sin(phi), 0.0),
          across(-std::sin(phi), std::cos(phi), 0.0);
      auto deviation = [&](std::mt19937_64& r) {
        const Line line = Scattered(start, direction * kStep, kSigma2, r);
        const double a = -(line.x - end).Dot(along) / line.u.Dot(along);
        const DVector3 x = line.x + a * line.u;
        const double line_tanl = line.u.Z() / line.u.Perp();
        return DMatrix5x1(q_over_pt * (std::sqrt(1.0 + line_tanl * line_tanl) * cosl - 1.0),
                          std::remainder(line.u.Phi() - phi, 2.0 * M_PI), line_tanl - tanl,
                          (x - end).Dot(across), x.Z() - end.Z());
      };
      const DMatrix5x5 spread = Spread(deviation, rng);
      DMatrix5x5 Q;
      const DMatrix5x1 S(q_over_pt, phi, tanl, 0.0, end.Z());
      fitter.GetProcessNoiseCentral(direction * kStep, kChi2c, kChi2a, kChi2aCorr, S, Q);
      const double sigma2 = Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl);
      ASSERT_GT(sigma2, 0.0);
      ExpectSameShape(Q, sigma2, spread, kSigma2);
    }
  }
}

namespace {

/// A fitter whose swim to the beam line starts where a fit's last pass leaves it: at the
/// upstream end of its reference trajectory, with the material search at the map its steps
/// through the forward chambers used last.
class BeamLineSwimAfterAFit : public DTrackFitterKalmanSIMD {
 public:
  using DTrackFitterKalmanSIMD::DTrackFitterKalmanSIMD;
  using DTrackFitterKalmanSIMD::SetMassHypothesis;
  /// The state S at z swum back to the beam line with its covariance; the z reached.
  double SwimToVertex(double mass, double z, DMatrix5x1& S) {
    SetMassHypothesis(mass);
    SetFitType(kTimeBased);
    last_material_map = 0;
    double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0, c = 0, a = 0, a_corr = 0;
    EXPECT_EQ(MaterialAt(DVector3(30.0, 0.0, 300.0), nullptr, K_rho_Z_over_A, rho_Z_over_A, LnI, c,
                         a, a_corr, nullptr),
              NOERROR);
    z_ = z;
    DMatrix5x5 C = DMatrix5x5::Identity();
    EXPECT_EQ(ExtrapolateToVertex(S, C), NOERROR);
    return z_;
  }
};

/// Where a track from (x, p) in the uniform field Bz crosses z1, stepped by 20 um through the
/// material maps, each point in the first map that holds it, with Bethe's mean loss.
void SwimThroughMaterial(const Detector& detector, double q, double mass, double z1, DVector3& x,
                         DVector3& p) {
  const DGeometry* geom = detector.app->GetDGeometry(1);
  constexpr double kStep = 0.002;
  while (x.Z() < z1) {
    double K = 0, rhoZ = 0, LnI = 0, c2c = 0, c2a = 0, c2corr = 0;
    const double pmag = p.Mag();
    const double E = std::sqrt(pmag * pmag + mass * mass);
    double dEdx = 0.0;
    unsigned int first_map = 0;
    if (geom->FindMatKalman(x, K, rhoZ, LnI, c2c, c2a, c2corr, first_map) == NOERROR && K > 0)
      dEdx = BetheLoss(pmag, mass, K, LnI);
    const double kappa = swim_test::kPtPerTeslaCm * q * detector.Bz() / pmag;
    DVector3 dir = p.Unit();
    DVector3 mid = dir;
    mid.RotateZ(-0.5 * kappa * kStep);
    x += kStep * mid;
    dir.RotateZ(-kappa * kStep);
    p = (pmag - E / pmag * dEdx * kStep) * dir;
  }
}

}  // namespace

// Slow tracks from a vertex on the beam line in the target's hydrogen, taken 2 to 18 cm
// downstream where a fit's last pass may begin, are swum back to the beam line: the vertex and
// its momentum again, within 0.02 cm and 0.1% (a kaon of 0.3 GeV/c regains 1.5 MeV a cm in the
// hydrogen). The swim runs against the flight, back into the target's map, which the fit's steps
// through the forward chambers had left; at 6 degrees it comes back through the target's wall at
// a grazing angle, at 20 degrees from inside the start counter's nose (18 cm). Taking the hall's
// coarse cells for its first lookup, its first 2 cm at the matter of its start and the distance
// to the next boundary downstream, it came back 0.1 to 1.6% off.
TEST(KalmanFit, ForwardStateSwumToTheBeamLineRegainsItsLossInTheTarget) {
  Detector detector(2.0);
  BeamLineSwimAfterAFit fitter(detector.loop.get());
  struct Case {
    const char* name;
    double mass, p, q, theta_deg;
  };
  const Case cases[] = {{"K+ 6 deg", 0.493677, 0.3, 1.0, 6.0},
                        {"K- 6 deg", 0.493677, 0.3, -1.0, 6.0},
                        {"p 6 deg", 0.938272, 0.5, 1.0, 6.0},
                        {"K+ 20 deg", 0.493677, 0.3, 1.0, 20.0}};
  const DVector3 vertex(0.0, 0.0, 65.0);
  for (const Case& c : cases) {
    for (double dz : {2.0, 10.0, 18.0}) {
      SCOPED_TRACE(testing::Message() << c.name << " from " << dz << " cm downstream");
      DVector3 x = vertex, p;
      p.SetMagThetaPhi(c.p, c.theta_deg * M_PI / 180.0, 0.7);
      SwimThroughMaterial(detector, c.q, c.mass, vertex.Z() + dz, x, p);
      DMatrix5x1 S(x.X(), x.Y(), p.X() / p.Z(), p.Y() / p.Z(), c.q / p.Mag());
      const double z_reached = fitter.SwimToVertex(c.mass, x.Z(), S);
      const double p_reached = 1.0 / std::fabs(S(DTrackFitterKalmanSIMD::state_q_over_p));
      EXPECT_NEAR(z_reached, vertex.Z(), 0.02);
      EXPECT_NEAR(p_reached / c.p - 1.0, 0.0, 0.001)
          << p_reached << " GeV/c from " << p.Mag() << " at r = " << x.Perp() << " cm";
    }
  }
}

// The forward state on a plane as the swim's state: the momentum from its slopes and q/p, and
// the covariance J C J^T against the one carried through central differences of that change
// (1e-6 in each parameter), for both charges and slopes of both signs up to 45 degrees, with a
// covariance that correlates every pair of parameters.
TEST(KalmanForwardState, TheStateOnAPlaneBecomesTheSwimsWithItsCovariance) {
  constexpr int n = kalman::kForwardStateSize;
  constexpr double kZ = 235.0, kStep = 1e-6;
  const std::array<double, n> states[] = {{-21.8, -29.9, -0.37, -0.07, 2.3},
                                          {39.6, 18.1, 0.13, -0.36, -2.2},
                                          {0.5, -3.0, 0.7, 0.7, 0.8},
                                          {-10.0, 44.0, -0.05, 0.9, -4.0}};
  const double sigma[n] = {0.02, 0.03, 0.004, 0.005, 0.06};
  std::array<double, n * n> C;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      C[i * n + j] = sigma[i] * sigma[j] * (i == j ? 1.0 : 0.3 * ((i + j) % 2 ? 1.0 : -1.0));
  }
  for (const auto& S : states) {
    SCOPED_TRACE(testing::Message() << "tx " << S[2] << " ty " << S[3] << " q/p " << S[4]);
    const DMeasuredState m = kalman::MeasuredStateOnPlane(kZ, S, C);
    ASSERT_TRUE(m.Usable());
    const double p = 1.0 / std::fabs(S[4]);
    const DVector3 mom(m.state[0], m.state[1], m.state[2]);
    EXPECT_NEAR(mom.Mag(), p, 1e-12 * p);
    EXPECT_NEAR(m.state[0] / m.state[2], S[2], 1e-12);
    EXPECT_NEAR(m.state[1] / m.state[2], S[3], 1e-12);
    EXPECT_GT(m.state[2], 0.0);
    EXPECT_EQ(m.state[3], S[0]);
    EXPECT_EQ(m.state[4], S[1]);
    EXPECT_EQ(m.state[5], kZ);
    double J[DMeasuredState::kSize][n];
    for (int k = 0; k < n; k++) {
      std::array<double, n> up = S, down = S;
      up[k] += kStep;
      down[k] -= kStep;
      const DMeasuredState a = kalman::MeasuredStateOnPlane(kZ, up, C);
      const DMeasuredState b = kalman::MeasuredStateOnPlane(kZ, down, C);
      for (int i = 0; i < DMeasuredState::kSize; i++)
        J[i][k] = (a.state[i] - b.state[i]) / (2.0 * kStep);
    }
    for (int i = 0; i < DMeasuredState::kSize; i++) {
      for (int j = 0; j < DMeasuredState::kSize; j++) {
        double expected = 0.0;
        for (int k = 0; k < n; k++) {
          for (int l = 0; l < n; l++)
            expected += J[i][k] * C[k * n + l] * J[j][l];
        }
        const double scale = std::sqrt(m.Covariance(i, i) * m.Covariance(j, j));
        EXPECT_NEAR(m.Covariance(i, j), expected, 1e-6 * scale + 1e-300) << i << "," << j;
      }
    }
    EXPECT_EQ(m.Covariance(5, 5), 0.0);
  }
  const std::array<double, n> at_rest = {0.0, 0.0, 0.1, 0.1, 0.0};
  EXPECT_FALSE(kalman::MeasuredStateOnPlane(kZ, at_rest, C).Usable());
}
