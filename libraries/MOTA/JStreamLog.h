#ifndef MOTA_JSTREAMLOG_H
#define MOTA_JSTREAMLOG_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace mota {

/// The buffer behind a JStreamLog. Every thread has its own pending line; a
/// line is written to the underlying stream only when it ends, in one piece,
/// after the optional time stamp, the optional thread stamp and the tag. Lines
/// of several threads therefore never interleave within a line.
class JStreamLogBuffer : public std::streambuf {
 public:
  JStreamLogBuffer(std::ostream& sink, std::string tag);
  ~JStreamLogBuffer() override;
  JStreamLogBuffer(const JStreamLogBuffer&) = delete;
  JStreamLogBuffer& operator=(const JStreamLogBuffer&) = delete;

  /// Names this buffer's state in each thread; never reused.
  uint64_t Serial() const { return serial_; }

  void SetTag(std::string tag);
  std::string GetTag() const;
  void SetTimestampFlag(bool on) { timestamp_ = on; }
  void SetThreadstampFlag(bool on) { threadstamp_ = on; }
  bool GetTimestampFlag() const { return timestamp_; }
  bool GetThreadstampFlag() const { return threadstamp_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::string& PendingLine();
  void Append(const char* s, std::streamsize n);
  void AppendTo(std::string& line, const char* s, std::streamsize n);
  void Emit(const std::string& line);

  const uint64_t serial_;  // names this buffer's pending lines in each thread
  std::ostream* sink_;
  mutable std::mutex tag_mutex_;
  std::string tag_;
  std::atomic<bool> timestamp_{false};
  std::atomic<bool> threadstamp_{false};
};

/// A tagged output stream over an existing stream (standard output for `jout`,
/// standard error for `jerr`). Each line starts with the optional time stamp,
/// the optional thread stamp and the tag, and is written whole when it ends
/// (`endMsg`, `std::endl` or a '\n'); a line left unfinished is not written.
///
/// Any thread may write to a log. `log << value` formats through a stream of
/// the calling thread's own, so that threads share no formatting state; the
/// log used as a plain `std::ostream&` still keeps lines apart, but its
/// formatting flags are then shared.
class JStreamLog : public std::ostream {
 public:
  JStreamLog(std::ostream& os, const std::string& tag);
  JStreamLog(const JStreamLog&) = delete;
  JStreamLog& operator=(const JStreamLog&) = delete;
  ~JStreamLog() override;

  void SetTag(std::string tag) { buffer_.SetTag(std::move(tag)); }
  std::string GetTag() const { return buffer_.GetTag(); }
  void SetTimestampFlag(bool on = true) { buffer_.SetTimestampFlag(on); }
  void SetThreadstampFlag(bool on = true) { buffer_.SetThreadstampFlag(on); }
  void ClearTimestampFlag() { buffer_.SetTimestampFlag(false); }
  void ClearThreadstampFlag() { buffer_.SetThreadstampFlag(false); }
  bool GetTimestampFlag() const { return buffer_.GetTimestampFlag(); }
  bool GetThreadstampFlag() const { return buffer_.GetThreadstampFlag(); }

  /// The calling thread's own stream into this log.
  std::ostream& ThreadStream();

 private:
  JStreamLogBuffer buffer_;
};

template <class T>
std::ostream& operator<<(JStreamLog& log, const T& value) {
  return log.ThreadStream() << value;
}

inline std::ostream& operator<<(JStreamLog& log, std::ostream& (*manipulator)(std::ostream&)) {
  return manipulator(log.ThreadStream());
}

}  // namespace mota

/// Ends a log line: writes it, with its stamps and tag, to the underlying stream.
std::ostream& endMsg(std::ostream& os);

/// The framework's output log (standard output, tag "MOTA >>").
extern mota::JStreamLog jout;
/// The framework's error log (standard error, tag "MOTA ERROR>>").
extern mota::JStreamLog jerr;

#endif
