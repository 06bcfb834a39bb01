#ifndef VEXMOOR_TESTS_DAQ_SCRATCH_PATH_H
#define VEXMOOR_TESTS_DAQ_SCRATCH_PATH_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace scratch_detail {
/// The scratch files handed out in this process, removed when the test program ends.
class ScratchFiles {
 public:
  void Add(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.insert(path);
  }
  ~ScratchFiles() {
    for (const std::string& path : paths_)
      std::remove(path.c_str());
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};
}  // namespace scratch_detail

/// A file in the test scratch folder that no other test process writes: the tests of one
/// program run as parallel processes, and each writes its own raw files. It is removed when the
/// program ends.
inline std::string ScratchPath(const std::string& name) {
  static scratch_detail::ScratchFiles files;
  const std::string path =
      ::testing::TempDir() + "vexmoor_" + std::to_string(::getpid()) + "_" + name;
  files.Add(path);
  return path;
}

#endif
