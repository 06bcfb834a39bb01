// Fuzzes the ZOHM readers. The first byte picks the schema; the rest are the
// records behind that schema's own header, so that the fuzzer spends its time on
// the records (for the fourth choice, the rest is the whole stream, header included).

#include <ZOHM/zohm_mc_s.hpp>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace {

template <class Istream, class Record>
void ReadAll(const std::string& bytes) {
  std::istringstream in(bytes);
  try {
    Istream stream(in);
    for (int records = 0; in.good() && records < 64; ++records) {
      Record record;
      stream >> record;
    }
  } catch (const std::exception&) {
    // A clear error is the expected answer to damaged input.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ReadAll<zohm_s::istream, zohm_s::ZOHM>(zohm_s::ZOHM::DocumentString() + rest);
      break;
    case 1:
      ReadAll<zohm_r::istream, zohm_r::ZOHM>(zohm_r::ZOHM::DocumentString() + rest);
      break;
    case 2:
      ReadAll<zohm_mc_s::istream, zohm_mc_s::ZOHM>(zohm_mc_s::ZOHM::DocumentString() + rest);
      break;
    default:
      ReadAll<zohm_s::istream, zohm_s::ZOHM>(rest);
  }
  return 0;
}
