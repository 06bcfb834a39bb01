#ifndef VEXMOOR_TESTS_G4FIXES_EXCEPTIONRECORDER_HH
#define VEXMOOR_TESTS_G4FIXES_EXCEPTIONRECORDER_HH

#include <stdexcept>
#include <string>
#include <vector>

#include "G4VExceptionHandler.hh"

/// Records every toolkit exception; a fatal one is thrown as FatalRaised so
/// that a test can see it instead of the process ending.
class ExceptionRecorder : public G4VExceptionHandler {
 public:
  struct FatalRaised : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct Entry {
    std::string origin, code, description;
    G4ExceptionSeverity severity;
  };
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                const char* description) override {
    entries.push_back({origin, code, description, severity});
    if (severity == FatalException || severity == FatalErrorInArgument) {
      throw FatalRaised(std::string(code) + ": " + description);
    }
    return false;
  }
  std::vector<Entry> entries;
};

#endif
