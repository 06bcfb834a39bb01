#ifndef MOTA_JGEOMETRY_H
#define MOTA_JGEOMETRY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <MOTA/JCalibration.h>

namespace mota {

/// Queries into a detector description valid for a range of runs (query language in
/// docs/geometry-queries.md). A caller may rely on:
///  - Get returns true when the query selected something; the output is then filled, else left
///    unchanged (the list forms are emptied first);
///  - GetMultiple returns false only when the query itself is malformed, and true otherwise,
///    with every match in document order (possibly none);
///  - a text that does not convert in a typed form is reported and the call returns false;
///  - queries are thread-safe.
class JGeometry {
 public:
  JGeometry(std::string url, int32_t run, std::string context = "default");
  virtual ~JGeometry();
  JGeometry(const JGeometry&) = delete;
  JGeometry& operator=(const JGeometry&) = delete;

  virtual const char* className() { return "JGeometry"; }

  /// Text of the attribute selected by xpath (the first match in document order).
  virtual bool Get(std::string xpath, std::string& sval) = 0;
  /// All attributes of the element selected by xpath (the first match).
  virtual bool Get(std::string xpath, std::map<std::string, std::string>& svals) = 0;
  /// Texts of the attribute for every match, in document order.
  virtual bool GetMultiple(std::string xpath, std::vector<std::string>& vsval) = 0;
  /// All attributes of every matching element, in document order.
  virtual bool GetMultiple(std::string xpath,
                           std::vector<std::map<std::string, std::string>>& vsvals) = 0;

  template <class T>
  bool Get(std::string xpath, T& val);
  /// Splits the text at any of the delimiter's characters; empty pieces are skipped.
  template <class T>
  bool Get(std::string xpath, std::vector<T>& vals, std::string delimiter = " ");
  template <class T>
  bool Get(std::string xpath, std::map<std::string, T>& vals);
  template <class T>
  bool GetMultiple(std::string xpath, std::vector<T>& vals);

  int32_t GetRunRequested() const { return run_requested_; }
  int32_t GetRunMin() const { return run_min_; }
  int32_t GetRunMax() const { return run_max_; }
  const std::string& GetContext() const { return context_; }
  const std::string& GetURL() const { return url_; }

 protected:
  /// Sets the run range the description serves; only while the object is being made.
  void SetRunRange(int32_t run_min, int32_t run_max);

 private:
  /// Reports a text of the description that does not convert.
  static void ReportBadValue(const std::string& xpath, const std::string& text);

  std::string url_;
  int32_t run_requested_;
  int32_t run_min_;
  int32_t run_max_;
  std::string context_;
};

// ---------------------------------------------------------------------------------------------

template <class T>
bool JGeometry::Get(std::string xpath, T& val) {
  std::string text;
  if (!Get(xpath, text)) return false;
  T parsed{};
  if (!ParseCalibrationValue(text, parsed)) {
    ReportBadValue(xpath, text);
    return false;
  }
  val = parsed;
  return true;
}

template <class T>
bool JGeometry::Get(std::string xpath, std::vector<T>& vals, std::string delimiter) {
  vals.clear();
  std::string text;
  if (!Get(xpath, text)) return false;
  std::vector<T> parsed;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = delimiter.empty() ? std::string::npos : text.find_first_of(delimiter, begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) {
      std::string piece = text.substr(begin, end - begin);
      parsed.emplace_back();
      if (!ParseCalibrationValue(piece, parsed.back())) {
        ReportBadValue(xpath, piece);
        return false;
      }
    }
    begin = end + 1;
  }
  vals = std::move(parsed);
  return true;
}

template <class T>
bool JGeometry::Get(std::string xpath, std::map<std::string, T>& vals) {
  std::map<std::string, std::string> svals;
  if (!Get(xpath, svals)) return false;
  std::map<std::string, T> parsed;
  for (const auto& [name, text] : svals) {
    if (!ParseCalibrationValue(text, parsed[name])) {
      ReportBadValue(xpath + "/@" + name, text);
      return false;
    }
  }
  vals = std::move(parsed);
  return true;
}

template <class T>
bool JGeometry::GetMultiple(std::string xpath, std::vector<T>& vals) {
  vals.clear();
  std::vector<std::string> svals;
  if (!GetMultiple(xpath, svals)) return false;
  std::vector<T> parsed(svals.size());
  for (std::size_t i = 0; i < svals.size(); ++i) {
    if (!ParseCalibrationValue(svals[i], parsed[i])) {
      ReportBadValue(xpath, svals[i]);
      return false;
    }
  }
  vals = std::move(parsed);
  return true;
}

}  // namespace mota

#endif  // MOTA_JGEOMETRY_H
