#include <MOTA/JException.h>
#include <MOTA/JFatalError.h>
#include <MOTA/jerror.h>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

namespace mota {

JException::JException(std::string text, int code, const char* file, int line)
    : text_(std::move(text)), code_(code), file_(file), line_(line), frames_(kMaxStackFrames) {
  const int depth = backtrace(frames_.data(), kMaxStackFrames);
  frames_.resize(depth > 0 ? depth : 0);
}

namespace {

// A frame as backtrace_symbols prints it, "object(mangled+0x1f) [0x...]",
// with the mangled name replaced by its demangled form when it has one.
std::string DemangledFrame(const char* symbol) {
  std::string frame(symbol);
  const auto open = frame.find('(');
  const auto plus = frame.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return frame;
  const std::string mangled = frame.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return frame;
  return frame.substr(0, open + 1) + name.get() + frame.substr(plus);
}

}  // namespace

std::string JException::GetStackTrace() const {
  if (frames_.empty()) return "";
  std::unique_ptr<char*, void (*)(void*)> symbols(
      backtrace_symbols(frames_.data(), static_cast<int>(frames_.size())), std::free);
  if (!symbols) return "";
  std::ostringstream trace;
  for (size_t i = 0; i < frames_.size(); ++i) {
    trace << DemangledFrame(symbols.get()[i]) << '\n';
  }
  return trace.str();
}

std::ostream& operator<<(std::ostream& os, const JException& e) {
  os << e.toString();
  if (e.GetFile()) os << " (" << e.GetFile() << ":" << e.GetLine() << ")";
  return os;
}

std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const JException& e) {
    std::ostringstream text;
    text << e;
    return text.str();
  } catch (const std::exception& e) {
    return e.what();
  } catch (unsigned long count) {
    return "GetSingle found " + std::to_string(count) + " objects where exactly one was required";
  } catch (jerror_t code) {
    return std::string("result code ") + JErrorName(code) + " thrown";
  } catch (int code) {
    return "integer " + std::to_string(code) + " thrown";
  } catch (...) {
    return "unknown exception";
  }
}

int ExitStatusOfCurrentException() {
  try {
    throw;
  } catch (const JFatalError& e) {
    return e.GetExitStatus();
  } catch (...) {
    return 1;
  }
}

}  // namespace mota
