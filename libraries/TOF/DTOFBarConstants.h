#ifndef TOF_DTOFBARCONSTANTS_H
#define TOF_DTOFBARCONSTANTS_H

#include <string>
#include <vector>

namespace mota {
class JEventLoop;
}

/// The bar constants that the bar-hit and point factories read from "TOF/tof_parms", and the
/// light speed of each bar from "TOF/propagation_speed". Shared by both factories. The point
/// factory also reads the time resolution of each bar end from "TOF/time_resolution".
namespace tof_bar_constants {

/// Bars of each of the wall's two planes, numbered from 1.
constexpr int kBarsPerPlane = 44;

/// One key of "TOF/tof_parms" and the value that stands in for it when the table or the key is
/// missing.
struct Key {
  const char* name;
  double fallback;
  double* value;
};

/// Reads "TOF/tof_parms" into the keys' values. A table that cannot be read prints
/// `unreadable_message` on standard output and sets every key to its fallback; a key that the
/// table lacks takes its fallback and is named on the error stream (a 0 there would divide).
void ReadParms(mota::JEventLoop* loop, const char* factory, const char* unreadable_message,
               const std::vector<Key>& keys);

/// Reads "TOF/propagation_speed", one speed (cm/ns) per bar: plane 0 bars 1 to 44, then plane 1.
void ReadPropagationSpeed(mota::JEventLoop* loop, std::vector<double>& speeds);

/// Reads "TOF/time_resolution", the spread of each calibrated bar-end time, ns, at index
/// 88 plane + 44 end + bar - 1. A table that cannot be read prints a line on `jout` and leaves
/// the list empty; a table of another length or with an entry that is not positive and finite
/// throws `mota::JException` naming the table.
void ReadTimeResolution(mota::JEventLoop* loop, std::vector<double>& resolutions);

/// True for a bar of the wall: plane 0 or 1, bar 1 to 44, the numbering of every table.
bool IsWallBar(int plane, int bar);

/// The light speed of `bar` in `plane`; throws, naming the table and the bar, when the table
/// has no positive entry for it.
double PropagationSpeed(const std::vector<double>& speeds, int plane, int bar);

}  // namespace tof_bar_constants

#endif
