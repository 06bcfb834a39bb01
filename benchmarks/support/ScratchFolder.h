// A fresh folder under the system's temporary folder for the files a benchmark writes, removed
// with its contents when the benchmark ends, so that runs side by side never share a file.
#ifndef BENCHMARKS_SUPPORT_SCRATCHFOLDER_H
#define BENCHMARKS_SUPPORT_SCRATCHFOLDER_H

#include <stdlib.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench_support {

/// Owns "<temporary folder>/<name>.XXXXXX". A folder that could not be made leaves the object
/// false and the reason on stderr; the caller decides whether to go on.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
    } else {
      std::perror(("cannot make a scratch folder " + pattern).c_str());
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// Leaves the folder first if it was entered, so that the process never stands in a
  /// removed folder.
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code error;
    if (entered_) std::filesystem::current_path("/", error);
    std::filesystem::remove_all(path_, error);
  }

  explicit operator bool() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  /// Makes the folder the working folder, so that programs run from here write into it.
  void Enter() {
    std::filesystem::current_path(path_);
    entered_ = true;
  }

 private:
  std::filesystem::path path_;
  bool entered_ = false;
};

}  // namespace bench_support

#endif  // BENCHMARKS_SUPPORT_SCRATCHFOLDER_H
