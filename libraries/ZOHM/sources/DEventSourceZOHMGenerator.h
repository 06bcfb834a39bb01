// The two readers of ".zohm" files, chosen by words in the file name: DEventSourceZOHMGenerator
// makes the simulated-event source, DEventSourceRESTGenerator the summary source. For a name
// that ends ".zohm" and opens, their likelihoods add up to 1.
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

/// Makes the summary source for a ".zohm" file whose name says it holds summary events.
class DEventSourceRESTGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "DEventSourceRESTGenerator"; }
  const char* Description() override { return "REST"; }
  /// 1 minus the simulated-event generator's likelihood for a name that ends ".zohm" and
  /// opens, else 0.
  double CheckOpenable(std::string name) override;
  mota::JEventSource* MakeJEventSource(std::string name) override;
};

#endif  // ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H
