#ifndef G4UICOMMAND_HH
#define G4UICOMMAND_HH

#include <memory>
#include <vector>

#include "G4ApplicationState.hh"
#include "G4ThreeVector.hh"
#include "G4UIparameter.hh"

class G4UImessenger;

// Result codes of a command.
constexpr G4int fCommandSucceeded = 0;
constexpr G4int fCommandNotFound = 100;
constexpr G4int fIllegalApplicationState = 200;
constexpr G4int fParameterOutOfRange = 300;
constexpr G4int fParameterUnreadable = 400;
constexpr G4int fParameterOutOfCandidates = 500;
constexpr G4int fAliasNotFound = 600;

/// A command of the user interface at a path ("/run/beamOn"): its guidance,
/// parameters and allowed states; DoIt hands the values to its messenger.
/// Registers itself with the calling thread's UI manager.
class G4UIcommand {
 public:
  G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB = true);
  virtual ~G4UIcommand();
  G4UIcommand(const G4UIcommand&) = delete;
  G4UIcommand& operator=(const G4UIcommand&) = delete;

  virtual G4int DoIt(G4String parameterList);
  const G4String& GetCommandPath() const { return commandPath; }
  const G4String& GetCommandName() const { return commandName; }
  void SetGuidance(const char* aGuidance) { commandGuidance.emplace_back(aGuidance); }
  std::size_t GetGuidanceEntries() const { return commandGuidance.size(); }
  const G4String& GetGuidanceLine(G4int i) const { return commandGuidance[i]; }
  void AvailableForStates(G4ApplicationState s1);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                          G4ApplicationState s4);
  G4bool IsAvailable() const;
  void SetParameter(G4UIparameter* const newParameter) { parameter.emplace_back(newParameter); }
  std::size_t GetParameterEntries() const { return parameter.size(); }
  G4UIparameter* GetParameter(G4int i) const { return parameter[i].get(); }
  void SetToBeBroadcasted(G4bool val) { toBeBroadcasted = val; }
  G4bool ToBeBroadcasted() const { return toBeBroadcasted; }
  G4UImessenger* GetMessenger() const { return messenger; }
  virtual void List();

  static G4double ValueOf(const char* unitName);
  static G4double ConvertToDouble(const char* st);
  static G4int ConvertToInt(const char* st);
  static G4bool ConvertToBool(const char* st);
  static G4String ConvertToString(G4double doubleValue);
  static G4double ConvertToDimensionedDouble(const char* st);

 protected:
  G4bool toBeBroadcasted;
  G4UImessenger* messenger;
  std::vector<std::unique_ptr<G4UIparameter>> parameter;
  std::vector<G4String> commandGuidance;
  std::vector<G4ApplicationState> availabelStateList;
  G4String commandPath, commandName;
};

#endif
