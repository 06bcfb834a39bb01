// Any text either parses into a query or is refused with a reason; nothing else happens.
#include <cstddef>
#include <cstdint>
#include <string>

#include <MOTA/JGeometryQuery.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto query = mota::JGeometryQuery::Parse(text, error);
  if (!query && error.empty()) __builtin_trap();
  if (query && query->path.empty()) __builtin_trap();
  return 0;
}
