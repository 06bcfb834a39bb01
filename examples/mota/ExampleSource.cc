#include "ExampleSource.h"

#include "ExampleData.h"

#include <MOTA/JException.h>
#include <MOTA/JFactory.h>

#include <random>
#include <vector>

namespace {

constexpr char kPrefix[] = "example:";
constexpr int kChannels = 48;
constexpr int kMaxPulses = 6;

bool ParseName(const std::string& name, int32_t& run, uint64_t& count) {
  if (name.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) return false;
  const std::string spec = name.substr(sizeof(kPrefix) - 1);
  const auto x = spec.find('x');
  if (x == std::string::npos) return false;
  try {
    run = std::stoi(spec.substr(0, x));
    count = std::stoull(spec.substr(x + 1));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

ExampleSource::ExampleSource(const std::string& name, int32_t run, uint64_t count)
    : JEventSource(name.c_str()), run_(run), count_(count) {}

jerror_t ExampleSource::GetEvent(mota::JEvent& event) {
  if (next_ >= count_) return NO_MORE_EVENTS_IN_SOURCE;
  event.SetRunNumber(run_);
  event.SetEventNumber(++next_);
  ++Nevents_read;
  return NOERROR;
}

jerror_t ExampleSource::GetObjects(mota::JEvent& event, mota::JFactory_base* factory) {
  auto* pulses_factory = dynamic_cast<mota::JFactory<DExampleDigiHit>*>(factory);
  if (!pulses_factory) return OBJECT_NOT_AVAILABLE;
  // The event's pulses follow from its run and number alone.
  std::mt19937 generator(
      static_cast<uint32_t>(event.GetEventNumber() * 7919 + event.GetRunNumber()));
  std::uniform_int_distribution<int> npulses(1, kMaxPulses);
  std::uniform_int_distribution<int> channel(0, kChannels - 1);
  std::exponential_distribution<double> integral(1.0 / 400.0);  // mean 400 counts
  std::vector<DExampleDigiHit*> pulses;
  for (int i = npulses(generator); i > 0; --i) {
    pulses.push_back(
        new DExampleDigiHit(channel(generator), static_cast<uint32_t>(integral(generator))));
  }
  return pulses_factory->CopyTo(pulses);
}

double ExampleSourceGenerator::CheckOpenable(std::string source) {
  int32_t run = 0;
  uint64_t count = 0;
  return ParseName(source, run, count) ? 1.0 : 0.0;
}

mota::JEventSource* ExampleSourceGenerator::MakeJEventSource(std::string source) {
  int32_t run = 0;
  uint64_t count = 0;
  if (!ParseName(source, run, count)) throw mota::JException("not an example source: " + source);
  return new ExampleSource(source, run, count);
}
