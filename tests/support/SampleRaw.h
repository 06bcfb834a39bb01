// SampleRaw: the sample's events as a raw-data file, as the readout would have written them.
// Every hit of the detector goes to the module channel that the translation table gives its
// detector channel, with the counts that the run's digitisation constants (scales, gains, time
// offsets, base times, time walk) turn back into the hit's charge or energy and time:
//
//   straws, cathode strips:   flash-125 pulse integral, time and pedestal with peak
//   blocks, barrel cells, start-counter paddles, time-of-flight bar ends:
//                             flash-250 pulse integral, time and pedestal with peak
//   forward wires, barrel cells, start-counter paddles:  F1 TDC hits
//   time-of-flight bar ends:  CAEN 1290 TDC hits
//   tagger microscope columns, hodoscope counters:
//                             flash-250 pulse integral, time and pedestal with peak, F1 TDC hits
//   the RF, for each system that records it:  an F1 or CAEN 1290 TDC hit of the bunch's time
//
// An F1 TDC count is taken in the rollover window against the crate's time stamp of the
// trigger, a CAEN 1290 count against the trigger interface's phase, as the TDC conversion
// reads them back. A file without module configuration is written, so that no pedestal is
// subtracted from the integrals: the integrals hold the pulse alone.
#ifndef TESTS_SUPPORT_SAMPLERAW_H
#define TESTS_SUPPORT_SAMPLERAW_H

#include "SampleEvent.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mota {
class JCalibration;
}

namespace sample {

/// The readout modules of the translation table's slots.
enum class Module { kFlash250, kFlash125, kF1High, kF1Low, kCaen1290 };

/// A readout channel: crate (the readout controller's number), slot and channel of a module.
struct ReadoutChannel {
  uint32_t crate = 0;
  uint32_t slot = 0;
  uint32_t channel = 0;
  Module module = Module::kFlash250;
  std::size_t order = 0;  ///< straws: place in the per-straw tables, ring by ring
};

/// What a detector channel's readout channel measures, with the numbers that name it.
enum class Element {
  kStraw,        ///< (ring, straw)
  kBlock,        ///< (row, column)
  kStrip,        ///< (package, chamber, view: 1 the first cathode plane, 3 the second, strip)
  kWire,         ///< (package, chamber, wire)
  kBarrelPulse,  ///< (module, layer, sector, end: 0 upstream)
  kBarrelTime,   ///< as kBarrelPulse
  kPaddlePulse,  ///< (sector)
  kPaddleTime,   ///< (sector)
  kBarPulse,     ///< (plane, bar, end: 0 north)
  kBarTime,      ///< as kBarPulse
  kRfTime,       ///< (system: its place in kRfSystems)
  kTaggerPulse,  ///< (detector: its place in kTaggers, row, column or counter)
  kTaggerTime,   ///< as kTaggerPulse
};

/// The tagger's detectors as the translation table names them: the microscope, whose channels
/// are a row and a column (row 0 a column's summed fibres), and the hodoscope, whose channels
/// are counters (row 0).
inline constexpr const char* kTaggers[] = {"TAGM", "TAGH"};

/// The systems whose TDCs record the accelerator's RF, as the translation table names them.
inline constexpr const char* kRfSystems[] = {"TOF", "TAGH", "TAGM", "PSC"};

/// The run's conversion of counts into calibrated values, as the hit factories apply it:
/// value = scale gain integral, time = t_scale counts - offset + base (ns), a TDC's time in ns
/// - offset + base. Per-channel lists are in the order of the reconstruction's tables.
struct DigitisationScales {
  double cdc_charge_per_count = 0, cdc_ns_per_count = 0, cdc_base = 0;
  std::vector<double> straw_gains, straw_offsets;  ///< ring by ring, straw by straw
  double fcal_energy_per_count = 0, fcal_ns_per_count = 0, fcal_base = 0;
  double block_gain = 1, block_offset = 0;

  /// Forward chambers: per package, the rows of its tables (two strip planes a chamber, one
  /// wire plane a chamber).
  double fdc_charge_per_count = 0, fdc_ns_per_count = 0, fdc_strip_base = 0, fdc_wire_base = 0;
  std::array<std::vector<std::vector<double>>, 4> strip_gains, strip_offsets, wire_offsets;

  double bcal_tdc_ns_per_count = 0;  ///< the simulation's barrel TDC counts

  double sc_energy_per_count = 0, sc_ns_per_count = 0, sc_base = 0, sc_tdc_base = 0;
  std::vector<double> sc_gains, sc_adc_offsets, sc_tdc_offsets;  ///< by sector
  std::vector<std::vector<double>> sc_walk;                      ///< c0 c1 c2 c3, by sector

  double tof_base = 0, tof_tdc_base = 0;
  std::vector<double> tof_adc_offsets, tof_tdc_offsets;  ///< plane 0 end 0, end 1, plane 1 ...
  std::vector<std::vector<double>> tof_walk;             ///< channel C1 C2 A0, in that order

  double f1_window = 0;        ///< ns, the F1 TDCs' rollover window
  double f1_ns_per_count = 0;  ///< high-resolution modules; the low-resolution ones double it
  int caen_phase = 1;          ///< the CAEN TDCs' trigger-interface phase, 4 ns clock cycles

  /// A tagger detector's base times (ns) and, by (row, column or counter), each channel's gain
  /// and ADC and TDC time offsets (ns).
  struct TaggerChannel {
    double gain = 1, adc_offset = 0, tdc_offset = 0;
  };
  struct Tagger {
    double base = 0, tdc_base = 0;
    std::map<std::pair<int, int>, TaggerChannel> channels;
  };
  std::array<Tagger, std::size(kTaggers)> taggers;  ///< as kTaggers

  double rf_period = 0;            ///< ns, of the accelerator's bunches
  std::vector<double> rf_offsets;  ///< ns, each system's RF time offset, as kRfSystems
};

/// Reads the scales of a run; throws std::runtime_error naming a table it cannot use.
DigitisationScales ReadDigitisationScales(mota::JCalibration& calibration);

/// The translation table turned round: the readout channel of each detector channel.
class ReadoutMap {
 public:
  using Key = std::tuple<Element, int, int, int, int>;

  /// From the table's XML document; throws std::runtime_error if it holds no channel of the
  /// detector.
  static ReadoutMap FromDocument(const std::string& document);
  /// From the run's calibration entry Translation/DAQ2detector.
  static ReadoutMap FromCalibration(mota::JCalibration& calibration);

  const ReadoutChannel* Find(Element element, int a, int b = 0, int c = 0, int d = 0) const {
    const auto found = channels_.find(Key{element, a, b, c, d});
    return found == channels_.end() ? nullptr : &found->second;
  }

 private:
  std::map<Key, ReadoutChannel> channels_;
};

/// Writes events to a raw-data file, an event a block, and the end-of-file block on Close().
class RawFileWriter {
 public:
  RawFileWriter(std::ostream& out, ReadoutMap map, DigitisationScales scales);
  /// Hits that the readout cannot represent (a time before the window or beyond its counter,
  /// a channel the table does not read) are left out. A straw's pulse is its first hit; a
  /// block, a strip, a paddle or a bar end struck by several particles gives one pulse of their
  /// summed charge at the first one's time, which the counter's TDC reads; a wire's TDC reads
  /// every hit.
  void Write(const SampleEvent& event);
  void Close();
  long HitsLeftOut() const { return left_out_; }

 private:
  class Event;
  void WriteBlock(const std::vector<uint32_t>& event_words);

  std::ostream& out_;
  ReadoutMap map_;
  DigitisationScales scales_;
  uint32_t block_number_ = 0;
  long left_out_ = 0;
};

}  // namespace sample

#endif
