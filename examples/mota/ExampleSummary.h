#ifndef EXAMPLES_MOTA_EXAMPLESUMMARY_H
#define EXAMPLES_MOTA_EXAMPLESUMMARY_H

#include <MOTA/JEventProcessor.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

/// Counts events, hits and the summed hit energy of each run, and writes them
/// as a table to the file named by "DEMO:SUMMARY_FILE" when processing ends.
/// The sums are kept in integer micro-GeV so that they do not depend on the
/// order in which the threads add them. A file that cannot be written fails the
/// run with a message naming it.
class ExampleSummary : public mota::JEventProcessor {
 public:
  const char* className() override { return "ExampleSummary"; }
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, uint64_t eventnumber) override;
  jerror_t fini() override;

 private:
  struct RunTotals {
    uint64_t events = 0;
    uint64_t hits = 0;
    int64_t energy_microGeV = 0;
  };
  std::mutex mutex_;
  std::map<int32_t, RunTotals> runs_;
  std::string summary_file_ = "framework-summary.txt";
};

#endif
