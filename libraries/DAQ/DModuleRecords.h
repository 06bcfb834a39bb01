#ifndef DAQ_DMODULERECORDS_H
#define DAQ_DMODULERECORDS_H

#include <DAQ/DDAQAddress.h>

#include <cstdint>
#include <vector>

/// The records that both flash-ADC families (and, for trigger times, the F1
/// TDC) report in the same shape. Each concrete type derives from one of these
/// and adds only its class name.

/// Integral of one pulse: `integral` sums `nsamples_integral` samples, pedestal
/// not subtracted; `pedestal` is summed over `nsamples_pedestal` samples (1
/// where none is given); `emulated` when computed from raw samples.
class DPulseIntegralRecord : public DDAQAddress {
 public:
  DPulseIntegralRecord(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0,
                       uint32_t itrigger = 0, uint32_t pulse_number = 0,
                       uint32_t quality_factor = 0, uint32_t integral = 0, uint32_t pedestal = 0,
                       uint32_t nsamples_integral = 1, uint32_t nsamples_pedestal = 1,
                       bool emulated = false)
      : DDAQAddress(rocid, slot, channel, itrigger),
        pulse_number(pulse_number),
        quality_factor(quality_factor),
        integral(integral),
        pedestal(pedestal),
        nsamples_integral(nsamples_integral),
        nsamples_pedestal(nsamples_pedestal),
        emulated(emulated) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "pulse_number", "%d", pulse_number);
    AddString(rows, "quality_factor", "%d", quality_factor);
    AddString(rows, "integral", "%d", integral);
    AddString(rows, "pedestal", "%d", pedestal);
    AddString(rows, "nsamples_integral", "%d", nsamples_integral);
    AddString(rows, "nsamples_pedestal", "%d", nsamples_pedestal);
    AddString(rows, "emulated", "%d", static_cast<int>(emulated));
  }

  uint32_t pulse_number;
  uint32_t quality_factor;
  uint32_t integral;
  uint32_t pedestal;
  uint32_t nsamples_integral;
  uint32_t nsamples_pedestal;
  bool emulated;
};

/// Pedestal before a pulse and the pulse's peak sample, in ADC counts.
class DPulsePedestalRecord : public DDAQAddress {
 public:
  DPulsePedestalRecord(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0,
                       uint32_t itrigger = 0, uint32_t pulse_number = 0, uint32_t pedestal = 0,
                       uint32_t pulse_peak = 0, bool emulated = false)
      : DDAQAddress(rocid, slot, channel, itrigger),
        pulse_number(pulse_number),
        pedestal(pedestal),
        pulse_peak(pulse_peak),
        emulated(emulated) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "pulse_number", "%d", pulse_number);
    AddString(rows, "pedestal", "%d", pedestal);
    AddString(rows, "pulse_peak", "%d", pulse_peak);
    AddString(rows, "emulated", "%d", static_cast<int>(emulated));
  }

  uint32_t pulse_number;
  uint32_t pedestal;
  uint32_t pulse_peak;
  bool emulated;
};

/// Raw samples of one pulse, in time order, from window sample `first_sample_number` on.
class DPulseRawDataRecord : public DDAQAddress {
 public:
  DPulseRawDataRecord(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0,
                      uint32_t itrigger = 0, uint32_t pulse_number = 0,
                      uint32_t first_sample_number = 0)
      : DDAQAddress(rocid, slot, channel, itrigger),
        pulse_number(pulse_number),
        first_sample_number(first_sample_number) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "pulse_number", "%d", pulse_number);
    AddString(rows, "first_sample_number", "%d", first_sample_number);
    AddString(rows, "Nsamples", "%d", LowWordAsSigned(samples.size()));
    AddString(rows, "invalid_samples", "%d", static_cast<int>(invalid_samples));
    AddString(rows, "overflow", "%d", static_cast<int>(overflow));
  }

  uint32_t pulse_number;
  uint32_t first_sample_number;
  std::vector<uint16_t> samples;
  bool invalid_samples = false;  ///< a stored sample was flagged not valid
  bool overflow = false;         ///< a stored sample overflowed
};

/// Raw samples of a channel's whole readout window, in time order.
class DWindowRawDataRecord : public DDAQAddress {
 public:
  DWindowRawDataRecord(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0,
                       uint32_t itrigger = 0)
      : DDAQAddress(rocid, slot, channel, itrigger) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "Nsamples", "%d", LowWordAsSigned(samples.size()));
    AddString(rows, "invalid_samples", "%d", static_cast<int>(invalid_samples));
    AddString(rows, "overflow", "%d", static_cast<int>(overflow));
  }

  std::vector<uint16_t> samples;
  bool invalid_samples = false;
  bool overflow = false;
};

/// A module's trigger time stamp, assembled from two data words; `channel` is 0.
class DTriggerTimeRecord : public DDAQAddress {
 public:
  DTriggerTimeRecord(uint32_t rocid = 0, uint32_t slot = 0, uint32_t itrigger = 0,
                     uint64_t time = 0)
      : DDAQAddress(rocid, slot, 0, itrigger), time(time) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "time", "%ld", time);
  }

  uint64_t time;
};

#endif
