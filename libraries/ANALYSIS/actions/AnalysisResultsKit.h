// What the two results factories share: the user reactions of a loop, and a reaction's actions
// run in order on its combinations.
#ifndef ANALYSIS_ANALYSISRESULTSKIT_H
#define ANALYSIS_ANALYSISRESULTSKIT_H

#include <cstddef>
#include <deque>
#include <vector>

class DAnalysisResults;
class DParticleCombo;
class DReaction;
namespace mota {
class JEventLoop;
}

namespace analysis_results {

/// The reactions of every DReaction factory of the loop except the one tagged "Thrown", factory
/// by factory in the loop's order, each factory's in its own order.
std::deque<const DReaction*> UserReactions(mota::JEventLoop* locEventLoop);

/// The index of the reaction's first action that needs kinematic-fit results; the number of
/// actions when none does.
size_t FirstKinFitAction(const DReaction* locReaction);

/// The combinations of `locCombos` that belong to `locReaction`, in their order.
std::deque<const DParticleCombo*> CombosOf(const std::vector<const DParticleCombo*>& locCombos,
                                           const DReaction* locReaction);

/// Runs the reaction's actions [begin, end) in order on the combinations, stopping once none is
/// left, and fills `locResults` with the survivors (in the combinations' order) and the count
/// left after each action that ran.
void RunActions(mota::JEventLoop* locEventLoop, const DReaction* locReaction, size_t locBegin,
                size_t locEnd, const std::deque<const DParticleCombo*>& locCombos,
                DAnalysisResults* locResults);

}  // namespace analysis_results

#endif  // ANALYSIS_ANALYSISRESULTSKIT_H
