// The Kalman fitter on pions of 1 GeV/c from analytic helices in a uniform 2 T field:
//   fit.kalman_ms       milliseconds per time-based fit of one hypothesis by the default fitter,
//                       central (60, 90 degrees) and forward (8 degrees) tracks, material and
//                       energy loss on, seeds 10% and 20 mrad off; the best of three passes;
//   fit.pull_width      core width of the q/pt pull of central tracks (90 degrees), no material;
//   fit.momentum_bias   core mean of the relative pt error of those tracks, percent.
// Prints "name<TAB>value" lines. "bench_kalman dump FILE" also writes every fit of the first timed
// pass and of the pull sample to FILE, one line a fit with every number in hexadecimal floating
// point, so that two builds can be compared to the last bit. "bench_kalman profile" fits the
// tracks once to fill what the fitter reads on first use, then makes one timed pass and nothing
// else: valgrind --tool=callgrind --toggle-collect='*TimedPass*' counts the instructions of the
// fits alone.
#include "CoreStatistics.h"
#include "KalmanTestKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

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

/// One line of the fit's status, chi-square, degrees of freedom, hits kept, tracking state and
/// covariance, position, momentum, start time and pulls.
void DumpFit(std::FILE* out, const DTrackFitter& fitter, DTrackFitter::fit_status_t status) {
  const DKinematicData& fit = fitter.GetFitParameters();
  std::fprintf(out, "%d %a %d %zu %zu", static_cast<int>(status), fitter.GetChisq(),
               fitter.GetNdof(), fitter.GetCDCFitHits().size(), fitter.GetFDCFitHits().size());
  for (double a : fit.TrackingStateVector())
    std::fprintf(out, " %a", a);
  const DMatrixDSym& cov = fit.TrackingErrorMatrix();
  for (int i = 0; i < cov.GetNrows(); i++) {
    for (int j = 0; j <= i; j++)
      std::fprintf(out, " %a", cov(i, j));
  }
  for (const DVector3* v : {&fit.position(), &fit.momentum()})
    std::fprintf(out, " %a %a %a", v->X(), v->Y(), v->Z());
  std::fprintf(out, " %a %a |", fit.t0(), fit.t0_err());
  for (const DTrackFitter::pull_t& pull : fitter.GetPulls())
    std::fprintf(out, " %a %a %a", pull.resi, pull.err, pull.s);
  std::fprintf(out, "\n");
}

/// Fits every track from its seed once, written to dump when there is one: milliseconds a fit.
/// Not inlined, so that a profiler can single it out.
[[gnu::noinline]] double TimedPass(DTrackFitter& fitter, const std::vector<Track>& tracks,
                                   std::FILE* dump) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < tracks.size(); i++) {
    const auto status =
        Fit(fitter, tracks[i], DTrackFitter::kTimeBased, Seed(tracks[i], i % 2 ? 1.1 : 0.9));
    if (dump) DumpFit(dump, fitter, status);
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / tracks.size();
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::strcmp(argv[1], "profile") == 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> dump_file(nullptr, std::fclose);
  if (argc > 2 && std::strcmp(argv[1], "dump") == 0) {
    dump_file.reset(std::fopen(argv[2], "w"));
    if (!dump_file) {
      std::fprintf(stderr, "bench_kalman: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  std::FILE* dump = dump_file.get();
  {
    Detector detector(2.0);
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    const std::vector<Track> tracks = MakeTracks(detector, {60.0, 90.0, 8.0}, 40);
    if (profile) {
      for (const Track& track : tracks)
        Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track));
    }
    double best_ms = 1e9;
    for (int pass = 0; pass < (profile ? 1 : 3); pass++)
      best_ms = std::min(best_ms, TimedPass(fitter, tracks, pass == 0 ? dump : nullptr));
    std::printf("fit.kalman_ms\t%.4f\n", best_ms);
  }
  if (!profile) {
    Detector detector(2.0, {"TRKFIT:CORRECT_FOR_ELOSS=0", "TRKFIT:USE_MULS_COVARIANCE=0"});
    DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
    const std::vector<Track> tracks = MakeTracks(detector, {90.0}, 400);
    std::vector<double> pulls, dp;
    for (size_t i = 0; i < tracks.size(); i++) {
      const Track& track = tracks[i];
      const auto status =
          Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, i % 2 ? 1.1 : 0.9));
      if (dump) DumpFit(dump, fitter, status);
      if (status != DTrackFitter::kFitSuccess) continue;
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
