#include "ProgramProcess.h"

#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace sample {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Reads records with `Stream` until the stream's clean end.
template <class Stream, class Record>
StreamReading ReadRecords(const std::string& path, const std::function<void(Record&)>& each) {
  StreamReading reading;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reading.error = "cannot open " + path;
    return reading;
  }
  try {
    Stream stream(in);
    while (!in.eof()) {
      Record record;
      stream >> record;
      ++reading.records;
      if (each) each(record);
    }
  } catch (const std::exception& e) {
    reading.error = e.what();
  }
  return reading;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::vector<std::string>& arguments, const std::string& folder,
                               long file_size_limit, const std::vector<std::string>& environment) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("no pipe for the program's output");
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The child's environment, made before the fork: this one's, less the names `environment`
  // sets, then `environment`.
  std::vector<std::string> settings;
  for (char** entry = environ; *entry; ++entry) {
    const std::string setting = *entry;
    const std::string name = setting.substr(0, setting.find('=') + 1);
    bool replaced = false;
    for (const std::string& own : environment)
      replaced = replaced || own.compare(0, name.size(), name) == 0;
    if (!replaced) settings.push_back(setting);
  }
  settings.insert(settings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& setting : settings)
    envp.push_back(setting.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + arguments.at(0));
  if (pid_ == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::signal(SIGINT, SIG_DFL);
    if (file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  output_ = pipe_ends[0];
}

ProgramProcess::~ProgramProcess() {
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

void ProgramProcess::Send(int signal) const {
  if (!ended_) ::kill(pid_, signal);
}

void ProgramProcess::Drain(int timeout_ms) {
  if (output_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  pollfd ready{output_, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  const ssize_t got = ::read(output_, buffer, sizeof buffer);
  if (got > 0) {
    text_.append(buffer, static_cast<size_t>(got));
  } else {
    ::close(output_);
    output_ = -1;
  }
}

bool ProgramProcess::Running() {
  Drain(0);
  if (ended_) return false;
  ended_ = ::waitpid(pid_, &raw_status_, WNOHANG) == pid_;
  return !ended_;
}

bool ProgramProcess::WaitForOutput(const std::string& text, double seconds) {
  const Clock::time_point start = Clock::now();
  while (text_.find(text) == std::string::npos) {
    if (!Running() || SecondsSince(start) > seconds) return false;
    Drain(50);
  }
  return true;
}

ProgramResult ProgramProcess::Wait(double seconds) {
  ProgramResult result;
  const Clock::time_point start = Clock::now();
  while (Running()) {
    if (SecondsSince(start) > seconds) {
      result.hung = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw_status_, 0);
      ended_ = true;
      break;
    }
    Drain(50);
  }
  while (output_ >= 0 && SecondsSince(start) <= seconds + 5)
    Drain(100);
  result.exited = WIFEXITED(raw_status_);
  result.status = result.exited ? WEXITSTATUS(raw_status_) : -1;
  result.signal = WIFSIGNALED(raw_status_) ? WTERMSIG(raw_status_) : 0;
  result.output = text_;
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                         double seconds, long file_size_limit,
                         const std::vector<std::string>& environment) {
  ProgramProcess process(arguments, folder, file_size_limit, environment);
  return process.Wait(seconds);
}

bool WaitForFile(const std::string& path, long bytes, double seconds) {
  const Clock::time_point start = Clock::now();
  while (SecondsSince(start) < seconds) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && status.st_size >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

StreamReading ReadSimulatedEvents(const std::string& path,
                                  const std::function<void(zohm_s::ZOHM&)>& each) {
  return ReadRecords<zohm_s::istream, zohm_s::ZOHM>(path, each);
}

StreamReading ReadSummaries(const std::string& path,
                            const std::function<void(zohm_r::ZOHM&)>& each) {
  return ReadRecords<zohm_r::istream, zohm_r::ZOHM>(path, each);
}

}  // namespace sample
