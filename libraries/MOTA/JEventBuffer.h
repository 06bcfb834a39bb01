#ifndef MOTA_JEVENTBUFFER_H
#define MOTA_JEVENTBUFFER_H

#include <MOTA/JEvent.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace mota {

/// The events the reader thread has read ahead for the processing threads.
///
/// A caller may rely on:
///  - at most `capacity` events wait in the buffer; Push waits for room;
///  - Pop hands the events out in the order they were pushed, each once;
///  - an event of a new run is handed out only when every event handed out
///    before it has been reported Done, so that no two runs are ever in
///    processing at the same time;
///  - after Quit, Push and Pop return false at once, also for callers that
///    are waiting; the events not handed out stay for TakeRemaining.
/// Every operation may be called from any thread.
class JEventBuffer {
 public:
  explicit JEventBuffer(size_t capacity = 10) : capacity_(capacity > 0 ? capacity : 1) {}
  JEventBuffer(const JEventBuffer&) = delete;
  JEventBuffer& operator=(const JEventBuffer&) = delete;

  /// Precondition: no event pushed yet.
  void SetCapacity(size_t capacity);
  /// Every event is handed out with this run number (the RUNNUMBER parameter).
  void SetRunNumberOverride(int32_t run);

  /// Waits for room, then takes a copy of `event`; false (nothing taken) after Quit.
  bool Push(const JEvent& event);
  /// Waits for the next event; false when the input has ended and the buffer
  /// is empty, or after Quit.
  bool Pop(JEvent& event);
  /// An event from Pop has been processed.
  void Done();
  /// No more events will be pushed.
  void EndOfInput();
  void Quit();
  bool Quitting() const;
  /// The events never handed out; the buffer is empty afterwards.
  std::deque<JEvent> TakeRemaining();

 private:
  bool NextIsReady() const;  // under mutex_

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // an event, the end of input, a quit, a run drained
  std::condition_variable has_room_;
  std::deque<JEvent> events_;
  size_t capacity_;
  size_t in_flight_ = 0;
  bool input_ended_ = false;
  bool quitting_ = false;
  bool run_known_ = false;
  int32_t current_run_ = 0;
  bool override_run_ = false;
  int32_t override_run_number_ = 0;
};

}  // namespace mota

#endif
