// The reconstruction chain from simulated hits to summary records, with material and noise on
// (the sample generator's defaults, as in the demo): omega events of the sample generator (made
// first, not timed) read through the simulated-event source and written by the summary plugin.
// Each run is a process of its own, so that its memory is its own.
//   chain.event_ms            milliseconds an event on one thread, over events 200 to 2,000
//                             (the first ones load the calibrations, maps and tables)
//   chain.thread_efficiency   events/s on every core / (cores x events/s on one thread), over
//                             events 2,000 to 20,000 of one run on every core
//   chain.peak_rss_mb         the highest resident memory of that run, MiB
//   chain.rss_growth_mb       its resident memory at event 20,000 minus that at event 2,000, MiB
//   chain.omega_efficiency    of the 20,000 omega events, the fraction with a selected fitted
//                             combination (the omega plugin's count of selected over analysed
//                             events, which omega_peaks prints as the efficiency)
#include <MOTA/JEventProcessor.h>
#include <ZTGEOMETRY/DApplication.h>

#include <TFile.h>
#include <TH1.h>

#include "OmegaEventCounts.h"
#include "ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::filesystem::path kPlugins = VEXMOOR_PLUGIN_DIR;
constexpr long kLongRunEvents = 20000;
constexpr long kOneThreadEvents = 2000;
/// The events before the timed window, a tenth of a run: start-up, and on every core the time
/// for all threads to be at work.
constexpr long kWindowStartFraction = 10;
/// The read-ahead a processing thread, so that the reader keeps every core fed.
constexpr int kBufferedPerThread = 4;
constexpr double kKiBPerMiB = 1024.0;

/// A line "Key: value kB" of /proc/self/status, in KiB; 0 when missing.
double StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size());
  }
  return 0;
}

/// Stamps the time and the resident memory when the count of events reaching the processors
/// passes the window's start and its end, on whichever thread; at the end it stops the run.
/// Between the two stamps lie end - start whole events, whichever side of the summary plugin's
/// processor this one runs on.
class ChainMeter : public mota::JEventProcessor {
 public:
  ChainMeter(mota::JApplication* app, long start, long end) : app_(app), start_(start), end_(end) {}
  jerror_t evnt(mota::JEventLoop*, uint64_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++events_;
    if (events_ == start_) Stamp(start_time_, start_rss_kib_);
    if (events_ == end_) {
      Stamp(end_time_, end_rss_kib_);
      app_->Quit();
    }
    return NOERROR;
  }
  bool Complete() const { return events_ >= end_; }
  double SecondsPerEvent() const {
    return std::chrono::duration<double>(end_time_ - start_time_).count() /
           static_cast<double>(end_ - start_);
  }
  double RssGrowthKiB() const { return end_rss_kib_ - start_rss_kib_; }
  long events() const { return events_; }

 private:
  static void Stamp(std::chrono::steady_clock::time_point& time, double& rss_kib) {
    time = std::chrono::steady_clock::now();
    rss_kib = StatusKiB("VmRSS");
  }
  mota::JApplication* app_;
  const long start_, end_;
  std::mutex mutex_;
  long events_ = 0;
  std::chrono::steady_clock::time_point start_time_, end_time_;
  double start_rss_kib_ = 0, end_rss_kib_ = 0;
};

/// One measured run, in this process: the first `events` events of `sample` on `threads`
/// threads, written to the summary file `rest`. Writes "key value" lines to `figures`.
int Measure(int threads, long events, const std::string& sample, const std::string& rest,
            const std::string& figures) {
  std::vector<std::string> arguments = {
      "bench_chain",
      "--plugin=summary",
      "--nthreads=" + std::to_string(threads),
      "-PMAX_EVENTS_IN_BUFFER=" + std::to_string(kBufferedPerThread * threads),
      "-Prest:FILENAME=" + rest,
      sample};
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  int argc = static_cast<int>(argv.size());
  DApplication app(argc, argv.data());
  app.AddPluginPath(kPlugins.string());
  ChainMeter meter(&app, events / kWindowStartFraction, events);
  app.AddProcessor(&meter);
  if (app.Run() != 0) return 1;
  if (!meter.Complete()) {
    std::fprintf(stderr, "bench_chain: %ld of %ld events processed\n", meter.events(), events);
    return 1;
  }
  std::ofstream out(figures);
  out << "seconds_per_event " << meter.SecondsPerEvent() << "\n"
      << "rss_growth_kib " << meter.RssGrowthKiB() << "\n"
      << "peak_rss_kib " << StatusKiB("VmHWM") << "\n";
  return out ? 0 : 1;
}

bool Run(const std::string& command, const std::string& log) {
  if (std::system((command + " > " + log + " 2>&1").c_str()) == 0) return true;
  std::fprintf(stderr, "bench_chain: failed: %s\n", command.c_str());
  std::ifstream text(log);
  std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(text), {}).c_str());
  return false;
}

/// Runs Measure in a process of its own; its figures by key, empty on failure.
std::map<std::string, double> MeasureApart(int threads, long events, const std::string& rest) {
  const std::string figures = "figures-" + std::to_string(threads) + ".txt";
  std::map<std::string, double> values;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  if (!Run(self + " --measure " + std::to_string(threads) + " " + std::to_string(events) +
               " sample.zohm " + rest + " " + figures,
           "measure-" + std::to_string(threads) + ".log"))
    return values;
  std::ifstream in(figures);
  std::string key;
  double value = 0;
  while (in >> key >> value)
    values[key] = value;
  return values;
}

/// Selected over analysed events of the omega plugin's histograms in `file`; negative when
/// they cannot be read.
double OmegaEfficiency(const std::string& file) {
  std::unique_ptr<TFile> histograms(TFile::Open(file.c_str(), "READ"));
  TH1* counts = histograms ? histograms->Get<TH1>("omega/NumEvents") : nullptr;
  if (!counts || counts->GetBinContent(omega_counts::kAnalysed) <= 0) {
    std::fprintf(stderr, "bench_chain: no event counts in %s\n", file.c_str());
    return -1;
  }
  return counts->GetBinContent(omega_counts::kSelected) /
         counts->GetBinContent(omega_counts::kAnalysed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--measure") {
    return Measure(std::atoi(argv[2]), std::atol(argv[3]), argv[4], argv[5], argv[6]);
  }
  const std::filesystem::path bin = kPlugins.parent_path().parent_path() / "bin";
  bench_support::ScratchFolder work("bench_chain");
  if (!work) return 1;
  work.Enter();

  if (!Run((bin / "vexmoor_sample").string() + " --seed 1 --events " +
               std::to_string(kLongRunEvents) + " --channel omega sample.zohm",
           "sample.log"))
    return 1;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto one = MeasureApart(1, kOneThreadEvents, "rest_one");
  const auto all = MeasureApart(cores, kLongRunEvents, "rest_all");
  for (const auto* figures : {&one, &all}) {
    for (const char* key : {"seconds_per_event", "rss_growth_kib", "peak_rss_kib"}) {
      if (!figures->count(key)) return 1;
    }
  }
  if (!Run((bin / "vexmoor_reco").string() + " --plugin=omega --nthreads=" + std::to_string(cores) +
               " -POUTPUT_FILENAME=zt_root.root rest_all.zohm",
           "omega.log"))
    return 1;
  const double omega_efficiency = OmegaEfficiency("zt_root.root");
  if (omega_efficiency < 0) return 1;

  const double efficiency = one.at("seconds_per_event") / (cores * all.at("seconds_per_event"));
  std::printf("chain.event_ms\t%.2f\n", 1e3 * one.at("seconds_per_event"));
  std::printf("chain.thread_efficiency\t%.3f\n", efficiency);
  std::printf("chain.peak_rss_mb\t%.0f\n", all.at("peak_rss_kib") / kKiBPerMiB);
  std::printf("chain.rss_growth_mb\t%.1f\n", all.at("rss_growth_kib") / kKiBPerMiB);
  std::printf("chain.omega_efficiency\t%.4f\n", omega_efficiency);
  return 0;
}
