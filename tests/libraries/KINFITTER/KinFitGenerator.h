// An independent generator of smeared particles for the kinematic-fit tests.
//
// Truth: charged particles are stepped through a uniform field Bz with a fourth-order Runge-Kutta
// integration of the Lorentz force, dp/ds = k q (p/|p|) x B, dx/ds = p/|p|. A track is then
// measured at a point of its trajectory with five parameters, its momentum (px, py, pz) and two
// displacements across its direction, drawn from a Gaussian with a known 5x5 covariance; its 7x7
// covariance in (px, py, pz, x, y, z, t) has rank 5, or 6 with a measured time.
#ifndef VEXMOOR_TEST_KINFIT_GENERATOR_H
#define VEXMOOR_TEST_KINFIT_GENERATOR_H

#include <DKinematicData.h>
#include <DMatrixDSym.h>
#include <particleType.h>

#include <TGenPhaseSpace.h>
#include <TRandom3.h>
#include <TVector3.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kinfit_test {

constexpr double kCurvature = 0.00299792458;  // GeV/c per (T cm)
constexpr double kC = 29.9792458;             // cm/ns

/// A uniform axial field with the interface of the solenoid map.
struct UniformField {
  double Bz = 0.0;
  void GetField(double, double, double, double& Bx, double& By, double& B_z, int = 0) const {
    Bx = 0.0;
    By = 0.0;
    B_z = Bz;
  }
};

/// Position and momentum after a path s (cm), stepped through the field.
inline void Step(double charge, double Bz, double s, TVector3& x, TVector3& p) {
  if (charge == 0.0 || Bz == 0.0) {
    x += s * p.Unit();
    return;
  }
  const int steps = 400;
  const double h = s / steps;
  const TVector3 B(0.0, 0.0, Bz);
  auto derivative = [&](const TVector3& momentum, TVector3& dx, TVector3& dp) {
    dx = momentum.Unit();
    dp = kCurvature * charge * dx.Cross(B);
  };
  for (int i = 0; i < steps; i++) {
    TVector3 k1x, k1p, k2x, k2p, k3x, k3p, k4x, k4p;
    derivative(p, k1x, k1p);
    derivative(p + 0.5 * h * k1p, k2x, k2p);
    derivative(p + 0.5 * h * k2p, k3x, k3p);
    derivative(p + h * k3p, k4x, k4p);
    x += h / 6.0 * (k1x + 2.0 * k2x + 2.0 * k3x + k4x);
    p += h / 6.0 * (k1p + 2.0 * k2p + 2.0 * k3p + k4p);
  }
}

/// Lower Cholesky factor of a small symmetric positive-definite matrix.
template <int N>
std::array<std::array<double, N>, N> Cholesky(const std::array<std::array<double, N>, N>& C) {
  std::array<std::array<double, N>, N> L{};
  for (int j = 0; j < N; j++) {
    double d = C[j][j];
    for (int k = 0; k < j; k++)
      d -= L[j][k] * L[j][k];
    L[j][j] = std::sqrt(d);
    for (int i = j + 1; i < N; i++) {
      double s = C[i][j];
      for (int k = 0; k < j; k++)
        s -= L[i][k] * L[j][k];
      L[i][j] = s / L[j][j];
    }
  }
  return L;
}

/// Makes ROOT's generators (TGenPhaseSpace draws from gRandom) use a seeded engine for its scope.
class ScopedRandom {
 public:
  explicit ScopedRandom(unsigned seed) : random(seed), saved(gRandom) { gRandom = &random; }
  ~ScopedRandom() { gRandom = saved; }
  ScopedRandom(const ScopedRandom&) = delete;
  ScopedRandom& operator=(const ScopedRandom&) = delete;

 private:
  TRandom3 random;
  TRandom* saved;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : engine(seed) {}
  double Gauss() { return normal(engine); }
  double Uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(engine);
  }

  /// A track of type `pid` starting at (vertex, t0) with momentum p0, measured after a path
  /// s_ref (cm) in the field Bz, with relative momentum error `dp_over_p`, angular error
  /// `dangle` (rad), transverse position errors `dx` (cm) and time error `dt` (ns; 0: none).
  std::unique_ptr<DKinematicData> Track(Particle_t pid, const TVector3& vertex, double t0,
                                        const TVector3& p0, double Bz, double s_ref,
                                        double dp_over_p, double dangle, double dx, double dt,
                                        TVector3* true_point = nullptr,
                                        TVector3* true_p = nullptr) {
    TVector3 x = vertex, p = p0;
    Step(ParticleCharge(pid), Bz, s_ref, x, p);
    const double mass = ParticleMass(pid);
    const double t = t0 + s_ref * std::sqrt(p.Mag2() + mass * mass) / (p.Mag() * kC);
    if (true_point) *true_point = x;
    if (true_p) *true_p = p;
    // Momentum errors along p (|p|) and across it (angles), two position errors across it, with
    // a correlation between the bending-plane angle and its displacement.
    const TVector3 u = p.Unit();
    const TVector3 e1 = u.Orthogonal().Unit();
    const TVector3 e2 = u.Cross(e1).Unit();
    std::array<std::array<double, 5>, 5> C{};
    const double sp = dp_over_p * p.Mag(), sa = dangle * p.Mag();
    // parameters: (along, across1, across2) momentum, (e1, e2) displacement
    C[0][0] = sp * sp;
    C[1][1] = sa * sa;
    C[2][2] = sa * sa;
    C[3][3] = dx * dx;
    C[4][4] = 1.5 * 1.5 * dx * dx;
    C[1][3] = C[3][1] = 0.4 * sa * dx;
    C[0][2] = C[2][0] = 0.2 * sp * sa;
    const auto L = Cholesky<5>(C);
    double z[5], alpha[5] = {};
    for (double& value : z)
      value = Gauss();
    for (int i = 0; i < 5; i++) {
      for (int k = 0; k <= i; k++)
        alpha[i] += L[i][k] * z[k];
    }
    const TVector3 pm = p + alpha[0] * u + alpha[1] * e1 + alpha[2] * e2;
    const TVector3 xm = x + alpha[3] * e1 + alpha[4] * e2;
    // 7x7 = J C J^T with J the map from the five parameters to (p, x).
    double J[6][5] = {};
    for (int k = 0; k < 3; k++) {
      J[k][0] = u[k];
      J[k][1] = e1[k];
      J[k][2] = e2[k];
      J[3 + k][3] = e1[k];
      J[3 + k][4] = e2[k];
    }
    DMatrixDSym V(7);
    for (int i = 0; i < 6; i++) {
      for (int j = 0; j < 6; j++) {
        double sum = 0.0;
        for (int a = 0; a < 5; a++) {
          for (int b = 0; b < 5; b++)
            sum += J[i][a] * C[a][b] * J[j][b];
        }
        V(i, j) = sum;
      }
    }
    double tm = t;
    if (dt > 0.0) {
      V(6, 6) = dt * dt;
      tm += dt * Gauss();
    }
    auto track = std::make_unique<DKinematicData>();
    track->setPID(pid);
    track->setMass(mass);
    track->setCharge(ParticleCharge(pid));
    track->setMomentum(pm);
    track->setPosition(xm);
    track->setTime(tm);
    track->setErrorMatrix(V);
    return track;
  }

  /// A photon measured by a calorimeter: energy error a/sqrt(E) (+) b, angular error dangle.
  std::unique_ptr<DKinematicData> Photon(const TVector3& vertex, const TVector3& p0, double a,
                                         double b, double dangle) {
    const double E = p0.Mag();
    const double sE = std::sqrt(a * a * E + b * b * E * E);
    const TVector3 u = p0.Unit();
    const TVector3 e1 = u.Orthogonal().Unit();
    const TVector3 e2 = u.Cross(e1).Unit();
    const double sa = dangle * E;
    const TVector3 pm = p0 + sE * Gauss() * u + sa * Gauss() * e1 + sa * Gauss() * e2;
    DMatrixDSym V(7);
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++)
        V(i, j) = sE * sE * u[i] * u[j] + sa * sa * (e1[i] * e1[j] + e2[i] * e2[j]);
    }
    auto photon = std::make_unique<DKinematicData>();
    photon->setPID(Gamma);
    photon->setMomentum(pm);
    photon->setPosition(vertex);
    photon->setErrorMatrix(V);
    return photon;
  }

 private:
  std::mt19937_64 engine;
  std::normal_distribution<double> normal;
};

constexpr double kLambdaDecayLength = 7.89;  // c tau, cm

struct LambdaEvent {
  TVector3 production, decay;
  double flight = 0.0;                                  // cm
  TVector3 kaon_p;                                      // at the production vertex
  std::vector<std::unique_ptr<DKinematicData>> tracks;  // K+, p, pi-
};

/// gamma p -> K+ Lambda (phase space `production`), Lambda -> p pi- after an exponential flight,
/// in the field Bz; the tracks are measured 1 to 3 cm from their vertex.
inline LambdaEvent GenerateLambda(Generator& generator, TGenPhaseSpace& production, double kBz) {
  LambdaEvent event;
  production.Generate();
  event.production.SetXYZ(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                          generator.Uniform(50, 80));
  const TLorentzVector lambda = *production.GetDecay(1);
  event.kaon_p = production.GetDecay(0)->Vect();
  event.flight =
      -std::log(generator.Uniform(0.0, 1.0)) * kLambdaDecayLength * lambda.P() / lambda.M();
  event.decay = event.production + event.flight * lambda.Vect().Unit();
  TGenPhaseSpace decay;
  double masses[2] = {ParticleMass(Proton), ParticleMass(PiMinus)};
  TLorentzVector parent = lambda;
  decay.SetDecay(parent, 2, masses);
  decay.Generate();
  const double t_decay = event.flight * lambda.E() / (lambda.P() * kC);
  event.tracks.push_back(generator.Track(KPlus, event.production, 0.0, event.kaon_p, kBz,
                                         generator.Uniform(1, 3), 0.015, 0.003, 0.04, 0.0));
  event.tracks.push_back(generator.Track(Proton, event.decay, t_decay, decay.GetDecay(0)->Vect(),
                                         kBz, generator.Uniform(1, 3), 0.015, 0.003, 0.04, 0.0));
  event.tracks.push_back(generator.Track(PiMinus, event.decay, t_decay, decay.GetDecay(1)->Vect(),
                                         kBz, generator.Uniform(1, 3), 0.015, 0.003, 0.04, 0.0));
  return event;
}

/// Mean and standard deviation of a sample.
struct Moments {
  double mean = 0.0;
  double width = 0.0;
  size_t count = 0;
};

inline Moments Of(const std::vector<double>& values) {
  Moments m;
  m.count = values.size();
  if (values.empty()) return m;
  for (double v : values)
    m.mean += v;
  m.mean /= values.size();
  for (double v : values)
    m.width += (v - m.mean) * (v - m.mean);
  m.width = std::sqrt(m.width / values.size());
  return m;
}

/// Chi-square of a 10-bin histogram of confidence levels against a flat distribution.
inline double FlatnessChiSq(const std::vector<double>& levels) {
  double counts[10] = {};
  for (double level : levels)
    counts[std::min(9, static_cast<int>(level * 10.0))] += 1.0;
  const double expected = levels.size() / 10.0;
  double chisq = 0.0;
  for (double count : counts)
    chisq += (count - expected) * (count - expected) / expected;
  return chisq;
}

}  // namespace kinfit_test

#endif  // VEXMOOR_TEST_KINFIT_GENERATOR_H
