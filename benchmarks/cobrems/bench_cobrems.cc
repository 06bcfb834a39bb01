// Costs of the calculator's operations that the beam-photon generator calls per photon and once
// at set-up, for the default radiator and collimator (12 GeV beam, edge at 9 GeV).

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include <cobrems/CobremsGenerator.h>

namespace {

/// Mean wall time of one call of fn(i), in microseconds, over n calls.
template <class Fn>
double MicrosecondsPerCall(int n, Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i)
    fn(i);
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(stop - start).count() / n;
}

/// Photon energy fractions spread over the spectrum, away from x = 0.
double SpreadX(int i) {
  return 0.01 + 0.98 * ((i * 7919) % 1000) / 1000.0;
}

volatile double gSink;

}  // namespace

int main() {
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  CobremsGenerator g(12, 9);
  std::cout.rdbuf(saved);

  const double coherent = MicrosecondsPerCall(
      2000, [&](int i) { gSink = g.Rate_dNcdxdp(SpreadX(i), 0.785398163397425); });
  const double terms =
      MicrosecondsPerCall(2000, [&](int i) { gSink = g.ReflectionTerms(SpreadX(i)).terms.size(); });
  const CobremsGenerator::reflection_terms_t at_half = g.ReflectionTerms(0.5);
  const double azimuth =
      MicrosecondsPerCall(20000, [&](int i) { gSink = g.Rate_dNcdxdp(at_half, 0.001 * i); });
  const double incoherent = MicrosecondsPerCall(
      20000, [&](int i) { gSink = g.Rate_dNidxdt2(SpreadX(i), 0.001 * (i % 3000)); });
  const double acceptance =
      MicrosecondsPerCall(20000, [&](int i) { gSink = g.Acceptance(0.0005 * (i % 4000)); });
  std::vector<double> x(501), y(501);
  for (int i = 0; i < 501; ++i) {
    x[i] = 0.01 + 0.99 * i / 500;
    y[i] = g.Rate_dNcdxdp(x[i], 1.57079632679485);
  }
  const double convolution = MicrosecondsPerCall(3, [&](int) {
    std::vector<double> smeared = y;
    g.applyBeamCrystalConvolution(501, x.data(), smeared.data());
    gSink = smeared[250];
  });

  std::printf("cobrems.coherent_rate_us\t%.1f\n", coherent);
  std::printf("cobrems.reflection_terms_us\t%.1f\n", terms);
  std::printf("cobrems.coherent_rate_azimuth_us\t%.2f\n", azimuth);
  std::printf("cobrems.incoherent_rate_dt2_us\t%.2f\n", incoherent);
  std::printf("cobrems.acceptance_us\t%.2f\n", acceptance);
  std::printf("cobrems.convolution_501_ms\t%.1f\n", convolution / 1000);
  return 0;
}
