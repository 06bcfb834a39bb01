// Hands an event that a source has just read to a loop, as the framework's processing thread
// does, for tests and fuzzers that drive a source and a loop themselves.
#ifndef TESTS_MOTA_LOADEVENT_H
#define TESTS_MOTA_LOADEVENT_H

#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>

namespace mota::test_support {

/// Makes `event`, just read from `source`, the current event of `loop`.
inline void LoadEvent(JEventLoop& loop, JEventSource& source, const JEvent& event) {
  JEvent& current = loop.GetJEvent();
  current.SetJEventSource(&source);
  current.SetRef(event.GetRef());
  current.SetRunNumber(event.GetRunNumber());
  current.SetEventNumber(event.GetEventNumber());
  loop.PrepareForEvent();
}

}  // namespace mota::test_support

#endif  // TESTS_MOTA_LOADEVENT_H
