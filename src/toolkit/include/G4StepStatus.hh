#ifndef G4STEPSTATUS_HH
#define G4STEPSTATUS_HH

enum G4StepStatus {
  fWorldBoundary,
  fGeomBoundary,
  fAtRestDoItProc,
  fAlongStepDoItProc,
  fPostStepDoItProc,
  fUserDefinedLimit,
  fExclusivelyForcedProc,
  fUndefined
};

#endif
