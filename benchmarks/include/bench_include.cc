// Costs of the shared types in the inner loops: particle-table look-ups and the 5x5 algebra of
// the Kalman fits, the latter beside ROOT's run-time-sized matrices for comparison.
// Prints "name<TAB>value" lines; times in ns per call, the best of several runs.
#include <DMatrixRC.h>
#include <particleType.h>

#include <TMatrixD.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Keeps the compiler from dropping or hoisting a computed value.
template <typename T>
void KeepAlive(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

// Best time per iteration of `body` over `iterations` runs, ns.
template <typename Body>
double NanosecondsPerCall(long iterations, Body&& body) {
  double best = 1e300;
  for (int run = 0; run < 5; run++) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < iterations; i++) body(i);
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / static_cast<double>(iterations));
  }
  return best;
}

DMatrix5x5 RandomMatrix(std::mt19937& engine) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  DMatrix5x5 m;
  for (int k = 0; k < 25; k++) m(k) = uniform(engine);
  return m;
}

TMatrixD ToROOT(const DMatrix5x5& m) {
  TMatrixD root(5, 5);
  for (int k = 0; k < 25; k++) root(k / 5, k % 5) = m(k);
  return root;
}

}  // namespace

int main() {
  std::mt19937 engine(2024);

  // A stream of particle types as an analysis meets them.
  const Particle_t types[] = {Gamma, PiPlus, PiMinus, Proton, KPlus, Electron, Pi0, Neutron};
  double mass_sum = 0.0;
  const double mass_ns = NanosecondsPerCall(20000000, [&](long i) {
    Particle_t type = types[i & 7];
    KeepAlive(type);
    mass_sum += ParticleMass(type);
  });
  KeepAlive(mass_sum);
  int pdg_sum = 0;
  const double pdg_ns = NanosecondsPerCall(20000000, [&](long i) {
    int code = PDGtype(types[i & 7]);
    KeepAlive(code);
    pdg_sum += static_cast<int>(PDGtoPType(code));
  });
  KeepAlive(pdg_sum);

  const DMatrix5x5 J = RandomMatrix(engine);
  DMatrix5x5 C = RandomMatrix(engine);
  C = C * C.Transpose() + 0.1 * DMatrix5x5::Identity();
  const DMatrix5x5 Q = 1e-3 * DMatrix5x5::Identity();
  DMatrix5x5 propagated;
  const double sandwich_ns = NanosecondsPerCall(2000000, [&](long) {
    DMatrix5x5 input = C;
    KeepAlive(input);
    propagated = Q.AddSym(input.SandwichMultiply(J));
    KeepAlive(propagated);
  });
  DMatrix5x5 inverse;
  const double invert_ns = NanosecondsPerCall(2000000, [&](long) {
    DMatrix5x5 input = C;
    KeepAlive(input);
    inverse = input.InvertSym();
    KeepAlive(inverse);
  });

  const TMatrixD rootJ = ToROOT(J);
  const TMatrixD rootJT(TMatrixD::kTransposed, rootJ);
  const TMatrixD rootC = ToROOT(C);
  const TMatrixD rootQ = ToROOT(Q);
  TMatrixD rootResult(5, 5);
  const double root_sandwich_ns = NanosecondsPerCall(200000, [&](long) {
    rootResult = rootJ * rootC * rootJT + rootQ;
    KeepAlive(rootResult);
  });

  std::printf("include.particle_mass_ns\t%.2f\n", mass_ns);
  std::printf("include.pdg_roundtrip_ns\t%.2f\n", pdg_ns);
  std::printf("include.matrix5x5_propagate_ns\t%.1f\n", sandwich_ns);
  std::printf("include.matrix5x5_invertsym_ns\t%.1f\n", invert_ns);
  std::printf("include.matrix5x5_propagate_vs_TMatrixD\t%.1f\n", root_sandwich_ns / sandwich_ns);
  return 0;
}
