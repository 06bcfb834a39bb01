#ifndef G4TRACKSTATUS_HH
#define G4TRACKSTATUS_HH

enum G4TrackStatus {
  fAlive,
  fStopButAlive,
  fStopAndKill,
  fKillTrackAndSecondaries,
  fSuspend,
  fPostponeToNextEvent
};

#endif
