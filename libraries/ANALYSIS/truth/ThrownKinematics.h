// What the thrown-particle kinematics actions share: the types they histogram unless told
// otherwise, their binning and the thrown particles they look at.
#ifndef ANALYSIS_TRUTH_THROWNKINEMATICS_H
#define ANALYSIS_TRUTH_THROWNKINEMATICS_H

#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <particleType.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mota {
class JEventLoop;
}
class DHistogramMaker;
class DMCThrown;

/// Gamma, Neutron, PiPlus, KPlus, Proton, PiMinus, KMinus: the long-lived particles the detector
/// sees, in booking order.
inline std::deque<Particle_t> DefaultFinalStatePIDs() {
  return {Gamma, Neutron, PiPlus, KPlus, Proton, PiMinus, KMinus};
}

/// The binning of the thrown kinematics: the reconstructed-kinematics binning with time over
/// -20 to 20 ns in 400 bins and vertex x and y over -10 to 10 cm in 400 bins, wide enough for the
/// whole beam bunch and the target's full width.
DKinematicsBinning ThrownKinematicsBinning();

/// The event's generated decaying particles (tag "Decaying") followed by its generated
/// final-state particles (tag "FinalState").
std::vector<const DMCThrown*> GetDecayingAndFinalStateThrowns(mota::JEventLoop* locEventLoop);

/// Books, in the current directory, one directory per type of `locPIDs`, named and titled by
/// ParticleType and entered (created when absent) by `locEnterDirectory`, holding the type's
/// kinematics histograms titled "Thrown " + its ROOT label; stored in `locHists` under the type.
/// Returns to the current directory. Called under the ROOT write lock.
void BookThrownKinematics(const DHistogramMaker& locMaker,
                          const std::function<void(const std::string&)>& locEnterDirectory,
                          const std::deque<Particle_t>& locPIDs,
                          const DKinematicsBinning& locBinning,
                          std::map<Particle_t, DKinematicsHists>& locHists);

#endif  // ANALYSIS_TRUTH_THROWNKINEMATICS_H
