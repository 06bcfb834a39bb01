// gamma p -> pi+ pi- pi0 p, pi0 -> gamma gamma, with four-momentum conservation, the pi0 mass and
// one common vertex, as an analysis fits it: tracks in 2 T, photons measured by their showers
// (energy, position and time far from the vertex, the direction taken from the fitted vertex) and
// a beam photon tagged in a band of energy, reported at the band's centre. Every pull is taken
// against the truth the generator drew, and the confidence level must be flat.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitter_Quorl.h>

#include <TGenPhaseSpace.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

using namespace kinfit_test;

namespace {

constexpr double kBz = 2.0;                // T
constexpr double kTaggerBandWidth = 0.03;  // GeV
/// Shower resolutions: energy a / sqrt(E) (+) b, position (cm) across and along the beam, ns.
constexpr double kShowerStochastic = 0.06, kShowerConstant = 0.02;
constexpr double kShowerAcross = 1.0, kShowerAlong = 2.5, kShowerTime = 0.3;

/// A photon's shower at a distance `length` from the vertex along its direction, smeared, with
/// its 5x5 covariance (E, x, y, z, t); its 7x7 in (p, x, t) is that of the direction from `guess`,
/// which the vertex fit does not use.
struct MeasuredShower {
  DKinematicData hypothesis;
  double energy = 0.0;
  TVector3 position;
  double time = 0.0;
  TMatrixDSym covariance{5};
};

MeasuredShower Shower(Generator& generator, const TVector3& vertex, double t0, const TVector3& p,
                      const TVector3& guess) {
  MeasuredShower shower;
  const double E = p.Mag();
  const double length = generator.Uniform(150.0, 600.0);
  const double sigmas[5] = {std::sqrt(kShowerStochastic * kShowerStochastic * E +
                                      kShowerConstant * kShowerConstant * E * E),
                            kShowerAcross, kShowerAcross, kShowerAlong, kShowerTime};
  shower.energy = E + sigmas[0] * generator.Gauss();
  shower.position = vertex + length * p.Unit();
  for (int k = 0; k < 3; k++)
    shower.position[k] += sigmas[1 + k] * generator.Gauss();
  shower.time = t0 + length / kC + sigmas[4] * generator.Gauss();
  for (int k = 0; k < 5; k++)
    shower.covariance(k, k) = sigmas[k] * sigmas[k];
  const TVector3 direction = (shower.position - guess).Unit();
  DMatrixDSym V(7);
  for (int k = 0; k < 3; k++)
    V(k, k) = sigmas[0] * sigmas[0];
  shower.hypothesis.setPID(Gamma);
  shower.hypothesis.setMomentum(shower.energy * direction);
  shower.hypothesis.setPosition(guess);
  shower.hypothesis.setErrorMatrix(V);
  return shower;
}

struct ShowerSample {
  std::vector<double> levels;
  /// Pulls of the beam, the tracks and the showers, by kind.
  std::map<DKinFitPullType, std::vector<double>> beam, tracks, showers;
  int failures = 0;
  std::string failure;
  std::set<unsigned int> ndfs;
};

/// Fits `events` events; `spoil`, when given, changes the covariance the finder hands out.
ShowerSample FitShowers(int events, unsigned seed,
                        const std::function<void(TMatrixDSym&)>& spoil = nullptr) {
  Generator generator(seed);
  ScopedRandom scoped_random(seed);
  UniformField field{kBz};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  std::map<const DKinematicData*, MeasuredShower*> shower_of;
  TMatrixDSym spoilt(5);
  fitter.Set_ShowerFinder([&](const DKinematicData* particle, DKinFitter_Quorl::Shower& s) {
    const auto found = shower_of.find(particle);
    if (found == shower_of.end()) return false;
    s.energy = found->second->energy;
    s.position = found->second->position;
    s.time = found->second->time;
    s.covariance = &found->second->covariance;
    if (spoil) {
      spoilt = found->second->covariance;
      spoil(spoilt);
      s.covariance = &spoilt;
    }
    return true;
  });
  const double masses[4] = {ParticleMass(PiPlus), ParticleMass(PiMinus), ParticleMass(Proton),
                            ParticleMass(Pi0)};
  ShowerSample sample;
  for (int event = 0; event < events; event++) {
    // The beam: its true energy somewhere in the band of the channel that tags it.
    const double beam_energy = generator.Uniform(7.0, 9.0);
    const double band_centre =
        (std::floor(beam_energy / kTaggerBandWidth) + 0.5) * kTaggerBandWidth;
    TLorentzVector initial(0, 0, beam_energy, beam_energy + ParticleMass(Proton));
    TGenPhaseSpace production;
    production.SetDecay(initial, 4, masses);
    production.Generate();
    TGenPhaseSpace pi0_decay;
    double photon_masses[2] = {0.0, 0.0};
    pi0_decay.SetDecay(*production.GetDecay(3), 2, photon_masses);
    pi0_decay.Generate();

    const TVector3 vertex(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                          generator.Uniform(50, 80));
    const double t0 = generator.Uniform(-2.0, 2.0);
    const TVector3 guess = vertex + TVector3(0.2 * generator.Gauss(), 0.2 * generator.Gauss(),
                                             0.5 * generator.Gauss());
    DKinematicData beam;
    beam.setPID(Gamma);
    beam.setMomentum(TVector3(0, 0, band_centre));
    beam.setPosition(TVector3(0, 0, 65));
    DMatrixDSym beam_covariance(7);
    beam_covariance(2, 2) = kTaggerBandWidth * kTaggerBandWidth / 12.0;
    beam.setErrorMatrix(beam_covariance);
    std::vector<std::unique_ptr<DKinematicData>> tracks;
    const Particle_t charged[] = {PiPlus, PiMinus, Proton};
    for (int i = 0; i < 3; i++) {
      tracks.push_back(generator.Track(charged[i], vertex, t0, production.GetDecay(i)->Vect(), kBz,
                                       generator.Uniform(0.5, 3.0), 0.015, 0.003, 0.04, 0.0));
    }
    MeasuredShower showers[2];
    shower_of.clear();
    for (int i = 0; i < 2; i++) {
      showers[i] = Shower(generator, vertex, t0, pi0_decay.GetDecay(i)->Vect(), guess);
      shower_of[&showers[i].hypothesis] = &showers[i];
    }

    fitter.Reset_NewEvent();
    fitter.Reset_NewFit();
    const std::deque<const DKinFitParticle*> initial_state = {fitter.Make_BeamParticle(&beam),
                                                              fitter.Make_TargetParticle(Proton)};
    std::deque<const DKinFitParticle*> charged_state, photons;
    for (const auto& track : tracks)
      charged_state.push_back(fitter.Make_DetectedParticle(track.get()));
    for (const MeasuredShower& shower : showers)
      photons.push_back(fitter.Make_DetectedParticle(&shower.hypothesis));
    const DKinFitParticle* pi0 = fitter.Make_DecayingParticle(Pi0, photons);
    std::deque<const DKinFitParticle*> final_state = charged_state;
    final_state.push_back(pi0);
    std::deque<const DKinFitParticle*> at_vertex = charged_state;
    at_vertex.insert(at_vertex.end(), photons.begin(), photons.end());
    fitter.Set_Constraint(fitter.Make_P4Constraint(initial_state, final_state));
    fitter.Set_Constraint(fitter.Make_MassConstraint(pi0));
    fitter.Set_Constraint(fitter.Make_VertexConstraint(initial_state, at_vertex, guess));
    if (!fitter.Fit_Reaction()) {
      sample.failures++;
      sample.failure = fitter.Get_FailureReason();
      continue;
    }
    sample.ndfs.insert(fitter.Get_NDF());
    sample.levels.push_back(fitter.Get_ConfidenceLevel());
    std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
    fitter.Get_Pulls(pulls);
    for (const auto& [source, particle_pulls] : pulls) {
      auto& group = source == &beam           ? sample.beam
                    : shower_of.count(source) ? sample.showers
                                              : sample.tracks;
      for (const auto& [type, value] : particle_pulls)
        group[type].push_back(value);
    }
  }
  return sample;
}

void ExpectUnitPulls(const std::map<DKinFitPullType, std::vector<double>>& pulls,
                     const std::set<DKinFitPullType>& kinds, const char* what) {
  std::set<DKinFitPullType> present;
  for (const auto& [type, values] : pulls)
    present.insert(type);
  EXPECT_EQ(present, kinds) << what;
  for (DKinFitPullType type : kinds) {
    if (!pulls.count(type)) continue;
    const Moments m = Of(pulls.at(type));
    EXPECT_NEAR(m.mean, 0.0, 0.06) << what << " pull " << type;
    EXPECT_NEAR(m.width, 1.0, 0.06) << what << " pull " << type;
  }
}

}  // namespace

TEST(ShowerFit, MeasuresPhotonsByTheirShowersWithUnitPullsAndFlatProbability) {
  const ShowerSample sample = FitShowers(2000, 31);
  EXPECT_EQ(sample.failures, 0) << sample.failure;
  // Four-momentum 4, the pi0 mass 1, the vertex 2 per track less its 3 coordinates.
  EXPECT_EQ(sample.ndfs, std::set<unsigned int>{8});
  EXPECT_NEAR(Of(sample.levels).mean, 0.5, 0.02);
  EXPECT_LT(FlatnessChiSq(sample.levels), 27.9);
  ExpectUnitPulls(sample.beam, {d_PzPull}, "beam");
  ExpectUnitPulls(sample.tracks, {d_PxPull, d_PyPull, d_PzPull, d_XxPull, d_XyPull, d_XzPull},
                  "track");
  // The shower's time enters no constraint: it has no pull.
  ExpectUnitPulls(sample.showers, {d_EPull, d_XxPull, d_XyPull, d_XzPull}, "shower");
}

// A shower that cannot be weighed (its energy without variance, or a value that is not a number)
// is left out: the photon is fitted by the momentum it was given, and the fit still converges.
TEST(ShowerFit, AShowerWithoutAUsableCovarianceLeavesThePhotonToItsMomentum) {
  const std::function<void(TMatrixDSym&)> kSpoilers[] = {
      [](TMatrixDSym& covariance) { covariance(0, 0) = 0.0; },
      [](TMatrixDSym& covariance) { covariance(3, 3) = std::numeric_limits<double>::quiet_NaN(); },
  };
  for (const auto& spoil : kSpoilers) {
    const ShowerSample sample = FitShowers(50, 7, spoil);
    EXPECT_EQ(sample.failures, 0) << sample.failure;
    EXPECT_EQ(sample.showers.count(d_EPull), 0u);
    EXPECT_GT(sample.showers.count(d_PxPull), 0u);
  }
}
