#ifndef G4MTRUNMANAGER_HH
#define G4MTRUNMANAGER_HH

#include <memory>

#include "G4RunManager.hh"

class G4WorkerPool;

/// The master of a multithreaded run: builds the geometry once, then runs each
/// beamOn on real worker threads that share it. The workers start at the first
/// beamOn and are set up once (fields, user actions) for all runs. Events go to whichever worker
/// is free, each seeded by its own number, so the results of an event do not
/// depend on the number of threads.
class G4MTRunManager : public G4RunManager {
 public:
  G4MTRunManager();
  ~G4MTRunManager() override;

  void SetNumberOfThreads(G4int n);
  G4int GetNumberOfThreads() const { return nworkers; }
  void Initialize() override;
  void BeamOn(G4int n_event, const char* macroFile = nullptr, G4int n_select = -1) override;
  /// The master's run takes no further event: the workers finish the events in hand. A worker
  /// that aborts its own run (through its own manager) leaves the others running.
  void AbortRun(G4bool softAbort = false) override;
  static G4MTRunManager* GetMasterRunManager();

 private:
  G4int nworkers = 2;
  std::unique_ptr<G4WorkerPool> fPool;
};

#endif
