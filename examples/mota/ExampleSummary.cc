#include "ExampleSummary.h"

#include "ExampleData.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>

#include <cmath>
#include <fstream>
#include <iomanip>

jerror_t ExampleSummary::init() {
  gPARMS->SetDefaultParameter("DEMO:SUMMARY_FILE", summary_file_, "Where the run summary goes");
  return NOERROR;
}

jerror_t ExampleSummary::evnt(mota::JEventLoop* loop, uint64_t) {
  std::vector<const DExampleHit*> hits;
  loop->Get(hits);
  int64_t energy_microGeV = 0;
  for (const DExampleHit* hit : hits)
    energy_microGeV += std::llround(hit->E * 1e6);
  std::lock_guard<std::mutex> lock(mutex_);
  RunTotals& totals = runs_[loop->GetJEvent().GetRunNumber()];
  ++totals.events;
  totals.hits += hits.size();
  totals.energy_microGeV += energy_microGeV;
  return NOERROR;
}

jerror_t ExampleSummary::fini() {
  // A processor's status at its end is not looked at: a summary that cannot be written fails
  // the run by the exception. A run that failed leaves the summary already there as it was.
  mota::JOutputFile summary(summary_file_);
  std::ofstream out(summary.Path());
  out << "# run  events  hits  E_sum(GeV)\n";
  for (const auto& [run, totals] : runs_) {
    out << run << ' ' << totals.events << ' ' << totals.hits << ' ' << std::fixed
        << std::setprecision(6) << static_cast<double>(totals.energy_microGeV) * 1e-6 << '\n';
  }
  out.close();
  if (!out) throw mota::JException("Unable to write the summary file " + summary_file_);
  if (summary.Finish()) jout << " Run summary written to " << summary_file_ << endMsg;
  return NOERROR;
}
