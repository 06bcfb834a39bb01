#ifndef MOTA_JFATALERROR_H
#define MOTA_JFATALERROR_H

#include <MOTA/JException.h>

#include <string>
#include <utility>

namespace mota {

/// A condition after which the run cannot go on (a missing detector description, calibration
/// table or field map, an input the sources cannot handle), with the exit status the process is
/// to end with. Thrown wherever it is met, a processing thread among them: the application prints
/// the message once, as it is, without the call stack, stops the other threads, closes the files
/// and returns the status from Run, for `main` to end the process with.
class JFatalError : public JException {
 public:
  explicit JFatalError(std::string text, int exit_status = -1)
      : JException(std::move(text)), exit_status_(exit_status) {}
  int GetExitStatus() const { return exit_status_; }

 private:
  int exit_status_;
};

/// The exit status the exception being handled asks for (call it inside a catch block): a
/// JFatalError's own, 1 for any other.
int ExitStatusOfCurrentException();

}  // namespace mota

#endif
