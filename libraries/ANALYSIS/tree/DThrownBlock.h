// DThrownBlock: the generated ("thrown") content of one simulated event, as the thrown tree and
// every reaction tree store it: the generated RF time, weight and beam, the thrown particles with
// their parents' positions in the arrays, and the particle-content counts. It is computed once
// per event and written into any number of trees.
//
// Values for what the event lacks are fixed, so that no entry carries the previous event's
// values: RF time NaN without a generated bunch, weight 1 and beam type 0 at the origin without
// a generated reaction, and no particles (all counts 0) without thrown particles.
#ifndef ANALYSIS_TREE_DTHROWNBLOCK_H
#define ANALYSIS_TREE_DTHROWNBLOCK_H

#include <RtypesCore.h>
#include <TLorentzVector.h>
#include <particleType.h>

#include <limits>
#include <map>
#include <vector>

class DEventRFBunch;
class DMCReaction;
class DMCThrown;

/// The tree writer's particle multiplex identifier: 10^power for the types it counts as final
/// state and for Pi0 (one decimal digit per type), 2^power for the other types (one bit per
/// type), 0 for a type without a power.
ULong64_t ParticleMultiplexID(Particle_t locPID);

/// Adds one particle of identifier `locID` to a decimal count: each type owns the digit of its
/// power and counts up to 9, where it stays. An identifier 0 adds nothing.
void AddToDecimalCount(ULong64_t& locCount, ULong64_t locID);

struct DThrownBlock {
  /// One thrown particle, at its position in the arrays.
  struct Particle {
    const DMCThrown* dThrown = nullptr;
    int dParentIndex = -1;  ///< position of the parent in the arrays, -1 for none
    int dPDG = 0;
    TLorentzVector dX4;  ///< production point, cm, and time, ns
    TLorentzVector dP4;  ///< GeV
  };

  /// The block of an event: the final-state particles first, then the decaying ones; the
  /// generated reaction may be null.
  static DThrownBlock Build(const std::vector<const DMCThrown*>& locFinalState,
                            const std::vector<const DMCThrown*>& locDecaying,
                            const std::vector<const DEventRFBunch*>& locThrownRFBunches,
                            const DMCReaction* locMCReaction);

  float dRFTime = std::numeric_limits<float>::quiet_NaN();
  float dWeight = 1.0f;
  int dBeamPDG = 0;
  TLorentzVector dBeamX4;
  TLorentzVector dBeamP4;
  ULong64_t dNumPIDThrown_FinalState = 0;
  ULong64_t dPIDThrown_Decaying = 0;
  std::vector<Particle> dParticles;
  /// Position of each thrown particle in the arrays.
  std::map<const DMCThrown*, unsigned int> dIndices;
};

#endif  // ANALYSIS_TREE_DTHROWNBLOCK_H
