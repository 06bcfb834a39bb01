// Conventions shared by the tree writer's sources: which particles are beams, which fits
// constrain four-momenta, how four-vectors and identifiers are stored, and where open files are
// found.
#ifndef ANALYSIS_TREE_DTREECONVENTIONS_H
#define ANALYSIS_TREE_DTREECONVENTIONS_H

#include <DKinematicData.h>
#include <KINFITTER/DKinFitTypes.h>
#include <particleType.h>

#include <TFile.h>
#include <TLorentzVector.h>
#include <TROOT.h>

#include <cstdint>
#include <string>

namespace tree_conventions {

/// The initial particle of a reaction's first step is a beam when it is one of these.
inline bool IsBeamType(Particle_t locPID) {
  return locPID == Gamma || locPID == Electron || locPID == Positron;
}

/// The fit types with a four-momentum constraint.
inline bool IsP4Fit(DKinFitType locKinFitType) {
  return locKinFitType == d_P4Fit || locKinFitType == d_P4AndVertexFit ||
         locKinFitType == d_P4AndSpacetimeFit;
}

/// Position (cm) and time (ns) as one four-vector.
inline TLorentzVector SpacetimeOf(const DKinematicData& locData) {
  return TLorentzVector(locData.position(), locData.time());
}

/// A candidate identifier as the trees store it: its low 32 bits, signed.
inline int TreeID(uint64_t locCandidateID) {
  return static_cast<int>(static_cast<uint32_t>(locCandidateID));
}

/// The file of that name among ROOT's open files, or null.
inline TFile* FindOpenFile(const std::string& locFileName) {
  return dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(locFileName.c_str()));
}

}  // namespace tree_conventions

#endif  // ANALYSIS_TREE_DTREECONVENTIONS_H
