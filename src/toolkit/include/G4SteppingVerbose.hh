#ifndef G4STEPPINGVERBOSE_HH
#define G4STEPPINGVERBOSE_HH

#include "G4VSteppingVerbose.hh"

/// The standard printout: a line per step with position, energies, lengths,
/// volume and the process that limited the step.
class G4SteppingVerbose : public G4VSteppingVerbose {
 public:
  G4SteppingVerbose() = default;
  ~G4SteppingVerbose() override = default;
  G4VSteppingVerbose* Clone() override { return new G4SteppingVerbose; }
  void NewStep() override {}
  void AtRestDoItInvoked() override {}
  void AlongStepDoItAllDone() override {}
  void PostStepDoItAllDone() override {}
  void AlongStepDoItOneByOne() override {}
  void PostStepDoItOneByOne() override {}
  void StepInfo() override;
  void TrackingStarted() override;
  void DPSLStarted() override {}
  void DPSLUserLimit() override {}
  void DPSLPostStep() override {}
  void DPSLAlongStep() override {}
  void VerboseTrack() override;
  void VerboseParticleChange() override {}
};

#endif
