#ifndef MOTA_JEXCEPTION_H
#define MOTA_JEXCEPTION_H

#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

namespace mota {

/// The framework's exception: a message, an optional code, the source file and
/// line that threw, and the call stack at the throw (at most 1024 frames,
/// captured at construction, turned into text only when asked for).
///
/// `what()` and `toString()` give the message alone; `GetStackTrace()` the
/// demangled frames, one a line. Thrown by value, caught by reference.
class JException : public std::exception {
 public:
  static constexpr int kMaxStackFrames = 1024;

  explicit JException(std::string text, int code = 0, const char* file = nullptr, int line = 0);

  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& toString() const { return text_; }
  int GetCode() const { return code_; }
  /// Source file that threw, or null when not given.
  const char* GetFile() const { return file_; }
  int GetLine() const { return line_; }
  /// The call stack at construction, innermost frame first, one frame a line.
  std::string GetStackTrace() const;

 private:
  std::string text_;
  int code_;
  const char* file_;
  int line_;
  std::vector<void*> frames_;
};

/// Prints the message, and the file and line when known.
std::ostream& operator<<(std::ostream& os, const JException& e);

/// A one-line description of the exception being handled (call it inside a
/// catch block): the text of a JException or standard exception, the count a
/// GetSingle threw, the name of a thrown jerror_t, or "unknown exception".
std::string DescribeCurrentException();

}  // namespace mota

/// Throws a JException with the file and line of the throw.
#define MOTA_THROW(text) throw ::mota::JException((text), 0, __FILE__, __LINE__)

#endif
