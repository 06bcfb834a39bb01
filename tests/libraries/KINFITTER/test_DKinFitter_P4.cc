// Four-momentum fits of gamma p -> pi+ pi- p (all detected, proton missing) and of
// gamma p -> pi+ pi- pi0 p with pi0 -> gamma gamma and its mass constrained, on phase-space events
// smeared with known covariances.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitter_Quorl.h>

#include <TGenPhaseSpace.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kinfit_test;

namespace {

enum class Channel { PiPiP, PiPiMissingP, PiPiPi0P };

struct P4Sample {
  std::vector<double> levels;
  std::map<DKinFitPullType, std::vector<double>> pulls;
  int failures = 0;
  std::string failure;
  std::set<unsigned int> ndfs;
  double worst_imbalance = 0.0;  // GeV
  double worst_pi0_mass = 0.0;   // GeV, |m(gamma gamma) - m(pi0)|
};

P4Sample FitChannel(Channel channel, int events, unsigned seed) {
  Generator generator(seed);
  ScopedRandom scoped_random(seed);
  const double beam_energy = 8.5;
  const TLorentzVector initial(0, 0, beam_energy, beam_energy + ParticleMass(Proton));
  const bool with_pi0 = channel == Channel::PiPiPi0P;
  std::vector<double> masses = {ParticleMass(PiPlus), ParticleMass(PiMinus), ParticleMass(Proton)};
  if (with_pi0) masses.push_back(ParticleMass(Pi0));
  TGenPhaseSpace phase_space;
  phase_space.SetDecay(const_cast<TLorentzVector&>(initial), masses.size(), masses.data());

  DKinFitter_Quorl fitter;
  P4Sample sample;
  const TVector3 vertex(0, 0, 65);
  DKinematicData beam;
  beam.setPID(Gamma);
  beam.setMomentum(TVector3(0, 0, beam_energy));
  beam.setPosition(vertex);
  for (int event = 0; event < events; event++) {
    phase_space.Generate();
    std::vector<std::unique_ptr<DKinematicData>> measured;
    const Particle_t charged[] = {PiPlus, PiMinus, Proton};
    for (int i = 0; i < 3; i++) {
      measured.push_back(generator.Track(charged[i], vertex, 0.0, phase_space.GetDecay(i)->Vect(),
                                         0.0, 0.0, 0.02, 0.003, 0.05, 0.0));
    }
    if (with_pi0) {
      TGenPhaseSpace pi0_decay;
      double photon_masses[2] = {0.0, 0.0};
      pi0_decay.SetDecay(*phase_space.GetDecay(3), 2, photon_masses);
      pi0_decay.Generate();
      for (int i = 0; i < 2; i++) {
        measured.push_back(
            generator.Photon(vertex, pi0_decay.GetDecay(i)->Vect(), 0.045, 0.015, 0.003));
      }
    }

    fitter.Reset_NewEvent();
    fitter.Reset_NewFit();
    std::deque<const DKinFitParticle*> initial_state = {fitter.Make_BeamParticle(&beam),
                                                        fitter.Make_TargetParticle(Proton)};
    std::deque<const DKinFitParticle*> final_state;
    for (int i = 0; i < 2; i++)
      final_state.push_back(fitter.Make_DetectedParticle(measured[i].get()));
    final_state.push_back(channel == Channel::PiPiMissingP
                              ? fitter.Make_MissingParticle(Proton)
                              : fitter.Make_DetectedParticle(measured[2].get()));
    const DKinFitParticle* pi0 = nullptr;
    if (with_pi0) {
      pi0 = fitter.Make_DecayingParticle(Pi0, {fitter.Make_DetectedParticle(measured[3].get()),
                                               fitter.Make_DetectedParticle(measured[4].get())});
      final_state.push_back(pi0);
      fitter.Set_Constraint(fitter.Make_MassConstraint(pi0));
    }
    fitter.Set_Constraint(fitter.Make_P4Constraint(initial_state, final_state));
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
      for (const auto& [type, value] : particle_pulls)
        sample.pulls[type].push_back(value);
    }
    // Conservation with the fitted values: decaying particles stand for their products.
    TLorentzVector balance = initial;
    std::deque<const DKinFitParticle*> outputs;
    fitter.Get_KinFitParticles(outputs);
    for (const DKinFitParticle* output : outputs) {
      const DKinFitParticleType type = output->Get_KinFitParticleType();
      if (type == d_DetectedParticle || type == d_MissingParticle) balance -= output->Get_P4();
      if (type == d_DecayingParticle) {
        sample.worst_pi0_mass =
            std::max(sample.worst_pi0_mass, std::fabs(output->Get_P4().M() - ParticleMass(Pi0)));
      }
    }
    for (int k = 0; k < 4; k++)
      sample.worst_imbalance = std::max(sample.worst_imbalance, std::fabs(balance[k]));
  }
  return sample;
}

}  // namespace

class P4Fit : public ::testing::TestWithParam<std::tuple<Channel, unsigned int>> {};

TEST_P(P4Fit, ConservesFourMomentumWithFlatProbabilityAndUnitPulls) {
  const auto [channel, ndf] = GetParam();
  const P4Sample sample = FitChannel(channel, 2500, 100 + ndf);
  EXPECT_EQ(sample.failures, 0) << sample.failure;
  EXPECT_EQ(sample.ndfs, std::set<unsigned int>{ndf});
  EXPECT_LT(sample.worst_imbalance, 1e-6);
  EXPECT_LT(sample.worst_pi0_mass, 1e-6);
  EXPECT_NEAR(Of(sample.levels).mean, 0.5, 0.02);
  EXPECT_LT(FlatnessChiSq(sample.levels), 27.9);
  EXPECT_EQ(sample.pulls.count(d_EPull), 0u);  // nothing is measured as an energy
  EXPECT_EQ(sample.pulls.count(d_TPull), 0u);  // times have no variance: fixed, no pull
  for (DKinFitPullType type : {d_PxPull, d_PyPull, d_PzPull}) {
    const Moments m = Of(sample.pulls.at(type));
    EXPECT_NEAR(m.mean, 0.0, 0.06) << type;
    EXPECT_NEAR(m.width, 1.0, 0.06) << type;
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, P4Fit,
                         ::testing::Values(std::make_tuple(Channel::PiPiP, 4u),
                                           std::make_tuple(Channel::PiPiMissingP, 1u),
                                           std::make_tuple(Channel::PiPiPi0P, 5u)));
