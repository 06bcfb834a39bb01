// Small text helpers of the framework's sources.
#ifndef MOTA_JTEXT_H
#define MOTA_JTEXT_H

#include <algorithm>
#include <cctype>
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

/// The word of `known` nearest to `word` in edit distance (a letter inserted, dropped or
/// changed; case ignored), for a "did you mean" of a mistyped name; empty when none is within
/// max(2, a third of the word's length) edits.
inline std::string Nearest(const std::string& word, const std::vector<std::string>& known) {
  auto lower = [](unsigned char c) { return std::tolower(c); };
  std::string best;
  std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
  std::vector<std::size_t> previous;
  std::vector<std::size_t> current;
  for (const std::string& candidate : known) {
    previous.resize(candidate.size() + 1);
    current.resize(candidate.size() + 1);
    for (std::size_t j = 0; j <= candidate.size(); ++j)
      previous[j] = j;
    for (std::size_t i = 1; i <= word.size(); ++i) {
      current[0] = i;
      for (std::size_t j = 1; j <= candidate.size(); ++j) {
        const std::size_t change = lower(word[i - 1]) == lower(candidate[j - 1]) ? 0 : 1;
        current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      }
      std::swap(previous, current);
    }
    if (previous[candidate.size()] < best_distance) {
      best_distance = previous[candidate.size()];
      best = candidate;
    }
  }
  return best;
}

}  // namespace mota::text

#endif
