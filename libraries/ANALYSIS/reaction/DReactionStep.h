// DReactionStep: one step of a reaction, an initial particle type (the beam of the production
// step, the decaying particle of a decay step), an optional target type and the ordered list of
// final types, of which at most one is missing (not detected; its four-momentum is inferred).
//
// A caller may rely on:
// - a plain value type: copies are complete and independent;
// - the adding operations keep the invariants: at most one missing particle, no final type
//   `Unknown` unless it is the missing one, and no resonance (`IsResonance`) as initial or final
//   type. A definition that breaks one prints its message on standard output and aborts the
//   process, since no later stage could handle it;
// - every query is const, keeps no state, and replaces the content of a list it fills.
#ifndef ANALYSIS_REACTION_DREACTIONSTEP_H
#define ANALYSIS_REACTION_DREACTIONSTEP_H

#include <particleType.h>

#include <cstddef>
#include <deque>
#include <string>

class DReactionStep {
 public:
  DReactionStep() = default;

  /// Back to the fresh state: both types `Unknown`, no final types, no missing particle, mass
  /// constraint on the initial particle enabled.
  void Reset();

  /// Refuses a resonance. The missing flag is accepted and ignored: a step describes its missing
  /// particle among its final types only.
  void Set_InitialParticleID(Particle_t locPID, bool locIsMissingFlag = false);
  void Set_TargetParticleID(Particle_t locPID) { dTargetParticleID = locPID; }
  /// Appends a final type; refuses a resonance, a second missing particle, and `Unknown` unless
  /// it is flagged missing (tested in that order).
  void Add_FinalParticleID(Particle_t locPID, bool locIsMissingFlag = false);
  void Set_ApplyKinFitMassConstraintOnInitialParticleFlag(bool locFlag) {
    dApplyKinFitMassConstraintOnInitialParticleFlag = locFlag;
  }

  Particle_t Get_InitialParticleID() const { return dInitialParticleID; }
  Particle_t Get_TargetParticleID() const { return dTargetParticleID; }
  int Get_MissingParticleIndex() const { return dMissingParticleIndex; }
  bool Get_ApplyKinFitMassConstraintOnInitialParticleFlag() const {
    return dApplyKinFitMassConstraintOnInitialParticleFlag;
  }
  size_t Get_NumFinalParticleIDs() const { return dFinalParticleIDs.size(); }
  /// `Unknown` past the end.
  Particle_t Get_FinalParticleID(size_t locFinalParticleIndex) const;
  void Get_FinalParticleIDs(std::deque<Particle_t>& locPIDs) const { locPIDs = dFinalParticleIDs; }
  /// False, `locPID` untouched, when the step has no missing particle.
  bool Get_MissingPID(Particle_t& locPID) const;
  void Get_NonMissingFinalPIDs(std::deque<Particle_t>& locPIDs) const;
  void Get_NonMissingFinalChargedPIDs(std::deque<Particle_t>& locPIDs) const;
  void Get_NonMissingFinalNeutralPIDs(std::deque<Particle_t>& locPIDs) const;

  /// Whether `locReactionStep` holds the same initial, target and final types, in any order,
  /// repeats matching in number. With the flag, a missing `Unknown` of the argument (an
  /// inclusive final state) is left out of its count. This step is meant to be a generated one,
  /// without a missing particle.
  bool Are_ParticlesIdentical(const DReactionStep* locReactionStep,
                              bool locExceptMissingUnknownInInputFlag = false) const;

  /// Plain label for names: "Photon_Proton_->_Pi+_Pi-_(Proton)", the missing particle last.
  std::string Get_StepName() const;
  /// ROOT (TLatex) label: initial label, "#rightarrow", final label.
  std::string Get_StepROOTName() const;
  /// Symbol of the initial type, then of the target when there is one.
  std::string Get_InitialParticlesROOTName() const;
  /// Symbols of the non-missing final types, then "(" missing ")".
  std::string Get_FinalParticlesROOTName() const;
  /// One element per final type, in order, the missing one as "(" symbol ")".
  void Get_FinalParticlesROOTName(std::deque<std::string>& locParticleNames) const;
  /// Symbols of the non-missing final types.
  std::string Get_FinalNonMissingParticlesROOTName() const;

 private:
  /// Final types other than the missing one whose charge passes `keep`.
  template <class Keep>
  void Get_NonMissingFinalPIDs(std::deque<Particle_t>& locPIDs, Keep keep) const;

  Particle_t dInitialParticleID = Unknown;
  Particle_t dTargetParticleID = Unknown;
  std::deque<Particle_t> dFinalParticleIDs;
  int dMissingParticleIndex = -1;
  bool dApplyKinFitMassConstraintOnInitialParticleFlag = true;
};

#endif  // ANALYSIS_REACTION_DREACTIONSTEP_H
