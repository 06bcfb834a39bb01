#ifndef MOTA_JCALIBRATION_H
#define MOTA_JCALIBRATION_H

#include <cstdint>
#include <locale>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace mota {

/// One calibration table in its logical form: named columns and rows of texts.
/// Every row has exactly `columns.size()` values.
struct JCalibrationTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

/// Reads one calibration text into a value by stream extraction. The whole text must be
/// consumed (blanks around it are allowed); "nan", "inf" and "-inf" read as such into floating
/// types, a minus sign is refused for unsigned types, and std::string takes the text as it is.
/// Returns false when the text does not convert; `value` is then unspecified.
template <class T>
bool ParseCalibrationValue(const std::string& text, T& value);

/// The same conversion, reusing one stream for the many values of a table.
class JCalibrationValueReader {
 public:
  JCalibrationValueReader() { in_.imbue(std::locale::classic()); }
  template <class T>
  bool Read(const std::string& text, T& value);

 private:
  std::istringstream in_;
};

/// Calibration constants of one run and context, read by table name path ("CDC/wire_gains" or
/// "/CDC/wire_gains" alike). A backend supplies the four text reads; the typed `Get` forms
/// convert them. A caller may rely on:
///  - every read returns true on FAILURE and false on success, and empties its container first
///    (a failed read leaves it empty);
///  - a text that does not convert fails the whole read with a message naming the table, row
///    and column;
///  - one object is shared by every thread: all public operations are thread-safe;
///  - every table read is recorded (in order of first access) for GetAccessedNamepaths and
///    DumpCalibrationsToFiles.
/// A name path may carry a suffix ":run", ":run:tag" or "::tag" asking for the table valid for
/// that run and tag instead of the object's own run and context.
class JCalibration {
 public:
  JCalibration(std::string url, int32_t run, std::string context = "default");
  virtual ~JCalibration();
  JCalibration(const JCalibration&) = delete;
  JCalibration& operator=(const JCalibration&) = delete;

  virtual const char* className() { return "JCalibration"; }

  /// Backend reads of a table's texts. Map: the columns of a one-row table, name -> value.
  /// List: every value, row after row. Rows: one inner list per row. Keyed rows: one map
  /// column name -> value per row.
  virtual bool GetCalib(std::string namepath, std::map<std::string, std::string>& svals,
                        uint64_t event_number = 0) = 0;
  virtual bool GetCalib(std::string namepath, std::vector<std::string>& svals,
                        uint64_t event_number = 0) = 0;
  virtual bool GetCalib(std::string namepath,
                        std::vector<std::map<std::string, std::string>>& svals,
                        uint64_t event_number = 0) = 0;
  virtual bool GetCalib(std::string namepath, std::vector<std::vector<std::string>>& svals,
                        uint64_t event_number = 0) = 0;
  /// Every table name path the backend can serve, sorted, without a leading slash.
  virtual void GetListOfNamepaths(std::vector<std::string>& namepaths) = 0;
  /// The whole table with its column names in their order; true on failure. The default builds
  /// it from the keyed-rows read (columns then in sorted order); a backend that keeps the
  /// column order overrides it.
  virtual bool GetCalibTable(std::string namepath, JCalibrationTable& table,
                             uint64_t event_number = 0);

  template <class T>
  bool Get(std::string namepath, std::map<std::string, T>& vals, uint64_t event_number = 0);
  template <class T>
  bool Get(std::string namepath, std::vector<T>& vals, uint64_t event_number = 0);
  template <class T>
  bool Get(std::string namepath, std::vector<std::vector<T>>& vals, uint64_t event_number = 0);
  template <class T>
  bool Get(std::string namepath, std::vector<std::map<std::string, T>>& vals,
           uint64_t event_number = 0);

  /// The rows of a table that its reader cannot do without: as Get, but a table that cannot be
  /// read, or has fewer than `least_rows` rows, throws a JException naming the table, the run
  /// and the calibration's URL, instead of leaving the reader to run on defaults.
  template <class T>
  void GetRequired(const std::string& namepath, std::vector<std::map<std::string, T>>& rows,
                   std::size_t least_rows);
  /// The values of a one-row table, each of `keys` required, as above.
  template <class T>
  void GetRequired(const std::string& namepath, std::map<std::string, T>& values,
                   const std::vector<std::string>& keys);

  /// Event numbers within the run at which the constants change. No backend knows any: the list
  /// stays empty; kept for the factories' rule of running brun again at a boundary.
  void RetrieveEventBoundaries();
  void GetEventBoundaries(std::vector<uint64_t>& boundaries);

  int32_t GetRun() const { return run_number_; }
  int32_t GetRunMin() const { return run_min_; }
  int32_t GetRunMax() const { return run_max_; }
  const std::string& GetContext() const { return context_; }
  const std::string& GetURL() const { return url_; }

  /// Name paths of the tables read so far, as they were asked for, in order of first access.
  void GetAccessedNamepaths(std::vector<std::string>& namepaths);
  /// Writes every table read so far into `directory` in the calibration-directory format, one
  /// file per table under its name path, as the table of the run and tag it was served for, so
  /// that the directory read with the same run and context gives the same tables. Throws when
  /// a file cannot be written.
  void DumpCalibrationsToFiles(const std::string& directory);

 protected:
  /// Records a table read; backends call it from each GetCalib.
  void RecordAccess(const std::string& namepath);
  /// Sets the run range for which this object is valid; only while the object is being made.
  void SetRunRange(int32_t run_min, int32_t run_max);

 private:
  /// Throws the refusal of a required table: "Calibration table NAME (run R, URL) " + `what`.
  [[noreturn]] void RefuseRequired(const std::string& namepath, const std::string& what) const;

  /// Reports a text that does not convert; `where` names its row and column.
  static void ReportBadValue(const std::string& namepath, const std::string& where,
                             const std::string& text);
  static std::string RowColumn(std::size_t row_index, const std::string& column);

  std::string url_;
  int32_t run_number_;
  int32_t run_min_;
  int32_t run_max_;
  std::string context_;
  std::mutex access_mutex_;
  std::vector<std::string> accessed_;
  std::set<std::string> accessed_set_;
  std::vector<uint64_t> event_boundaries_;
};

// ---------------------------------------------------------------------------------------------

namespace detail {
bool ParseFloatingSpecial(const std::string& text, long double& value);
bool HasMinusSign(const std::string& text);
}  // namespace detail

template <class T>
bool JCalibrationValueReader::Read(const std::string& text, T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = text;
    return true;
  } else {
    if constexpr (std::is_floating_point_v<T>) {
      long double special = 0;
      if (detail::ParseFloatingSpecial(text, special)) {
        value = static_cast<T>(special);
        return true;
      }
    }
    if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
      if (detail::HasMinusSign(text)) return false;
    }
    in_.clear();
    in_.str(text);
    in_ >> value;
    if (in_.fail()) return false;
    in_ >> std::ws;
    return in_.eof();
  }
}

template <class T>
bool ParseCalibrationValue(const std::string& text, T& value) {
  JCalibrationValueReader reader;
  return reader.Read(text, value);
}

template <class T>
bool JCalibration::Get(std::string namepath, std::map<std::string, T>& vals,
                       uint64_t event_number) {
  vals.clear();
  std::map<std::string, std::string> svals;
  RecordAccess(namepath);
  if (GetCalib(namepath, svals, event_number)) return true;
  JCalibrationValueReader reader;
  for (const auto& [key, text] : svals) {
    if (!reader.Read(text, vals[key])) {
      ReportBadValue(namepath, "column \"" + key + "\"", text);
      vals.clear();
      return true;
    }
  }
  return false;
}

template <class T>
bool JCalibration::Get(std::string namepath, std::vector<T>& vals, uint64_t event_number) {
  vals.clear();
  std::vector<std::string> svals;
  RecordAccess(namepath);
  if (GetCalib(namepath, svals, event_number)) return true;
  JCalibrationValueReader reader;
  vals.resize(svals.size());
  for (std::size_t i = 0; i < svals.size(); ++i) {
    if (!reader.Read(svals[i], vals[i])) {
      ReportBadValue(namepath, "value " + std::to_string(i + 1), svals[i]);
      vals.clear();
      return true;
    }
  }
  return false;
}

template <class T>
bool JCalibration::Get(std::string namepath, std::vector<std::vector<T>>& vals,
                       uint64_t event_number) {
  vals.clear();
  std::vector<std::vector<std::string>> svals;
  RecordAccess(namepath);
  if (GetCalib(namepath, svals, event_number)) return true;
  JCalibrationValueReader reader;
  vals.resize(svals.size());
  for (std::size_t r = 0; r < svals.size(); ++r) {
    vals[r].resize(svals[r].size());
    for (std::size_t c = 0; c < svals[r].size(); ++c) {
      if (!reader.Read(svals[r][c], vals[r][c])) {
        ReportBadValue(namepath, RowColumn(r, std::to_string(c + 1)), svals[r][c]);
        vals.clear();
        return true;
      }
    }
  }
  return false;
}

template <class T>
bool JCalibration::Get(std::string namepath, std::vector<std::map<std::string, T>>& vals,
                       uint64_t event_number) {
  vals.clear();
  std::vector<std::map<std::string, std::string>> svals;
  RecordAccess(namepath);
  if (GetCalib(namepath, svals, event_number)) return true;
  JCalibrationValueReader reader;
  vals.resize(svals.size());
  for (std::size_t r = 0; r < svals.size(); ++r) {
    for (const auto& [column, text] : svals[r]) {
      if (!reader.Read(text, vals[r][column])) {
        ReportBadValue(namepath, RowColumn(r, "\"" + column + "\""), text);
        vals.clear();
        return true;
      }
    }
  }
  return false;
}

template <class T>
void JCalibration::GetRequired(const std::string& namepath,
                               std::vector<std::map<std::string, T>>& rows,
                               std::size_t least_rows) {
  if (Get(namepath, rows)) RefuseRequired(namepath, "cannot be read");
  if (rows.size() < least_rows) {
    RefuseRequired(namepath, "has " + std::to_string(rows.size()) + " rows; " +
                                 std::to_string(least_rows) + " are needed");
  }
}

template <class T>
void JCalibration::GetRequired(const std::string& namepath, std::map<std::string, T>& values,
                               const std::vector<std::string>& keys) {
  if (Get(namepath, values)) RefuseRequired(namepath, "cannot be read");
  for (const std::string& key : keys) {
    if (values.count(key) == 0) RefuseRequired(namepath, "has no " + key);
  }
}

}  // namespace mota

#endif  // MOTA_JCALIBRATION_H
