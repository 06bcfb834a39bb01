// Vertex and spacetime fits of smeared tracks from a known vertex, in 2 T and without field.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitter_Quorl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kinfit_test;

namespace {

struct VertexSample {
  std::vector<double> levels;
  std::map<DKinFitPullType, std::vector<double>> pulls;
  std::vector<double> vertex_pulls[4];  // x, y, z, t against the truth
  int failures = 0;
  std::string failure;
  std::map<unsigned int, int> ndf_by_tracks;  // 2N - 3 (or 3N - 4) for N tracks
  bool ndf_ok = true;
};

// Fits `events` events of 2 to 4 tracks from one vertex, as the event-vertex factory does.
VertexSample FitVertices(double Bz, bool spacetime, int events, unsigned seed) {
  Generator generator(seed);
  UniformField field{Bz};
  DKinFitter_Quorl fitter;
  if (Bz != 0.0) fitter.Set_BField(&field);
  VertexSample sample;
  const Particle_t types[] = {PiPlus, PiMinus, Proton, KPlus};
  for (int event = 0; event < events; event++) {
    const TVector3 vertex(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                          generator.Uniform(50, 80));
    const double t0 = generator.Uniform(-2.0, 2.0);
    const int num_tracks = 2 + event % 3;
    std::vector<std::unique_ptr<DKinematicData>> tracks;
    for (int i = 0; i < num_tracks; i++) {
      TVector3 p;
      p.SetMagThetaPhi(generator.Uniform(0.3, 2.0), generator.Uniform(0.17, 2.1),
                       generator.Uniform(-M_PI, M_PI));
      tracks.push_back(generator.Track(types[(event + i) % 4], vertex, t0, p, Bz,
                                       generator.Uniform(0.5, 4.0), 0.015, 0.003, 0.04,
                                       spacetime ? 0.15 : 0.0));
    }
    fitter.Reset_NewEvent();
    std::deque<const DKinFitParticle*> particles;
    for (const auto& track : tracks)
      particles.push_back(fitter.Make_DetectedParticle(track.get()));
    const TVector3 guess = vertex + TVector3(0.3 * generator.Gauss(), 0.3 * generator.Gauss(),
                                             1.0 * generator.Gauss());
    const DKinFitConstraint_Vertex* constraint =
        spacetime ? fitter.Make_SpacetimeConstraint({}, particles, TLorentzVector(guess, t0 + 0.3))
                  : fitter.Make_VertexConstraint({}, particles, guess);
    fitter.Reset_NewFit();  // the constraint, made before, survives
    fitter.Set_Constraint(constraint);
    if (!fitter.Fit_Reaction()) {
      sample.failures++;
      sample.failure = fitter.Get_FailureReason();
      continue;
    }
    const unsigned expected = spacetime ? 3 * num_tracks - 4 : 2 * num_tracks - 3;
    if (fitter.Get_NDF() != expected) sample.ndf_ok = false;
    sample.levels.push_back(fitter.Get_ConfidenceLevel());
    std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
    fitter.Get_Pulls(pulls);
    if (pulls.size() != tracks.size()) sample.ndf_ok = false;
    for (const auto& [source, track_pulls] : pulls) {
      for (const auto& [type, value] : track_pulls)
        sample.pulls[type].push_back(value);
    }
    const TMatrixDSym& VXi = *fitter.Get_VXi();
    const int index = constraint->Get_VXiIndex();
    for (int k = 0; k < 3; k++) {
      sample.vertex_pulls[k].push_back((constraint->Get_CommonVertex()[k] - vertex[k]) /
                                       std::sqrt(VXi(index + k, index + k)));
    }
    if (spacetime) {
      sample.vertex_pulls[3].push_back((constraint->Get_CommonTime() - t0) /
                                       std::sqrt(VXi(index + 3, index + 3)));
    }
  }
  return sample;
}

void ExpectUnitGaussian(const std::vector<double>& values, const std::string& what) {
  const Moments m = Of(values);
  EXPECT_GT(m.count, 500u) << what;
  EXPECT_NEAR(m.mean, 0.0, 0.06) << what;
  EXPECT_NEAR(m.width, 1.0, 0.06) << what;
}

}  // namespace

class VertexFit : public ::testing::TestWithParam<std::tuple<double, bool>> {};

TEST_P(VertexFit, ConvergesWithFlatProbabilityAndUnitPulls) {
  const auto [Bz, spacetime] = GetParam();
  const VertexSample sample = FitVertices(Bz, spacetime, 2400, 17 + static_cast<unsigned>(Bz));
  EXPECT_EQ(sample.failures, 0) << sample.failure;
  EXPECT_TRUE(sample.ndf_ok) << "NDF is 2N - 3 (3N - 4 with times) and every track has pulls";
  EXPECT_NEAR(Of(sample.levels).mean, 0.5, 0.02);
  EXPECT_LT(FlatnessChiSq(sample.levels), 27.9);  // 9 degrees of freedom, p = 0.001
  const char* names[] = {"E", "Px", "Py", "Pz", "Xx", "Xy", "Xz", "T"};
  for (const auto& [type, values] : sample.pulls)
    ExpectUnitGaussian(values, names[type]);
  EXPECT_EQ(sample.pulls.count(d_EPull), 0u);
  // A time without a time constraint is not moved and has no pull.
  EXPECT_EQ(sample.pulls.count(d_TPull), spacetime ? 1u : 0u);
  for (int k = 0; k < (spacetime ? 4 : 3); k++) {
    ExpectUnitGaussian(sample.vertex_pulls[k], "vertex coordinate " + std::to_string(k));
  }
}

INSTANTIATE_TEST_SUITE_P(FieldAndTime, VertexFit,
                         ::testing::Values(std::make_tuple(2.0, false), std::make_tuple(0.0, false),
                                           std::make_tuple(2.0, true), std::make_tuple(0.0, true)));

TEST(VertexFit, RefusesWhatCannotBeFitted) {
  Generator generator(5);
  DKinFitter_Quorl fitter;
  const TVector3 vertex(0, 0, 65);
  auto track = generator.Track(PiPlus, vertex, 0.0, TVector3(0.2, 0.1, 1.0), 0.0, 2.0, 0.01, 0.002,
                               0.03, 0.0);
  DKinematicData beam;
  beam.setPID(Gamma);
  beam.setMomentum(TVector3(0, 0, 9));
  fitter.Reset_NewEvent();
  const DKinFitParticle* particle = fitter.Make_DetectedParticle(track.get());
  const DKinFitParticle* beam_particle = fitter.Make_BeamParticle(&beam);
  EXPECT_EQ(fitter.Make_DetectedParticle(nullptr), nullptr);
  EXPECT_EQ(fitter.Make_VertexConstraint({}, {particle, nullptr}, vertex), nullptr);
  EXPECT_EQ(fitter.Make_VertexConstraint({}, {particle, beam_particle}, vertex), nullptr);
  EXPECT_EQ(beam_particle->Get_CovarianceMatrix(), nullptr);  // a beam without errors is fixed

  // One track gives two equations for three unknowns.
  fitter.Reset_NewFit();
  fitter.Set_Constraint(fitter.Make_VertexConstraint({beam_particle}, {particle}, vertex));
  EXPECT_FALSE(fitter.Fit_Reaction());
  EXPECT_EQ(fitter.Get_FailureReason(), "more unknowns than constraint equations");
  std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
  fitter.Get_Pulls(pulls);
  EXPECT_TRUE(pulls.empty());

  // Nothing with variance: the constraints cannot be satisfied by moving anything.
  fitter.Reset_NewFit();
  fitter.Set_Constraint(fitter.Make_P4Constraint({beam_particle}, {beam_particle}));
  EXPECT_FALSE(fitter.Fit_Reaction());
  EXPECT_FALSE(fitter.Get_FailureReason().empty());

  fitter.Reset_NewFit();
  EXPECT_FALSE(fitter.Fit_Reaction());
  EXPECT_EQ(fitter.Get_FailureReason(), "no constraints");
}
