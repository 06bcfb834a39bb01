// The Kalman fitter on pions of 1 GeV/c from analytic helices in a uniform 2 T field:
//   fit.kalman_ms       milliseconds per time-based fit of one hypothesis by the default fitter,
//                       central (60, 90 degrees) and forward (8 degrees) tracks, material and
//                       energy loss on, seeds 10% and 20 mrad off; the best of three passes;
//   fit.pull_width      core width of the q/pt pull of central tracks (90 degrees), no material;
//   fit.momentum_bias   core mean of the relative pt error of those tracks, percent.
// Prints "name<TAB>value" lines.
#include "CoreStatistics.h"
#include "KalmanTestKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kalman_test;

namespace {

using core_statistics::Quantile;

std::vector<Track> MakeTracks(const Detector& detector, const std::vector<double>& angles,
                              int per_angle) {
  std::mt19937_64 rng(11);
  std::vector<Track> tracks;
  for (double theta_deg : angles) {
    for (int i = 0; i < per_angle; i++) {
      tracks.push_back(Thrown(1.0, theta_deg * M_PI / 180.0, 2.0 * M_PI * (i + 0.5) / per_angle,
                              i % 2 ? 1.0 : -1.0));
    }
  }
  for (Track& track : tracks)
    MakeHits(detector, track, rng);
  return tracks;
}

}  // namespace

int main() {
  {
    Detector detector(2.0);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    const std::vector<Track> tracks = MakeTracks(detector, {60.0, 90.0, 8.0}, 40);
    double best_ms = 1e9;
    for (int pass = 0; pass < 3; pass++) {
      const auto start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < tracks.size(); i++) {
        Fit(fitter, tracks[i], DTrackFitter::kTimeBased, Seed(tracks[i], i % 2 ? 1.1 : 0.9));
      }
      const std::chrono::duration<double, std::milli> elapsed =
          std::chrono::steady_clock::now() - start;
      best_ms = std::min(best_ms, elapsed.count() / tracks.size());
    }
    std::printf("fit.kalman_ms\t%.4f\n", best_ms);
  }
  {
    Detector detector(2.0, {"TRKFIT:CORRECT_FOR_ELOSS=0", "TRKFIT:USE_MULS_COVARIANCE=0"});
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    const std::vector<Track> tracks = MakeTracks(detector, {90.0}, 400);
    std::vector<double> pulls, dp;
    for (size_t i = 0; i < tracks.size(); i++) {
      const Track& track = tracks[i];
      if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, i % 2 ? 1.1 : 0.9)) !=
          DTrackFitter::kFitSuccess) {
        continue;
      }
      const DKinematicData& fit = fitter.GetFitParameters();
      const double truth = track.q / track.p0.Perp();
      pulls.push_back((fit.TrackingStateVector()[0] - truth) /
                      std::sqrt(fit.TrackingErrorMatrix()(0, 0)));
      dp.push_back(fit.momentum().Perp() / track.p0.Perp() - 1.0);
    }
    std::printf("fit.pull_width\t%.3f\n", core_statistics::CoreWidth(pulls));
    std::printf("fit.momentum_bias\t%.4f\n", 100.0 * core_statistics::CoreMean(dp));
  }
  return 0;
}
