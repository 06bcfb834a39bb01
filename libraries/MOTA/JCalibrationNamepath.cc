#include <MOTA/JCalibrationNamepath.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace mota {
namespace {

constexpr std::size_t kMaxNamepathLength = 4096;
constexpr std::size_t kMaxComponentLength = 255;

bool IsValidComponent(const std::string& component, std::string& error) {
  if (component.empty()) {
    error = "empty path component";
    return false;
  }
  if (component == "." || component == "..") {
    error = "path component \"" + component + "\" is not allowed";
    return false;
  }
  if (component.size() > kMaxComponentLength) {
    error = "path component longer than 255 characters";
    return false;
  }
  for (unsigned char c : component) {
    if (c < 0x20 || c == 0x7f || c == '@' || c == '\\') {
      error = "path component \"" + component + "\" holds a forbidden character";
      return false;
    }
  }
  return true;
}

bool ParseRun(const std::string& text, int32_t& run) {
  if (text.empty() || text.size() > 11) return false;
  std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  run = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool IsWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::string f = folder.string();
  const std::string p = path.string();
  if (p == f || f == "/") return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

std::optional<std::string> CalibrationTagOfContext(const std::string& context) {
  const std::string key = "variation=";
  std::string tag = context.compare(0, key.size(), key) == 0 ? context.substr(key.size()) : context;
  if (tag.empty() || tag == "default") return std::string();
  if (!IsValidCalibrationTag(tag)) return std::nullopt;
  return tag;
}

bool IsValidCalibrationTag(const std::string& tag) {
  if (tag.empty() || tag.size() > kMaxComponentLength) return false;
  for (unsigned char c : tag) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<JCalibrationNamepath> JCalibrationNamepath::Parse(const std::string& text,
                                                                std::string& error) {
  if (text.size() > kMaxNamepathLength) {
    error = "name path longer than 4096 characters";
    return std::nullopt;
  }
  JCalibrationNamepath result;
  std::size_t colon = text.find(':');
  std::string path = text.substr(0, colon);
  if (colon != std::string::npos) {
    std::string rest = text.substr(colon + 1);
    std::size_t second = rest.find(':');
    std::string run_text = rest.substr(0, second);
    std::string tag_text = second == std::string::npos ? "" : rest.substr(second + 1);
    if (tag_text.find(':') != std::string::npos) {
      error = "more than two suffixes after the table path";
      return std::nullopt;
    }
    if (!run_text.empty()) {
      int32_t run = 0;
      if (!ParseRun(run_text, run)) {
        error = "run \"" + run_text + "\" is not a 32-bit integer";
        return std::nullopt;
      }
      result.run = run;
    } else if (second == std::string::npos) {
      error = "empty run after ':'";
      return std::nullopt;
    }
    if (tag_text == "default") {
      result.tag = std::string();
    } else if (!tag_text.empty()) {
      if (!IsValidCalibrationTag(tag_text)) {
        error = "tag \"" + tag_text + "\" may hold only letters, digits, '_', '-' and '.'";
        return std::nullopt;
      }
      result.tag = tag_text;
    }
  }
  std::size_t begin = (!path.empty() && path[0] == '/') ? 1 : 0;
  if (begin == path.size()) {
    error = "empty table path";
    return std::nullopt;
  }
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(begin, end - begin);
    if (!IsValidComponent(component, error)) return std::nullopt;
    result.components.push_back(component);
    begin = end + 1;
  }
  return result;
}

std::string JCalibrationNamepath::Path() const {
  std::string path;
  for (const auto& component : components) {
    if (!path.empty()) path += '/';
    path += component;
  }
  return path;
}

}  // namespace mota
