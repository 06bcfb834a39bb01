// sim.startup_s: wall time of the program from its start to the end of an empty macro, the
//   whole detector built in its field (best of three).
// sim.gun_events_per_s: 1 GeV/c charged pions at 60 degrees through the whole detector, one
//   worker thread, the start-up subtracted: pi+ and pi- together, and each alone
//   (.pi_plus, .pi_minus).
// sim.beam_photons_per_s: coherent-bremsstrahlung beam photons drawn by the generator.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "G4Event.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlUserOptions.hh"
#include "Randomize.hh"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// A folder of its own with the cards and macros of one measurement.
std::string ScratchFolder() {
  char pattern[] = "/tmp/vexmoor-sim-bench-XXXXXX";
  return ::mkdtemp(pattern);
}

/// Wall time of the program on a macro in `folder`, seconds; negative when it fails.
double RunProgram(const std::string& folder, const std::string& macro) {
  const std::string command = "cd '" + folder +
                              "' && MOTA_CALIB_URL=file://" VEXMOOR_CALIB_DIR
                              " MOTA_GEOMETRY_URL=xmlfile://" VEXMOOR_SOURCE_DIR
                              "/data/detector/main.xml " VEXMOOR_SIMULATION_PROGRAM " " +
                              macro + " > /dev/null 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = Seconds(start);
  return status == 0 ? elapsed : -1;
}

double BestOf(int n, const std::string& folder, const std::string& macro) {
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    const double t = RunProgram(folder, macro);
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

double BeamPhotonsPerSecond() {
  const std::string folder = ScratchFolder();
  std::ofstream(folder + "/control.in") << "BEAM 12 9\n";
  QuorlUserOptions cards;
  cards.ReadControl_in((folder + "/control.in").c_str());
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  QuorlPrimaryGeneratorAction generator;
  CLHEP::HepRandom::setTheSeed(4711);
  const int photons = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < photons; ++i) {
    G4Event event;
    generator.GeneratePrimaries(&event);
  }
  const double elapsed = Seconds(start);
  std::cout.rdbuf(saved);
  const auto& coherent = QuorlPrimaryGeneratorAction::getCoherentPDFx();
  const auto& incoherent = QuorlPrimaryGeneratorAction::getIncoherentPDFlogx();
  std::cerr << "coherent: passed " << coherent.Npassed << " failed " << coherent.Nfailed << " Pmax "
            << coherent.Pmax << "; incoherent: passed " << incoherent.Npassed << " failed "
            << incoherent.Nfailed << " Pmax " << incoherent.Pmax << "\n";
  std::system(("rm -rf '" + folder + "'").c_str());
  return photons / elapsed;
}

/// Gun events a second through the program with the cards "RUNNO 30000" and "KINE <kine>", the
/// start-up of the same cards subtracted; negative when a run fails.
double GunEventsPerSecond(const std::string& kine, int events) {
  const std::string folder = ScratchFolder();
  std::ofstream(folder + "/control.in") << "RUNNO 30000\nKINE " << kine << "\n";
  std::ofstream(folder + "/empty.mac") << "# nothing to do after the start-up\n";
  std::ofstream(folder + "/gun.mac") << "/run/beamOn " << events << "\n";
  const double startup = BestOf(3, folder, "empty.mac");
  const double withEvents = BestOf(2, folder, "gun.mac");
  std::system(("rm -rf '" + folder + "'").c_str());
  if (startup < 0 || withEvents <= startup) return -1;
  return events / (withEvents - startup);
}

}  // namespace

int main() {
  std::printf("sim.beam_photons_per_s\t%.0f\n", BeamPhotonsPerSecond());

  const std::string folder = ScratchFolder();
  std::ofstream(folder + "/control.in") << "RUNNO 30000\nKINE 108 1.0 60 0\n";
  std::ofstream(folder + "/empty.mac") << "# nothing to do after the start-up\n";
  std::printf("sim.startup_s\t%.3f\n", BestOf(3, folder, "empty.mac"));
  std::system(("rm -rf '" + folder + "'").c_str());

  // The two charges bend opposite ways through the same detector: both are measured, and the
  // figure is their events over their time together.
  const int events = 2000;
  const double piPlus = GunEventsPerSecond("108 1.0 60 0", events);
  const double piMinus = GunEventsPerSecond("109 1.0 60 0", events);
  if (piPlus > 0 && piMinus > 0) {
    std::printf("sim.gun_events_per_s\t%.0f\n", 2 * events / (events / piPlus + events / piMinus));
    std::printf("sim.gun_events_per_s.pi_plus\t%.0f\n", piPlus);
    std::printf("sim.gun_events_per_s.pi_minus\t%.0f\n", piMinus);
  }
  return 0;
}
