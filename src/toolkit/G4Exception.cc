#include "G4Exception.hh"

#include <cstdlib>

#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"
#include "G4ios.hh"

namespace {

G4bool IsFatal(G4ExceptionSeverity severity) {
  return severity == FatalException || severity == FatalErrorInArgument;
}

}  // namespace

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, const char* description) {
  G4VExceptionHandler* handler = G4StateManager::GetStateManager()->GetExceptionHandler();
  G4bool abortion = IsFatal(severity);
  if (handler != nullptr) {
    abortion = handler->Notify(originOfException, exceptionCode, severity, description);
  } else {
    std::ostream& os = IsFatal(severity) ? G4cerr : G4cout;
    const char* banner = severity == JustWarning
                             ? "-------- WWWW ------- G4Exception-START -------- WWWW -------"
                             : "-------- EEEE ------- G4Exception-START -------- EEEE -------";
    os << "\n"
       << banner << "\n*** G4Exception : " << exceptionCode
       << "\n      issued by : " << originOfException << "\n"
       << description << "\n";
    if (IsFatal(severity)) os << "*** Fatal Exception *** core dump ***\n";
    os << (severity == JustWarning
               ? "-------- WWWW -------- G4Exception-END --------- WWWW -------"
               : "-------- EEEE -------- G4Exception-END --------- EEEE -------")
       << G4endl;
  }
  if (abortion) {
    G4cout.flush();
    G4cerr.flush();
    std::exit(1);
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
