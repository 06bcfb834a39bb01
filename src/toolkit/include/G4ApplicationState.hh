#ifndef G4APPLICATIONSTATE_HH
#define G4APPLICATIONSTATE_HH

enum G4ApplicationState {
  G4State_PreInit,
  G4State_Init,
  G4State_Idle,
  G4State_GeomClosed,
  G4State_EventProc,
  G4State_Quit,
  G4State_Abort
};

#endif
