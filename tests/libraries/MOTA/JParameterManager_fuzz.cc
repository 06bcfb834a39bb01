// Configuration text from anywhere: reading it either fails with a JException
// or gives parameters that, written out and read again, come back the same.
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mota::JParameterManager first;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    first.ReadConfig(in, "input");
  } catch (const mota::JException&) {
    return 0;
  }
  std::ostringstream written;
  first.WriteConfig(written);
  mota::JParameterManager second;
  std::istringstream again(written.str());
  second.ReadConfig(again, "written");  // a written configuration always reads
  const auto expected = first.GetParameters();
  const auto read_back = second.GetParameters();
  if (expected.size() != read_back.size()) std::abort();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].key != read_back[i].key || expected[i].value != read_back[i].value)
      std::abort();
  }
  return 0;
}
