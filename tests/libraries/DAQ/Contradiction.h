// What a raw-data structure that contradicts itself gives: its particulars on the output streams,
// then a refusal, mota::JException, for the application to end the run with.
#ifndef TESTS_DAQ_CONTRADICTION_H
#define TESTS_DAQ_CONTRADICTION_H

#include <MOTA/JException.h>

#include <gtest/gtest.h>

#include <string>

namespace daq_test {

/// Runs `read`, which must throw mota::JException; what it wrote on standard output and error.
template <class Read>
std::string Contradiction(Read&& read) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool refused = false;
  try {
    read();
  } catch (const mota::JException&) {
    refused = true;
  }
  std::string written = testing::internal::GetCapturedStdout();
  written += testing::internal::GetCapturedStderr();
  EXPECT_TRUE(refused) << "a contradiction read on\n" << written;
  return written;
}

}  // namespace daq_test

#endif
