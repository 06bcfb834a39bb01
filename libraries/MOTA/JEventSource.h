#ifndef MOTA_JEVENTSOURCE_H
#define MOTA_JEVENTSOURCE_H

#include <MOTA/JEvent.h>
#include <MOTA/jerror.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace mota {

class JFactory_base;

/// Base of every event source.
///
/// A concrete source supplies `GetEvent` (fill the event, or answer
/// NO_MORE_EVENTS_IN_SOURCE, or EVENT_SOURCE_NOT_OPEN when it could not open
/// its input), and may supply `FreeEvent` (release the per-event record) and
/// `GetObjects` (hand the factory its objects with CopyTo and answer NOERROR,
/// or OBJECT_NOT_AVAILABLE to let the factory run its own algorithm).
///
/// Threads: GetEvent is called by the application's reader thread alone, one
/// read at a time and with no framework lock held; FreeEvent and GetObjects
/// are called by the processing threads, several at once. A source guards the
/// state those share with `LockRead`/`UnlockRead`. The application keeps a
/// source alive until every event it read has been freed.
class JEventSource {
 public:
  explicit JEventSource(const char* source_name);
  JEventSource(const JEventSource&) = delete;
  JEventSource& operator=(const JEventSource&) = delete;
  virtual ~JEventSource();

  static const char* static_className() { return "JEventSource"; }
  virtual const char* className() { return static_className(); }

  virtual jerror_t GetEvent(JEvent& event) = 0;
  virtual void FreeEvent(JEvent& /*event*/) {}
  virtual jerror_t GetObjects(JEvent& /*event*/, JFactory_base* /*factory*/) {
    return OBJECT_NOT_AVAILABLE;
  }

  const char* GetSourceName() const { return source_name.c_str(); }
  void LockRead() { read_mutex.lock(); }
  void UnlockRead() { read_mutex.unlock(); }

  /// The framework's read step: counts the call, gives the event that count as
  /// its identifier, records it as in progress, then calls GetEvent (no lock held).
  jerror_t ReadEvent(JEvent& event);
  /// The framework's release step: the event leaves the in-progress set, then FreeEvent runs.
  void ReleaseEvent(JEvent& event);
  /// The number of events read and not yet released.
  size_t NumberInProgress() const;
  /// Whether the application has finished reading from this source.
  bool IsDoneReading() const { return done_reading; }
  void SetDoneReading() { done_reading = true; }

 protected:
  std::string source_name;
  /// Events handed out; kept by the concrete source.
  int Nevents_read = 0;
  std::mutex read_mutex;

 private:
  mutable std::mutex in_progress_mutex;
  std::unordered_set<uint64_t> in_progress;
  uint64_t Ncalls_to_GetEvent = 0;
  std::atomic<bool> done_reading{false};
};

}  // namespace mota

#endif
