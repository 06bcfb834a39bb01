#include "vexmoor.hh"

#include <MOTA/JException.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JStopSignals.h>
#include <ZTGEOMETRY/DApplication.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "G4MTRunManager.hh"
#include "G4UIcommand.hh"
#include "G4UImanager.hh"
#include "G4UItcsh.hh"
#include "G4UIterminal.hh"
#include "G4VisExecutive.hh"
#include "G4ios.hh"
#include "QuorlDetectorConstruction.hh"
#include "QuorlParallelWorld.hh"
#include "QuorlPhysicsList.hh"
#include "QuorlSteppingVerbose.hh"
#include "QuorlUserActionInitialization.hh"
#include "QuorlUserOptions.hh"

int run_number = 0;

namespace {

constexpr int kUsageStatus = 9;
constexpr int kNoCardsStatus = 3;
constexpr int kMacroFailedStatus = 1;
constexpr int kNoWindowStatus = 1;
constexpr int kFatalStatus = 1;
constexpr int kDefaultRunNumber = 9000;

struct Settings {
  bool visualise = false;
  int threads = 1;
  const char* macro = nullptr;
};

void PrintUsage() {
  G4cout << G4endl << "Usage: vexmoor [options] [<batch.mac>]" << G4endl
         << " where options include:" << G4endl
         << "    -v : open a graphics window for visualization" << G4endl
         << "    -tN : start N worker threads, default 1" << G4endl
         << "    -rN : set run to N, default taken from control.in" << G4endl << G4endl;
}

bool AsksForHelp(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return true;
  }
  return false;
}

/// The value of an option that takes a number: a whole decimal integer, or a refusal naming
/// the option (a mistyped -tfour would otherwise run one thread).
int WholeNumber(const char* text, int opt_letter) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || errno != 0 || value < INT_MIN || value > INT_MAX) {
    throw mota::JException(std::string("vexmoor - the value ") + text + " of option -" +
                           char(opt_letter) + " is not a whole number");
  }
  return int(value);
}

/// One macro is run: a second one, or a word after it, is a mistake to be named.
void RefuseSecondMacro(int argc, char* argv[], int first) {
  if (first + 1 >= argc) return;
  throw mota::JException(std::string("vexmoor - one macro is run, but ") + argv[first] +
                         " is followed by " + argv[first + 1]);
}

/// The options; false, after the usage text, for an option not in the table.
bool ParseOptions(int argc, char* argv[], Settings& settings) {
  optind = 1;
  int opt;
  while ((opt = getopt(argc, argv, "vt:r:")) != -1) {
    switch (opt) {
      case 'v':
        settings.visualise = true;
        break;
      case 't':
        settings.threads = WholeNumber(optarg, opt);
        break;
      case 'r':
        run_number = WholeNumber(optarg, opt);
        break;
      default:
        PrintUsage();
        return false;
    }
  }
  if (optind < argc) settings.macro = argv[optind];
  RefuseSecondMacro(argc, argv, optind);
  return true;
}

void SettleRunNumber(const QuorlUserOptions& cards) {
  if (run_number != 0) return;
  std::map<int, int> run;
  if (cards.Find("RUNNO", run) || cards.Find("RUNG", run)) {
    run_number = run[1];
    return;
  }
  G4cerr << "Warning - "
         << "no run number specified in control.in, "
         << "default value of 9000 assumed." << G4endl;
  run_number = kDefaultRunNumber;
}

/// The run manager with the detector, its parallel worlds, the physics list and the user
/// actions; then the macro or the terminal. Returns the exit status.
int RunSimulation(const Settings& settings) {
  G4VSteppingVerbose::SetInstance(new QuorlSteppingVerbose);
  G4MTRunManager runManager;
  int threads = settings.threads;
  if (threads < 1) {
    G4cerr << "Warning - " << threads << " worker threads asked for, 1 used." << G4endl;
    threads = 1;
  }
  runManager.SetNumberOfThreads(threads);
  auto* detector = new QuorlDetectorConstruction();
  for (int p = 1; p <= detector->GetParallelWorldCount(); ++p) {
    detector->RegisterParallelWorld(new QuorlParallelWorld(detector->GetParallelWorldName(p),
                                                           detector->GetParallelWorldVolume(p)));
  }
  runManager.SetUserInitialization(detector);
  runManager.SetUserInitialization(new QuorlPhysicsList());
  runManager.SetUserInitialization(new QuorlUserActionInitialization());
  runManager.Initialize();

  std::unique_ptr<G4VisManager> visManager;
  if (settings.visualise) {
    visManager = std::make_unique<G4VisExecutive>("warnings");
    visManager->Initialize();
  }
  G4UImanager* UImanager = G4UImanager::GetUIpointer();
  int status = 0;
  if (settings.macro != nullptr) {
    const G4String macro = settings.macro;
    const G4int code = UImanager->ApplyCommand("/control/execute " + macro);
    if (code != fCommandSucceeded) {
      G4cerr << "vexmoor - macro " << macro << " could not be run to its end (command status "
             << code << ")" << G4endl;
      status = kMacroFailedStatus;
    }
  } else {
    auto terminal = std::make_unique<G4UIterminal>(new G4UItcsh("%s> ", 100), true);
    if (settings.visualise) {
      UImanager->ApplyCommand("/control/execute vis.mac");
      // Asked for a window and none could be opened: say so rather than run blind.
      if (visManager->GetCurrentViewer() == nullptr) {
        G4cerr << "vexmoor - -v asks for a graphics window, but none could be opened (see "
                  "the messages above: an X display in DISPLAY and vis.mac in the working "
                  "directory are needed); runs without -v need no display."
               << G4endl;
        return kNoWindowStatus;
      }
    }
    terminal->SessionStart();
  }
  visManager.reset();
  return status;
}

}  // namespace

int vexmoor_main(int argc, char* argv[]) {
  if (AsksForHelp(argc, argv)) {
    PrintUsage();
    return 0;
  }
  // The framework serves the detector description, the calibrations and the fields; the
  // simulation reads no events through it. It gets no source names (the macro is none), and its
  // reader is stopped before it starts, so that it looks for no source.
  char* framework_argv[] = {argv[0], nullptr};
  DApplication dapp(1, framework_argv);
  dapp.Quit();
  // A fatal condition met anywhere, a worker thread among them, arrives here once the workers
  // have stopped: the run manager and the detector go as at a normal end. A mistyped option or
  // card is refused the same way, before anything runs.
  try {
    dapp.Init();
    Settings settings;
    if (!ParseOptions(argc, argv, settings)) return kUsageStatus;
    // A batch job stopped by a signal (a user's interrupt, a scheduler's end of time) finishes
    // the events in hand, takes no further one, and ends with 128 + the signal's number. At the
    // prompt the user's interrupt keeps its ordinary effect.
    std::optional<mota::JStopSignalScope> stop_signals;
    if (settings.macro != nullptr) stop_signals.emplace();
    QuorlUserOptions cards;
    if (cards.ReadControl_in("control.in") == 0) return kNoCardsStatus;
    cards.CheckCards("control.in");
    SettleRunNumber(cards);
    const int status = RunSimulation(settings);
    const int signal = mota::StopSignalReceived();
    return status == 0 && signal != 0 ? 128 + signal : status;
  } catch (const mota::JFatalError& fatal) {
    G4cerr << fatal.what() << G4endl;
    return fatal.GetExitStatus();
  } catch (const std::exception& failure) {
    G4cerr << failure.what() << G4endl;
    return kFatalStatus;
  }
}
