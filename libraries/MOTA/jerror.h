// Result codes of the framework's operations and of every factory, processor
// and event source step. The numbers are part of the interface (the scripting
// module exposes them): never renumber.
#ifndef MOTA_JERROR_H
#define MOTA_JERROR_H

typedef enum {
  NOERROR = 0,
  UNKNOWN_ERROR = -1000,
  MAX_EVENT_PROCESSORS_EXCEEDED = -999,
  ERROR_OPENING_EVENT_SOURCE = -998,
  ERROR_CLOSING_EVENT_SOURCE = -997,
  NO_MORE_EVENTS_IN_SOURCE = -996,
  NO_MORE_EVENT_SOURCES = -995,
  EVENT_NOT_IN_MEMORY = -994,
  EVENT_SOURCE_NOT_OPEN = -993,
  OBJECT_NOT_AVAILABLE = -992,
  DEVENT_OBJECT_DOES_NOT_EXIST = -991,
  MEMORY_ALLOCATION_ERROR = -990,
  RESOURCE_UNAVAILABLE = -989,
  VALUE_OUT_OF_RANGE = -988,
  INFINITE_RECURSION = -987,
  UNRECOVERABLE_ERROR = -986,
  FILTER_EVENT_OUT = -985
} jerror_t;

#ifdef __cplusplus
namespace mota {
/// The name of a result code ("NO_MORE_EVENTS_IN_SOURCE"); "unknown jerror_t" for another value.
const char* JErrorName(jerror_t code);
}  // namespace mota
#endif

#endif
