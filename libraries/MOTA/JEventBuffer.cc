#include <MOTA/JEventBuffer.h>

namespace mota {

void JEventBuffer::SetCapacity(size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  capacity_ = capacity > 0 ? capacity : 1;
}

void JEventBuffer::SetRunNumberOverride(int32_t run) {
  std::lock_guard<std::mutex> lock(mutex_);
  override_run_ = true;
  override_run_number_ = run;
}

bool JEventBuffer::Push(const JEvent& event) {
  std::unique_lock<std::mutex> lock(mutex_);
  has_room_.wait(lock, [this] { return events_.size() < capacity_ || quitting_; });
  if (quitting_) return false;
  events_.push_back(event);
  if (override_run_) events_.back().SetRunNumber(override_run_number_);
  lock.unlock();
  changed_.notify_one();
  return true;
}

bool JEventBuffer::NextIsReady() const {
  if (events_.empty()) return false;
  const int32_t run = events_.front().GetRunNumber();
  return !run_known_ || run == current_run_ || in_flight_ == 0;
}

bool JEventBuffer::Pop(JEvent& event) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock,
                [this] { return quitting_ || NextIsReady() || (input_ended_ && events_.empty()); });
  if (quitting_ || events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  current_run_ = event.GetRunNumber();
  run_known_ = true;
  ++in_flight_;
  lock.unlock();
  has_room_.notify_one();
  return true;
}

void JEventBuffer::Done() {
  bool drained = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    drained = --in_flight_ == 0;
  }
  // Threads may wait for the run before to drain.
  if (drained) changed_.notify_all();
}

void JEventBuffer::EndOfInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ended_ = true;
  }
  changed_.notify_all();
}

void JEventBuffer::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  has_room_.notify_all();
}

bool JEventBuffer::Quitting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quitting_;
}

std::deque<JEvent> JEventBuffer::TakeRemaining() {
  std::deque<JEvent> remaining;
  std::lock_guard<std::mutex> lock(mutex_);
  remaining.swap(events_);
  return remaining;
}

}  // namespace mota
