// The generated decay chain of a simulated event: the production step and one step per generated
// particle that decays, each with its generated products, built from the event's DMCThrown list.
//
// A caller may rely on:
// - the first step is the production step (no parent); every later step's parent is a product
//   of an earlier step, so the chain can be walked in order from the beam to the final state;
// - each generated particle is the parent of at most one step and a product of at most one;
// - the chain holds no resonance (IsResonance) and no particle of type Unknown: a resonance's
//   products are given to its nearest ancestor that is neither;
// - products of a final-state type (Is_FinalStateParticle) never decay in the chain;
// - a particle listed before its parent was placed in the chain is left out, as is one whose
//   ancestry names an identifier that is not in the list;
// - no generated particle gives an empty chain.
#ifndef MCTRUTH_DTHROWNDECAYCHAIN_H
#define MCTRUTH_DTHROWNDECAYCHAIN_H

#include <MCTRUTH/DMCThrown.h>

#include <deque>
#include <utility>
#include <vector>

/// One generated step: the decaying particle (null for the production step) and its products,
/// in the event's order.
using DThrownStep = std::pair<const DMCThrown*, std::deque<const DMCThrown*>>;
using DThrownSteps = std::deque<DThrownStep>;

/// Builds the chain of `thrown` (the event's generated particles, in the event's order) into
/// `steps`, which is emptied first.
void Build_ThrownDecayChain(const std::vector<const DMCThrown*>& thrown, DThrownSteps& steps);

#endif  // MCTRUTH_DTHROWNDECAYCHAIN_H
