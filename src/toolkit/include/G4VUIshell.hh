#ifndef G4VUISHELL_HH
#define G4VUISHELL_HH

#include "globals.hh"

/// Reads command lines for a terminal session.
class G4VUIshell {
 public:
  G4VUIshell(const G4String& prompt = "> ") : promptSetting(prompt) {}
  virtual ~G4VUIshell() = default;
  void SetPrompt(const G4String& prompt) { promptSetting = prompt; }
  /// The prompt, with "%s" replaced by the current directory.
  G4String Prompt(const G4String& currentDirectory) const;
  /// The next command line, false at the end of the input.
  virtual G4bool GetCommandLine(G4String& line, const G4String& currentDirectory) = 0;

 protected:
  G4String promptSetting;
};

#endif
