#ifndef G4VEXCEPTIONHANDLER_HH
#define G4VEXCEPTIONHANDLER_HH

#include "G4ExceptionSeverity.hh"
#include "G4Types.hh"

/// Receives every G4Exception; returns true when the process must abort.
class G4VExceptionHandler {
 public:
  G4VExceptionHandler();
  virtual ~G4VExceptionHandler();
  virtual G4bool Notify(const char* originOfException, const char* exceptionCode,
                        G4ExceptionSeverity severity, const char* description) = 0;
};

#endif
