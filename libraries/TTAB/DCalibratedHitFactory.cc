#include "DCalibratedHitFactory.h"

#include <cstdarg>

namespace calibrated_hits {

std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

void ReportAndThrow(const std::string& text) {
  std::cerr << text << std::endl;
  throw mota::JException(text);
}

void ReportUnreadable(const std::string& path) {
  jout << "Error loading " << path << " !" << endMsg;
}

void TakeKeys(const std::map<std::string, double>& table, const std::string& path,
              std::initializer_list<DCalibKey> keys) {
  for (const DCalibKey& entry : keys) {
    const auto found = table.find(entry.key);
    if (found != table.end()) {
      *entry.value = found->second;
    } else {
      jerr << "Unable to get " << entry.key << " from " << path << " !" << endMsg;
    }
  }
}

bool PulseIsValid(const Df250PulsePedestal* record, bool accept_without_record) {
  if (!record) return accept_without_record;
  return record->pedestal != 0 && record->pulse_peak != 0;
}

std::optional<double> PedestalOverIntegral(const Df250PulseIntegral& record) {
  if (record.nsamples_pedestal == 0) return std::nullopt;
  return static_cast<double>(record.pedestal) * record.nsamples_integral / record.nsamples_pedestal;
}

}  // namespace calibrated_hits
