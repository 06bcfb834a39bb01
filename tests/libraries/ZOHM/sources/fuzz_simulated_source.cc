// Any bytes as the records of a simulated-event file, read by its event source.
#include "SourceFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string header = zohm_s::ZOHM::DocumentString();
  return source_fuzzing::FuzzOneFile<DEventSourceZOHM>(header, data, size);
}
