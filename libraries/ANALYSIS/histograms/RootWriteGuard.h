// RootWriteGuard: holds the application's "root" lock for writing for the guard's lifetime, so
// that every ROOT directory change, booking and fill of the histogram actions is serialised
// between the processing threads.
#ifndef ANALYSIS_HISTOGRAMS_ROOTWRITEGUARD_H
#define ANALYSIS_HISTOGRAMS_ROOTWRITEGUARD_H

#include <MOTA/JApplication.h>

class RootWriteGuard {
 public:
  /// Precondition: the process-wide application exists.
  RootWriteGuard() : dApplication(japp) { dApplication->RootWriteLock(); }
  ~RootWriteGuard() { dApplication->RootUnLock(); }
  RootWriteGuard(const RootWriteGuard&) = delete;
  RootWriteGuard& operator=(const RootWriteGuard&) = delete;

 private:
  mota::JApplication* dApplication;
};

#endif  // ANALYSIS_HISTOGRAMS_ROOTWRITEGUARD_H
