#ifndef MOTA_JCALIBRATIONTABLETEXT_H
#define MOTA_JCALIBRATIONTABLETEXT_H

#include <stdexcept>
#include <string>

#include <MOTA/JCalibration.h>
#include <MOTA/JException.h>

namespace mota {

/// A table file that does not follow the calibration-directory format. what() names the file
/// and the line: "<file>, line <n>: <problem>".
class JCalibrationFormatError : public JException {
 public:
  explicit JCalibrationFormatError(const std::string& text) : JException(text) {}
};

/// Largest table file read, bytes: far above any table, small enough to refuse a wrong file.
constexpr std::size_t kMaxCalibrationFileBytes = 64u << 20;

/// Reads the text of one table file (docs/calibration-directory.md). Throws
/// JCalibrationFormatError naming `filename` and the line of the first fault.
JCalibrationTable ParseCalibrationTableText(const std::string& text, const std::string& filename);

/// Writes a table in the same format, so that ParseCalibrationTableText gives it back exactly.
/// One-row tables are written in the key/value layout, others in the column layout. Throws
/// std::invalid_argument when the table has no columns, a column name that is not a plain
/// word, a repeated column name, or a row whose length differs from the columns'.
std::string FormatCalibrationTableText(const JCalibrationTable& table);

}  // namespace mota

#endif  // MOTA_JCALIBRATIONTABLETEXT_H
