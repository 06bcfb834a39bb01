#ifndef CDC_DCDCDRIFTTABLE_H
#define CDC_DCDCDRIFTTABLE_H

#include <cstddef>
#include <vector>

/// The central chamber's drift-time table: entry k is the drift time (ns) at the drift distance
/// k * 0.01 cm. Track finding, fitting and the track-hit factory share this one look-up.
namespace cdc_drift {

/// Distance step of the table, cm.
constexpr double kDistanceStep = 0.01;
/// Entries of a whole table: the distances 0 to 0.78 cm, the straw's inner radius. A shorter
/// table would leave the drift times of the outer straw to an extrapolation.
constexpr unsigned int kEntries = 79;

/// Throws a mota::JException naming the table "CDC/cdc_drift_table" when `entries` fall short
/// of kEntries.
void RequireWholeTable(std::size_t entries);

/// Precondition: `xx` holds at least two values.
/// Index of the interval of the monotonic table `xx` (rising or falling) that holds `x`, found by
/// bisection: 0 when x equals the first value, n - 2 when it equals the last, otherwise the
/// largest k with x on the far side of xx[k] (-1 below a rising table, n - 1 above it).
unsigned int locate(const std::vector<double>& xx, double x);

/// Drift distance (cm) of the drift time `t` (ns) in the rising table `T` of at least two
/// entries, interpolated linearly: d = (i + (t - T[i]) / (T[i+1] - T[i])) * 0.01, where i is the
/// interval holding t. Below the first or above the last entry the first or last interval is
/// extended. A time that is not a number, or a table of fewer than two entries, gives NaN.
double DriftDistance(const std::vector<double>& T, double t);

}  // namespace cdc_drift

#endif
