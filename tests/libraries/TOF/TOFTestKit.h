// The time-of-flight fixtures: a calibration of distinct constants for every bar end, and the
// digitised hits that a bar end with a known amplitude and light arrival time gives.
#ifndef TESTS_TOF_TOFTESTKIT_H
#define TESTS_TOF_TOFTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DTOFDigiHit.h>
#include <DAQ/DTOFTDCDigiHit.h>
#include <DAQ/Df250PulsePedestal.h>
#include <TOF/TOF_init.h>

#include <cmath>

namespace tof_test {

/// Index of a bar end in the per-channel lists.
inline size_t Channel(int plane, int bar, int end) {
  return 88 * plane + 44 * end + bar - 1;
}

/// Bar end k: pedestal 1000 + 20 k counts, ADC offset 0.125 k ns, TDC offset 0.0625 k ns, walk
/// C1 = 10 + 0.2 k, C2 = -0.5, A0 = 400 + 2 k; bar i = 44 plane + bar - 1 has light speed
/// 14 + 0.02 i cm/ns and end k a time resolution of 0.06 + 0.001 k ns. Base times 2 ns (ADC)
/// and -1 ns (TDC); attenuation length 350 cm.
struct Constants {
  static constexpr double kHalfPaddle = 126.0;
  static constexpr double kAttenuation = 350.0;
  static constexpr double kTBase = 2.0;
  static constexpr double kTDCBase = -1.0;
  static constexpr double kAScale = 1.0 / 2.6e6;  // GeV per count, fixed by the factory
  static double Pedestal(size_t k) { return 1000.0 + 20.0 * k; }
  static double ADCOffset(size_t k) { return 0.125 * k; }
  static double TDCOffset(size_t k) { return 0.0625 * k; }
  static double C1(size_t k) { return 10.0 + 0.2 * k; }
  static double C2(size_t) { return -0.5; }
  static double A0(size_t k) { return 400.0 + 2.0 * k; }
  static double Speed(int plane, int bar) { return 14.0 + 0.02 * (44 * plane + bar - 1); }
  static double Resolution(size_t k) { return 0.06 + 0.001 * k; }
  static double Walk(size_t k, double A) {
    return C1(k) * (std::pow(A, C2(k)) - std::pow(A0(k), C2(k)));
  }
};

inline void WriteCalibration(const hit_test::Calibration& calib) {
  using C = Constants;
  calib.Write("TOF/digi_scales", "%keyvalue\nTOF_ADC_ASCALE 1\nTOF_ADC_TSCALE 1\n");
  calib.Write("TOF/base_time_offset",
              "%keyvalue\nTOF_BASE_TIME_OFFSET 2\nTOF_TDC_BASE_TIME_OFFSET -1\n");
  calib.Write("TOF/tof_parms",
              "%keyvalue\nTOF_C_EFFECTIVE 15\nTOF_HALFPADDLE 126\nTOF_E_THRESHOLD 0.0005\n"
              "TOF_ATTEN_LENGTH 350\n");
  calib.List("TOF/pedestals", 176, C::Pedestal);
  calib.List("TOF/gains", 176, [](size_t k) { return 1.0 + 0.01 * k; });
  calib.List("TOF/adc_timing_offsets", 176, C::ADCOffset);
  calib.List("TOF/timing_offsets", 176, C::TDCOffset);
  calib.Rows("TOF/timewalk_parms", "channel C1 C2 A0", 176, [](size_t k) {
    return std::vector<double>{static_cast<double>(k), C::C1(k), C::C2(k), C::A0(k)};
  });
  calib.List("TOF/propagation_speed", 88, [](size_t i) {
    return C::Speed(static_cast<int>(i / 44), static_cast<int>(i % 44) + 1);
  });
  calib.List("TOF/time_resolution", 176, C::Resolution);
}

/// What the electronics record of one bar end: an ADC pulse and a CAEN TDC time.
struct EndSignal {
  int plane, bar, end;
  double amplitude;  ///< pulse integral above pedestal, counts
  double time;       ///< arrival of the light at the end, ns
  bool adc = true;
  bool tdc = true;
};

/// The digitised hits of `signal`, as the source hands them out every event: the ADC time and
/// the TDC time (late by the walk of the amplitude) undo the channel's constants.
inline void AddEnd(hit_test::Source& source, const EndSignal& signal) {
  using C = Constants;
  const size_t k = Channel(signal.plane, signal.bar, signal.end);
  if (signal.adc) {
    const auto integral = static_cast<uint32_t>(std::lround(signal.amplitude + C::Pedestal(k)));
    const auto pulse_time =
        static_cast<uint32_t>(std::lround((signal.time + C::ADCOffset(k) - C::kTBase) / 0.0625));
    source.Add("DTOFDigiHit", [=] {
      auto* digihit = new DTOFDigiHit;
      digihit->plane = signal.plane;
      digihit->bar = signal.bar;
      digihit->end = signal.end;
      digihit->pulse_integral = integral;
      digihit->pulse_time = pulse_time;
      return digihit;
    });
  }
  if (signal.tdc) {
    const double measured = signal.time + C::Walk(k, signal.amplitude);
    const auto count = static_cast<uint32_t>(
        std::lround((measured - C::kTDCBase + C::TDCOffset(k)) / hit_test::Source::kCAENScale));
    auto* module_hit =
        source.Keep<DCAEN1290TDCHit>(hit_test::Source::kCrate, 3, 0, 0, 0, 0, 0, 0, count);
    source.Add("DTOFTDCDigiHit", [=] {
      auto* digihit = new DTOFTDCDigiHit;
      digihit->plane = signal.plane;
      digihit->bar = signal.bar;
      digihit->end = signal.end;
      digihit->time = count;
      digihit->AddAssociatedObject(module_hit);
      return digihit;
    });
  }
}

}  // namespace tof_test

#endif  // TESTS_TOF_TOFTESTKIT_H
