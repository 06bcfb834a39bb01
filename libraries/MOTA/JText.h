// Small text helpers of the framework's sources.
#ifndef MOTA_JTEXT_H
#define MOTA_JTEXT_H

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace mota::text {

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

/// The value of an environment variable, `fallback` when it is not set.
inline std::string Environment(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

/// The non-empty pieces of `text` between separators.
inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, separator)) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace mota::text

#endif
