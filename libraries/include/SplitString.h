// SplitString<T>: the values of a delimited text, such as a list of numbers from the detector
// description or a calibration table.
#ifndef VEXMOOR_SPLIT_STRING_H
#define VEXMOOR_SPLIT_STRING_H

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

/// Appends to `tokens` (without emptying it) each non-empty piece of `text` between occurrences
/// of `delimiter` (the whole string, not any of its characters), read as a T with a stream
/// extraction (a text piece as it is); an empty text appends nothing. A piece that does not read as
/// a T appends the value-initialised T, as the stream leaves it.
template <typename T>
void SplitString(const std::string& text, std::vector<T>& tokens, const std::string& delimiter) {
  auto append = [&tokens](const std::string& piece) {
    if (piece.empty()) return;
    if constexpr (std::is_same_v<T, std::string>) {
      tokens.push_back(piece);
      return;
    }
    T value{};
    std::istringstream stream(piece);
    stream >> value;
    tokens.push_back(value);
  };
  if (delimiter.empty()) {
    append(text);
    return;
  }
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find(delimiter, begin)) != std::string::npos;
       begin = end + delimiter.size()) {
    append(text.substr(begin, end - begin));
  }
  append(text.substr(begin));
}

#endif  // VEXMOOR_SPLIT_STRING_H
