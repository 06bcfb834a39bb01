#include "DCDCDriftTable.h"

#include <MOTA/JException.h>

#include <cmath>
#include <limits>
#include <string>

namespace cdc_drift {

unsigned int locate(const std::vector<double>& xx, double x) {
  const int n = static_cast<int>(xx.size());
  const bool rising = xx[n - 1] >= xx[0];
  int lower = -1;
  int upper = n;
  while (upper - lower > 1) {
    const int mid = (upper + lower) >> 1;
    if ((x >= xx[mid]) == rising) {
      lower = mid;
    } else {
      upper = mid;
    }
  }
  if (x == xx[0]) return 0;
  if (x == xx[n - 1]) return static_cast<unsigned int>(n - 2);
  return static_cast<unsigned int>(lower);
}

double DriftDistance(const std::vector<double>& T, double t) {
  const size_t n = T.size();
  // A time that is not a number, or a table without an interval, has no distance.
  if (n < 2 || std::isnan(t)) return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0;
  if (t < T.front()) {
    i = 0;
  } else if (t >= T.back()) {
    i = n - 2;
  } else {
    i = locate(T, t);
  }
  return (static_cast<double>(i) + (t - T[i]) / (T[i + 1] - T[i])) * kDistanceStep;
}

void RequireWholeTable(std::size_t entries) {
  if (entries >= kEntries) return;
  throw mota::JException("Calibration table CDC/cdc_drift_table has " + std::to_string(entries) +
                         " rows; the " + std::to_string(kEntries) +
                         " of the distances 0 to 0.78 cm (the straw's radius) are needed");
}

}  // namespace cdc_drift
