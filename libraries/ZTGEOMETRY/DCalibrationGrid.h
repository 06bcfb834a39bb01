// Reading of the regular tables that the field and material maps are made of.
#ifndef ZTGEOMETRY_DCALIBRATIONGRID_H
#define ZTGEOMETRY_DCALIBRATIONGRID_H

#include <array>
#include <string>
#include <vector>

namespace mota {
class JApplication;
class JCalibration;
}  // namespace mota

namespace ztgeometry {

/// Reads the columns `names` of the calibration table `namepath` as numbers, one vector per row
/// in the order of `names`. Returns false, with `error` naming the table and the fault, when
/// the table cannot be read, lacks a column or holds a text that is not a number.
bool ReadNumericColumns(mota::JCalibration& calib, const std::string& namepath,
                        const std::vector<std::string>& names,
                        std::vector<std::vector<double>>& rows, std::string& error);

/// The same for a fixed number of columns.
template <size_t N>
bool ReadNumericColumns(mota::JCalibration& calib, const std::string& namepath,
                        const std::array<const char*, N>& names,
                        std::vector<std::array<double, N>>& rows, std::string& error) {
  std::vector<std::vector<double>> any;
  if (!ReadNumericColumns(calib, namepath, std::vector<std::string>(names.begin(), names.end()),
                          any, error)) {
    return false;
  }
  rows.resize(any.size());
  for (size_t r = 0; r < any.size(); ++r) {
    for (size_t c = 0; c < N; ++c)
      rows[r][c] = any[r][c];
  }
  return true;
}

/// Writes "<map_class>: Error loading <namepath> (<why>)!" on standard error and ends the process
/// with status -1: the maps of the field are needed by every track.
[[noreturn]] void FailToLoadMap(const char* map_class, const std::string& namepath,
                                const std::string& why);

/// The calibration of `run` of the application, or FailToLoadMap.
mota::JCalibration& CalibrationForMap(mota::JApplication* app, unsigned run, const char* map_class,
                                      const std::string& namepath);

}  // namespace ztgeometry

#endif  // ZTGEOMETRY_DCALIBRATIONGRID_H
