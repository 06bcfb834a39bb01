#ifndef MOTA_JSTOPSIGNALS_H
#define MOTA_JSTOPSIGNALS_H

#include <signal.h>

namespace mota {

/// While it stands, the signals that stop a job (SIGINT from a terminal; SIGTERM, SIGHUP,
/// SIGUSR1, SIGUSR2 and SIGALRM as batch schedulers send them before the end of a job's time)
/// do not end the process: the first is kept (see
/// StopSignalReceived), so that the job finishes the events in hand, closes its files whole
/// and ends with status 128 + the signal's number; each one writes a line on the standard
/// error stream, and a later one is only noted, since ending the process while the files are
/// being closed would leave them unreadable. The handlers in place before it come back when it
/// goes, unless a stop signal came: the process is then ending, and a later signal is only noted
/// until it has. The record starts again at 0 with each scope. One scope at a time; not
/// copyable.
class JStopSignalScope {
 public:
  JStopSignalScope();
  ~JStopSignalScope();
  JStopSignalScope(const JStopSignalScope&) = delete;
  JStopSignalScope& operator=(const JStopSignalScope&) = delete;

 private:
  static constexpr int kSignals = 6;
  struct sigaction previous_[kSignals] {};
};

/// The first stop signal received while a scope stands; 0 for none. Safe from any thread.
int StopSignalReceived();

}  // namespace mota

#endif
