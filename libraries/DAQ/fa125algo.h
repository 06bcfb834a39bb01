#ifndef DAQ_FA125ALGO_H
#define DAQ_FA125ALGO_H

#include <cstdint>
#include <vector>

/// The flash-125 modules' firmware pulse algorithm for drift-chamber signals,
/// in the firmware's integer arithmetic: from one channel's readout window it
/// finds the hit, its leading-edge time in tenths of a sample (by interpolating
/// five-fold around the low-threshold crossing) with a quality code, the
/// pedestal before the hit, the integral with its overflowing samples, and the
/// pulse maximum. The functions keep no state. Sample positions past the end
/// of the given samples read the last sample.

/// Parameters used and results of one window.
struct fa125_algos_data_t {
  int32_t time;      ///< leading-edge time, tenths of a sample from sample 0
  int32_t q_code;    ///< quality of the time: 0 good, -1 no hit, 1 to 9 why the time is rough
  int32_t pedestal;  ///< pedestal before the hit
  int64_t integral;
  int32_t overflows;  ///< integrated samples above 4095
  int32_t maxamp;     ///< top of the rise that starts at the hit sample
  int32_t NSAMPLES;
  int32_t WINDOW_START;
  int32_t WINDOW_END;
  int32_t HIT_THRES;
  int32_t NPED;
  int32_t NPED2;
  int32_t HIGH_THRESHOLD;
  int32_t LOW_THRESHOLD;
  int32_t ROUGH_DT;
  int32_t INT_SAMPLE;
  int32_t INT_END;
  int32_t LIMIT_PED_MAX;
  int32_t LIMIT_ADC_MAX;
  int32_t XTHR_SAMPLE;
  int32_t PED_SAMPLE;
  int32_t SET_ADC_MIN;
  int32_t LIMIT_UPS_ERR;
};

/// The window of crate `rocid` with its parameter set (crates 25 to 28 are the
/// central chamber's). A window of no more than WINDOW_END samples ends the
/// process with status -1 after its message.
void fa125_algos(int rocid, std::vector<uint16_t> samples, fa125_algos_data_t& fa125_algos_data);

/// The algorithm itself on `adc` (`nadc` values, signed).
void fa125_algos(int32_t& time, int32_t& q_code, int32_t& pedestal, int64_t& integral,
                 int32_t& overflows, int32_t& maxamp, const int32_t* adc, int32_t nadc,
                 int32_t NSAMPLES, int32_t WINDOW_START, int32_t WINDOW_END, int32_t HIT_THRES,
                 int32_t NPED, int32_t NPED2, int32_t HIGH_THRESHOLD, int32_t LOW_THRESHOLD,
                 int32_t ROUGH_DT, int32_t INT_SAMPLE, int32_t INT_END, int32_t LIMIT_PED_MAX,
                 int32_t LIMIT_ADC_MAX, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE,
                 int32_t SET_ADC_MIN, int32_t LIMIT_UPS_ERR);

/// The first sample from WINDOW_START to WINDOW_END at least HIT_THRES above
/// the pedestal of the NPED samples before WINDOW_START; with a hit, `ped`
/// becomes the pedestal of the NPED2 samples ending four before the hit.
void cdc_hit(int32_t& hitfound, int32_t& hitsample, int32_t& ped, const int32_t* adc, int32_t nadc,
             int32_t WINDOW_START, int32_t WINDOW_END, int32_t HIT_THRES, int32_t NPED,
             int32_t NPED2, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE);

/// Leading-edge time on the NSAMPLES-value subset whose XTHR_SAMPLE-th value
/// is the hit sample; `adc` is shifted in place.
void cdc_time(int32_t& le_time, int32_t& q_code, int64_t& integral, int32_t* adc, int32_t NSAMPLES,
              int32_t HIGH_THRESHOLD, int32_t LOW_THRESHOLD, int32_t ROUGH_DT, int32_t INT_SAMPLE,
              int32_t LIMIT_PED_MAX, int32_t LIMIT_ADC_MAX, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE,
              int32_t SET_ADC_MIN, int32_t LIMIT_UPS_ERR);

/// NUPSAMPLED values interpolated five-fold from `x`, starting one fine step
/// before x[startpos]: z[1] stands for x[startpos], z[6] for x[startpos + 1].
/// Reads x[startpos - 4] to x[startpos + 5].
void upsamplei(const int32_t* x, int32_t startpos, int32_t* z, int32_t NUPSAMPLED);

/// Sum of the raw samples from the hit sample to hitsample + INT_END (at most
/// WINDOW_END), and the number of them above 4095.
void cdc_integral(int64_t& integral, int32_t& overflows, int32_t hitsample, const int32_t* adc,
                  int32_t nadc, int32_t WINDOW_END, int32_t INT_END);

/// The top of the rise that starts at the hit sample, plateaus included.
void cdc_max(int32_t& maxamp, int32_t hitsample, const int32_t* adc, int32_t nadc,
             int32_t WINDOW_END);

#endif
