#ifndef QUORLRUNACTION_HH
#define QUORLRUNACTION_HH

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "G4RotationMatrix.hh"
#include "G4Threading.hh"
#include "G4UserRunAction.hh"
#include "G4VExceptionHandler.hh"

class G4VPhysicalVolume;

/// Prints the run banner and, on a worker, gives every division volume a rotation matrix of
/// its own for the run: the division parameterisation overwrites that matrix in place for
/// each cell, so no two threads may share one. At the end of the run each volume gets back the
/// rotation it had before, and the run's matrices are deleted. The master ends the run with its
/// summary: the events, the time and rate, and the tracks that the transport gave up on (stuck
/// in zero-length steps, or ended as loopers in the field), which each worker counts. A run
/// begun after a stop signal takes no event, and one that a stop signal ended says so.
class QuorlRunAction : public G4UserRunAction {
 public:
  QuorlRunAction() = default;
  QuorlRunAction(const QuorlRunAction& src);
  QuorlRunAction& operator=(const QuorlRunAction&) = delete;
  ~QuorlRunAction() override;

  void BeginOfRunAction(const G4Run* run) override;
  void EndOfRunAction(const G4Run* run) override;

  /// After a stop signal (SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM) the calling
  /// thread's run takes no further event; the event in hand is finished.
  static void EndRunOnStopSignal();

 private:
  std::vector<G4RotationMatrix*> usedRmatrix;
  /// Per installed matrix: the volume and the rotation it carried before the run.
  std::vector<std::pair<G4VPhysicalVolume*, G4RotationMatrix*>> fRestore;
  /// On a worker: counts the transport's warnings of abandoned tracks, for the run summary.
  std::unique_ptr<G4VExceptionHandler> fAbandonedTracks;
  std::chrono::steady_clock::time_point fStart;
  static G4Mutex fMutex;

 public:
  /// Tracks abandoned in this run, over every worker.
  static std::atomic<long> fStuckTracks;
  static std::atomic<long> fLoopers;
};

#endif
