// Any bytes as a raw file, read by the raw-data source and turned into digitised hits of every
// detector by a translation table that names crates of every module type.
#include "../DAQ/RawFileFuzzing.h"
#include "TTabTestKit.h"

#include <DAQ/DAQ_init.h>
#include <MOTA/JFactory.h>
#include <TTAB/DDigiHitTypes.h>
#include <TTAB/TTAB_init.h>

#include <fstream>

namespace {

/// The table's file, a map that renames crate 71 to the table's 31, and the options that point
/// the translation at them.
std::vector<std::string> TableOptions() {
  const std::string table = raw_fuzzing::ScratchFile("translation-fuzz");
  std::ofstream(table) << ttab_test::Wrap(ttab_test::kEventTable);
  const std::string crates = raw_fuzzing::ScratchFile("rocid-fuzz");
  std::ofstream(crates) << "71 31\n";
  return {"-PTT:XML_FILENAME=" + table, "-PTT:ROCID_MAP_FILENAME=" + crates};
}

void AddFactories(mota::JEventLoop& loop) {
  DAQ_init(&loop);
  TTAB_init(&loop);
  DDigiHitTypes::ForEach([&loop](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    loop.AddFactory(new mota::JFactory<T>());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> options = TableOptions();
  return raw_fuzzing::FuzzRawFile(data, size, options, AddFactories);
}
