// SampleKinematics: the generated reactions of the sample generator.
//
// Channels: one particle of a kind (its name, e.g. "pi+", "proton", "gamma"), thrown from the
// target with momentum 0.4-4 GeV/c into polar angles 2-140 degrees; "2pi", gamma p -> pi+ pi- p
// with the pion pair's mass drawn from the rho line shape; "omega", gamma p -> omega p with
// omega -> pi+ pi- pi0 by its matrix element and pi0 -> gamma gamma. In the reactions the
// photon energy follows 1/E between 3 and 11.5 GeV and the momentum transfer exp(b t).
#ifndef TESTS_SUPPORT_SAMPLEKINEMATICS_H
#define TESTS_SUPPORT_SAMPLEKINEMATICS_H

#include "SampleEvent.h"

#include <string>
#include <vector>

namespace sample {

/// The channel names, single particles first.
std::vector<std::string> ChannelNames();
/// True when `name` is a channel.
bool IsChannel(const std::string& name);
/// Fills the beam energy, the reaction type and the thrown list of `event` for `channel`.
void GenerateReaction(const std::string& channel, Random& random, SampleEvent& event);

}  // namespace sample

#endif
