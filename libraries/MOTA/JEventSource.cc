#include <MOTA/JEventSource.h>
#include <MOTA/JStreamLog.h>

namespace mota {

JEventSource::JEventSource(const char* name) : source_name(name ? name : "") {}

JEventSource::~JEventSource() = default;

jerror_t JEventSource::ReadEvent(JEvent& event) {
  {
    std::lock_guard<std::mutex> lock(in_progress_mutex);
    ++Ncalls_to_GetEvent;
    event.SetID(Ncalls_to_GetEvent);
    in_progress.insert(Ncalls_to_GetEvent);
  }
  event.SetJEventSource(this);
  jerror_t result = NOERROR;
  try {
    result = GetEvent(event);
  } catch (...) {
    std::lock_guard<std::mutex> lock(in_progress_mutex);
    in_progress.erase(event.GetID());
    throw;
  }
  if (result == NO_MORE_EVENTS_IN_SOURCE || result == EVENT_SOURCE_NOT_OPEN) {
    // Nothing was read: the identifier is not in progress.
    std::lock_guard<std::mutex> lock(in_progress_mutex);
    in_progress.erase(event.GetID());
  }
  return result;
}

void JEventSource::ReleaseEvent(JEvent& event) {
  bool listed = false;
  {
    std::lock_guard<std::mutex> lock(in_progress_mutex);
    listed = in_progress.erase(event.GetID()) != 0;
  }
  if (!listed) {
    jerr << " FreeEvent called for event not listed for this source!!! " << event.GetID() << endMsg;
  }
  FreeEvent(event);
}

size_t JEventSource::NumberInProgress() const {
  std::lock_guard<std::mutex> lock(in_progress_mutex);
  return in_progress.size();
}

}  // namespace mota
