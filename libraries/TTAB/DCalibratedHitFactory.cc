#include "DCalibratedHitFactory.h"

#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>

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

std::optional<DF125Pulse> F125PulseOf(const mota::JObject& digihit) {
  const Df125PulsePedestal* pedestal = nullptr;
  digihit.GetSingle(pedestal);
  if (!pedestal || pedestal->pedestal == 0 || pedestal->pulse_peak == 0 ||
      pedestal->pulse_number == 1) {
    return std::nullopt;
  }
  const Df125PulseIntegral* integral = nullptr;
  digihit.GetSingle(integral);
  if (!integral || integral->nsamples_pedestal == 0) return std::nullopt;
  const double window = static_cast<double>(integral->pedestal) *
                        static_cast<double>(integral->nsamples_integral) /
                        static_cast<double>(integral->nsamples_pedestal);
  return DF125Pulse{pedestal, window};
}

}  // namespace calibrated_hits
