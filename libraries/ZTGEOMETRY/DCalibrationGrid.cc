#include <MOTA/JFatalError.h>
#include <ZTGEOMETRY/DCalibrationGrid.h>

#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace ztgeometry {

namespace {

/// A map's text as a plain decimal number, nothing around it, by the standard library's
/// correctly rounded conversion: the value the calibration's reader gives it, without a stream.
/// Any other text (blanks, a plus sign, nan, inf, a value beyond the normal doubles) is left to
/// that reader, which decides whether it is a number at all.
bool ReadPlainDecimal(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  return fault == std::errc() && stop == end && (value == 0.0 || std::isnormal(value));
}

}  // namespace

bool ReadNumericColumns(mota::JCalibration& calib, const std::string& namepath,
                        const std::vector<std::string>& names,
                        std::vector<std::vector<double>>& rows, std::string& error) {
  rows.clear();
  mota::JCalibrationTable table;
  if (calib.GetCalibTable(namepath, table)) {
    error = "cannot read the calibration table \"" + namepath + "\"";
    return false;
  }
  std::vector<size_t> index;
  for (const auto& name : names) {
    const auto found = std::find(table.columns.begin(), table.columns.end(), name);
    if (found == table.columns.end()) {
      error = "the calibration table \"" + namepath + "\" has no column \"" + name + "\"";
      return false;
    }
    index.push_back(static_cast<size_t>(found - table.columns.begin()));
  }
  mota::JCalibrationValueReader reader;
  rows.assign(table.rows.size(), std::vector<double>(names.size()));
  for (size_t r = 0; r < table.rows.size(); ++r) {
    for (size_t c = 0; c < names.size(); ++c) {
      const std::string& text = table.rows[r][index[c]];
      if (!ReadPlainDecimal(text, rows[r][c]) && !reader.Read(text, rows[r][c])) {
        error = "the calibration table \"" + namepath + "\", row " + std::to_string(r + 1) +
                ", column \"" + names[c] + "\": \"" + text + "\" is not a number";
        rows.clear();
        return false;
      }
    }
  }
  return true;
}

void FailToLoadMap(const char* map_class, const std::string& namepath, const std::string& why) {
  throw mota::JFatalError(std::string(map_class) + ": Error loading " + namepath + " (" + why +
                          ")!");
}

mota::JCalibration& CalibrationForMap(mota::JApplication* app, unsigned run, const char* map_class,
                                      const std::string& namepath) {
  mota::JCalibration* calib = app ? app->GetJCalibration(run) : nullptr;
  if (!calib) FailToLoadMap(map_class, namepath, "no calibration for run " + std::to_string(run));
  return *calib;
}

}  // namespace ztgeometry
