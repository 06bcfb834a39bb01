#ifndef MOTA_JCALIBRATIONFILE_H
#define MOTA_JCALIBRATIONFILE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <MOTA/JCalibration.h>
#include <MOTA/JCalibrationGenerator.h>

namespace mota {

/// The "file://<directory>" backend: a calibration directory with one plain-text file per table
/// (format in docs/calibration-directory.md). A caller may rely on:
///  - a name path never reaches outside the directory (no "..", no absolute path, no symbolic
///    link that leads out); such a path is a failed read;
///  - a malformed table fails its read with a message naming the file and the line;
///  - each table is parsed once and then served from a cache; reads are thread-safe.
/// The constructor throws when the URL is not "file://" or the directory does not exist.
class JCalibrationFile : public JCalibration {
 public:
  JCalibrationFile(std::string url, int32_t run, std::string context = "default");
  ~JCalibrationFile() override;

  const char* className() override { return "JCalibrationFile"; }

  bool GetCalib(std::string namepath, std::map<std::string, std::string>& svals,
                uint64_t event_number = 0) override;
  bool GetCalib(std::string namepath, std::vector<std::string>& svals,
                uint64_t event_number = 0) override;
  bool GetCalib(std::string namepath, std::vector<std::map<std::string, std::string>>& svals,
                uint64_t event_number = 0) override;
  bool GetCalib(std::string namepath, std::vector<std::vector<std::string>>& svals,
                uint64_t event_number = 0) override;
  bool GetCalibTable(std::string namepath, JCalibrationTable& table,
                     uint64_t event_number = 0) override;
  void GetListOfNamepaths(std::vector<std::string>& namepaths) override;

  /// The calibration directory, absolute and without symbolic links.
  const std::string& GetDirectory() const;

 private:
  /// Records the read and gives the table (null when the read fails) and its file.
  std::shared_ptr<const JCalibrationTable> Serve(const std::string& namepath, std::string& file);

  class Impl;
  std::unique_ptr<Impl> impl_;
};

/// Generator of JCalibrationFile objects for "file://" URLs.
class JCalibrationGeneratorFile : public JCalibrationGenerator {
 public:
  const char* Description() override { return "Calibration directory (file://)"; }
  double CheckOpenable(std::string url, int32_t run, std::string context) override;
  JCalibration* MakeJCalibration(std::string url, int32_t run, std::string context) override;
};

}  // namespace mota

#endif  // MOTA_JCALIBRATIONFILE_H
