// The labels shared by reaction steps and combination steps: a plain one for directory and object
// names, joined by underscores, and a ROOT (TLatex) one for titles, without separators. A step is
// given by its initial and target types, its final types and the position of its missing
// particle (negative for none).
#ifndef ANALYSIS_REACTION_STEPLABELS_H
#define ANALYSIS_REACTION_STEPLABELS_H

#include <particleType.h>

#include <deque>
#include <string>

namespace step_labels {

/// "<initial>[_<target>]_->_<final>..._(<missing>)"; the missing particle is named last.
std::string PlainName(Particle_t locInitialPID, Particle_t locTargetPID,
                      const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex);

/// Symbol of the initial type, then of the target when it is not `Unknown`.
std::string InitialROOTName(Particle_t locInitialPID, Particle_t locTargetPID);

/// Symbols of the non-missing final types; with `locMarkMissing`, then "(" missing symbol ")".
std::string FinalROOTName(const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex,
                          bool locMarkMissing);

/// As FinalROOTName with the missing particle marked, one element per symbol.
void FinalROOTNames(const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex,
                    std::deque<std::string>& locParticleNames);

}  // namespace step_labels

#endif  // ANALYSIS_REACTION_STEPLABELS_H
