#ifndef MOTA_JOUTPUTFILE_H
#define MOTA_JOUTPUTFILE_H

#include <string>

namespace mota {

/// One output file of a run, written under a temporary name beside its target
/// ("<target>.part-<process id>") and put in the target's place only when the
/// run ends with results (JApplication::RunHasResults: it read its input to the
/// end, or a stop signal ended it after whole events). A run that fails, or
/// that Init stops (--listconfig), leaves the file a user had at the target
/// byte for byte as it was, and a run killed outright leaves it too, beside
/// the temporary it was writing. A target that is a link keeps pointing where
/// it did, at the new file; one that is no regular file (a device such as
/// /dev/null, a pipe) is written in place and never replaced.
///
/// Use: open `Path()`, write, close, then `Finish()`; `Discard()` when the
/// writing failed. The destructor removes a temporary that was never finished.
/// Not copyable.
class JOutputFile {
 public:
  explicit JOutputFile(std::string target);
  JOutputFile(const JOutputFile&) = delete;
  JOutputFile& operator=(const JOutputFile&) = delete;
  ~JOutputFile();

  /// The name the user gave.
  const std::string& Target() const { return target_; }
  /// Where the file is written until it is finished (the target itself when written in place).
  const std::string& Path() const { return path_; }

  /// After the file was closed: moves it to the target when the application's run has results
  /// (always when there is no application), else removes it. True when it now stands at the
  /// target. Throws JException naming the target when it cannot be moved there.
  bool Finish();
  /// Removes the temporary; the target stays as it was.
  void Discard();

 private:
  std::string target_;
  std::string destination_;  ///< the target, or the file a link at the target points to
  std::string path_;
  bool in_place_ = false;
  bool finished_ = false;
};

}  // namespace mota

#endif
