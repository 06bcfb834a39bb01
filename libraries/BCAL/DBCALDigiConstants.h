#ifndef BCAL_DBCALDIGICONSTANTS_H
#define BCAL_DBCALDIGICONSTANTS_H

#include <mutex>
#include <set>
#include <utility>
#include <vector>

/// Per-cell constants of the barrel readout: one pair per cell in cell-index order, first the
/// upstream constant, second the downstream one.
using bcal_digi_constants_t = std::vector<std::pair<double, double>>;

namespace bcal {

/// Lays a flat calibration list out as per-cell pairs, for 48 modules of `layers` layers of 4
/// sectors (module slowest, sector fastest; value 2k upstream and 2k + 1 downstream of cell k).
/// Values beyond 48 x layers x 4 x 2 are ignored. A shorter list prints "Not enough channels
/// for BCAL table! channel=<found> (should be <needed>)" on standard error and throws it, with
/// the table's name path appended. With `print` each cell's line goes to standard output.
void FillCellPairs(bcal_digi_constants_t& table, const std::vector<double>& raw, int layers,
                   const char* namepath, bool print);

/// The constant of one channel. Module 1-48, layer 1-`layers`, sector 1-4 and end 0-1 are
/// checked in that order; the first failure prints "Bad <field> # requested in
/// <factory>::GetConstant()! ..." on standard error and throws it. A table shorter than the
/// cell index throws a message naming the factory and the index.
double CellConstant(const bcal_digi_constants_t& table, const char* factory, int layers, int module,
                    int layer, int sector, int end);

/// The once-per-process announcement of a run by one factory class: true for the first call
/// with `run` on `announced`, which is guarded by `guard`.
bool FirstTimeForRun(std::set<int>& announced, std::mutex& guard, int run);

}  // namespace bcal

#endif
