// Any bytes as the records of a summary file, read by its event source.
#include "SourceFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string header = zohm_r::ZOHM::DocumentString();
  return source_fuzzing::FuzzOneFile<DEventSourceREST>(header, data, size);
}
