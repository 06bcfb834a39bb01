#ifndef G4UIMANAGER_HH
#define G4UIMANAGER_HH

#include <map>
#include <vector>

#include "globals.hh"

class G4UIcommand;
class G4UIsession;

/// The command tree of the calling thread and the application of commands:
/// "/control/execute <macro>" runs a file of commands (comments after "#"),
/// "/control/verbose" echoes them. Commands that are to be broadcast and are
/// applied on the master are kept and replayed on each worker as it starts.
class G4UImanager {
 public:
  static G4UImanager* GetUIpointer();
  static G4UImanager* GetMasterUIpointer();
  ~G4UImanager();
  G4UImanager(const G4UImanager&) = delete;
  G4UImanager& operator=(const G4UImanager&) = delete;

  G4int ApplyCommand(const char* aCommand);
  G4int ApplyCommand(const G4String& aCommand) { return ApplyCommand(aCommand.c_str()); }
  void ExecuteMacroFile(const char* fileName);
  G4String GetCurrentValues(const char* aCommand);
  void AddNewCommand(G4UIcommand* newCommand);
  void RemoveCommand(G4UIcommand* aCommand);
  G4UIcommand* FindCommand(const char* aCommand) const;
  /// Commands and sub-directories directly below a directory path.
  std::vector<G4String> ListDirectory(const G4String& directory) const;
  void SetSession(G4UIsession* const value) { session = value; }
  G4UIsession* GetSession() const { return session; }
  void SetVerboseLevel(G4int val) { verboseLevel = val; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  /// The status of the last macro: 0, or the code of the command that interrupted it (a macro
  /// that cannot be opened gives fParameterUnreadable).
  G4int GetLastReturnCode() const { return lastRC; }
  /// On a starting worker: the master's broadcast commands, in order.
  void ReplayBroadcastCommands();
  const std::vector<G4String>& GetCommandStack() const { return fBroadcastStack; }

 private:
  G4UImanager();
  G4int ApplyBuiltIn(const G4String& path, const G4String& parameters, G4bool* handled);
  std::map<G4String, G4UIcommand*> fCommands;
  std::vector<G4String> fBroadcastStack;
  G4UIsession* session = nullptr;
  G4int verboseLevel = 0;
  G4int fMacroDepth = 0;
  G4int lastRC = 0;
};

#endif
