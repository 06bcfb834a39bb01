// Fixtures of the detector-service tests: the default calibration directory of the build, the
// shipped description, and small directories and descriptions written for one test.
#ifndef TESTS_ZTGEOMETRY_SERVICESTESTKIT_H
#define TESTS_ZTGEOMETRY_SERVICESTESTKIT_H

#include <MOTA/JCalibrationFile.h>
#include <MOTA/JGeometryXML.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace services_test {

inline std::string DefaultCalibURL() {
  return std::string("file://") + VEXMOOR_CALIB_DIR;
}
inline std::string DetectorURL() {
  return std::string("xmlfile://") + VEXMOOR_SOURCE_DIR + "/data/detector/main.xml";
}

inline std::unique_ptr<mota::JCalibrationFile> DefaultCalibration(
    const std::string& context = "default") {
  return std::make_unique<mota::JCalibrationFile>(DefaultCalibURL(), 1, context);
}

/// A folder of its own under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ztgeometry-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes `text` into the file `relative` (folders made as needed); returns its path.
  std::string Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace services_test

#endif  // TESTS_ZTGEOMETRY_SERVICESTESTKIT_H
