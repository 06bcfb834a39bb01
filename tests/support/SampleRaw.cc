#include "SampleRaw.h"

#include <MOTA/JCalibration.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "TarnBuilder.h"

namespace sample {

namespace {

constexpr uint32_t kFlash250 = 1, kFlash125 = 2;  ///< module types of the block header
constexpr uint16_t kBuiltEventTag = 0xFF50;
constexpr uint16_t kTriggerBankTag = 0xFF23;
constexpr uint16_t kModuleDataTag = 1;
constexpr uint32_t kPhysicsEventType = 1;
constexpr uint64_t kClockTicksPerEvent = 1000;  ///< trigger time stamps, spacing of the events

/// The pulse shape's integral over its height above the pedestal, samples: what the pedestal
/// word's peak is made from.
constexpr double kIntegralOverPeak = 4;
/// Pedestal of every channel, counts per sample, as the pedestal word reports it.
constexpr uint32_t kPedestal = 100;

/// Field widths of the data words.
constexpr uint32_t kF125IntegralMax = 0xFFFFF, kF125TimeMax = 0xFFFF;
constexpr uint32_t kF250IntegralMax = 0x7FFFF, kF250TimeMax = 0x7FFFF;
constexpr uint32_t kPeakMax = 0xFFF;

/// The words of a module's pulse: integral, time, pedestal with peak.
struct Pulse {
  uint32_t channel = 0, integral = 0, time = 0;
};

uint32_t Peak(uint32_t integral) {
  return std::min<uint32_t>(kPeakMax,
                            kPedestal + static_cast<uint32_t>(integral / kIntegralOverPeak));
}

/// The words of one slot for one trigger. The flash-125 numbers its channels in bits 26-20 and
/// takes a pedestal word's channel from the time word before it; the flash-250 has the channel in
/// bits 26-23 of every word.
std::vector<uint32_t> SlotWords(uint32_t module_type, uint32_t slot, uint32_t trigger,
                                const std::vector<Pulse>& pulses) {
  const uint64_t stamp = trigger * kClockTicksPerEvent;
  std::vector<uint32_t> w = {0x80000000u | slot << 22 | module_type << 18,
                             0x90000000u | (trigger & 0x3FFFFFF),
                             0x98000000u | static_cast<uint32_t>(stamp & 0xFFFFFF)};
  for (const Pulse& p : pulses) {
    if (module_type == kFlash125) {
      w.push_back(0xB8000000u | p.channel << 20 | p.integral);
      w.push_back(0xC0000000u | p.channel << 20 | p.time);
      w.push_back(0xD0000000u | kPedestal << 12 | Peak(p.integral));
    } else {
      w.push_back(0xB8000000u | p.channel << 23 | p.integral);
      w.push_back(0xC0000000u | p.channel << 23 | p.time);
      w.push_back(0xD0000000u | p.channel << 23 | kPedestal << 12 | Peak(p.integral));
    }
  }
  w.push_back(0x88000000u);
  return w;
}

/// A channel's pulse: its earliest hit, as the module reports the first pulse of its window.
const Hit& FirstHit(const Channel& channel) {
  return *std::min_element(channel.hits.begin(), channel.hits.end(),
                           [](const Hit& a, const Hit& b) { return a.t < b.t; });
}

/// A count of `value / per_count`, rounded; 0 when it lies outside 1 to `max`.
uint32_t Count(double value, double per_count, uint32_t max) {
  const double count = std::round(value / per_count);
  if (!(count >= 1) || count > max) return 0;
  return static_cast<uint32_t>(count);
}

/// The value of attribute `name` in the tag text `tag`, empty when absent.
std::string Attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  const std::size_t end = tag.find('"', begin);
  return end == std::string::npos ? std::string() : tag.substr(begin, end - begin);
}

int Integer(const std::string& tag, const char* name) {
  const std::string text = Attribute(tag, name);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    throw std::runtime_error("translation table: no number " + std::string(name) + " in " + tag);
  }
  return std::stoi(text);
}

std::map<std::string, double> KeyValues(mota::JCalibration& calibration, const char* table) {
  std::map<std::string, double> values;
  if (calibration.Get(table, values)) {
    throw std::runtime_error(std::string(table) + ": the table cannot be read");
  }
  return values;
}

double ValueOf(std::map<std::string, double>& values, const char* table, const char* key) {
  const auto found = values.find(key);
  if (found == values.end() || !std::isfinite(found->second)) {
    throw std::runtime_error(std::string(table) + ": no value " + key);
  }
  return found->second;
}

std::vector<double> List(mota::JCalibration& calibration, const char* table) {
  std::vector<double> values;
  if (calibration.Get(table, values) || values.empty()) {
    throw std::runtime_error(std::string(table) + ": the table cannot be read");
  }
  return values;
}

/// The one value every entry of a block table holds; the writer does not place blocks by the
/// calorimeter's channel index.
double Uniform(mota::JCalibration& calibration, const char* table) {
  const std::vector<double> values = List(calibration, table);
  for (double v : values) {
    if (v != values.front()) {
      throw std::runtime_error(std::string(table) + ": blocks of different values");
    }
  }
  return values.front();
}

}  // namespace

DigitisationScales ReadDigitisationScales(mota::JCalibration& calibration) {
  DigitisationScales s;
  auto cdc = KeyValues(calibration, "CDC/digi_scales");
  s.cdc_charge_per_count = ValueOf(cdc, "CDC/digi_scales", "CDC_ADC_ASCALE");
  s.cdc_ns_per_count = ValueOf(cdc, "CDC/digi_scales", "CDC_ADC_TSCALE");
  auto cdc_base = KeyValues(calibration, "CDC/base_time_offset");
  s.cdc_base = ValueOf(cdc_base, "CDC/base_time_offset", "CDC_BASE_TIME_OFFSET");
  s.straw_gains = List(calibration, "CDC/wire_gains");
  s.straw_offsets = List(calibration, "CDC/timing_offsets");
  auto fcal = KeyValues(calibration, "FCAL/digi_scales");
  s.fcal_energy_per_count = ValueOf(fcal, "FCAL/digi_scales", "FCAL_ADC_ASCALE");
  s.fcal_ns_per_count = ValueOf(fcal, "FCAL/digi_scales", "FCAL_ADC_TSCALE");
  auto fcal_base = KeyValues(calibration, "FCAL/base_time_offset");
  s.fcal_base = ValueOf(fcal_base, "FCAL/base_time_offset", "FCAL_BASE_TIME_OFFSET");
  s.block_gain = Uniform(calibration, "FCAL/gains");
  s.block_offset = Uniform(calibration, "FCAL/timing_offsets");
  if (!(s.cdc_charge_per_count > 0) || !(s.cdc_ns_per_count > 0) ||
      !(s.fcal_energy_per_count > 0) || !(s.fcal_ns_per_count > 0) || !(s.block_gain > 0)) {
    throw std::runtime_error(
        "CDC/digi_scales, FCAL/digi_scales, FCAL/gains: scales must be positive");
  }
  return s;
}

ReadoutMap ReadoutMap::FromDocument(const std::string& document) {
  ReadoutMap map;
  ReadoutChannel where;
  uint32_t module_type = 0;
  for (std::size_t open = document.find('<'); open != std::string::npos;
       open = document.find('<', open + 1)) {
    const std::size_t close = document.find('>', open);
    if (close == std::string::npos) break;
    const std::string tag = document.substr(open, close - open);
    if (tag.rfind("<crate ", 0) == 0) {
      where.crate = static_cast<uint32_t>(Integer(tag, "number"));
    } else if (tag.rfind("<slot ", 0) == 0) {
      where.slot = static_cast<uint32_t>(Integer(tag, "number"));
      const std::string type = Attribute(tag, "type");
      module_type = strcasecmp(type.c_str(), "FADC125") == 0   ? kFlash125
                    : strcasecmp(type.c_str(), "FADC250") == 0 ? kFlash250
                                                               : 0;
    } else if (tag.rfind("<channel ", 0) == 0) {
      where.channel = static_cast<uint32_t>(Integer(tag, "number"));
      const std::string detector = Attribute(tag, "detector");
      if (strcasecmp(detector.c_str(), "CDC") == 0 && module_type == kFlash125) {
        map.straws_[{Integer(tag, "ring"), Integer(tag, "straw")}] = where;
      } else if (strcasecmp(detector.c_str(), "FCAL") == 0 && module_type == kFlash250) {
        map.blocks_[{Integer(tag, "row"), Integer(tag, "column")}] = where;
      }
    }
  }
  std::size_t order = 0;
  for (auto& [straw, channel] : map.straws_)
    channel.order = order++;
  if (map.straws_.empty() || map.blocks_.empty()) {
    throw std::runtime_error("translation table: no flash-ADC channel of a straw or a block");
  }
  return map;
}

ReadoutMap ReadoutMap::FromCalibration(mota::JCalibration& calibration) {
  std::map<std::string, std::string> entry;
  if (calibration.Get("Translation/DAQ2detector", entry) || entry.size() != 1) {
    throw std::runtime_error("Translation/DAQ2detector: the table cannot be read");
  }
  return FromDocument(entry.begin()->second);
}

RawFileWriter::RawFileWriter(std::ostream& out, ReadoutMap map, DigitisationScales scales)
    : out_(out), map_(std::move(map)), scales_(std::move(scales)) {}

std::vector<uint32_t> RawFileWriter::EventWords(const SampleEvent& event) {
  // (crate, slot) -> module type and its pulses, in channel order.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, std::map<uint32_t, Pulse>>> slots;
  auto add = [&](const ReadoutChannel* where, uint32_t module_type, uint32_t integral,
                 uint32_t time) {
    if (where == nullptr || integral == 0 || time == 0) {
      ++left_out_;
      return;
    }
    auto& slot = slots[{where->crate, where->slot}];
    slot.first = module_type;
    slot.second.emplace(where->channel, Pulse{where->channel, integral, time});
  };

  for (const auto& [key, channel] : event.cdc) {
    if (channel.hits.empty()) continue;
    const auto [ring, straw, unused] = key;
    const Hit& first = FirstHit(channel);
    left_out_ += static_cast<long>(channel.hits.size()) - 1;
    const ReadoutChannel* where = map_.Straw(ring, straw);
    const std::size_t index = where ? where->order : 0;
    const double gain = index < scales_.straw_gains.size() ? scales_.straw_gains[index] : 1.0;
    const double offset = index < scales_.straw_offsets.size() ? scales_.straw_offsets[index] : 0.0;
    add(where, kFlash125, Count(first.q, scales_.cdc_charge_per_count * gain, kF125IntegralMax),
        Count(first.t - scales_.cdc_base + offset, scales_.cdc_ns_per_count, kF125TimeMax));
  }
  for (const auto& [key, channel] : event.fcal) {
    if (channel.hits.empty()) continue;
    const auto [row, column, unused] = key;
    const Hit& first = FirstHit(channel);
    left_out_ += static_cast<long>(channel.hits.size()) - 1;
    add(map_.Block(row, column), kFlash250,
        Count(first.q, scales_.fcal_energy_per_count * scales_.block_gain, kF250IntegralMax),
        Count(first.t - scales_.fcal_base + scales_.block_offset, scales_.fcal_ns_per_count,
              kF250TimeMax));
  }

  using namespace tarntest;
  const uint32_t trigger = static_cast<uint32_t>(event.event_number);
  std::map<uint32_t, std::vector<uint32_t>> crates;
  for (const auto& [place, module] : slots) {
    std::vector<Pulse> pulses;
    for (const auto& [channel, pulse] : module.second)
      pulses.push_back(pulse);
    const std::vector<uint32_t> words = SlotWords(module.first, place.second, trigger, pulses);
    std::vector<uint32_t>& crate = crates[place.first];
    crate.insert(crate.end(), words.begin(), words.end());
  }
  const std::vector<uint64_t> longs = {
      static_cast<uint64_t>(trigger), trigger * kClockTicksPerEvent,
      uint64_t{static_cast<uint32_t>(event.run_number)} << 32 | kPhysicsEventType};
  std::vector<Node> trigger_segments = {Segment64(0, longs), Segment16(0, {1})};
  std::vector<Node> banks;
  for (const auto& [crate, words] : crates) {
    trigger_segments.push_back(Segment32(static_cast<uint8_t>(crate), {trigger, 0}));
    banks.push_back(
        BankOfBanks(static_cast<uint16_t>(crate), 1, {Bank32(kModuleDataTag, 1, words)}));
  }
  banks.insert(banks.begin(),
               Container(Node::kBank, kTriggerBankTag, static_cast<uint8_t>(crates.size()), 0x20,
                         std::move(trigger_segments)));
  return Words(BankOfBanks(kBuiltEventTag, 1, std::move(banks)));
}

void RawFileWriter::WriteBlock(const std::vector<uint32_t>& event_words) {
  std::vector<std::vector<uint32_t>> events;
  if (!event_words.empty()) events.push_back(event_words);
  const std::vector<uint32_t> block =
      tarntest::Block(events, tarntest::Order::kHost, ++block_number_);
  out_.write(reinterpret_cast<const char*>(block.data()),
             static_cast<std::streamsize>(block.size() * sizeof(uint32_t)));
}

void RawFileWriter::Write(const SampleEvent& event) {
  WriteBlock(EventWords(event));
}

void RawFileWriter::Close() {
  WriteBlock({});
  out_.flush();
}

}  // namespace sample
