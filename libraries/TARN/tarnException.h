#ifndef TARN_TARNEXCEPTION_H
#define TARN_TARNEXCEPTION_H

#include <exception>
#include <string>

namespace tarn {

/// The raw-format library's exception: malformed words in a bank tree, or a
/// name that is not a readable raw-format file. The text says what was wrong
/// and where (file, word index).
class tarnException : public std::exception {
 public:
  explicit tarnException(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace tarn

#endif
