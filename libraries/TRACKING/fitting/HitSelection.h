// What the probability hit selectors share: the choice of hits per ring or plane from their
// (probability, hit) pairs, and the set-up of their debug trees.
#ifndef TRACKING_FITTING_HITSELECTION_H
#define TRACKING_FITTING_HITSELECTION_H

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace mota {
class JEventLoop;
}
class TTree;

namespace hit_selection {

/// Orders the accepted pairs with `cmp` (highest ring or layer first, most probable first within
/// it) and appends to `out` the first pair of every ring, then further pairs of that ring while
/// each lies on the wire next to the pair read before it. `layer(hit)` and `wire(hit)` give the
/// ring and straw, or the layer and wire number.
template <class Hit, class Cmp, class Layer, class Wire>
void AppendBestPerLayer(std::vector<std::pair<double, const Hit*>>& accepted, Cmp cmp, Layer layer,
                        Wire wire, std::vector<const Hit*>& out) {
  std::sort(accepted.begin(), accepted.end(), cmp);
  int previous_layer = 1000;
  int previous_wire = 1000;
  for (const auto& [probability, hit] : accepted) {
    (void)probability;
    const int this_layer = layer(hit);
    const int this_wire = wire(hit);
    if (this_layer != previous_layer || std::abs(this_wire - previous_wire) == 1)
      out.push_back(hit);
    previous_layer = this_layer;
    previous_wire = this_wire;
  }
}

/// Registers the selectors' shared keys "TRKFIT:HS_DEBUG_LEVEL" and "TRKFIT:MAKE_DEBUG_TREES".
void RegisterDebugParameters(int& hs_debug_level, bool& make_debug_trees);

/// One debug tree to make: name, title, the record its branch "H" reads and its leaf list.
struct TreeSpec {
  const char* name;
  const char* title;
  void* record;
  const char* leaves;
  const char* taken;  ///< the warning line for a name already taken
};

/// The warning lines of the two trees' names.
extern const char* const kCdcTaken;
extern const char* const kFdcTaken;

/// Under the application's "app" lock, makes the trees "cdchitsel" and "fdchitsel" in ROOT's
/// current directory, each with its branch "H". A tree whose name is already taken (another
/// thread's selector made it) is left null, with a warning. Throws when the application has no
/// "app" lock to release.
void MakeDebugTrees(mota::JEventLoop* loop, const TreeSpec& cdc, TTree*& cdc_tree,
                    const TreeSpec& fdc, TTree*& fdc_tree);

}  // namespace hit_selection

#endif  // TRACKING_FITTING_HITSELECTION_H
