// vexmoor_reco: runs the reconstruction over event files.
//
//   vexmoor_reco [framework options] files...
//
// What it computes comes from the plugins named with --plugin=NAME; they write their
// histograms and trees into the ROOT file named by the parameter OUTPUT_FILENAME. The framework
// shows the progress and ends with the event count and rate. The exit status is non-zero when
// an input could not be opened or read to its end, a plugin failed, the ROOT file could not be
// written, or a signal stopped the run (128 + its number). The outputs of a run that failed are
// not written: the files already there stay as they were.
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>

#include <TFile.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr const char* kDefaultOutput = "vexmoor_reco.root";

void Usage(std::ostream& out) {
  out << "Usage: vexmoor_reco [framework options] files...\n"
         "Runs the reconstruction over event files (simulated .zohm files, raw data).\n"
         "  --plugin=NAME         attach a plugin, e.g. --plugin=hits\n"
         "  --nthreads=N          processing threads (default 1)\n"
         "  -PKEY=VALUE           set a parameter, e.g. -POUTPUT_FILENAME=out.root\n"
         "  -Pprint, --listconfig show the parameters\n"
         "The plugins write into the ROOT file OUTPUT_FILENAME (default "
      << kDefaultOutput << ").\n";
}

/// The plugins built with this program: lib/plugins beside its bin folder.
std::string BuiltPluginFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (self.parent_path().parent_path() / "lib" / "plugins").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(std::cerr);
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      Usage(std::cout);
      return 0;
    }
  }
  DApplication app(argc, argv);
  const std::string plugins = BuiltPluginFolder();
  if (!plugins.empty()) app.AddPluginPath(plugins);
  if (app.GetSourceNames().empty()) {
    std::cerr << "vexmoor_reco: no input files given\n";
    Usage(std::cerr);
    return 1;
  }
  std::string output = kDefaultOutput;
  app.GetJParameterManager()->SetDefaultParameter(
      "OUTPUT_FILENAME", output, "ROOT file the plugins write their histograms and trees to");

  // The file is written beside its target and put in the target's place only when the run has
  // results, so that a run that fails leaves the file there as it was.
  mota::JOutputFile target(output);
  std::unique_ptr<TFile> file(TFile::Open(target.Path().c_str(), "RECREATE"));
  if (!file || file->IsZombie()) {
    std::cerr << "vexmoor_reco: cannot create the ROOT file " << output << "\n";
    return 1;
  }
  // The plugins make their directories in the current directory, this file, and find it by the
  // name they were given.
  file->SetName(output.c_str());
  app.Run();

  file->cd();
  const int written = file->Write();
  file->Close();
  if (written < 0 || file->TestBit(TFile::kWriteError)) {
    target.Discard();
    std::cerr << "vexmoor_reco: writing the ROOT file " << output << " failed\n";
    return app.GetExitCode() != 0 ? app.GetExitCode() : 1;
  }
  bool kept = false;
  try {
    kept = target.Finish();
  } catch (const mota::JException& e) {
    std::cerr << "vexmoor_reco: " << e.what() << "\n";
    return app.GetExitCode() != 0 ? app.GetExitCode() : 1;
  }
  // Read after the file is closed: a signal may have come while it was written.
  const int status = app.GetExitCode();
  if (status == 0) {
    if (kept) std::cout << "vexmoor_reco: output written to " << output << "\n";
  } else if (kept && app.GetStopSignal() == 0) {
    std::cerr << "vexmoor_reco: the input was damaged (see above); the output of the "
              << app.GetNEvents() << " events read was written to " << output << "\n";
  } else if (kept) {
    std::cerr << "vexmoor_reco: stopped by a signal after " << app.GetNEvents()
              << " events; their output was written to " << output << "\n";
  } else if (status == 128 + app.GetStopSignal()) {
    std::cerr << "vexmoor_reco: stopped by a signal before any event; " << output
              << " was not written\n";
  } else {
    std::cerr << "vexmoor_reco: failed; " << output << " was not written\n";
  }
  return status;
}
