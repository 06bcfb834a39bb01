// Commands, messengers, the UI manager with its built-in commands, and the
// terminal session.

#include <CLHEP/Random/Random.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "G4SteppingVerbose.hh"
#include "G4Threading.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4UItcsh.hh"
#include "G4UIterminal.hh"
#include "G4UnitsTable.hh"
#include "G4VisManager.hh"

namespace {

std::vector<G4String> Tokens(const G4String& text) {
  std::istringstream in(text);
  std::vector<G4String> tokens;
  std::string t;
  while (in >> t)
    tokens.emplace_back(t);
  return tokens;
}

G4String Trim(const G4String& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return G4String();
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

G4bool IsNumber(const G4String& s, G4bool integer) {
  if (s.empty()) return false;
  char* end = nullptr;
  if (integer) {
    std::strtol(s.c_str(), &end, 10);
  } else {
    std::strtod(s.c_str(), &end);
  }
  return end != nullptr && *end == '\0';
}

/// Renames the first parameter of a one-value command, keeping its type.
void RenameFirstParameter(G4UIcommand* command, const char* theName, G4bool omittable,
                          G4bool currentAsDefault) {
  G4UIparameter* p = command->GetParameter(0);
  *p = G4UIparameter(theName, p->GetParameterType(), omittable);
  p->SetCurrentAsDefault(currentAsDefault);
}

G4UImanager* gMasterUI = nullptr;
G4ThreadLocal G4UImanager* gUI = nullptr;

}  // namespace

void G4UIparameter::SetDefaultValue(G4double theDefaultValue) {
  std::ostringstream os;
  os << theDefaultValue;
  defaultValue = os.str();
}

G4UIcommand::G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB)
    : toBeBroadcasted(tBB), messenger(theMessenger), commandPath(theCommandPath) {
  G4String path = commandPath;
  if (!path.empty() && path.back() == '/') path.pop_back();
  commandName = path.substr(path.find_last_of('/') + 1);
  G4UImanager::GetUIpointer()->AddNewCommand(this);
}

G4UIcommand::~G4UIcommand() {
  if (G4UImanager* ui = G4UImanager::GetUIpointer()) ui->RemoveCommand(this);
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1) {
  availabelStateList = {s1};
}
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2) {
  availabelStateList = {s1, s2};
}
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2,
                                     G4ApplicationState s3) {
  availabelStateList = {s1, s2, s3};
}
void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2,
                                     G4ApplicationState s3, G4ApplicationState s4) {
  availabelStateList = {s1, s2, s3, s4};
}

G4bool G4UIcommand::IsAvailable() const {
  if (availabelStateList.empty()) return true;
  const G4ApplicationState now = G4StateManager::GetStateManager()->GetCurrentState();
  return std::find(availabelStateList.begin(), availabelStateList.end(), now) !=
         availabelStateList.end();
}

// Omitted trailing parameters take their defaults; each value is checked
// against its type before the messenger sees the full list.
G4int G4UIcommand::DoIt(G4String parameterList) {
  std::vector<G4String> values = Tokens(parameterList);
  for (std::size_t i = values.size(); i < parameter.size(); ++i) {
    if (!parameter[i]->IsOmittable()) return fParameterUnreadable + G4int(i);
    G4String value = parameter[i]->GetDefaultValue();
    if (parameter[i]->GetCurrentAsDefault() && messenger != nullptr) {
      const std::vector<G4String> current = Tokens(messenger->GetCurrentValue(this));
      if (i < current.size()) value = current[i];
    }
    values.push_back(value);
  }
  G4String full;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < parameter.size()) {
      const char type = parameter[i]->GetParameterType();
      if ((type == 'd' && !IsNumber(values[i], false)) ||
          (type == 'i' && !IsNumber(values[i], true))) {
        return fParameterUnreadable + G4int(i);
      }
      const G4String& candidates = parameter[i]->GetParameterCandidates();
      if (!candidates.empty()) {
        const std::vector<G4String> allowed = Tokens(candidates);
        if (std::find(allowed.begin(), allowed.end(), values[i]) == allowed.end()) {
          return fParameterOutOfCandidates + G4int(i);
        }
      }
    }
    if (i > 0) full += " ";
    full += values[i];
  }
  if (!IsAvailable()) return fIllegalApplicationState;
  if (messenger != nullptr) messenger->SetNewValue(this, full);
  return fCommandSucceeded;
}

void G4UIcommand::List() {
  G4cout << G4endl << "Command " << commandPath << G4endl << "Guidance :" << G4endl;
  for (const G4String& line : commandGuidance)
    G4cout << line << G4endl;
  for (const auto& p : parameter) {
    G4cout << G4endl << "Parameter : " << p->GetParameterName() << G4endl
           << " Parameter type  : " << p->GetParameterType() << G4endl
           << " Omittable       : " << (p->IsOmittable() ? "True" : "False") << G4endl;
    if (!p->GetDefaultValue().empty()) {
      G4cout << " Default value   : " << p->GetDefaultValue() << G4endl;
    }
  }
}

G4double G4UIcommand::ValueOf(const char* unitName) {
  return G4UnitDefinition::GetValueOf(unitName);
}
G4double G4UIcommand::ConvertToDouble(const char* st) {
  return std::strtod(st, nullptr);
}
G4int G4UIcommand::ConvertToInt(const char* st) {
  return G4int(std::strtol(st, nullptr, 10));
}
G4bool G4UIcommand::ConvertToBool(const char* st) {
  const G4String v = st;
  return v == "1" || v == "true" || v == "TRUE" || v == "True" || v == "yes";
}
G4String G4UIcommand::ConvertToString(G4double doubleValue) {
  std::ostringstream os;
  os << doubleValue;
  return os.str();
}
G4double G4UIcommand::ConvertToDimensionedDouble(const char* st) {
  const std::vector<G4String> t = Tokens(st);
  if (t.empty()) return 0;
  return std::strtod(t[0].c_str(), nullptr) * (t.size() > 1 ? ValueOf(t[1].c_str()) : 1.0);
}

G4UIcmdWithADoubleAndUnit::G4UIcmdWithADoubleAndUnit(const char* theCommandPath,
                                                     G4UImessenger* theMessenger)
    : G4UIcommand(theCommandPath, theMessenger) {
  SetParameter(new G4UIparameter("value", 'd', false));
  SetParameter(new G4UIparameter("Unit", 's', true));
}

// "value unit" with the unit checked against the category; the default unit
// when the unit is left out.
G4int G4UIcmdWithADoubleAndUnit::DoIt(G4String parameterList) {
  std::vector<G4String> t = Tokens(parameterList);
  if (t.size() == 1 && !fDefaultUnit.empty()) t.push_back(fDefaultUnit);
  if (t.size() >= 2 && !fUnitCategory.empty() &&
      G4UnitDefinition::GetCategory(t[1]) != fUnitCategory) {
    return fParameterOutOfCandidates + 1;
  }
  G4String joined;
  for (std::size_t i = 0; i < t.size(); ++i)
    joined += (i > 0 ? " " : "") + t[i];
  return G4UIcommand::DoIt(joined);
}

G4double G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(const char* paramString) {
  return ConvertToDimensionedDouble(paramString);
}
G4double G4UIcmdWithADoubleAndUnit::GetNewDoubleRawValue(const char* paramString) {
  const std::vector<G4String> t = Tokens(paramString);
  return t.empty() ? 0.0 : std::strtod(t[0].c_str(), nullptr);
}
G4double G4UIcmdWithADoubleAndUnit::GetNewUnitValue(const char* paramString) {
  const std::vector<G4String> t = Tokens(paramString);
  return t.size() > 1 ? ValueOf(t[1].c_str()) : 1.0;
}
G4String G4UIcmdWithADoubleAndUnit::ConvertToStringWithBestUnit(G4double val) {
  return G4String(G4BestUnit(val, fUnitCategory));
}
G4String G4UIcmdWithADoubleAndUnit::ConvertToStringWithDefaultUnit(G4double val) {
  const G4double unit = fDefaultUnit.empty() ? 1.0 : ValueOf(fDefaultUnit.c_str());
  return ConvertToString(val / unit) + " " + fDefaultUnit;
}
void G4UIcmdWithADoubleAndUnit::SetParameterName(const char* theName, G4bool omittable,
                                                 G4bool currentAsDefault) {
  RenameFirstParameter(this, theName, omittable, currentAsDefault);
}
void G4UIcmdWithADoubleAndUnit::SetDefaultValue(G4double defVal) {
  GetParameter(0)->SetDefaultValue(defVal);
}
void G4UIcmdWithADoubleAndUnit::SetUnitCandidates(const char* candidateList) {
  GetParameter(1)->SetParameterCandidates(candidateList);
}
void G4UIcmdWithADoubleAndUnit::SetDefaultUnit(const char* defUnit) {
  fDefaultUnit = defUnit;
  fUnitCategory = G4UnitDefinition::GetCategory(defUnit);
  GetParameter(1)->SetDefaultValue(defUnit);
}

G4UIcmdWithAnInteger::G4UIcmdWithAnInteger(const char* theCommandPath, G4UImessenger* theMessenger)
    : G4UIcommand(theCommandPath, theMessenger) {
  SetParameter(new G4UIparameter("value", 'i', false));
}
void G4UIcmdWithAnInteger::SetParameterName(const char* theName, G4bool omittable,
                                            G4bool currentAsDefault) {
  RenameFirstParameter(this, theName, omittable, currentAsDefault);
}
void G4UIcmdWithAnInteger::SetDefaultValue(G4int defVal) {
  GetParameter(0)->SetDefaultValue(defVal);
}

G4UIcmdWithAString::G4UIcmdWithAString(const char* theCommandPath, G4UImessenger* theMessenger)
    : G4UIcommand(theCommandPath, theMessenger) {
  SetParameter(new G4UIparameter("value", 's', false));
}
void G4UIcmdWithAString::SetParameterName(const char* theName, G4bool omittable,
                                          G4bool currentAsDefault) {
  RenameFirstParameter(this, theName, omittable, currentAsDefault);
}
void G4UIcmdWithAString::SetDefaultValue(const char* defVal) {
  GetParameter(0)->SetDefaultValue(defVal);
}
void G4UIcmdWithAString::SetCandidates(const char* candidateList) {
  GetParameter(0)->SetParameterCandidates(candidateList);
}

G4UImanager* G4UImanager::GetUIpointer() {
  if (gUI == nullptr) {
    gUI = new G4UImanager();
    if (G4Threading::IsMasterThread() && gMasterUI == nullptr) gMasterUI = gUI;
  }
  return gUI;
}

G4UImanager* G4UImanager::GetMasterUIpointer() {
  return gMasterUI;
}

G4UImanager::G4UImanager() = default;

G4UImanager::~G4UImanager() {
  if (gUI == this) gUI = nullptr;
  if (gMasterUI == this) gMasterUI = nullptr;
}

void G4UImanager::AddNewCommand(G4UIcommand* newCommand) {
  fCommands[newCommand->GetCommandPath()] = newCommand;
}

void G4UImanager::RemoveCommand(G4UIcommand* aCommand) {
  auto it = fCommands.find(aCommand->GetCommandPath());
  if (it != fCommands.end() && it->second == aCommand) fCommands.erase(it);
}

G4UIcommand* G4UImanager::FindCommand(const char* aCommand) const {
  const auto it = fCommands.find(aCommand);
  return it == fCommands.end() ? nullptr : it->second;
}

std::vector<G4String> G4UImanager::ListDirectory(const G4String& directory) const {
  std::vector<G4String> entries;
  for (const auto& c : fCommands) {
    const G4String& path = c.first;
    if (path.size() <= directory.size() || path.compare(0, directory.size(), directory) != 0)
      continue;
    const G4String rest = path.substr(directory.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 == rest.size()) entries.push_back(path);
  }
  return entries;
}

G4String G4UImanager::GetCurrentValues(const char* aCommand) {
  G4UIcommand* command = FindCommand(aCommand);
  if (command == nullptr || command->GetMessenger() == nullptr) return G4String();
  return command->GetMessenger()->GetCurrentValue(command);
}

namespace {
/// The commands every application has, and whether each goes to the workers.
struct BuiltIn {
  const char* path;
  G4bool broadcast;
};
const BuiltIn kBuiltIns[] = {
    {"/control/execute", false}, {"/control/verbose", true},  {"/run/initialize", false},
    {"/run/beamOn", false},      {"/tracking/verbose", true}, {"/tracking/storeTrajectory", true},
    {"/random/setSeeds", false},
};
}  // namespace

G4int G4UImanager::ApplyBuiltIn(const G4String& path, const G4String& parameters, G4bool* handled) {
  *handled = true;
  const std::vector<G4String> t = Tokens(parameters);
  if (path == "/control/execute") {
    if (t.empty()) return fParameterUnreadable;
    ExecuteMacroFile(t[0].c_str());
    return lastRC;
  }
  if (path == "/control/verbose") {
    verboseLevel = t.empty() ? 2 : G4UIcommand::ConvertToInt(t[0].c_str());
    return fCommandSucceeded;
  }
  if (path == "/run/initialize") {
    G4RunManager* rm = G4RunManager::GetRunManager();
    if (rm == nullptr) return fIllegalApplicationState;
    rm->Initialize();
    return fCommandSucceeded;
  }
  if (path == "/run/beamOn") {
    G4RunManager* rm = G4RunManager::GetRunManager();
    if (rm == nullptr) return fIllegalApplicationState;
    // numberOfEvent [macroFile [nSelect]]
    if (!t.empty() && !IsNumber(t[0], true)) return fParameterUnreadable;
    if (t.size() > 2 && !IsNumber(t[2], true)) return fParameterUnreadable;
    const G4int n = t.empty() ? 1 : G4UIcommand::ConvertToInt(t[0].c_str());
    const G4int nSelect = t.size() > 2 ? G4UIcommand::ConvertToInt(t[2].c_str()) : -1;
    rm->BeamOn(n, t.size() > 1 ? t[1].c_str() : nullptr, nSelect);
    return fCommandSucceeded;
  }
  if (path == "/tracking/verbose") {
    if (!t.empty() && !IsNumber(t[0], true)) return fParameterUnreadable;
    G4VSteppingVerbose* verbose = G4VSteppingVerbose::GetInstance();
    if (verbose == nullptr) {
      verbose = new G4SteppingVerbose();
      G4VSteppingVerbose::SetInstance(verbose);
    }
    verbose->SetVerboseLevel(t.empty() ? 1 : G4UIcommand::ConvertToInt(t[0].c_str()));
    return fCommandSucceeded;
  }
  if (path == "/tracking/storeTrajectory") return fCommandSucceeded;  // always stored
  if (path == "/random/setSeeds") {
    if (t.empty()) return fParameterUnreadable;
    std::vector<long> seeds;
    for (const G4String& s : t) {
      if (!IsNumber(s, true)) return fParameterUnreadable;
      seeds.push_back(std::strtol(s.c_str(), nullptr, 10));
    }
    seeds.push_back(0);
    CLHEP::HepRandom::setTheSeeds(seeds.data(), -1);
    return fCommandSucceeded;
  }
  *handled = false;
  return fCommandNotFound;
}

G4int G4UImanager::ApplyCommand(const char* aCommand) {
  const G4String line = Trim(aCommand);
  if (line.empty() || line[0] == '#') return fCommandSucceeded;
  if (verboseLevel > 0) G4cout << line << G4endl;
  const auto space = line.find_first_of(" \t");
  const G4String path = space == std::string::npos ? line : G4String(line.substr(0, space));
  const G4String parameters = space == std::string::npos ? G4String() : Trim(line.substr(space));
  G4int code;
  G4bool broadcast;
  if (G4UIcommand* command = FindCommand(path.c_str())) {
    code = command->DoIt(parameters);
    broadcast = command->ToBeBroadcasted();
  } else {
    G4bool handled;
    code = ApplyBuiltIn(path, parameters, &handled);
    broadcast = false;
    for (const BuiltIn& b : kBuiltIns) {
      if (path == b.path) broadcast = b.broadcast;
    }
  }
  if (code == fCommandSucceeded && broadcast && this == gMasterUI) fBroadcastStack.push_back(line);
  return code;
}

// Commands the worker does not know are skipped: their messenger lives on the master.
void G4UImanager::ReplayBroadcastCommands() {
  if (gMasterUI == nullptr || gMasterUI == this) return;
  for (const G4String& line : gMasterUI->fBroadcastStack)
    ApplyCommand(line.c_str());
}

void G4UImanager::ExecuteMacroFile(const char* fileName) {
  lastRC = fCommandSucceeded;
  std::ifstream macro(fileName);
  if (!macro) {
    const int reason = errno;
    G4cerr << "ERROR: Can not open a macro file <" << fileName << ">: " << std::strerror(reason)
           << G4endl;
    lastRC = fParameterUnreadable;
    return;
  }
  ++fMacroDepth;
  std::string raw;
  while (std::getline(macro, raw)) {
    G4String line = raw;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    const G4int code = ApplyCommand(line.c_str());
    if (code != fCommandSucceeded) {
      if (code == fCommandNotFound) {
        G4cerr << "***** COMMAND NOT FOUND <" << line << "> *****" << G4endl;
      } else if (code == fIllegalApplicationState) {
        G4cerr << "***** Illegal application state <" << line << "> *****" << G4endl;
      } else {
        G4cerr << "***** Illegal parameter (" << code << ") <" << line << "> *****" << G4endl;
      }
      G4cerr << "***** Batch is interrupted!! *****" << G4endl;
      lastRC = code;
      break;
    }
  }
  --fMacroDepth;
}

G4int G4UIsession::ReceiveG4cout(const G4String& coutString) {
  std::cout << coutString << std::flush;
  return 0;
}
G4int G4UIsession::ReceiveG4cerr(const G4String& cerrString) {
  std::cerr << cerrString << std::flush;
  return 0;
}

G4String G4VUIshell::Prompt(const G4String& currentDirectory) const {
  G4String prompt = promptSetting;
  const auto at = prompt.find("%s");
  if (at != std::string::npos) prompt.replace(at, 2, currentDirectory);
  return prompt;
}

namespace {
/// One line of the terminal. While viewers are open, their window events are handled as
/// they come until a line is typed: the line is then read straight from the descriptor, so
/// that no buffered input hides behind the wait.
G4bool ReadTerminalLine(std::string& line) {
  G4VisManager* vis = G4VisManager::GetInstance();
  const bool stdioHoldsInput = stdin->_IO_read_ptr < stdin->_IO_read_end;
  std::vector<G4int> descriptors;
  if (vis != nullptr) descriptors = vis->GetViewerEventDescriptors();
  if (descriptors.empty() || stdioHoldsInput) return bool(std::getline(std::cin, line));
  line.clear();
  for (;;) {
    vis->ProcessViewerEvents();
    std::vector<pollfd> waits{{STDIN_FILENO, POLLIN, 0}};
    for (const G4int fd : descriptors)
      waits.push_back({fd, POLLIN, 0});
    constexpr int kWaitMilliseconds = 100;
    if (poll(waits.data(), waits.size(), kWaitMilliseconds) < 0 && errno != EINTR) return false;
    if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(c);
  }
}
}  // namespace

G4UItcsh::G4UItcsh(const G4String& prompt, G4int maxhist)
    : G4VUIshell(prompt), fMaxHistory(maxhist) {}

// "history" lists the kept lines; "!!" repeats the last, "!n" line n.
G4bool G4UItcsh::GetCommandLine(G4String& line, const G4String& currentDirectory) {
  for (;;) {
    G4cout << Prompt(currentDirectory) << std::flush;
    std::string raw;
    if (!ReadTerminalLine(raw)) return false;
    line = Trim(raw);
    if (line == "history") {
      G4int n = fNumber - G4int(fHistory.size());
      for (const G4String& h : fHistory)
        G4cout << std::setw(4) << ++n << "  " << h << G4endl;
      continue;
    }
    if (line.size() > 1 && line[0] == '!') {
      const G4int first = fNumber - G4int(fHistory.size()) + 1;
      const G4int n = line == "!!" ? fNumber : G4UIcommand::ConvertToInt(line.c_str() + 1);
      if (n < first || n > fNumber) {
        G4cout << "history " << line << " not found" << G4endl;
        continue;
      }
      line = fHistory[n - first];
    }
    if (!line.empty()) {
      fHistory.push_back(line);
      ++fNumber;
      if (G4int(fHistory.size()) > fMaxHistory) fHistory.pop_front();
    }
    return true;
  }
}

namespace {
/// A plain line reader when the terminal is given no shell.
class PlainShell : public G4VUIshell {
 public:
  PlainShell() : G4VUIshell("Idle> ") {}
  G4bool GetCommandLine(G4String& line, const G4String& currentDirectory) override {
    G4cout << Prompt(currentDirectory) << std::flush;
    std::string raw;
    if (!ReadTerminalLine(raw)) return false;
    line = Trim(raw);
    return true;
  }
};
}  // namespace

// The terminal leaves interrupts to the program's own handlers, whatever `qsig` asks.
G4UIterminal::G4UIterminal(G4VUIshell* aShell, G4bool /*qsig*/)
    : shell(aShell != nullptr ? aShell : new PlainShell()) {
  G4UImanager::GetUIpointer()->SetSession(this);
}

G4UIterminal::~G4UIterminal() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  if (ui->GetSession() == this) ui->SetSession(nullptr);
}

void G4UIterminal::SetPrompt(const G4String& prompt) {
  shell->SetPrompt(prompt);
}

void G4UIterminal::Help(const G4String& target) {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  if (G4UIcommand* command = ui->FindCommand(target.c_str())) {
    command->List();
    return;
  }
  G4String directory = target;
  if (directory.empty()) directory = "/";
  G4cout << "Command directory path : " << directory << G4endl;
  for (const G4String& entry : ui->ListDirectory(directory))
    G4cout << "  " << entry << G4endl;
  if (directory == "/") {
    for (const BuiltIn& b : kBuiltIns)
      G4cout << "  " << b.path << G4endl;
  }
}

G4UIsession* G4UIterminal::SessionStart() {
  G4UImanager* ui = G4UImanager::GetUIpointer();
  G4String line;
  while (shell->GetCommandLine(line, "/")) {
    if (line.empty()) continue;
    if (line == "exit") break;
    if (line == "help" || line.compare(0, 5, "help ") == 0) {
      Help(Trim(line.substr(4)));
      continue;
    }
    const G4int code = ui->ApplyCommand(line);
    if (code == fCommandNotFound) {
      G4cerr << "command <" << line << "> not found" << G4endl;
    } else if (code == fIllegalApplicationState) {
      G4cerr << "illegal application state -- command refused" << G4endl;
    } else if (code >= fParameterOutOfRange && code < fParameterUnreadable) {
      G4cerr << "Parameter is out of range (index " << code - fParameterOutOfRange << ")" << G4endl;
    } else if (code >= fParameterUnreadable && code < fParameterOutOfCandidates) {
      G4cerr << "Parameter is wrong type and/or is not omittable (index "
             << code - fParameterUnreadable << ")" << G4endl;
    } else if (code >= fParameterOutOfCandidates && code < fAliasNotFound) {
      G4cerr << "Parameter is out of candidate list (index " << code - fParameterOutOfCandidates
             << ")" << G4endl;
    }
  }
  return nullptr;
}
