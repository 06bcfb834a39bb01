#include "G4Exception.hh"

#include <sstream>
#include <stdexcept>

#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"
#include "G4ios.hh"

namespace {

G4bool IsFatal(G4ExceptionSeverity severity) {
  return severity == FatalException || severity == FatalErrorInArgument;
}

}  // namespace

// A fatal exception is thrown, not ended here: it may be met in a worker thread, and only the
// program's entry ends the process (with status 1), after the other threads have stopped.
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, const char* description) {
  G4VExceptionHandler* handler = G4StateManager::GetStateManager()->GetExceptionHandler();
  G4bool abortion = IsFatal(severity);
  std::ostringstream report;
  if (handler != nullptr) {
    abortion = handler->Notify(originOfException, exceptionCode, severity, description);
    report << "G4Exception " << exceptionCode << " issued by " << originOfException;
  } else {
    const char* banner = severity == JustWarning
                             ? "-------- WWWW ------- G4Exception-START -------- WWWW -------"
                             : "-------- EEEE ------- G4Exception-START -------- EEEE -------";
    report << "\n"
           << banner << "\n*** G4Exception : " << exceptionCode
           << "\n      issued by : " << originOfException << "\n"
           << description << "\n";
    if (IsFatal(severity)) report << "*** Fatal Exception *** core dump ***\n";
    report << (severity == JustWarning
                   ? "-------- WWWW -------- G4Exception-END --------- WWWW -------"
                   : "-------- EEEE -------- G4Exception-END --------- EEEE -------");
    if (!abortion) (IsFatal(severity) ? G4cerr : G4cout) << report.str() << G4endl;
  }
  if (abortion) {
    G4cout.flush();
    throw std::runtime_error(report.str());
  }
}

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description) {
  const std::string text = description.str();
  G4Exception(originOfException, exceptionCode, severity, text.c_str());
}

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description,
                 const char* comments) {
  description << "\n" << comments;
  G4Exception(originOfException, exceptionCode, severity, description);
}

G4VExceptionHandler::G4VExceptionHandler() {
  G4StateManager::GetStateManager()->SetExceptionHandler(this);
}

G4VExceptionHandler::~G4VExceptionHandler() {
  G4StateManager* manager = G4StateManager::GetStateManager();
  if (manager->GetExceptionHandler() == this) manager->SetExceptionHandler(nullptr);
}
