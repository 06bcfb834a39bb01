// The omega analysis on one thread: a summary file of simulated omega events (made first, not
// timed) read back through the omega plugin, which builds, fits, cuts, histograms and writes
// the tree of every event's combinations.
//   analysis.events_per_s  events analysed per second after the first event (which loads the
//                          calibrations and books the histograms)
#include <MOTA/JEventProcessor.h>
#include <ZTGEOMETRY/DApplication.h>

#include <TFile.h>

#include "OmegaSummary.h"
#include "ScratchFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 2000;
const std::filesystem::path kPlugins = VEXMOOR_PLUGIN_DIR;

/// Times the events after the first on the one processing thread. It stamps each event when the
/// processors reach it; between the stamps of the second and the last event lie N - 2 whole
/// events, whichever side of the plugin's processor it runs on.
class Stopwatch : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop*, uint64_t) override {
    last = std::chrono::steady_clock::now();
    if (++events == 2) first = last;
    return NOERROR;
  }
  double Seconds() const { return std::chrono::duration<double>(last - first).count(); }
  uint64_t events = 0;
  std::chrono::steady_clock::time_point first, last;
};

}  // namespace

int main() {
  const std::filesystem::path bin = kPlugins.parent_path().parent_path() / "bin";
  bench_support::ScratchFolder work("bench_analysis");
  if (!work) return 1;
  work.Enter();
  if (!bench_support::MakeOmegaSummary("bench_analysis", bin, 1, kEvents)) return 1;

  std::vector<std::string> arguments = {"bench_analysis", "--plugin=omega", "--nthreads=1",
                                        "-POUTPUT_FILENAME=zt_root.root", "pela_rest.zohm"};
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  int argc = static_cast<int>(argv.size());
  Stopwatch stopwatch;
  {
    DApplication app(argc, argv.data());
    app.AddPluginPath(kPlugins.string());
    app.AddProcessor(&stopwatch);
    std::unique_ptr<TFile> file(TFile::Open("zt_root.root", "RECREATE"));
    if (app.Run() != 0) return 1;
    file->Write();
    file->Close();
  }
  if (stopwatch.events != kEvents) {
    std::fprintf(stderr, "bench_analysis: %llu of %d events analysed\n",
                 static_cast<unsigned long long>(stopwatch.events), kEvents);
    return 1;
  }
  std::printf("analysis.events_per_s\t%.1f\n",
              static_cast<double>(stopwatch.events - 2) / stopwatch.Seconds());
  return 0;
}
