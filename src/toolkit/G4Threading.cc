#include "G4Threading.hh"

#include <atomic>

namespace {
G4ThreadLocal G4int gThreadId = -1;
std::atomic<bool> gMultithreaded{false};
}  // namespace

G4int G4Threading::G4GetThreadId() {
  return gThreadId;
}
G4bool G4Threading::IsMasterThread() {
  return gThreadId < 0;
}
G4bool G4Threading::IsWorkerThread() {
  return gThreadId >= 0;
}
void G4Threading::G4SetThreadId(G4int id) {
  gThreadId = id;
}
G4bool G4Threading::IsMultithreadedApplication() {
  return gMultithreaded.load();
}
void G4Threading::SetMultithreadedApplication(G4bool value) {
  gMultithreaded.store(value);
}
