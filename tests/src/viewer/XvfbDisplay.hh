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

/// Starts Xvfb on a display number that the server picks itself among the free ones (so that
/// tests running side by side never share one) and points DISPLAY at it; `available` is false
/// when Xvfb is not installed or does not come up.
class XvfbDisplay {
 public:
  XvfbDisplay() {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) return;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string fd = std::to_string(pipe_fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    const int number = ReadDisplayNumber(pipe_fds[0]);
    ::close(pipe_fds[0]);
    if (number >= 0) {
      name_ = ":" + std::to_string(number);
      available_ = WaitForSocket(number);
    }
    if (!available_) {
      Stop();
      return;
    }
    ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~XvfbDisplay() { Stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool available() const { return available_; }
  const std::string& name() const { return name_; }

 private:
  /// The number the server writes, as a line, once it listens; -1 when it ends first or takes
  /// more than 10 s.
  int ReadDisplayNumber(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < end) {
      char c;
      const ssize_t got = ::read(fd, &c, 1);
      if (got == 1) {
        if (c == '\n') break;
        text += c;
        continue;
      }
      if (got == 0) break;  // the server closed the pipe without a number: it did not start
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(text.c_str());
  }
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
