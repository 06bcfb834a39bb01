#ifndef MOTA_JEVENT_H
#define MOTA_JEVENT_H

#include <MOTA/jerror.h>

#include <cstdint>
#include <vector>

namespace mota {

class JEventLoop;
class JEventSource;
class JFactory_base;

/// The framework's event record: which source read the event, its numbers,
/// the source's own per-event record (`ref`, opaque to the framework) and the
/// loop that processes it. A source fills it in its GetEvent; the application
/// copies it into the processing loop's own event.
class JEvent {
 public:
  JEventSource* GetJEventSource() const { return source_; }
  uint64_t GetEventNumber() const { return event_number_; }
  int32_t GetRunNumber() const { return run_number_; }
  void* GetRef() const { return ref_; }
  JEventLoop* GetJEventLoop() const { return loop_; }
  /// The source's count of this read (1 for its first event); names the event in progress.
  uint64_t GetID() const { return id_; }
  uint64_t GetStatus() const { return status_; }
  bool GetSequential() const { return sequential_; }

  void SetJEventSource(JEventSource* source) { source_ = source; }
  void SetEventNumber(uint64_t event_number) { event_number_ = event_number; }
  void SetRunNumber(int32_t run_number) { run_number_ = run_number; }
  void SetRef(void* ref) { ref_ = ref; }
  void SetJEventLoop(JEventLoop* loop) { loop_ = loop; }
  void SetID(uint64_t id) { id_ = id; }
  void SetStatus(uint64_t status) { status_ = status; }
  void SetSequential(bool sequential) { sequential_ = sequential; }

  /// Asks the event's source for the objects of `factory` (the source fills
  /// the factory through CopyTo). On NOERROR the factory's objects are appended
  /// to `objects`; any other code of the source is returned unchanged. Throws a
  /// JException "JEvent::GetObjects called when source is NULL" without a source.
  template <class T>
  jerror_t GetObjects(std::vector<const T*>& objects, JFactory_base* factory);

 private:
  JEventSource* source_ = nullptr;
  uint64_t event_number_ = 0;
  int32_t run_number_ = 0;
  void* ref_ = nullptr;
  JEventLoop* loop_ = nullptr;
  uint64_t id_ = 0;
  uint64_t status_ = 0;
  bool sequential_ = false;
};

}  // namespace mota

#endif
