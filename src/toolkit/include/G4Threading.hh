#ifndef G4THREADING_HH
#define G4THREADING_HH

#include <mutex>
#include <thread>

#include "G4Types.hh"

using G4Mutex = std::mutex;
using G4RecursiveMutex = std::recursive_mutex;
using G4Thread = std::thread;
#define G4MUTEX_INITIALIZER \
  {}

namespace G4Threading {
/// -1 on the master (and any thread the layer did not start), 0..N-1 on workers.
G4int G4GetThreadId();
G4bool IsMasterThread();
G4bool IsWorkerThread();
void G4SetThreadId(G4int id);
G4bool IsMultithreadedApplication();
void SetMultithreadedApplication(G4bool value);
}  // namespace G4Threading

#endif
