#include "SampleRaw.h"

#include <MOTA/JCalibration.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "TarnBuilder.h"

namespace sample {

namespace {

/// Module types of the block headers.
constexpr uint32_t kFlash250 = 1, kFlash125 = 2, kF1High = 3, kF1Low = 4;
constexpr uint16_t kBuiltEventTag = 0xFF50;
constexpr uint16_t kTriggerBankTag = 0xFF23;
constexpr uint16_t kModuleDataTag = 1;  ///< the laboratory's own modules
constexpr uint16_t kCaenDataTag = 20;   ///< the CAEN TDCs' bank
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
constexpr uint32_t kF1TimeMax = 0xFFFF, kCaenTimeMax = 0x1FFFFF;

/// The CAEN 1290 TDCs' fixed scale, ns per count, and the trigger interface's clock, ns.
constexpr double kCaenNsPerCount = 0.0234375, kCaenClockNs = 4.0;
/// Crate time stamps count 4 ns ticks.
constexpr uint64_t kNsPerStampTick = 4;
/// The time-of-flight hits keep their own scales (the run's table need only be present):
/// 1/2.6e6 GeV per amplitude count and a 64th of the flash-250's 4 ns sample.
constexpr double kTofEnergyPerCount = 1.0 / 2.6e6, kTofNsPerCount = 0.0625;

/// The tagger's hits keep their own scales: 1.1 pixels or photo-electrons per integral count
/// (times the channel's gain) and a 64th of the flash-250's 4 ns sample.
constexpr double kTaggerLightPerCount = 1.1, kTaggerNsPerCount = 0.0625;

/// The first RF pulse a TDC records, ns into its window: past the CAEN TDCs' correction of up
/// to five 4 ns cycles of the trigger interface's phase.
constexpr double kRfFirstPulse = 24;

/// Forward chambers: six a package.
constexpr int kChambersPerPackage = 6;
/// Time-of-flight tables: 44 bars an end, two ends a plane.
constexpr int kTofBars = 44;

/// A flash-ADC channel's pulse: integral, time and the peak of its pedestal word.
struct Pulse {
  uint32_t integral = 0, time = 0, peak = 0;
};

/// The peak of a pulse of `integral` counts: the pedestal and the pulse's height above it.
uint32_t Peak(uint32_t integral) {
  return std::min<uint32_t>(kPeakMax,
                            kPedestal + static_cast<uint32_t>(integral / kIntegralOverPeak));
}

/// A channel's pulse: its earliest hit, as the module reports the first pulse of its window.
const Hit* FirstHit(const std::vector<Hit>& hits, int end = -1) {
  const Hit* first = nullptr;
  for (const Hit& h : hits) {
    if (end >= 0 && h.end != end) continue;
    if (!first || h.t < first->t) first = &h;
  }
  return first;
}

/// The pulse of a channel that several particles of one trigger struck: they reach it within
/// a few ns, so the module sees one pulse of their summed charge at the first one's time.
std::optional<Hit> Merged(const std::vector<Hit>& hits, int end = -1) {
  const Hit* first = FirstHit(hits, end);
  if (!first) return std::nullopt;
  Hit pulse = *first;
  pulse.q = 0;
  for (const Hit& h : hits) {
    if (end < 0 || h.end == end) pulse.q += h.q;
  }
  return pulse;
}

/// A count of `value / per_count`, rounded; 0 when it lies outside 1 to `max`.
uint32_t Count(double value, double per_count, uint32_t max) {
  const double count = std::round(value / per_count);
  if (!(count >= 1) || count > max) return 0;
  return static_cast<uint32_t>(count);
}

/// Entry `i` of a list, none when the list does not hold it.
std::optional<double> At(const std::vector<double>& list, long i) {
  if (i < 0 || i >= static_cast<long>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(i)];
}
std::optional<double> At(const std::vector<std::vector<double>>& rows, long row, long column) {
  if (row < 0 || row >= static_cast<long>(rows.size())) return std::nullopt;
  return At(rows[static_cast<std::size_t>(row)], column);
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

bool Is(const std::string& text, const char* word) {
  return strcasecmp(text.c_str(), word) == 0;
}

/// The end of a barrel cell or a time-of-flight bar as the table writes it: 0 for "U", "N" and
/// "UP", 1 for "D", "S" and "DW"; -1 for anything else.
int End(const std::string& tag) {
  const std::string end = Attribute(tag, "end");
  if (end == "U" || end == "N" || end == "UP") return 0;
  if (end == "D" || end == "S" || end == "DW") return 1;
  return -1;
}

/// The module of a slot type; none for modules that carry no detector channel.
std::optional<Module> ModuleOfSlot(const std::string& type) {
  if (Is(type, "FADC250")) return Module::kFlash250;
  if (Is(type, "FADC125")) return Module::kFlash125;
  if (Is(type, "F1TDCV2")) return Module::kF1High;
  if (Is(type, "F1TDCV3")) return Module::kF1Low;
  if (Is(type, "VX1290A")) return Module::kCaen1290;
  return std::nullopt;
}

bool IsF1(Module m) {
  return m == Module::kF1High || m == Module::kF1Low;
}

/// The element and numbers of a channel tag read by `module`; none for a channel the sample's
/// detector has no hits for.
std::optional<ReadoutMap::Key> ElementOf(const std::string& tag, Module module) {
  const std::string detector = Attribute(tag, "detector");
  const bool flash250 = module == Module::kFlash250;
  if (Is(detector, "CDC") && module == Module::kFlash125) {
    return ReadoutMap::Key{Element::kStraw, Integer(tag, "ring"), Integer(tag, "straw"), 0, 0};
  }
  if (Is(detector, "FCAL") && flash250) {
    return ReadoutMap::Key{Element::kBlock, Integer(tag, "row"), Integer(tag, "column"), 0, 0};
  }
  if (Is(detector, "FDC_CATHODES") && module == Module::kFlash125) {
    const std::string view = Attribute(tag, "view");
    const int plane = view == "U" ? 1 : view == "D" ? 3 : 0;
    return ReadoutMap::Key{Element::kStrip, Integer(tag, "package"), Integer(tag, "chamber"), plane,
                           Integer(tag, "strip")};
  }
  if (Is(detector, "FDC_WIRES") && IsF1(module)) {
    return ReadoutMap::Key{Element::kWire, Integer(tag, "package"), Integer(tag, "chamber"),
                           Integer(tag, "wire"), 0};
  }
  if (Is(detector, "BCAL") && (flash250 || IsF1(module))) {
    return ReadoutMap::Key{flash250 ? Element::kBarrelPulse : Element::kBarrelTime,
                           Integer(tag, "module"), Integer(tag, "layer"), Integer(tag, "sector"),
                           End(tag)};
  }
  if (Is(detector, "ST") && (flash250 || IsF1(module))) {
    return ReadoutMap::Key{flash250 ? Element::kPaddlePulse : Element::kPaddleTime,
                           Integer(tag, "sector"), 0, 0, 0};
  }
  if (Is(detector, "TOF") && (flash250 || module == Module::kCaen1290)) {
    return ReadoutMap::Key{flash250 ? Element::kBarPulse : Element::kBarTime, Integer(tag, "plane"),
                           Integer(tag, "bar"), End(tag), 0};
  }
  for (std::size_t i = 0; i < std::size(kTaggers); ++i) {
    if (!Is(detector, kTaggers[i]) || !(flash250 || IsF1(module))) continue;
    const bool microscope = Is(detector, "TAGM");
    return ReadoutMap::Key{flash250 ? Element::kTaggerPulse : Element::kTaggerTime,
                           static_cast<int>(i), microscope ? Integer(tag, "row") : 0,
                           Integer(tag, microscope ? "column" : "id"), 0};
  }
  if (Is(detector, "RF") && (IsF1(module) || module == Module::kCaen1290)) {
    const std::string system = Attribute(tag, "system");
    for (std::size_t i = 0; i < std::size(kRfSystems); ++i) {
      if (Is(system, kRfSystems[i])) {
        return ReadoutMap::Key{Element::kRfTime, static_cast<int>(i), 0, 0, 0};
      }
    }
  }
  return std::nullopt;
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

std::vector<double> List(mota::JCalibration& calibration, const std::string& table) {
  std::vector<double> values;
  if (calibration.Get(table, values) || values.empty()) {
    throw std::runtime_error(table + ": the table cannot be read");
  }
  return values;
}

std::vector<std::vector<double>> Rows(mota::JCalibration& calibration, const std::string& table) {
  std::vector<std::vector<double>> rows;
  if (calibration.Get(table, rows) || rows.empty()) {
    throw std::runtime_error(table + ": the table cannot be read");
  }
  return rows;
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

/// A value of a key/value table, a per-channel list and a per-channel table of rows, each with
/// the member it fills.
struct KeyedValue {
  const char* table;
  const char* key;
  double DigitisationScales::*value;
};
struct ChannelList {
  const char* table;
  std::vector<double> DigitisationScales::*values;
};
struct ChannelRows {
  const char* table;
  std::vector<std::vector<double>> DigitisationScales::*rows;
};

using S = DigitisationScales;
const KeyedValue kKeyedValues[] = {
    {"CDC/digi_scales", "CDC_ADC_ASCALE", &S::cdc_charge_per_count},
    {"CDC/digi_scales", "CDC_ADC_TSCALE", &S::cdc_ns_per_count},
    {"CDC/base_time_offset", "CDC_BASE_TIME_OFFSET", &S::cdc_base},
    {"FCAL/digi_scales", "FCAL_ADC_ASCALE", &S::fcal_energy_per_count},
    {"FCAL/digi_scales", "FCAL_ADC_TSCALE", &S::fcal_ns_per_count},
    {"FCAL/base_time_offset", "FCAL_BASE_TIME_OFFSET", &S::fcal_base},
    {"FDC/digi_scales", "FDC_ADC_ASCALE", &S::fdc_charge_per_count},
    {"FDC/digi_scales", "FDC_ADC_TSCALE", &S::fdc_ns_per_count},
    {"FDC/base_time_offset", "FDC_BASE_TIME_OFFSET", &S::fdc_strip_base},
    {"FDC/base_time_offset", "FDC_TDC_BASE_TIME_OFFSET", &S::fdc_wire_base},
    {"BCAL/digi_scales", "BCAL_TDC_SCALE", &S::bcal_tdc_ns_per_count},
    {"START_COUNTER/digi_scales", "SC_ADC_ASCALE", &S::sc_energy_per_count},
    {"START_COUNTER/digi_scales", "SC_ADC_TSCALE", &S::sc_ns_per_count},
    {"START_COUNTER/base_time_offset", "SC_BASE_TIME_OFFSET", &S::sc_base},
    {"START_COUNTER/base_time_offset", "SC_TDC_BASE_TIME_OFFSET", &S::sc_tdc_base},
    {"TOF/base_time_offset", "TOF_BASE_TIME_OFFSET", &S::tof_base},
    {"TOF/base_time_offset", "TOF_TDC_BASE_TIME_OFFSET", &S::tof_tdc_base},
    {"F1TDC/rollover", "tframe", &S::f1_window},
};
const ChannelList kChannelLists[] = {
    {"CDC/wire_gains", &S::straw_gains},
    {"CDC/timing_offsets", &S::straw_offsets},
    {"START_COUNTER/gains", &S::sc_gains},
    {"START_COUNTER/adc_timing_offsets", &S::sc_adc_offsets},
    {"START_COUNTER/tdc_timing_offsets", &S::sc_tdc_offsets},
    {"TOF/adc_timing_offsets", &S::tof_adc_offsets},
    {"TOF/timing_offsets", &S::tof_tdc_offsets},
};
const ChannelRows kChannelRows[] = {
    {"START_COUNTER/timewalk_parms", &S::sc_walk},
    {"TOF/timewalk_parms", &S::tof_walk},
};

/// The forward chambers' tables of each package.
void ReadPackageTables(mota::JCalibration& calibration, DigitisationScales& s) {
  for (std::size_t p = 0; p < s.strip_gains.size(); ++p) {
    const std::string package = "FDC/package" + std::to_string(p + 1);
    s.strip_gains[p] = Rows(calibration, package + "/strip_gains");
    s.strip_offsets[p] = Rows(calibration, package + "/strip_timing_offsets");
    s.wire_offsets[p] = Rows(calibration, package + "/wire_timing_offsets");
  }
}

/// The TDCs' clocks: the F1 scale over the rollover window; the CAEN phase, 1 without its
/// table and 0 when the table lacks the value, truncated to whole cycles.
void ReadTdcClocks(mota::JCalibration& calibration, DigitisationScales& s) {
  auto rollover = KeyValues(calibration, "F1TDC/rollover");
  s.f1_ns_per_count = s.f1_window / ValueOf(rollover, "F1TDC/rollover", "count");
  std::map<std::string, double> shift;
  if (!calibration.Get("TOF/tdc_shift", shift)) {
    const auto found = shift.find("TOF_TDC_SHIFT");
    s.caen_phase = found == shift.end() ? 0 : static_cast<int>(std::trunc(found->second));
  }
}

/// A tagger detector's base times and the constants of its channels, from its tables' rows:
/// "id value" in the hodoscope's, "row column value" in the microscope's.
DigitisationScales::Tagger ReadTagger(mota::JCalibration& calibration, const char* system,
                                      const std::string& folder, bool by_row) {
  DigitisationScales::Tagger tagger;
  const std::string offsets_table = folder + "base_time_offset";
  auto offsets = KeyValues(calibration, offsets_table.c_str());
  const std::string base = std::string(system) + "_BASE_TIME_OFFSET";
  const std::string tdc_base = std::string(system) + "_TDC_BASE_TIME_OFFSET";
  tagger.base = ValueOf(offsets, offsets_table.c_str(), base.c_str());
  tagger.tdc_base = ValueOf(offsets, offsets_table.c_str(), tdc_base.c_str());
  using Constant = double DigitisationScales::TaggerChannel::*;
  const std::pair<const char*, Constant> tables[] = {
      {"fadc_gains", &DigitisationScales::TaggerChannel::gain},
      {"fadc_time_offsets", &DigitisationScales::TaggerChannel::adc_offset},
      {"tdc_time_offsets", &DigitisationScales::TaggerChannel::tdc_offset}};
  const std::size_t columns = by_row ? 3 : 2;
  for (const auto& [name, constant] : tables) {
    const std::string table = folder + name;
    for (const std::vector<double>& row : Rows(calibration, table)) {
      if (row.size() < columns || !std::isfinite(row[columns - 1])) {
        throw std::runtime_error(table + ": a row without its channel and value");
      }
      const int first = static_cast<int>(std::trunc(row[0]));
      const std::pair<int, int> channel =
          by_row ? std::pair(first, static_cast<int>(std::trunc(row[1]))) : std::pair(0, first);
      tagger.channels[channel].*constant = row[columns - 1];
    }
  }
  return tagger;
}

void ReadTaggers(mota::JCalibration& calibration, DigitisationScales& s) {
  s.taggers[0] = ReadTagger(calibration, kTaggers[0], "PHOTON_BEAM/microscope/", true);
  s.taggers[1] = ReadTagger(calibration, kTaggers[1], "PHOTON_BEAM/hodoscope/", false);
}

/// The RF: its period, and each system's offset (0 for a system the table does not name).
void ReadRf(mota::JCalibration& calibration, DigitisationScales& s) {
  s.rf_period = List(calibration, "PHOTON_BEAM/RF/rf_period").front();
  auto offsets = KeyValues(calibration, "PHOTON_BEAM/RF/time_offset");
  for (const char* system : kRfSystems) {
    const auto found = offsets.find(system);
    s.rf_offsets.push_back(found == offsets.end() ? 0.0 : found->second);
  }
}

}  // namespace

DigitisationScales ReadDigitisationScales(mota::JCalibration& calibration) {
  DigitisationScales s;
  for (const KeyedValue& entry : kKeyedValues) {
    auto values = KeyValues(calibration, entry.table);
    s.*entry.value = ValueOf(values, entry.table, entry.key);
  }
  for (const ChannelList& entry : kChannelLists)
    s.*entry.values = List(calibration, entry.table);
  for (const ChannelRows& entry : kChannelRows)
    s.*entry.rows = Rows(calibration, entry.table);
  s.block_gain = Uniform(calibration, "FCAL/gains");
  s.block_offset = Uniform(calibration, "FCAL/timing_offsets");
  ReadPackageTables(calibration, s);
  ReadTdcClocks(calibration, s);
  ReadRf(calibration, s);
  ReadTaggers(calibration, s);
  const double positive[] = {s.rf_period,
                             s.cdc_charge_per_count,
                             s.cdc_ns_per_count,
                             s.fcal_energy_per_count,
                             s.fcal_ns_per_count,
                             s.block_gain,
                             s.fdc_charge_per_count,
                             s.fdc_ns_per_count,
                             s.sc_energy_per_count,
                             s.sc_ns_per_count,
                             s.bcal_tdc_ns_per_count,
                             s.f1_window,
                             s.f1_ns_per_count};
  for (double value : positive) {
    if (!(value > 0) || !std::isfinite(value)) {
      throw std::runtime_error(
          "digi_scales, FCAL/gains, F1TDC/rollover: scales and the window must be positive");
    }
  }
  return s;
}

ReadoutMap ReadoutMap::FromDocument(const std::string& document) {
  ReadoutMap map;
  ReadoutChannel where;
  std::optional<Module> module;
  for (std::size_t open = document.find('<'); open != std::string::npos;
       open = document.find('<', open + 1)) {
    const std::size_t close = document.find('>', open);
    if (close == std::string::npos) break;
    const std::string tag = document.substr(open, close - open);
    if (tag.rfind("<crate ", 0) == 0) {
      where.crate = static_cast<uint32_t>(Integer(tag, "number"));
    } else if (tag.rfind("<slot ", 0) == 0) {
      where.slot = static_cast<uint32_t>(Integer(tag, "number"));
      module = ModuleOfSlot(Attribute(tag, "type"));
    } else if (tag.rfind("<channel ", 0) == 0 && module) {
      where.channel = static_cast<uint32_t>(Integer(tag, "number"));
      where.module = *module;
      if (const auto key = ElementOf(tag, *module)) map.channels_[*key] = where;
    }
  }
  std::size_t order = 0;
  for (auto& [key, channel] : map.channels_) {
    if (std::get<0>(key) == Element::kStraw) channel.order = order++;
  }
  if (map.channels_.empty()) {
    throw std::runtime_error("translation table: no channel of the detector's readout");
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

/// One trigger's words, slot by slot: its pulses and TDC hits, converted as the reconstruction
/// reads them back.
class RawFileWriter::Event {
 public:
  Event(const SampleEvent& event, const ReadoutMap& map, const DigitisationScales& scales,
        long& left_out)
      : trigger_(static_cast<uint32_t>(event.event_number)),
        stamp_(trigger_ * kClockTicksPerEvent),
        map_(map),
        s_(scales),
        left_out_(left_out) {
    Straws(event.cdc);
    Blocks(event.fcal);
    ForwardChambers(event.fdc);
    Barrel(event.bcal);
    StartCounter(event.sc);
    TimeOfFlight(event.tof);
    Tagger(0, event.tagm);
    Tagger(1, event.tagh);
    Rf(event.bunch_time);
  }

  std::vector<uint32_t> Words(int run) const;

 private:
  struct Slot {
    Module module = Module::kFlash250;
    std::map<uint32_t, Pulse> pulses;                  ///< by channel
    std::vector<std::pair<uint32_t, uint32_t>> times;  ///< TDC (channel, count)
  };

  /// A pulse on `where`; left out when the channel is not read or a count cannot be written.
  void AddPulse(const ReadoutChannel* where, const Pulse& pulse) {
    if (!where || pulse.integral == 0 || pulse.time == 0) {
      ++left_out_;
      return;
    }
    Slot& slot = slots_[{where->crate, where->slot}];
    slot.module = where->module;
    slot.pulses.emplace(where->channel, pulse);
  }
  /// A TDC hit of time `t` (ns, as the TDC conversion gives it back) on `where`.
  void AddTime(const ReadoutChannel* where, double t) {
    const std::optional<uint32_t> count = where ? TdcCount(where->module, t) : std::nullopt;
    if (!count) {
      ++left_out_;
      return;
    }
    Slot& slot = slots_[{where->crate, where->slot}];
    slot.module = where->module;
    slot.times.emplace_back(where->channel, *count);
  }

  /// The count of a TDC that reads `t` back:
  ///   F1:   t = count scale - (4 ns stamp mod window), plus a window when negative;
  ///   CAEN: t = count 0.0234375 ns + 4 ns d, d = phase - stamp mod 6, plus 6 when negative.
  /// None when the time lies outside the TDC's window or counter.
  std::optional<uint32_t> TdcCount(Module module, double t) const {
    if (!std::isfinite(t)) return std::nullopt;
    double count = -1;
    uint32_t max = kF1TimeMax;
    if (IsF1(module)) {
      if (!(t >= 0) || !(t < s_.f1_window)) return std::nullopt;
      const auto window = static_cast<uint64_t>(std::llround(s_.f1_window));
      double in_window = t + static_cast<double>(stamp_ * kNsPerStampTick % window);
      if (in_window >= s_.f1_window) in_window -= s_.f1_window;
      const double scale = s_.f1_ns_per_count * (module == Module::kF1Low ? 2 : 1);
      count = std::round(in_window / scale);
    } else if (module == Module::kCaen1290) {
      int d = s_.caen_phase - static_cast<int>(stamp_ % 6);
      if (d < 0) d += 6;
      count = std::round((t - kCaenClockNs * d) / kCaenNsPerCount);
      max = kCaenTimeMax;
    }
    if (!(count >= 0) || count > max) return std::nullopt;
    return static_cast<uint32_t>(count);
  }

  void Straws(const Channels& cdc) {
    for (const auto& [key, channel] : cdc) {
      const Hit* first = FirstHit(channel.hits);
      if (!first) continue;
      left_out_ += static_cast<long>(channel.hits.size()) - 1;
      const auto [ring, straw, unused] = key;
      const ReadoutChannel* where = map_.Find(Element::kStraw, ring, straw);
      const long index = where ? static_cast<long>(where->order) : -1;
      Pulse p;
      p.integral = Count(first->q, s_.cdc_charge_per_count * At(s_.straw_gains, index).value_or(1),
                         kF125IntegralMax);
      p.time = Count(first->t - s_.cdc_base + At(s_.straw_offsets, index).value_or(0),
                     s_.cdc_ns_per_count, kF125TimeMax);
      p.peak = Peak(p.integral);
      AddPulse(where, p);
    }
  }

  void Blocks(const Channels& fcal) {
    for (const auto& [key, channel] : fcal) {
      const std::optional<Hit> first = Merged(channel.hits);
      if (!first) continue;
      const auto [row, column, unused] = key;
      Pulse p;
      p.integral = Count(first->q, s_.fcal_energy_per_count * s_.block_gain, kF250IntegralMax);
      p.time = Count(first->t - s_.fcal_base + s_.block_offset, s_.fcal_ns_per_count, kF250TimeMax);
      p.peak = Peak(p.integral);
      AddPulse(map_.Find(Element::kBlock, row, column), p);
    }
  }

  /// Strips: charge = scale gain integral, pulse height = gain (peak - pedestal), which the
  /// record holds as the strip's charge. Wires: every hit, through the F1 TDC.
  void ForwardChambers(const Channels& fdc) {
    for (const auto& [key, channel] : fdc) {
      const auto [layer, plane, element] = key;
      const int package = (layer - 1) / kChambersPerPackage + 1;
      const int chamber = (layer - 1) % kChambersPerPackage + 1;
      const std::size_t p = static_cast<std::size_t>(package - 1);
      if (p >= s_.strip_gains.size()) {
        left_out_ += static_cast<long>(channel.hits.size());
        continue;
      }
      if (plane == 2) {
        const ReadoutChannel* where = map_.Find(Element::kWire, package, chamber, element);
        const std::optional<double> offset = At(s_.wire_offsets[p], chamber - 1, element - 1);
        for (const Hit& h : channel.hits)
          AddTime(offset ? where : nullptr, h.t - s_.fdc_wire_base + offset.value_or(0));
        continue;
      }
      const std::optional<Hit> first = Merged(channel.hits);
      if (!first) continue;
      const double q = first->q;
      const long row = 2 * (chamber - 1) + (plane == 3 ? 1 : 0);
      const std::optional<double> gain = At(s_.strip_gains[p], row, element - 1);
      const std::optional<double> offset = At(s_.strip_offsets[p], row, element - 1);
      if (!gain || !(*gain > 0) || !offset) {
        ++left_out_;
        continue;
      }
      Pulse pulse;
      pulse.integral = Count(q, s_.fdc_charge_per_count * *gain, kF125IntegralMax);
      pulse.time = Count(first->t - s_.fdc_strip_base + *offset, s_.fdc_ns_per_count, kF125TimeMax);
      pulse.peak = std::min<uint32_t>(
          kPeakMax, kPedestal + static_cast<uint32_t>(std::max(0.0, std::round(q / *gain))));
      AddPulse(map_.Find(Element::kStrip, package, chamber, plane, element), pulse);
    }
  }

  /// The barrel's pulses and TDC hits are the simulation's own counts; the TDC's count of the
  /// simulation's scale becomes a time in ns for the F1 TDC.
  void Barrel(const Channels& bcal) {
    for (const auto& [key, channel] : bcal) {
      const auto [module, layer, sector] = key;
      for (int end = 0; end < 2; ++end) {
        if (const Hit* first = FirstHit(channel.adc, end)) {
          Pulse p;
          p.integral = Count(first->q, 1, kF250IntegralMax);
          p.time = Count(first->t, 1, kF250TimeMax);
          p.peak = Peak(p.integral);
          AddPulse(map_.Find(Element::kBarrelPulse, module, layer, sector, end), p);
        }
        const ReadoutChannel* where = map_.Find(Element::kBarrelTime, module, layer, sector, end);
        for (const Hit& h : channel.tdc) {
          if (h.end == end) AddTime(where, h.t * s_.bcal_tdc_ns_per_count);
        }
      }
      // Pulses after an end's first are not read.
      long firsts = 0;
      for (int end = 0; end < 2; ++end)
        firsts += FirstHit(channel.adc, end) ? 1 : 0;
      left_out_ += static_cast<long>(channel.adc.size()) - firsts;
    }
  }

  /// A paddle's pulse, read by its flash ADC and its F1 TDC. The TDC time carries the walk
  /// that the reconstruction takes off with the pulse height A = peak - pedestal:
  ///   walk = c0 ((A/c2)^c1 - (c3/c2)^c1), ns.
  void StartCounter(const Channels& sc) {
    for (const auto& [key, channel] : sc) {
      const std::optional<Hit> first = Merged(channel.hits);
      if (!first) continue;
      const int sector = std::get<0>(key);
      const long i = sector - 1;
      const auto gain = At(s_.sc_gains, i), adc_offset = At(s_.sc_adc_offsets, i);
      const auto tdc_offset = At(s_.sc_tdc_offsets, i);
      const auto c0 = At(s_.sc_walk, i, 0), c1 = At(s_.sc_walk, i, 1);
      const auto c2 = At(s_.sc_walk, i, 2), c3 = At(s_.sc_walk, i, 3);
      if (!gain || !(*gain > 0) || !adc_offset || !tdc_offset || !c3) {
        left_out_ += 2;
        continue;
      }
      Pulse p;
      p.integral = Count(first->q, s_.sc_energy_per_count * *gain, kF250IntegralMax);
      p.time = Count(first->t - s_.sc_base + *adc_offset, s_.sc_ns_per_count, kF250TimeMax);
      p.peak = Peak(p.integral);
      AddPulse(map_.Find(Element::kPaddlePulse, sector), p);
      const double A = static_cast<double>(p.peak) - kPedestal;
      double walk = *c0 * (std::pow(A / *c2, *c1) - std::pow(*c3 / *c2, *c1));
      if (p.integral == 0 || !(A > 0) || !std::isfinite(walk)) walk = 0;
      AddTime(map_.Find(Element::kPaddleTime, sector),
              first->t + walk - s_.sc_tdc_base + *tdc_offset);
    }
  }

  /// Each bar end's pulse, read by its flash ADC and its CAEN TDC, whose time carries the
  /// walk of the amplitude A (integral counts): walk = C1 (A^C2 - A0^C2), ns.
  void TimeOfFlight(const Channels& tof) {
    for (const auto& [key, channel] : tof) {
      const auto [plane, bar, unused] = key;
      for (int end = 0; end < 2; ++end) {
        const std::optional<Hit> first = Merged(channel.hits, end);
        if (!first) continue;
        const long i = 2 * kTofBars * plane + kTofBars * end + bar - 1;
        const auto adc_offset = At(s_.tof_adc_offsets, i), tdc_offset = At(s_.tof_tdc_offsets, i);
        const auto C1 = At(s_.tof_walk, i, 1), C2 = At(s_.tof_walk, i, 2);
        const auto A0 = At(s_.tof_walk, i, 3);
        if (!adc_offset || !tdc_offset || !A0) {
          left_out_ += 2;
          continue;
        }
        Pulse p;
        p.integral = Count(first->q, kTofEnergyPerCount, kF250IntegralMax);
        p.time = Count(first->t - s_.tof_base + *adc_offset, kTofNsPerCount, kF250TimeMax);
        p.peak = Peak(p.integral);
        AddPulse(map_.Find(Element::kBarPulse, plane, bar, end), p);
        const double A = p.integral;
        const double walk = p.integral > 0 ? *C1 * (std::pow(A, *C2) - std::pow(*A0, *C2)) : 0;
        AddTime(map_.Find(Element::kBarTime, plane, bar, end),
                first->t + walk - s_.tof_tdc_base + *tdc_offset);
      }
    }
  }

  /// A tagger channel's pulse, read by its flash ADC and its F1 TDC, as the tagger's hit
  /// factories read them back with their fixed scales: light = 1.1 gain integral (pixels or
  /// photo-electrons), ADC time = 0.0625 ns pulse_time - offset + base, TDC time = the TDC's
  /// ns - offset + base. The sample's microscope channels are the columns' summed fibres, row 0.
  void Tagger(std::size_t detector, const Channels& channels) {
    const DigitisationScales::Tagger& tagger = s_.taggers[detector];
    for (const auto& [key, channel] : channels) {
      const std::optional<Hit> first = Merged(channel.hits);
      if (!first) continue;
      const int number = std::get<0>(key);
      const auto constants = tagger.channels.find({0, number});
      if (constants == tagger.channels.end() || !(constants->second.gain > 0)) {
        left_out_ += 2;
        continue;
      }
      const DigitisationScales::TaggerChannel& c = constants->second;
      const int d = static_cast<int>(detector);
      Pulse p;
      p.integral = Count(first->q, kTaggerLightPerCount * c.gain, kF250IntegralMax);
      p.time = Count(first->d - tagger.base + c.adc_offset, kTaggerNsPerCount, kF250TimeMax);
      p.peak = Peak(p.integral);
      AddPulse(map_.Find(Element::kTaggerPulse, d, 0, number), p);
      AddTime(map_.Find(Element::kTaggerTime, d, 0, number),
              first->t - tagger.tdc_base + c.tdc_offset);
    }
  }

  /// Each RF system's TDC records the RF: t = bunch time + the system's offset, whole periods
  /// later, the first pulse from kRfFirstPulse into the TDC's window on.
  void Rf(double bunch_time) {
    for (std::size_t i = 0; i < std::size(kRfSystems); ++i) {
      const ReadoutChannel* where = map_.Find(Element::kRfTime, static_cast<int>(i));
      if (!where) continue;
      const double t = bunch_time + s_.rf_offsets[i];
      AddTime(where, t + std::ceil((kRfFirstPulse - t) / s_.rf_period) * s_.rf_period);
    }
  }

  std::vector<uint32_t> FlashWords(uint32_t slot, const Slot& module) const;
  std::vector<uint32_t> F1Words(uint32_t slot, const Slot& module) const;
  std::vector<uint32_t> CaenWords(uint32_t slot, const Slot& module) const;

  uint32_t trigger_;
  uint64_t stamp_;  ///< the crates' time stamp of the trigger, 4 ns ticks
  const ReadoutMap& map_;
  const DigitisationScales& s_;
  long& left_out_;
  std::map<std::pair<uint32_t, uint32_t>, Slot> slots_;  ///< by (crate, slot)
};

/// The words of a flash ADC's slot: block header, event header, trigger time, per channel its
/// integral, time and pedestal words, block trailer. The flash-125 numbers its channels in bits
/// 26-20 and takes a pedestal word's channel from the time word before it; the flash-250 has
/// the channel in bits 26-23 of every word.
std::vector<uint32_t> RawFileWriter::Event::FlashWords(uint32_t slot, const Slot& module) const {
  const uint32_t type = module.module == Module::kFlash125 ? kFlash125 : kFlash250;
  std::vector<uint32_t> w = {0x80000000u | slot << 22 | type << 18,
                             0x90000000u | (trigger_ & 0x3FFFFF),
                             0x98000000u | static_cast<uint32_t>(stamp_ & 0xFFFFFF)};
  for (const auto& [channel, p] : module.pulses) {
    if (type == kFlash125) {
      w.push_back(0xB8000000u | channel << 20 | p.integral);
      w.push_back(0xC0000000u | channel << 20 | p.time);
      w.push_back(0xD0000000u | kPedestal << 12 | p.peak);
    } else {
      w.push_back(0xB8000000u | channel << 23 | p.integral);
      w.push_back(0xC0000000u | channel << 23 | p.time);
      w.push_back(0xD0000000u | channel << 23 | kPedestal << 12 | p.peak);
    }
  }
  w.push_back(0x88000000u);
  return w;
}

/// The words of an F1 TDC's slot: block header of one event, event header, trigger time, a
/// data word per hit with its chip and channel on the chip, block trailer. The 32-channel
/// module reads channel 4 chip + (channel on chip)/2, the 48-channel one 8 chip + channel.
std::vector<uint32_t> RawFileWriter::Event::F1Words(uint32_t slot, const Slot& module) const {
  const bool low = module.module == Module::kF1Low;
  const uint32_t type = low ? kF1Low : kF1High;
  std::vector<uint32_t> w = {0x80000000u | slot << 22 | type << 18 | 1,
                             0x90000000u | slot << 22 | (trigger_ & 0x3FFFFF),
                             0x98000000u | static_cast<uint32_t>(stamp_ & 0xFFFFFF)};
  for (const auto& [channel, count] : module.times) {
    const uint32_t chip = low ? channel / 8 : channel / 4;
    const uint32_t on_chip = low ? channel % 8 : 2 * (channel % 4);
    w.push_back(0xB8000000u | chip << 19 | on_chip << 16 | count);
  }
  w.push_back(0x88000000u);
  return w;
}

/// The words of a CAEN TDC's slot: global header, TDC header with the trigger's event id, a
/// measurement (leading edge) per hit, TDC trailer, global trailer.
std::vector<uint32_t> RawFileWriter::Event::CaenWords(uint32_t slot, const Slot& module) const {
  const uint32_t event_id = trigger_ & 0xFFF;
  std::vector<uint32_t> w = {0x40000000u | (trigger_ & 0xFFFFFF) << 5 | slot,
                             0x08000000u | event_id << 12};
  for (const auto& [channel, count] : module.times)
    w.push_back(channel << 21 | count);
  w.push_back(0x18000000u | event_id << 12 | static_cast<uint32_t>(module.times.size() + 2));
  w.push_back(0x80000000u | static_cast<uint32_t>(w.size() + 1) << 5 | slot);
  return w;
}

std::vector<uint32_t> RawFileWriter::Event::Words(int run) const {
  using namespace tarntest;
  // Per crate: the laboratory's modules' blocks, and the CAEN TDCs' bank.
  std::map<uint32_t, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> crates;
  for (const auto& [place, module] : slots_) {
    const auto [crate, slot] = place;
    auto& [modules, caen] = crates[crate];
    const std::vector<uint32_t> words = module.module == Module::kCaen1290 ? CaenWords(slot, module)
                                        : IsF1(module.module)              ? F1Words(slot, module)
                                                              : FlashWords(slot, module);
    std::vector<uint32_t>& into = module.module == Module::kCaen1290 ? caen : modules;
    into.insert(into.end(), words.begin(), words.end());
  }
  const std::vector<uint64_t> longs = {
      static_cast<uint64_t>(trigger_), trigger_ * kClockTicksPerEvent,
      uint64_t{static_cast<uint32_t>(run)} << 32 | kPhysicsEventType};
  std::vector<Node> trigger_segments = {Segment64(0, longs), Segment16(0, {1})};
  std::vector<Node> banks;
  for (const auto& [crate, words] : crates) {
    trigger_segments.push_back(Segment32(
        static_cast<uint8_t>(crate),
        {static_cast<uint32_t>(stamp_ & 0xFFFFFFFF), static_cast<uint32_t>(stamp_ >> 32)}));
    std::vector<Node> module_banks;
    if (!words.first.empty()) module_banks.push_back(Bank32(kModuleDataTag, 1, words.first));
    if (!words.second.empty()) module_banks.push_back(Bank32(kCaenDataTag, 1, words.second));
    banks.push_back(BankOfBanks(static_cast<uint16_t>(crate), 1, std::move(module_banks)));
  }
  banks.insert(banks.begin(),
               Container(Node::kBank, kTriggerBankTag, static_cast<uint8_t>(crates.size()), 0x20,
                         std::move(trigger_segments)));
  return tarntest::Words(BankOfBanks(kBuiltEventTag, 1, std::move(banks)));
}

RawFileWriter::RawFileWriter(std::ostream& out, ReadoutMap map, DigitisationScales scales)
    : out_(out), map_(std::move(map)), scales_(std::move(scales)) {}

void RawFileWriter::WriteBlock(const std::vector<uint32_t>& event_words) {
  std::vector<std::vector<uint32_t>> events;
  if (!event_words.empty()) events.push_back(event_words);
  const std::vector<uint32_t> block =
      tarntest::Block(events, tarntest::Order::kHost, ++block_number_);
  out_.write(reinterpret_cast<const char*>(block.data()),
             static_cast<std::streamsize>(block.size() * sizeof(uint32_t)));
}

void RawFileWriter::Write(const SampleEvent& event) {
  WriteBlock(Event(event, map_, scales_, left_out_).Words(event.run_number));
}

void RawFileWriter::Close() {
  WriteBlock({});
  out_.flush();
}

}  // namespace sample
