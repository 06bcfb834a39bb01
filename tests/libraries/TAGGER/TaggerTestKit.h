// Fixtures of the tagger tests: a calibration of distinct per-channel constants and energy bands,
// and digitised ADC and TDC hits with the records the translation makes them from.
#ifndef TESTS_TAGGER_TAGGERTESTKIT_H
#define TESTS_TAGGER_TAGGERTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DTAGHDigiHit.h>
#include <DAQ/DTAGHTDCDigiHit.h>
#include <DAQ/DTAGMDigiHit.h>
#include <DAQ/DTAGMTDCDigiHit.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <TAGGER/TAGGER_init.h>

#include <sstream>
#include <string>

namespace tagger_test {

using hit_test::Loop;
using hit_test::Source;

/// Counter n of the hodoscope covers [1 - 0.002 n, 1 - 0.002 (n - 1)] of the endpoint, column k
/// of the microscope [0.5 - 0.001 k, 0.5 - 0.001 (k - 1)]; the endpoint is 12 GeV, 11 GeV from
/// run 2 on, and 9 GeV for the tag "mc". Counter n has gain 1 + 0.01 n, pedestal 100 + n, ADC
/// offset 0.1 n ns and TDC offset 0.05 n ns; fibre (r, k) the same with n = 10 r + k. Base times
/// are 2 ns (ADC) and -3 ns (TDC) for both.
struct Calibration : hit_test::Calibration {
  Calibration() {
    Write("PHOTON_BEAM/endpoint_energy", "%keyvalue\nPHOTON_BEAM_ENDPOINT_ENERGY 12\n");
    Write("PHOTON_BEAM/endpoint_energy@runs=2-", "%keyvalue\nPHOTON_BEAM_ENDPOINT_ENERGY 11\n");
    Write("PHOTON_BEAM/endpoint_energy@tag=mc", "%keyvalue\nPHOTON_BEAM_ENDPOINT_ENERGY 9\n");
    Rows("PHOTON_BEAM/hodoscope/scaled_energy_range", "counter xlow xhigh", 274, [](size_t i) {
      const double n = i + 1.0;
      return std::vector<double>{n, 1 - 0.002 * n, 1 - 0.002 * (n - 1)};
    });
    Rows("PHOTON_BEAM/microscope/scaled_energy_range", "column xlow xhigh", 102, [](size_t i) {
      const double k = i + 1.0;
      return std::vector<double>{k, 0.5 - 0.001 * k, 0.5 - 0.001 * (k - 1)};
    });
    for (const char* detector : {"hodoscope", "microscope"}) {
      const std::string prefix = std::string("PHOTON_BEAM/") + detector + "/";
      const std::string key = detector[0] == 'h' ? "TAGH" : "TAGM";
      Write(prefix + "base_time_offset",
            "%keyvalue\n" + key + "_BASE_TIME_OFFSET 2\n" + key + "_TDC_BASE_TIME_OFFSET -3\n");
    }
    PerChannel("fadc_gains", "gain", [](double n) { return 1 + 0.01 * n; });
    PerChannel("fadc_pedestals", "pedestal", [](double n) { return 100 + n; });
    PerChannel("fadc_time_offsets", "offset", [](double n) { return 0.1 * n; });
    PerChannel("tdc_time_offsets", "offset", [](double n) { return 0.05 * n; });
    Quality({});
  }
  /// Quality 1 for every channel but those listed (hodoscope counter, or 10 r + k), given 2.
  void Quality(const std::vector<int>& bad) {
    auto code = [&](double n) {
      for (int b : bad)
        if (b == n) return 2.0;
      return 1.0;
    };
    PerChannel("counter_quality", "code", code, "fiber_quality");
  }
  void PerChannel(const std::string& table, const std::string& column,
                  const std::function<double(double)>& value, std::string fibre_table = "") {
    if (fibre_table.empty()) fibre_table = table;
    Rows("PHOTON_BEAM/hodoscope/" + table, "id " + column, 274, [&](size_t i) {
      return std::vector<double>{i + 1.0, value(i + 1.0)};
    });
    Rows("PHOTON_BEAM/microscope/" + fibre_table, "row column " + column, 6 * 102, [&](size_t i) {
      const double r = static_cast<double>(i / 102), k = static_cast<double>(i % 102 + 1);
      return std::vector<double>{r, k, value(10 * r + k)};
    });
  }
};

/// The pulse fields and records of an ADC digitised hit.
struct Pulse {
  uint32_t integral, time;
  bool with_integral = false;  // with one: 400 over 4 samples, 20 samples integrated
};

template <class DigiHit>
void AddPulseRecords(Source& source, DigiHit& digihit, const Pulse& pulse) {
  digihit.pulse_integral = pulse.integral;
  digihit.pulse_time = pulse.time;
  if (pulse.with_integral) {
    digihit.AddAssociatedObject(
        source.Keep<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, pulse.integral, 400, 20, 4));
  }
  digihit.AddAssociatedObject(source.Keep<Df250PulsePedestal>(0, 0, 0, 0, 0, 100, 800));
}

inline void AddCounterPulse(Source& source, int counter, Pulse pulse) {
  source.Add("DTAGHDigiHit", [&source, counter, pulse] {
    auto* digihit = new DTAGHDigiHit;
    digihit->counter_id = counter;
    AddPulseRecords(source, *digihit, pulse);
    return digihit;
  });
}

inline void AddFibrePulse(Source& source, int row, int column, Pulse pulse) {
  source.Add("DTAGMDigiHit", [&source, row, column, pulse] {
    auto* digihit = new DTAGMDigiHit;
    digihit->row = row;
    digihit->column = column;
    AddPulseRecords(source, *digihit, pulse);
    return digihit;
  });
}

/// A TDC hit whose F1 counts are 16 a ns (the kit's converter, no crate record).
template <class TDCDigiHit>
TDCDigiHit* WithF1Counts(Source& source, TDCDigiHit* digihit, double ns) {
  const auto counts = static_cast<uint32_t>(ns * 16 + 0.5);
  digihit->time = counts;
  digihit->AddAssociatedObject(
      source.Keep<DF1TDCHit>(0, 0, 0, 0, 0, counts, 0, DModuleType::F1TDC32));
  return digihit;
}

inline void AddCounterTDC(Source& source, int counter, double ns) {
  source.Add("DTAGHTDCDigiHit", [&source, counter, ns] {
    auto* digihit = new DTAGHTDCDigiHit;
    digihit->counter_id = counter;
    return WithF1Counts(source, digihit, ns);
  });
}

inline void AddFibreTDC(Source& source, int row, int column, double ns) {
  source.Add("DTAGMTDCDigiHit", [&source, row, column, ns] {
    auto* digihit = new DTAGMTDCDigiHit;
    digihit->row = row;
    digihit->column = column;
    return WithF1Counts(source, digihit, ns);
  });
}

/// ADC time of counter n (or fibre n = 10 r + k) for a pulse time, and the F1 time whose TDC
/// time is `T`.
inline double ADCTime(uint32_t pulse_time, double n) {
  return pulse_time * 0.0625 - 0.1 * n + 2;
}
inline double F1TimeFor(double T, double n) {
  return T + 0.05 * n + 3;
}

}  // namespace tagger_test

#endif  // TESTS_TAGGER_TAGGERTESTKIT_H
