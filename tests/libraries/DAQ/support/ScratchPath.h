#ifndef VEXMOOR_TESTS_DAQ_SCRATCH_PATH_H
#define VEXMOOR_TESTS_DAQ_SCRATCH_PATH_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

/// A file in the test scratch folder that no other test process writes: the tests of one
/// program run as parallel processes, and each writes its own raw files.
inline std::string ScratchPath(const std::string& name) {
  return ::testing::TempDir() + "vexmoor_" + std::to_string(::getpid()) + "_" + name;
}

#endif
