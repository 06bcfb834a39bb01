#include <DAQ/TARNDebug.h>
#include <DAQ/fa125algo.h>

#include <algorithm>
#include <iostream>

namespace {

/// The sample at `i`; positions past the end read the last sample, before the start the first.
int32_t At(const int32_t* adc, int32_t nadc, int32_t i) {
  return adc[std::clamp(i, 0, nadc - 1)];
}

constexpr int32_t kUpsampling = 5;
constexpr int32_t kNUpsampled = 8;
constexpr int32_t kFilterScale = 32768;
constexpr int32_t kOverflow = 4095;
/// Interpolation filter by five, 43 taps, symmetric; its five phases each sum to about 6554.
constexpr int32_t K[43] = {-8,   -18,  -27,  -21,  10,   75,   165,  249,  279,  205,  -2,
                           -323, -673, -911, -873, -425, 482,  1773, 3247, 4618, 5591, 5943,
                           5591, 4618, 3247, 1773, 482,  -425, -873, -911, -673, -323, -2,
                           205,  279,  249,  165,  75,   10,   -21,  -27,  -18,  -8};

struct ParameterSet {
  int32_t WINDOW_START, WINDOW_END, HIT_THRES, HIGH_THRESHOLD, LOW_THRESHOLD, INT_END;
};
constexpr ParameterSet kCentralChamber = {46, 150, 125, 100, 25, 200};
constexpr ParameterSet kOtherCrates = {30, 52, 100, 80, 20, 10};

bool IsCentralChamberCrate(int rocid) {
  return rocid >= 25 && rocid <= 28;
}

}  // namespace

void fa125_algos(int rocid, std::vector<uint16_t> samples, fa125_algos_data_t& d) {
  const ParameterSet& p = IsCentralChamberCrate(rocid) ? kCentralChamber : kOtherCrates;
  d.NSAMPLES = 15;
  d.WINDOW_START = p.WINDOW_START;
  d.WINDOW_END = p.WINDOW_END;
  d.HIT_THRES = p.HIT_THRES;
  d.NPED = 16;
  d.NPED2 = 16;
  d.HIGH_THRESHOLD = p.HIGH_THRESHOLD;
  d.LOW_THRESHOLD = p.LOW_THRESHOLD;
  d.ROUGH_DT = 24;
  d.INT_SAMPLE = 6;
  d.INT_END = p.INT_END;
  d.LIMIT_PED_MAX = 511;
  d.LIMIT_ADC_MAX = 4094;
  d.XTHR_SAMPLE = 9;
  d.PED_SAMPLE = 5;
  d.SET_ADC_MIN = 20;
  d.LIMIT_UPS_ERR = 30;

  const int32_t nsamples = static_cast<int32_t>(samples.size());
  if (nsamples <= d.WINDOW_END) {
    std::cout << "The number of samples passed into the fa125_algos routine is less than the"
              << std::endl;
    std::cout << "minimum (" << nsamples << " <= " << d.WINDOW_END << "). The code is" << std::endl;
    std::cout << "currently not capable of handling this. " << std::endl;
    TARNThrowContradiction("a flash-125 window is too short for the chamber algorithm");
  }
  // The subset and the maximum search may look up to five samples past
  // WINDOW_END; they read the window's own samples where it has them.
  constexpr int32_t kReach = 6;
  const int32_t ncopy = std::min(nsamples, d.WINDOW_END + 1 + kReach);
  int32_t adc[kCentralChamber.WINDOW_END + 1 + kReach];
  for (int32_t i = 0; i < ncopy; ++i)
    adc[i] = samples[i];

  fa125_algos(d.time, d.q_code, d.pedestal, d.integral, d.overflows, d.maxamp, adc, ncopy,
              d.NSAMPLES, d.WINDOW_START, d.WINDOW_END, d.HIT_THRES, d.NPED, d.NPED2,
              d.HIGH_THRESHOLD, d.LOW_THRESHOLD, d.ROUGH_DT, d.INT_SAMPLE, d.INT_END,
              d.LIMIT_PED_MAX, d.LIMIT_ADC_MAX, d.XTHR_SAMPLE, d.PED_SAMPLE, d.SET_ADC_MIN,
              d.LIMIT_UPS_ERR);
}

void fa125_algos(int32_t& time, int32_t& q_code, int32_t& pedestal, int64_t& integral,
                 int32_t& overflows, int32_t& maxamp, const int32_t* adc, int32_t nadc,
                 int32_t NSAMPLES, int32_t WINDOW_START, int32_t WINDOW_END, int32_t HIT_THRES,
                 int32_t NPED, int32_t NPED2, int32_t HIGH_THRESHOLD, int32_t LOW_THRESHOLD,
                 int32_t ROUGH_DT, int32_t INT_SAMPLE, int32_t INT_END, int32_t LIMIT_PED_MAX,
                 int32_t LIMIT_ADC_MAX, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE,
                 int32_t SET_ADC_MIN, int32_t LIMIT_UPS_ERR) {
  time = 0;
  q_code = -1;
  pedestal = 0;
  integral = 0;
  overflows = 0;
  maxamp = 0;
  int32_t hitfound = 0;
  int32_t hitsample = -1;
  cdc_hit(hitfound, hitsample, pedestal, adc, nadc, WINDOW_START, WINDOW_END, HIT_THRES, NPED,
          NPED2, XTHR_SAMPLE, PED_SAMPLE);
  if (!hitfound) return;

  std::vector<int32_t> subset(static_cast<std::size_t>(NSAMPLES));
  for (int32_t k = 0; k < NSAMPLES; ++k)
    subset[k] = At(adc, nadc, hitsample - XTHR_SAMPLE + k);
  int32_t le_time = 0;
  int64_t integral1 = 0;
  cdc_time(le_time, q_code, integral1, subset.data(), NSAMPLES, HIGH_THRESHOLD, LOW_THRESHOLD,
           ROUGH_DT, INT_SAMPLE, LIMIT_PED_MAX, LIMIT_ADC_MAX, XTHR_SAMPLE, PED_SAMPLE, SET_ADC_MIN,
           LIMIT_UPS_ERR);
  int64_t integral2 = 0;
  cdc_integral(integral2, overflows, hitsample, adc, nadc, WINDOW_END, INT_END);
  cdc_max(maxamp, hitsample, adc, nadc, WINDOW_END);
  time = le_time + 10 * (hitsample - XTHR_SAMPLE);
  integral = integral2 + integral1;
}

void cdc_hit(int32_t& hitfound, int32_t& hitsample, int32_t& ped, const int32_t* adc, int32_t nadc,
             int32_t WINDOW_START, int32_t WINDOW_END, int32_t HIT_THRES, int32_t NPED,
             int32_t NPED2, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE) {
  int32_t sum = 0;
  for (int32_t i = WINDOW_START - NPED; i < WINDOW_START; ++i)
    sum += At(adc, nadc, i);
  ped = sum / NPED;
  const int32_t threshold = ped + HIT_THRES;
  hitfound = 0;
  for (int32_t i = WINDOW_START; i <= WINDOW_END; ++i) {
    if (At(adc, nadc, i) >= threshold) {
      hitfound = 1;
      hitsample = i;
      break;
    }
  }
  if (!hitfound) return;
  // The NPED2 samples that end four samples before the hit.
  sum = 0;
  for (int32_t k = 0; k < NPED2; ++k)
    sum += At(adc, nadc, hitsample - XTHR_SAMPLE + PED_SAMPLE - k);
  ped = sum / NPED2;
}

void cdc_time(int32_t& le_time, int32_t& q_code, int64_t& integral, int32_t* adc, int32_t NSAMPLES,
              int32_t HIGH_THRESHOLD, int32_t LOW_THRESHOLD, int32_t ROUGH_DT, int32_t INT_SAMPLE,
              int32_t LIMIT_PED_MAX, int32_t LIMIT_ADC_MAX, int32_t XTHR_SAMPLE, int32_t PED_SAMPLE,
              int32_t SET_ADC_MIN, int32_t LIMIT_UPS_ERR) {
  const int32_t START_SEARCH = PED_SAMPLE + 1;
  const int32_t ROUGH_TIME = 10 * XTHR_SAMPLE - ROUGH_DT;
  // Rough times carry the integral of the samples before the hit.
  auto rough = [&](int32_t code) {
    q_code = code;
    le_time = ROUGH_TIME;
    integral = 0;
    for (int32_t i = INT_SAMPLE; i < XTHR_SAMPLE; ++i)
      integral += adc[i];
  };

  for (int32_t i = 0; i < NSAMPLES; ++i) {
    if (adc[i] == 0) return rough(5);
  }
  for (int32_t i = 0; i < NSAMPLES; ++i) {
    if (adc[i] > LIMIT_ADC_MAX) return rough(6);
  }
  for (int32_t i = 0; i <= PED_SAMPLE; ++i) {
    if (adc[i] > LIMIT_PED_MAX) return rough(7);
  }

  int32_t adcmin = kOverflow;
  for (int32_t i = 0; i < NSAMPLES; ++i)
    adcmin = std::min(adcmin, adc[i]);
  for (int32_t i = 0; i < NSAMPLES; ++i)
    adc[i] += SET_ADC_MIN - adcmin;

  const int32_t adc_thres_hi = adc[PED_SAMPLE] + HIGH_THRESHOLD;
  int32_t adc_thres_lo = adc[PED_SAMPLE] + LOW_THRESHOLD;

  int32_t adc_sample_hi = -1;
  for (int32_t i = START_SEARCH; i < NSAMPLES; ++i) {
    if (adc[i] >= adc_thres_hi) {
      adc_sample_hi = i;
      break;
    }
  }
  if (adc_sample_hi < 0) return rough(1);

  int32_t adc_sample_lo = 0;
  for (int32_t i = adc_sample_hi - 1; i >= PED_SAMPLE; --i) {
    if (adc[i] <= adc_thres_lo) {
      adc_sample_lo = i;
      break;
    }
  }
  const int32_t itime1 = 10 * adc_sample_lo;
  if (adc_sample_lo > NSAMPLES - 7) return rough(2);

  int32_t iubuf[kNUpsampled];
  upsamplei(adc, adc_sample_lo, iubuf, kNUpsampled);

  integral = 0;
  for (int32_t i = PED_SAMPLE - 1; i < XTHR_SAMPLE; ++i) {
    if (i > adc_sample_lo) integral += adc[i];
  }
  auto from_crossing = [&](int32_t code) {
    q_code = code;
    le_time = itime1 + 5;
  };

  for (int32_t n = 0; n < kNUpsampled; ++n) {
    if (iubuf[n] < 0) return from_crossing(8);
  }
  const int32_t ups_err_sum = (iubuf[1] - adc[adc_sample_lo]) + (iubuf[6] - adc[adc_sample_lo + 1]);
  if (ups_err_sum > LIMIT_UPS_ERR) return from_crossing(9);
  adc_thres_lo += static_cast<int32_t>(0.5 * ups_err_sum);
  if (adc_thres_lo >= iubuf[7]) return from_crossing(3);

  int32_t i = 6;
  while (i >= 0 && iubuf[i] > adc_thres_lo)
    --i;
  if (i < 0) return from_crossing(4);

  // Tenths of a sample past iubuf[i], rounded, by repeated addition as the firmware does.
  int32_t ifrac = 0;
  if (iubuf[i] != adc_thres_lo) {
    const int32_t limit = 2 * (adc_thres_lo - iubuf[i]);
    const int32_t denom = iubuf[i + 1] - iubuf[i];
    int32_t sum = 0;
    while (sum < limit) {
      sum += denom;
      ++ifrac;
    }
    if (denom < 2 * (sum - limit)) --ifrac;
  }
  le_time = itime1 + 2 * i - 2 + ifrac;
  q_code = 0;
}

/// z[n] = 5 / 32768 * sum_j x[(k - j) / 5] K[j], k = 5 startpos + 20 + n, over the
/// taps j of k's phase: five-fold interpolation with 21 fine steps of delay.
void upsamplei(const int32_t* x, int32_t startpos, int32_t* z, int32_t NUPSAMPLED) {
  constexpr int32_t kTaps = 43;
  for (int32_t n = 0; n < NUPSAMPLED; ++n) {
    const int32_t k = kUpsampling * startpos + 20 + n;
    int32_t sum = 0;
    for (int32_t j = k % kUpsampling; j < kTaps; j += kUpsampling) {
      sum += x[(k - j) / kUpsampling] * K[j];
    }
    z[n] = (kUpsampling * sum) / kFilterScale;
  }
}

void cdc_integral(int64_t& integral, int32_t& overflows, int32_t hitsample, const int32_t* adc,
                  int32_t nadc, int32_t WINDOW_END, int32_t INT_END) {
  const int32_t lastsample = std::min(hitsample + INT_END, WINDOW_END);
  for (int32_t i = hitsample; i <= lastsample; ++i) {
    const int32_t sample = At(adc, nadc, i);
    integral += sample;
    if (sample > kOverflow) ++overflows;
  }
}

void cdc_max(int32_t& maxamp, int32_t hitsample, const int32_t* adc, int32_t nadc,
             int32_t WINDOW_END) {
  int32_t maxbin = hitsample;
  while (At(adc, nadc, maxbin + 1) >= At(adc, nadc, maxbin) && maxbin <= WINDOW_END)
    ++maxbin;
  maxamp = At(adc, nadc, maxbin);
}
