#include <MOTA/JStreamLog.h>

#include <ctime>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace mota {

namespace {

std::atomic<uint64_t> next_serial{1};

// One mutex for every log: lines of jout and jerr do not interleave either.
// Never destroyed: destructors of static objects may log at exit.
std::mutex& OutputMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

// The serials of the logs that exist, and a count of the logs destroyed so far. Never
// destroyed: the static logs end at exit.
std::mutex& LiveMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

std::unordered_set<uint64_t>& LiveSerials() {
  static std::unordered_set<uint64_t>& serials = *new std::unordered_set<uint64_t>;
  return serials;
}

std::atomic<uint64_t> logs_destroyed{0};

// A thread's pending lines and formatting streams, one of each per log. At
// exit a thread's own state is destroyed before the static objects are, whose
// destructors may still log: they then share one pending line under a lock.
// The state of a destroyed log is dropped when the thread next looks its logs
// up, so that a program which makes a log per file or per job keeps no more
// state than it has logs.
struct ThreadLogState {
  std::unordered_map<uint64_t, std::string> pending;
  std::unordered_map<uint64_t, std::unique_ptr<std::ostream>> streams;
  uint64_t destroyed_seen = 0;
  ~ThreadLogState();
};

thread_local bool thread_state_gone = false;  // trivially destructible: readable to the end

ThreadLogState::~ThreadLogState() {
  thread_state_gone = true;
}

template <class Map>
void DropDestroyed(Map& map, const std::unordered_set<uint64_t>& live) {
  for (auto it = map.begin(); it != map.end();)
    it = live.count(it->first) != 0 ? std::next(it) : map.erase(it);
}

ThreadLogState& ThreadState() {
  thread_local ThreadLogState state;
  const uint64_t destroyed = logs_destroyed.load(std::memory_order_acquire);
  if (destroyed != state.destroyed_seen) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    DropDestroyed(state.pending, LiveSerials());
    DropDestroyed(state.streams, LiveSerials());
    state.destroyed_seen = destroyed;
  }
  return state;
}

std::mutex& LateLineMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

std::string& LateLine() {
  static std::string& line = *new std::string;
  return line;
}

// Small numbers name the threads in thread stamps, in the order they first log.
int ThreadNumber() {
  static std::atomic<int> next_thread{0};
  thread_local const int number = next_thread++;
  return number;
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S ", &local);
  return text;
}

}  // namespace

JStreamLogBuffer::JStreamLogBuffer(std::ostream& sink, std::string tag)
    : serial_(next_serial++), sink_(&sink), tag_(std::move(tag)) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSerials().insert(serial_);
}

JStreamLogBuffer::~JStreamLogBuffer() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSerials().erase(serial_);
  logs_destroyed.fetch_add(1, std::memory_order_release);
}

void JStreamLogBuffer::SetTag(std::string tag) {
  std::lock_guard<std::mutex> lock(tag_mutex_);
  tag_ = std::move(tag);
}

std::string JStreamLogBuffer::GetTag() const {
  std::lock_guard<std::mutex> lock(tag_mutex_);
  return tag_;
}

std::string& JStreamLogBuffer::PendingLine() {
  thread_local uint64_t last_serial = 0;
  thread_local std::string* last_line = nullptr;
  if (last_serial != serial_) {
    last_line = &ThreadState().pending[serial_];
    last_serial = serial_;
  }
  return *last_line;
}

void JStreamLogBuffer::Append(const char* s, std::streamsize n) {
  if (thread_state_gone) {
    std::lock_guard<std::mutex> lock(LateLineMutex());
    AppendTo(LateLine(), s, n);
    return;
  }
  AppendTo(PendingLine(), s, n);
}

void JStreamLogBuffer::AppendTo(std::string& line, const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] == '\n') {
      Emit(line);
      line.clear();
    } else {
      line.push_back(s[i]);
    }
  }
}

JStreamLogBuffer::int_type JStreamLogBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  Append(&ch, 1);
  return c;
}

std::streamsize JStreamLogBuffer::xsputn(const char* s, std::streamsize n) {
  Append(s, n);
  return n;
}

void JStreamLogBuffer::Emit(const std::string& line) {
  std::string text;
  if (timestamp_) text += TimeStamp();
  if (threadstamp_) text += "[thread " + std::to_string(ThreadNumber()) + "] ";
  text += GetTag();
  text += line;
  text += '\n';
  std::lock_guard<std::mutex> lock(OutputMutex());
  sink_->write(text.data(), static_cast<std::streamsize>(text.size()));
  sink_->flush();
}

JStreamLog::JStreamLog(std::ostream& os, const std::string& tag)
    : std::ostream(nullptr), buffer_(os, tag) {
  rdbuf(&buffer_);
}

JStreamLog::~JStreamLog() {
  rdbuf(nullptr);
}

std::ostream& JStreamLog::ThreadStream() {
  if (thread_state_gone) return *this;
  auto& stream = ThreadState().streams[buffer_.Serial()];
  if (!stream) stream = std::make_unique<std::ostream>(&buffer_);
  return *stream;
}

}  // namespace mota

std::ostream& endMsg(std::ostream& os) {
  os.put('\n');
  return os.flush();
}

// Constructed before the ordinary globals of every other file, so that their
// initialisers may already log.
__attribute__((init_priority(101))) mota::JStreamLog jout(std::cout, "MOTA >>");
__attribute__((init_priority(101))) mota::JStreamLog jerr(std::cerr, "MOTA ERROR>>");
