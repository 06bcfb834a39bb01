// The two readers of ".zohm" files, chosen by the schema class in the file's header, or where the
// header names neither schema by words in the file name: DEventSourceZOHMGenerator makes the
// simulated-event source, DEventSourceRESTGenerator the summary source. For a name that ends
// ".zohm" and opens, their likelihoods add up to 1.
#ifndef ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H
#define ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H

#include <MOTA/JEventSourceGenerator.h>

#include <string>

class DEventSourceZOHMGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "DEventSourceZOHMGenerator"; }
  const char* Description() override { return "ZOHM"; }
  /// 0 unless `name` ends ".zohm" and opens; 1 for a header of class "s", 0 for one of class
  /// "r"; else by the words of the name: "_rest"/"rest_" 0.1, "brask" 0.9,
  /// "_smeared"/"smeared_" 0.85, "_events"/"events_" 0.75, else 0.5.
  double CheckOpenable(std::string name) override;
  mota::JEventSource* MakeJEventSource(std::string name) override;
};

/// Makes the summary source for a ".zohm" file whose name says it holds summary events.
class DEventSourceRESTGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "DEventSourceRESTGenerator"; }
  const char* Description() override { return "REST"; }
  /// 0 unless `name` ends ".zohm" and opens; then by the same words: 0.9, 0.1, 0.15, 0.25,
  /// else 0.5, so that the two likelihoods of a name add up to 1.
  double CheckOpenable(std::string name) override;
  mota::JEventSource* MakeJEventSource(std::string name) override;
};

#endif  // ZOHM_SOURCES_DEVENTSOURCEZOHMGENERATOR_H
