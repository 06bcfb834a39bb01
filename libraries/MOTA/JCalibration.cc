#include <MOTA/JCalibration.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <MOTA/JCalibrationNamepath.h>
#include <MOTA/JCalibrationTableText.h>
#include <MOTA/JException.h>
#include <MOTA/JStreamLog.h>

namespace mota {

namespace detail {

bool ParseFloatingSpecial(const std::string& text, long double& value) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  std::string word = text.substr(begin, end - begin + 1);
  for (auto& c : word)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
  if (word == "nan") {
    value = std::numeric_limits<long double>::quiet_NaN();
  } else if (word == "inf" || word == "infinity") {
    value = std::numeric_limits<long double>::infinity();
  } else {
    return false;
  }
  if (negative) value = -value;
  return true;
}

bool HasMinusSign(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  return begin != std::string::npos && text[begin] == '-';
}

}  // namespace detail

JCalibration::JCalibration(std::string url, int32_t run, std::string context)
    : url_(std::move(url)),
      run_number_(run),
      run_min_(run),
      run_max_(run),
      context_(std::move(context)) {}

JCalibration::~JCalibration() = default;

bool JCalibration::GetCalibTable(std::string namepath, JCalibrationTable& table,
                                 uint64_t event_number) {
  table = JCalibrationTable{};
  std::vector<std::map<std::string, std::string>> rows;
  if (GetCalib(namepath, rows, event_number)) return true;
  if (rows.empty()) return true;  // the column names are unknown
  for (const auto& [column, text] : rows.front())
    table.columns.push_back(column);
  for (const auto& row : rows) {
    std::vector<std::string> values;
    for (const auto& column : table.columns) {
      auto found = row.find(column);
      if (found == row.end()) {
        table = JCalibrationTable{};
        return true;
      }
      values.push_back(found->second);
    }
    table.rows.push_back(std::move(values));
  }
  return false;
}

void JCalibration::RetrieveEventBoundaries() {
  std::lock_guard<std::mutex> lock(access_mutex_);
  event_boundaries_.clear();
}

void JCalibration::GetEventBoundaries(std::vector<uint64_t>& boundaries) {
  std::lock_guard<std::mutex> lock(access_mutex_);
  boundaries = event_boundaries_;
}

void JCalibration::GetAccessedNamepaths(std::vector<std::string>& namepaths) {
  std::lock_guard<std::mutex> lock(access_mutex_);
  namepaths = accessed_;
}

void JCalibration::RefuseRequired(const std::string& namepath, const std::string& what) const {
  throw JException("Calibration table " + namepath + " (run " + std::to_string(run_number_) + ", " +
                   url_ + ") " + what);
}

void JCalibration::RecordAccess(const std::string& namepath) {
  std::lock_guard<std::mutex> lock(access_mutex_);
  if (accessed_set_.insert(namepath).second) accessed_.push_back(namepath);
}

void JCalibration::SetRunRange(int32_t run_min, int32_t run_max) {
  run_min_ = run_min;
  run_max_ = run_max;
}

std::string JCalibration::RowColumn(std::size_t row_index, const std::string& column) {
  return "row " + std::to_string(row_index + 1) + ", column " + column;
}

void JCalibration::ReportBadValue(const std::string& namepath, const std::string& where,
                                  const std::string& text) {
  jerr << "Calibration table " << namepath << ", " << where << ": \"" << text
       << "\" does not convert to the type asked for" << std::endl;
}

namespace {

/// `text` with its control characters shown as '?', for a comment line.
std::string CommentText(std::string text) {
  for (auto& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

/// File name of a dumped table: its path, with the run and the tag that the read was served
/// for, so that each dumped table is found again only by reads of that run and tag.
std::filesystem::path DumpFileName(const JCalibrationNamepath& name, int32_t run,
                                   const std::string& context_tag) {
  std::filesystem::path file;
  for (const auto& component : name.components)
    file /= component;
  std::string leaf = file.filename().string();
  const std::string tag = name.tag.value_or(context_tag);
  if (!tag.empty()) leaf += "@tag=" + tag;
  const int32_t served_run = name.run.value_or(run);
  if (served_run >= 0) {
    leaf += "@runs=" + std::to_string(served_run) + "-" + std::to_string(served_run);
  }
  return file.parent_path() / leaf;
}

}  // namespace

void JCalibration::DumpCalibrationsToFiles(const std::string& directory) {
  std::vector<std::string> namepaths;
  GetAccessedNamepaths(namepaths);
  const std::filesystem::path root(directory);
  // A context this format cannot name a tag for is dumped as the untagged tables.
  const std::string context_tag = CalibrationTagOfContext(context_).value_or("");
  std::set<std::filesystem::path> written;
  for (const auto& namepath : namepaths) {
    std::string error;
    auto name = JCalibrationNamepath::Parse(namepath, error);
    if (!name) continue;  // never served, so nothing to reproduce
    JCalibrationTable table;
    if (GetCalibTable(namepath, table)) continue;  // a failed read stays a failed read
    std::filesystem::path file = root / DumpFileName(*name, run_number_, context_tag);
    if (!written.insert(file).second) continue;  // "/A/b" and "A/b" are one table
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "# " << namepath << " for run " << run_number_ << ", context " << CommentText(context_)
        << ", from " << CommentText(url_) << "\n"
        << FormatCalibrationTableText(table);
    out.close();
    if (!out) throw JException("Cannot write calibration dump file " + file.string());
  }
}

}  // namespace mota
