// DEventSourceZOHMGenerator: makes the simulated-event source for a ".zohm" file, unless words
// in the name say it holds summary events.
#ifndef ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H
#define ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H

#include <MOTA/JEventSourceGenerator.h>

#include <string>

class DEventSourceZOHMGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "DEventSourceZOHMGenerator"; }
  const char* Description() override { return "ZOHM"; }
  /// 0 unless `name` ends ".zohm" and opens; then by the words of the name: "_rest"/"rest_"
  /// 0.1, "brask" 0.9, "_smeared"/"smeared_" 0.85, "_events"/"events_" 0.75, else 0.5.
  double CheckOpenable(std::string name) override;
  mota::JEventSource* MakeJEventSource(std::string name) override;
};

/// The likelihood of the summary reader for `name`: 1 minus the simulated-event reader's for a
/// name that passes the ending and opening tests, else 0.
double ZOHMSummaryLikelihood(const std::string& name);

#endif  // ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H
