// The figures of a distribution with tails that the tracking tests and benchmarks judge by: a
// quantile, the width and the centre of its core.
#ifndef TESTS_TRACKING_CORESTATISTICS_H
#define TESTS_TRACKING_CORESTATISTICS_H

#include <algorithm>
#include <vector>

namespace core_statistics {

/// The q quantile, by linear interpolation between the sorted values; 0 for no values.
inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double index = q * (values.size() - 1);
  const size_t lo = static_cast<size_t>(index);
  const size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (index - lo) * (values[hi] - values[lo]);
}
/// The mean of the central 90% of the values: the centre of the core, free of the tails of
/// fits that stopped at a neighbouring minimum.
inline double CoreMean(const std::vector<double>& v) {
  const double lo = Quantile(v, 0.05), hi = Quantile(v, 0.95);
  double sum = 0.0;
  int n = 0;
  for (double x : v) {
    if (x < lo || x > hi) continue;
    sum += x;
    n++;
  }
  return n ? sum / n : 0.0;
}
/// Half the width of the central 68% of the values: the sigma of a Gaussian core.
inline double CoreWidth(const std::vector<double>& v) {
  return 0.5 * (Quantile(v, 0.8413) - Quantile(v, 0.1587));
}

}  // namespace core_statistics

#endif  // TESTS_TRACKING_CORESTATISTICS_H
