#include <MOTA/jerror.h>

namespace mota {

const char* JErrorName(jerror_t code) {
  switch (code) {
    case NOERROR:
      return "NOERROR";
    case UNKNOWN_ERROR:
      return "UNKNOWN_ERROR";
    case MAX_EVENT_PROCESSORS_EXCEEDED:
      return "MAX_EVENT_PROCESSORS_EXCEEDED";
    case ERROR_OPENING_EVENT_SOURCE:
      return "ERROR_OPENING_EVENT_SOURCE";
    case ERROR_CLOSING_EVENT_SOURCE:
      return "ERROR_CLOSING_EVENT_SOURCE";
    case NO_MORE_EVENTS_IN_SOURCE:
      return "NO_MORE_EVENTS_IN_SOURCE";
    case NO_MORE_EVENT_SOURCES:
      return "NO_MORE_EVENT_SOURCES";
    case EVENT_NOT_IN_MEMORY:
      return "EVENT_NOT_IN_MEMORY";
    case EVENT_SOURCE_NOT_OPEN:
      return "EVENT_SOURCE_NOT_OPEN";
    case OBJECT_NOT_AVAILABLE:
      return "OBJECT_NOT_AVAILABLE";
    case DEVENT_OBJECT_DOES_NOT_EXIST:
      return "DEVENT_OBJECT_DOES_NOT_EXIST";
    case MEMORY_ALLOCATION_ERROR:
      return "MEMORY_ALLOCATION_ERROR";
    case RESOURCE_UNAVAILABLE:
      return "RESOURCE_UNAVAILABLE";
    case VALUE_OUT_OF_RANGE:
      return "VALUE_OUT_OF_RANGE";
    case INFINITE_RECURSION:
      return "INFINITE_RECURSION";
    case UNRECOVERABLE_ERROR:
      return "UNRECOVERABLE_ERROR";
    case FILTER_EVENT_OUT:
      return "FILTER_EVENT_OUT";
  }
  return "unknown jerror_t";
}

}  // namespace mota
