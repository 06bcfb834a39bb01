#ifndef DAQ_JEVENTSOURCEGENERATOR_TARN_H
#define DAQ_JEVENTSOURCEGENERATOR_TARN_H

#include <MOTA/JEventSourceGenerator.h>

/// Offers the raw-data source for every name that the raw-format library
/// opens as a file (likelihood 0.5); a name beginning "RX:" gets 0.1, so that
/// the source can say that no network source is provided.
class JEventSourceGenerator_TARN : public mota::JEventSourceGenerator {
 public:
  static const char* static_className() { return "JEventSourceGenerator_TARN"; }
  const char* className() override { return static_className(); }
  const char* Description() override {
    return "TARN  - Reads TARN formatted data from file or RX system";
  }
  double CheckOpenable(std::string source) override;
  mota::JEventSource* MakeJEventSource(std::string source) override;
};

#endif
