// The detected final particles of a combination, as the cut actions read them: step by step,
// in final-particle order, each with its step, its place, its reaction type, its measured
// object and the object to judge (the fitted one when fit results are wanted and present).
#ifndef ANALYSIS_DETECTEDPARTICLES_H
#define ANALYSIS_DETECTEDPARTICLES_H

#include <particleType.h>

#include <cstddef>
#include <vector>

class DKinematicData;
class DParticleCombo;
class DParticleComboStep;
namespace mota {
class JObject;
}

struct DetectedParticle {
  size_t step_index;
  const DParticleComboStep* step;
  size_t final_index;
  Particle_t type;                 ///< the reaction step's type
  const DKinematicData* measured;  ///< may be null
  const DKinematicData* judged;    ///< fitted or measured; may be null
  const mota::JObject* source;     ///< track or shower; may be null
};

/// Charge selection: 0 all, 1 charged, 2 neutral.
std::vector<DetectedParticle> DetectedParticlesOf(const DParticleCombo* locParticleCombo,
                                                  bool locUseKinFitResultsFlag, int locCharge = 0);

#endif  // ANALYSIS_DETECTEDPARTICLES_H
