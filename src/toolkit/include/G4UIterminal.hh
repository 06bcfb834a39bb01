#ifndef G4UITERMINAL_HH
#define G4UITERMINAL_HH

#include <memory>

#include "G4UIsession.hh"
#include "G4VUIshell.hh"

/// An interactive session: reads commands and applies them until "exit";
/// "help" lists the commands of a directory or the guidance of a command.
class G4UIterminal : public G4UIsession {
 public:
  G4UIterminal(G4VUIshell* aShell = nullptr, G4bool qsig = true);
  ~G4UIterminal() override;
  G4UIsession* SessionStart() override;
  void SetPrompt(const G4String& prompt);

 private:
  void Help(const G4String& target);
  std::unique_ptr<G4VUIshell> shell;
};

#endif
