#include <MOTA/JStopSignals.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace mota {

namespace {

struct StopSignal {
  int number;
  const char* first;   // written when it is the first
  const char* repeat;  // written when a job is already stopping
};
#define MOTA_STOP_SIGNAL(name)                                                      \
  StopSignal {                                                                      \
    name, "\n" #name ": finishing the events in hand and closing the files\n",      \
        "\n" #name ": already finishing the events in hand and closing the files\n" \
  }
constexpr StopSignal kStopSignals[] = {MOTA_STOP_SIGNAL(SIGINT),  MOTA_STOP_SIGNAL(SIGTERM),
                                       MOTA_STOP_SIGNAL(SIGHUP),  MOTA_STOP_SIGNAL(SIGUSR1),
                                       MOTA_STOP_SIGNAL(SIGUSR2), MOTA_STOP_SIGNAL(SIGALRM)};
#undef MOTA_STOP_SIGNAL

std::atomic<int> stop_signal{0};  // the first stop signal received; 0 for none
std::atomic<bool> ending{false};  // a stopped scope has gone: the process is ending
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free flag");
static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler may only touch a lock-free flag");

void WriteToStandardError(const char* text) {
  [[maybe_unused]] const auto written = write(STDERR_FILENO, text, std::strlen(text));
}

extern "C" void OnStopSignal(int number) {
  int none = 0;
  const bool first = !ending && stop_signal.compare_exchange_strong(none, number);
  for (const StopSignal& signal : kStopSignals) {
    if (signal.number == number) WriteToStandardError(first ? signal.first : signal.repeat);
  }
}

}  // namespace

JStopSignalScope::JStopSignalScope() {
  static_assert(std::size(kStopSignals) == kSignals);
  stop_signal = 0;
  ending = false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const StopSignal& signal : kStopSignals)
    sigaddset(&action.sa_mask, signal.number);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i].number, &action, &previous_[i]);
}

// A job stopped by a signal goes on ending after its scope (the rest of main, the application's
// and the libraries' teardown, the exit status), so a later signal must still only be noted: the
// handlers stay. A later scope (an application whose reader may start before its run) must not
// take this scope's signal for its own.
JStopSignalScope::~JStopSignalScope() {
  if (stop_signal != 0) {
    ending = true;
  } else {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      sigaction(kStopSignals[i].number, &previous_[i], nullptr);
  }
  stop_signal = 0;
}

int StopSignalReceived() {
  return stop_signal;
}

}  // namespace mota
