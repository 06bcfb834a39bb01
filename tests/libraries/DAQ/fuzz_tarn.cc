// Any bytes as a raw file, read by the raw-data source into the objects of every raw-data type.
#include "RawFileFuzzing.h"

#include <DAQ/DAQ_init.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return raw_fuzzing::FuzzRawFile(data, size, {}, [](mota::JEventLoop& loop) { DAQ_init(&loop); });
}
