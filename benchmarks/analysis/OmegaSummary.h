// The summary file of simulated omega events that the analysis benchmarks read: the sample
// generator's events, reconstructed into the current folder as pela_rest.zohm.
#ifndef BENCHMARKS_ANALYSIS_OMEGASUMMARY_H
#define BENCHMARKS_ANALYSIS_OMEGASUMMARY_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_support {

/// Runs `command` with its output discarded; false, with the command on standard error under
/// `program`'s name, where it fails.
inline bool RunQuietly(const char* program, const std::string& command) {
  if (std::system((command + " > /dev/null 2>&1").c_str()) == 0) return true;
  std::fprintf(stderr, "%s: failed: %s\n", program, command.c_str());
  return false;
}

/// Simulates `events` omega events from `seed` with the programs in `bin` (sample.zohm) and
/// reconstructs them into the summary file pela_rest.zohm, in the current folder.
inline bool MakeOmegaSummary(const char* program, const std::filesystem::path& bin, int seed,
                             int events) {
  return RunQuietly(program, (bin / "vexmoor_sample").string() + " --seed " + std::to_string(seed) +
                                 " --events " + std::to_string(events) +
                                 " --channel omega sample.zohm") &&
         RunQuietly(program, (bin / "vexmoor_reco").string() +
                                 " --plugin=summary --nthreads=4 -POUTPUT_FILENAME=reco.root "
                                 "-Prest:FILENAME=pela_rest sample.zohm");
}

}  // namespace bench_support

#endif  // BENCHMARKS_ANALYSIS_OMEGASUMMARY_H
