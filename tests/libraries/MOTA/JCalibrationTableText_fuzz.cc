// Any text either fails with a format error or gives a table that is written and read back
// unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include <MOTA/JCalibrationTableText.h>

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
  return 0;
}
