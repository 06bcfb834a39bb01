// Any text either fails with a format error or gives a table that is written and read back
// unchanged, and whose every cell converts to each type a caller asks for, or is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include <MOTA/JCalibrationTableText.h>

namespace {

/// Each cell through the typed reads of the calibration access.
void ReadEveryCell(const mota::JCalibrationTable& table) {
  mota::JCalibrationValueReader reader;
  for (const auto& row : table.rows) {
    for (const std::string& cell : row) {
      double real = 0;
      float single = 0;
      int integer = 0;
      unsigned int count = 0;
      long long wide = 0;
      reader.Read(cell, real);
      reader.Read(cell, single);
      reader.Read(cell, integer);
      reader.Read(cell, count);
      reader.Read(cell, wide);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  mota::JCalibrationTable table;
  try {
    table = mota::ParseCalibrationTableText(text, "fuzz");
  } catch (const mota::JCalibrationFormatError&) {
    return 0;
  }
  mota::JCalibrationTable again =
      mota::ParseCalibrationTableText(mota::FormatCalibrationTableText(table), "written");
  if (again.columns != table.columns || again.rows != table.rows) __builtin_trap();
  ReadEveryCell(table);
  return 0;
}
