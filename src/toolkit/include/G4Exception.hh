#ifndef G4EXCEPTION_HH
#define G4EXCEPTION_HH

#include <sstream>

#include "G4ExceptionSeverity.hh"
#include "G4String.hh"

using G4ExceptionDescription = std::ostringstream;

/// Reports a problem. Warnings are printed and return; a fatal severity ends
/// the process (status 1) unless an installed handler decides otherwise.
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, const char* description);
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description);
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description,
                 const char* comments);

#endif
