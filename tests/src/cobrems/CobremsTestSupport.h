#ifndef VEXMOOR_TESTS_COBREMS_COBREMSTESTSUPPORT_H
#define VEXMOOR_TESTS_COBREMS_COBREMSTESTSUPPORT_H

#include <string>

#include <gtest/gtest.h>

#include <cobrems/CobremsGenerator.h>

namespace cobrems_test {

/// Standard output written by fn.
template <class Fn>
std::string Printed(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

/// A calculator whose construction printout is kept out of the test log.
inline CobremsGenerator MakeCalculator(double Emax_GeV, double Epeak_GeV) {
  testing::internal::CaptureStdout();
  CobremsGenerator generator(Emax_GeV, Epeak_GeV);
  testing::internal::GetCapturedStdout();
  return generator;
}

}  // namespace cobrems_test

#endif
