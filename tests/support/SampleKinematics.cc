#include "SampleKinematics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sample {

double FourVector::P() const {
  return std::sqrt(px * px + py * py + pz * pz);
}
double FourVector::M() const {
  return std::sqrt(std::max(0.0, E * E - px * px - py * py - pz * pz));
}

namespace {

constexpr double kPi = 3.14159265358979323846;

struct SingleParticle {
  const char* name;
  Particle_t type;
};
const SingleParticle kSingleParticles[] = {
    {"pi+", PiPlus},    {"pi-", PiMinus},     {"K+", KPlus},    {"K-", KMinus},
    {"proton", Proton}, {"pbar", AntiProton}, {"e+", Positron}, {"e-", Electron},
    {"mu+", MuonPlus},  {"mu-", MuonMinus},   {"gamma", Gamma},
};

constexpr const char* kTwoPion = "2pi";
constexpr const char* kOmega = "omega";
/// Reaction types written to the record.
constexpr int kSingleParticleReaction = 0;
constexpr int kTwoPionReaction = 1;
constexpr int kOmegaReaction = 2;

// Single particles: momentum (GeV/c) and polar angle (rad) ranges.
constexpr double kGunPMin = 0.4, kGunPMax = 4.0;
constexpr double kGunThetaMin = 2.0 * kPi / 180.0, kGunThetaMax = 140.0 * kPi / 180.0;
// Reactions: photon energies (GeV) and the t slope b (GeV^-2).
constexpr double kBeamEMin = 3.0, kBeamEMax = 11.5;
constexpr double kTSlope = 5.0;
// Line shapes (GeV): rho and omega mass and width.
constexpr double kRhoMass = 0.77526, kRhoWidth = 0.1491;
constexpr double kOmegaWidth = 0.00849;

double Uniform(Random& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}

/// Unit vector with cos(theta) uniform in [-1, 1].
void IsotropicDirection(Random& random, double u[3]) {
  const double cos_theta = Uniform(random, -1.0, 1.0);
  const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
  const double phi = Uniform(random, 0.0, 2.0 * kPi);
  u[0] = sin_theta * std::cos(phi);
  u[1] = sin_theta * std::sin(phi);
  u[2] = cos_theta;
}

FourVector Along(const double u[3], double p, double mass) {
  return FourVector{std::sqrt(p * p + mass * mass), p * u[0], p * u[1], p * u[2]};
}

/// `v` given in the rest frame of `frame` (a four-momentum), boosted to the frame's own frame.
FourVector Boost(const FourVector& v, const FourVector& frame) {
  const double m = frame.M();
  const double bx = frame.px / frame.E, by = frame.py / frame.E, bz = frame.pz / frame.E;
  const double b2 = bx * bx + by * by + bz * bz;
  if (b2 <= 0.0) return v;
  const double gamma = frame.E / m;
  const double bp = bx * v.px + by * v.py + bz * v.pz;
  const double g2 = (gamma - 1.0) / b2;
  FourVector out;
  out.px = v.px + g2 * bp * bx + gamma * bx * v.E;
  out.py = v.py + g2 * bp * by + gamma * by * v.E;
  out.pz = v.pz + g2 * bp * bz + gamma * bz * v.E;
  out.E = gamma * (v.E + bp);
  return out;
}

/// Momentum of either daughter of a two-body decay M -> m1 m2 in the rest frame of M.
double TwoBodyMomentum(double M, double m1, double m2) {
  const double a = M * M - (m1 + m2) * (m1 + m2);
  const double b = M * M - (m1 - m2) * (m1 - m2);
  return a <= 0.0 ? 0.0 : std::sqrt(a * b) / (2.0 * M);
}

/// Isotropic two-body decay of `parent`; the daughters in the lab.
void TwoBodyDecay(Random& random, const FourVector& parent, double m1, double m2, FourVector& d1,
                  FourVector& d2) {
  const double p = TwoBodyMomentum(parent.M(), m1, m2);
  double u[3];
  IsotropicDirection(random, u);
  const double v[3] = {-u[0], -u[1], -u[2]};
  d1 = Boost(Along(u, p, m1), parent);
  d2 = Boost(Along(v, p, m2), parent);
}

/// A relativistic Breit-Wigner mass in [lo, hi], drawn by inverting the Cauchy distribution.
double BreitWigner(Random& random, double mass, double width, double lo, double hi) {
  for (;;) {
    const double m = mass + 0.5 * width * std::tan(kPi * (Uniform(random, 0.0, 1.0) - 0.5));
    if (m > lo && m < hi) return m;
  }
}

/// gamma p -> X p: the X and recoil proton in the lab for photon energy E, X mass mX,
/// with |t - t0| exponential of slope b.
void ProduceWithRecoil(Random& random, double E, double mX, FourVector& X, FourVector& recoil) {
  const double mp = ParticleMass(Proton);
  const double s = mp * mp + 2.0 * E * mp;
  const double W = std::sqrt(s);
  const double p_in = (s - mp * mp) / (2.0 * W);
  const double p_out = TwoBodyMomentum(W, mX, mp);
  const double E_X = (s + mX * mX - mp * mp) / (2.0 * W);
  double cos_theta = 1.0;
  for (;;) {
    // t = mX^2 - 2 (E_gamma* E_X* - p_in p_out cos(theta*)); t0 at cos(theta*) = 1.
    const double t0 = mX * mX - 2.0 * (p_in * E_X - p_in * p_out);
    const double t = t0 + std::log(Uniform(random, 0.0, 1.0)) / kTSlope;
    cos_theta = (t - mX * mX + 2.0 * p_in * E_X) / (2.0 * p_in * p_out);
    if (cos_theta >= -1.0) break;
  }
  const double sin_theta = std::sqrt(std::max(0.0, 1.0 - cos_theta * cos_theta));
  const double phi = Uniform(random, 0.0, 2.0 * kPi);
  const double u[3] = {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
  const double v[3] = {-u[0], -u[1], -u[2]};
  const FourVector cm{E + mp, 0.0, 0.0, E};
  X = Boost(Along(u, p_out, mX), cm);
  recoil = Boost(Along(v, p_out, mp), cm);
}

/// omega -> pi+ pi- pi0 in the omega's rest frame, distributed as |p+ x p-|^2 over the Dalitz
/// plot: uniform (m+-^2, m-0^2) points inside the boundary, kept with that weight.
void OmegaDecay(Random& random, double M, FourVector out[3]) {
  const double m1 = ParticleMass(PiPlus), m2 = ParticleMass(PiMinus), m3 = ParticleMass(Pi0);
  const double e_max = (M * M + m1 * m1 - (m2 + m3) * (m2 + m3)) / (2.0 * M);
  const double p_max2 = e_max * e_max - m1 * m1;
  for (;;) {
    const double m12sq = Uniform(random, (m1 + m2) * (m1 + m2), (M - m3) * (M - m3));
    const double m23sq = Uniform(random, (m2 + m3) * (m2 + m3), (M - m1) * (M - m1));
    const double E3 = (M * M + m3 * m3 - m12sq) / (2.0 * M);
    const double E1 = (M * M + m1 * m1 - m23sq) / (2.0 * M);
    const double E2 = M - E1 - E3;
    if (E1 < m1 || E2 < m2 || E3 < m3) continue;
    const double p1 = std::sqrt(E1 * E1 - m1 * m1), p2 = std::sqrt(E2 * E2 - m2 * m2);
    const double p3sq = E3 * E3 - m3 * m3;
    const double cos12 = (p3sq - p1 * p1 - p2 * p2) / (2.0 * p1 * p2);
    if (std::fabs(cos12) > 1.0) continue;
    const double weight = p1 * p1 * p2 * p2 * (1.0 - cos12 * cos12);
    if (Uniform(random, 0.0, p_max2 * p_max2) > weight) continue;
    double a[3];
    IsotropicDirection(random, a);
    // b: a unit vector perpendicular to a, turned by a random azimuth about it.
    double n[3] = {a[1], -a[0], 0.0};
    if (std::fabs(a[2]) > 0.9) n[0] = 0.0, n[1] = a[2], n[2] = -a[1];
    const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n)
      c /= nn;
    const double w[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2],
                         a[0] * n[1] - a[1] * n[0]};
    const double psi = Uniform(random, 0.0, 2.0 * kPi);
    const double sin12 = std::sqrt(1.0 - cos12 * cos12);
    double b[3];
    for (int i = 0; i < 3; ++i)
      b[i] = cos12 * a[i] + sin12 * (std::cos(psi) * n[i] + std::sin(psi) * w[i]);
    out[0] = Along(a, p1, m1);
    out[1] = Along(b, p2, m2);
    out[2] = FourVector{E3, -out[0].px - out[1].px, -out[0].py - out[1].py, -out[0].pz - out[1].pz};
    return;
  }
}

int AddThrown(SampleEvent& event, Particle_t type, const FourVector& p, int parent,
              bool decays = false) {
  Thrown thrown;
  thrown.type = type;
  thrown.p = p;
  thrown.id = static_cast<int>(event.thrown.size()) + 1;
  thrown.parent = parent;
  thrown.decays = decays;
  event.thrown.push_back(thrown);
  return thrown.id;
}

void SingleParticleGun(Random& random, Particle_t type, SampleEvent& event) {
  const double p = Uniform(random, kGunPMin, kGunPMax);
  const double cos_theta = Uniform(random, std::cos(kGunThetaMax), std::cos(kGunThetaMin));
  const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
  const double phi = Uniform(random, 0.0, 2.0 * kPi);
  const double u[3] = {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
  AddThrown(event, type, Along(u, p, ParticleMass(type)), 0);
}

void TwoPions(Random& random, SampleEvent& event) {
  const double m_pi = ParticleMass(PiPlus);
  const double W = std::sqrt(ParticleMass(Proton) * (ParticleMass(Proton) + 2 * event.beam_energy));
  const double mX = BreitWigner(random, kRhoMass, kRhoWidth, 2.0 * m_pi + 1e-3,
                                std::min(1.5, W - ParticleMass(Proton) - 1e-3));
  FourVector X, recoil, pip, pim;
  ProduceWithRecoil(random, event.beam_energy, mX, X, recoil);
  TwoBodyDecay(random, X, m_pi, m_pi, pip, pim);
  AddThrown(event, PiPlus, pip, 0);
  AddThrown(event, PiMinus, pim, 0);
  AddThrown(event, Proton, recoil, 0);
}

void OmegaProton(Random& random, SampleEvent& event) {
  const double M = ParticleMass(omega);
  const double low = 2.0 * ParticleMass(PiPlus) + ParticleMass(Pi0) + 1e-3;
  const double m = BreitWigner(random, M, kOmegaWidth, low, M + 10.0 * kOmegaWidth);
  FourVector X, recoil;
  ProduceWithRecoil(random, event.beam_energy, m, X, recoil);
  FourVector rest[3];
  OmegaDecay(random, m, rest);
  const int omega_id = AddThrown(event, omega, X, 0, true);
  AddThrown(event, Proton, recoil, 0);
  AddThrown(event, PiPlus, Boost(rest[0], X), omega_id);
  AddThrown(event, PiMinus, Boost(rest[1], X), omega_id);
  const FourVector pi0 = Boost(rest[2], X);
  const int pi0_id = AddThrown(event, Pi0, pi0, omega_id, true);
  FourVector g1, g2;
  TwoBodyDecay(random, pi0, 0.0, 0.0, g1, g2);
  AddThrown(event, Gamma, g1, pi0_id);
  AddThrown(event, Gamma, g2, pi0_id);
}

}  // namespace

std::vector<std::string> ChannelNames() {
  std::vector<std::string> names;
  for (const SingleParticle& particle : kSingleParticles)
    names.push_back(particle.name);
  names.push_back(kTwoPion);
  names.push_back(kOmega);
  return names;
}

bool IsChannel(const std::string& name) {
  const std::vector<std::string> names = ChannelNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void GenerateReaction(const std::string& channel, Random& random, SampleEvent& event) {
  event.beam_energy = kBeamEMin * std::pow(kBeamEMax / kBeamEMin, Uniform(random, 0.0, 1.0));
  event.thrown.clear();
  for (const SingleParticle& particle : kSingleParticles) {
    if (channel == particle.name) {
      event.reaction_type = kSingleParticleReaction;
      SingleParticleGun(random, particle.type, event);
      return;
    }
  }
  if (channel == kTwoPion) {
    event.reaction_type = kTwoPionReaction;
    TwoPions(random, event);
  } else if (channel == kOmega) {
    event.reaction_type = kOmegaReaction;
    OmegaProton(random, event);
  } else {
    throw std::invalid_argument("unknown channel \"" + channel + "\"");
  }
}

}  // namespace sample
