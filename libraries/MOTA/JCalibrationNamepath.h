#ifndef MOTA_JCALIBRATIONNAMEPATH_H
#define MOTA_JCALIBRATIONNAMEPATH_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mota {

/// A calibration table name path split into the table's path and the run and tag it asks for:
/// "CDC/wire_gains", "/CDC/wire_gains" (the same table), "PHOTON_BEAM/endpoint_energy:30000",
/// "PHOTON_BEAM/endpoint_energy:30000:mc", "CDC/cdc_drift_table::NoBField".
/// After a successful Parse a caller may rely on:
///  - `components` is non-empty and no component is empty, "." or "..", nor holds '/', '@',
///    '\\' or a control character, so that the path names a file below any directory;
///  - `tag` is absent when none is asked (no suffix, or an empty one: the context's tag then
///    holds), empty when "default" is asked (the untagged tables, whatever the context), else
///    made of letters, digits, '_', '-' and '.'.
struct JCalibrationNamepath {
  std::vector<std::string> components;
  std::optional<int32_t> run;
  std::optional<std::string> tag;

  /// Parses `text`; on failure returns nothing and sets `error` to the reason.
  static std::optional<JCalibrationNamepath> Parse(const std::string& text, std::string& error);
  /// The table's path, components joined with '/', without a leading slash.
  std::string Path() const;
};

/// True when `path` is `folder` or lies below it; both must be canonical (absolute, without
/// links, "." or ".."). The test that keeps calibration and geometry files inside their folder.
bool IsWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

/// The tag that a calibration context asks for: "" for "default" or an empty context, NAME for
/// "variation=NAME" or a bare NAME; nothing when the context is none of these.
std::optional<std::string> CalibrationTagOfContext(const std::string& context);

/// True when `tag` may name a tag: letters, digits, '_', '-', '.', not empty, at most 255.
bool IsValidCalibrationTag(const std::string& tag);

}  // namespace mota

#endif  // MOTA_JCALIBRATIONNAMEPATH_H
