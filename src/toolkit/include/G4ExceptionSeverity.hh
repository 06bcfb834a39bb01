#ifndef G4EXCEPTIONSEVERITY_HH
#define G4EXCEPTIONSEVERITY_HH

enum G4ExceptionSeverity {
  FatalException,
  FatalErrorInArgument,
  RunMustBeAborted,
  EventMustBeAborted,
  JustWarning
};

#endif
