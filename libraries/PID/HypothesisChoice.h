// The choice among a particle's hypotheses that charged tracks and neutral particles share, and
// the energy key that orders showers and hypotheses.
#ifndef PID_HYPOTHESISCHOICE_H
#define PID_HYPOTHESISCHOICE_H

#include <particleType.h>

#include <cstdint>
#include <vector>

namespace hypothesis_choice {

/// The hypothesis of largest figure of merit: scanning from the first with a best value of -2,
/// only a strictly greater value replaces it, so ties keep the earlier and NaN never wins; null
/// for no hypotheses.
template <class Hypothesis>
const Hypothesis* BestFOM(const std::vector<const Hypothesis*>& hypotheses) {
  if (hypotheses.empty()) return nullptr;
  const Hypothesis* best = hypotheses.front();
  double best_fom = -2.0;
  for (const Hypothesis* hypothesis : hypotheses) {
    const double fom = hypothesis->dFOM;
    if (fom > best_fom) {
      best_fom = fom;
      best = hypothesis;
    }
  }
  return best;
}

/// The part of an energy (GeV) below its last whole hundredth, E - trunc(100 E)/100, truncated
/// through a 32-bit integer: the key by which showers and charged hypotheses are sorted.
inline double EnergyBelowHundredth(double energy) {
  return energy - static_cast<int32_t>(100.0 * energy) / 100.0;
}

/// The first hypothesis of the type, or null.
template <class Hypothesis>
const Hypothesis* OfType(const std::vector<const Hypothesis*>& hypotheses, Particle_t type) {
  for (const Hypothesis* hypothesis : hypotheses)
    if (hypothesis->PID() == type) return hypothesis;
  return nullptr;
}

}  // namespace hypothesis_choice

#endif  // PID_HYPOTHESISCHOICE_H
