// SampleRaw: the sample's events as a raw-data file, as the readout would have written them. Each
// straw hit becomes the pulse integral, time and pedestal of a flash-125 channel and each block
// hit those of a flash-250 channel, on the crate, slot and channel that the translation table
// gives the straw or block, with the counts that the run's digitisation scales, gains and time
// offsets turn back into the hit's charge or energy and time. A file without module
// configuration is written, so that no pedestal is subtracted from the integrals.
#ifndef TESTS_SUPPORT_SAMPLERAW_H
#define TESTS_SUPPORT_SAMPLERAW_H

#include "SampleEvent.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mota {
class JCalibration;
}

namespace sample {

/// A readout channel: crate (the readout controller's number), slot and channel of a module.
struct ReadoutChannel {
  uint32_t crate = 0;
  uint32_t slot = 0;
  uint32_t channel = 0;
  std::size_t order = 0;  ///< straws: place in the per-straw tables, ring by ring
};

/// The run's conversion of counts into calibrated values, as the hit factories apply it:
/// charge = a_scale gain integral, time = t_scale counts - offset + base (ns).
struct DigitisationScales {
  double cdc_charge_per_count = 0, cdc_ns_per_count = 0, cdc_base = 0;
  std::vector<double> straw_gains, straw_offsets;  ///< ring by ring, straw by straw
  double fcal_energy_per_count = 0, fcal_ns_per_count = 0, fcal_base = 0;
  double block_gain = 1, block_offset = 0;
};

/// Reads the scales of a run; throws std::runtime_error naming a table it cannot use.
DigitisationScales ReadDigitisationScales(mota::JCalibration& calibration);

/// The translation table turned round: the readout channel of each straw and each block.
class ReadoutMap {
 public:
  /// From the table's XML document; throws std::runtime_error if it holds no straw or block.
  static ReadoutMap FromDocument(const std::string& document);
  /// From the run's calibration entry Translation/DAQ2detector.
  static ReadoutMap FromCalibration(mota::JCalibration& calibration);

  const ReadoutChannel* Straw(int ring, int straw) const { return Find(straws_, {ring, straw}); }
  const ReadoutChannel* Block(int row, int column) const { return Find(blocks_, {row, column}); }

 private:
  using Table = std::map<std::pair<int, int>, ReadoutChannel>;
  static const ReadoutChannel* Find(const Table& table, std::pair<int, int> key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
  }
  Table straws_, blocks_;
};

/// Writes events to a raw-data file, an event a block, and the end-of-file block on Close().
class RawFileWriter {
 public:
  RawFileWriter(std::ostream& out, ReadoutMap map, DigitisationScales scales);
  /// Hits that the readout cannot represent (a time before the window or beyond its counter)
  /// are left out; the first hit of a channel is its pulse.
  void Write(const SampleEvent& event);
  void Close();
  long HitsLeftOut() const { return left_out_; }

 private:
  std::vector<uint32_t> EventWords(const SampleEvent& event);
  void WriteBlock(const std::vector<uint32_t>& event_words);

  std::ostream& out_;
  ReadoutMap map_;
  DigitisationScales scales_;
  uint32_t block_number_ = 0;
  long left_out_ = 0;
};

}  // namespace sample

#endif
