// Fixtures of the pair-spectrometer tests: a calibration of distinct per-counter constants and
// column energies, and digitised pulses and TDC hits with their records.
#ifndef TESTS_PAIR_SPECTROMETER_PSTESTKIT_H
#define TESTS_PAIR_SPECTROMETER_PSTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DPSCDigiHit.h>
#include <DAQ/DPSCTDCDigiHit.h>
#include <DAQ/DPSDigiHit.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <PAIR_SPECTROMETER/PAIR_SPECTROMETER_init.h>

namespace ps_test {

using hit_test::Loop;
using hit_test::Source;

/// Fine column c of the north arm covers 2 + 0.1 (c - 1) to 2.1 + 0.1 (c - 1) GeV, of the south
/// arm 0.05 GeV more. Fine channel (arm a, column c), n = 200 a + c: pedestal 100 + n, gain
/// 1 + 0.01 n, ADC offset 0.01 n ns. Coarse counter id i: pedestal 50 + i, gain 1 + 0.1 i, ADC
/// offset 0.1 i ns, TDC offset 0.2 i ns. Scales 0.001 (fine), 0.002 (coarse), 0.0625 ns; base
/// times 1 ns (fine), 2 ns (coarse ADC), -1 ns (coarse TDC).
struct Calibration : hit_test::Calibration {
  Calibration() {
    const std::string ps = "PHOTON_BEAM/pair_spectrometer/";
    Write(ps + "digi_scales",
          "%keyvalue\nPS_ADC_ASCALE 0.001\nPS_ADC_TSCALE 0.0625\nPSC_ADC_ASCALE 0.002\n"
          "PSC_ADC_TSCALE 0.0625\n");
    Write(ps + "base_time_offset",
          "%keyvalue\nPS_FINE_BASE_TIME_OFFSET 1\nPS_COARSE_BASE_TIME_OFFSET 2\n"
          "PS_COARSE_TDC_BASE_TIME_OFFSET -1\n");
    Rows(ps + "fine/energy_range", "Elow_north Ehigh_north Elow_south Ehigh_south", 145,
         [](size_t i) {
           const double low = 2 + 0.1 * i;
           return std::vector<double>{low, low + 0.1, low + 0.05, low + 0.15};
         });
    Fine("adc_pedestals", [](double n) { return 100 + n; });
    Fine("adc_gain_factors", [](double n) { return 1 + 0.01 * n; });
    Fine("adc_timing_offsets", [](double n) { return 0.01 * n; });
    List(ps + "coarse/adc_pedestals", 16, [](size_t k) { return 51.0 + k; });
    List(ps + "coarse/adc_gain_factors", 16, [](size_t k) { return 1 + 0.1 * (k + 1); });
    List(ps + "coarse/adc_timing_offsets", 16, [](size_t k) { return 0.1 * (k + 1); });
    List(ps + "coarse/tdc_timing_offsets", 16, [](size_t k) { return 0.2 * (k + 1); });
  }
  void Fine(const std::string& table, const std::function<double(double)>& value) {
    Rows("PHOTON_BEAM/pair_spectrometer/fine/" + table, "north south", 145, [&](size_t i) {
      return std::vector<double>{value(i + 1.0), value(200 + i + 1.0)};
    });
  }
};

struct Pulse {
  uint32_t integral, time;
  bool with_integral = false;  // with one: 100 over 4 samples, 30 samples integrated
};

template <class DigiHit>
void AddPulseRecords(Source& source, DigiHit& digihit, const Pulse& pulse) {
  digihit.pulse_integral = pulse.integral;
  digihit.pulse_time = pulse.time;
  if (pulse.with_integral) {
    digihit.AddAssociatedObject(
        source.Keep<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, pulse.integral, 100, 30, 4));
  }
}

inline void AddFinePulse(Source& source, DPSArms::Arm arm, int column, Pulse pulse) {
  source.Add("DPSDigiHit", [&source, arm, column, pulse] {
    auto* digihit = new DPSDigiHit;
    digihit->arm = arm;
    digihit->column = column;
    AddPulseRecords(source, *digihit, pulse);
    return digihit;
  });
}

inline void AddCoarsePulse(Source& source, int counter, Pulse pulse) {
  source.Add("DPSCDigiHit", [&source, counter, pulse] {
    auto* digihit = new DPSCDigiHit;
    digihit->counter_id = counter;
    AddPulseRecords(source, *digihit, pulse);
    return digihit;
  });
}

/// A coarse TDC hit whose calibrated time is T ns (F1 counts of 1/16 ns).
inline void AddCoarseTDC(Source& source, int counter, double T) {
  source.Add("DPSCTDCDigiHit", [&source, counter, T] {
    const double f1 = T + 0.2 * counter + 1;
    const auto counts = static_cast<uint32_t>(f1 * 16 + 0.5);
    auto* digihit = new DPSCTDCDigiHit;
    digihit->counter_id = counter;
    digihit->time = counts;
    digihit->AddAssociatedObject(
        source.Keep<DF1TDCHit>(0, 0, 0, 0, 0, counts, 0, DModuleType::F1TDC32));
    return digihit;
  });
}

/// The coarse ADC time of counter i for a pulse time.
inline double CoarseADCTime(uint32_t pulse_time, int counter) {
  return 0.0625 * pulse_time - 0.1 * counter + 2;
}

}  // namespace ps_test

#endif  // TESTS_PAIR_SPECTROMETER_PSTESTKIT_H
