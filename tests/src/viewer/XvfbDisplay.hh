#ifndef VEXMOOR_TESTS_VIEWER_XVFBDISPLAY_HH
#define VEXMOOR_TESTS_VIEWER_XVFBDISPLAY_HH

// A virtual X server of the test's own, on a free display number, with software OpenGL.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace viewertest {

/// Starts Xvfb on the first display number from 90 on without a lock file and points DISPLAY
/// at it; `available` is false when Xvfb is not installed or does not come up.
class XvfbDisplay {
 public:
  XvfbDisplay() {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) return;
    for (int number = 90; number < 140 && !available_; ++number) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      struct stat info;
      if (::stat(lock.c_str(), &info) == 0) continue;
      name_ = ":" + std::to_string(number);
      pid_ = ::fork();
      if (pid_ == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
      }
      available_ = WaitForSocket(number);
      if (!available_) Stop();
    }
    if (available_) ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~XvfbDisplay() { Stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool available() const { return available_; }
  const std::string& name() const { return name_; }

 private:
  bool WaitForSocket(int number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int attempt = 0; attempt < 100; ++attempt) {
      struct stat info;
      if (::stat(socket.c_str(), &info) == 0) return true;
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string name_;
  pid_t pid_ = -1;
  bool available_ = false;
};

}  // namespace viewertest

#endif
