// ProgramProcess: one of the built programs run as a child process, the way a user runs it, so
// that a test sees its exit status, its messages and the files it leaves, also when it is
// interrupted or runs out of room on the disk.
#ifndef TESTS_SUPPORT_PROGRAMPROCESS_H
#define TESTS_SUPPORT_PROGRAMPROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zohm_r {
class ZOHM;
}
namespace zohm_s {
class ZOHM;
}

namespace sample {

/// How the child ended: its exit status, or the signal that ended it, and everything it wrote
/// on its standard output and error streams.
struct ProgramResult {
  bool exited = false;
  int status = -1;    ///< exit status when `exited`
  int signal = 0;     ///< the signal that ended it otherwise
  bool hung = false;  ///< killed after the time allowed
  std::string output;
};

class ProgramProcess {
 public:
  /// Starts `arguments[0]` with the arguments in `folder`. A `file_size_limit` (bytes) above 0
  /// caps every file the child writes, with SIGXFSZ ignored, so that a write beyond the cap
  /// fails as it would on a full disk. The output goes through a pipe, which the cap does not
  /// touch. Each "NAME=VALUE" of `environment` is set in the child's environment.
  ProgramProcess(const std::vector<std::string>& arguments, const std::string& folder,
                 long file_size_limit = 0, const std::vector<std::string>& environment = {});
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  /// Sends `signal` to the child.
  void Send(int signal) const;
  /// Waits at most `seconds` for the child's end (then kills it) and reads its output.
  ProgramResult Wait(double seconds);
  /// True while the child runs.
  bool Running();
  /// Waits at most `seconds` until the child has written `text`; false when it ends or the
  /// time is up first.
  bool WaitForOutput(const std::string& text, double seconds);

 private:
  void Drain(int timeout_ms);
  pid_t pid_ = -1;
  int output_ = -1;
  bool ended_ = false;
  int raw_status_ = 0;
  std::string text_;
};

/// Runs `arguments` in `folder` to its end (at most `seconds`).
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                         double seconds, long file_size_limit = 0,
                         const std::vector<std::string>& environment = {});

/// Waits at most `seconds` until `path` holds at least `bytes`; false when it never does.
bool WaitForFile(const std::string& path, long bytes, double seconds);

/// The records of a simulated-event (schema "s") or summary (schema "r") file: their number,
/// and the error that stopped the reading before a clean end of the stream, if any.
struct StreamReading {
  long records = 0;
  std::string error;
};
/// The simulated-event file's records, each handed to `each` when given.
StreamReading ReadSimulatedEvents(const std::string& path,
                                  const std::function<void(zohm_s::ZOHM&)>& each = {});
/// The summary file's records, each handed to `each` when given (the leading marker too).
StreamReading ReadSummaries(const std::string& path,
                            const std::function<void(zohm_r::ZOHM&)>& each = {});

}  // namespace sample

#endif
