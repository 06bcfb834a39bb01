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

// Which particles constrain a vertex: tracks, a beam with position errors and, with times, the
// tracks whose time has variance; a neutral particle and a beam without errors sit at the vertex.
TEST(VertexFit, RolesOfTheParticles) {
  struct Case {
    const char* name;
    bool spacetime;
    int beam;  // 0 none, 1 without errors, 2 with transverse position errors
    bool photon;
    bool untimed_track;
    unsigned int ndf;
  };
  const Case cases[] = {
      {"two tracks", false, 0, false, false, 1},
      {"fixed beam", false, 1, false, false, 1},
      {"beam with position errors", false, 2, false, false, 3},
      {"photon", false, 1, true, false, 1},
      {"spacetime", true, 0, false, false, 2},
      {"spacetime, one track untimed", true, 0, false, true, 1},
  };
  Generator generator(77);
  UniformField field{2.0};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  const TVector3 vertex(0.05, -0.03, 64.0);
  for (const Case& test : cases) {
    auto track1 = generator.Track(PiPlus, vertex, 1.0, TVector3(0.3, 0.2, 0.9), 2.0, 2.0, 0.01,
                                  0.002, 0.03, test.spacetime ? 0.1 : 0.0);
    auto track2 = generator.Track(Proton, vertex, 1.0, TVector3(-0.2, -0.4, 1.2), 2.0, 3.0, 0.01,
                                  0.002, 0.03, test.spacetime && !test.untimed_track ? 0.1 : 0.0);
    DKinematicData beam;
    beam.setPID(Gamma);
    beam.setMomentum(TVector3(0, 0, 9.0));
    beam.setPosition(TVector3(vertex.X() + 0.01, vertex.Y() - 0.01, 40.0));
    if (test.beam == 2) {
      DMatrixDSym V(7);
      V(3, 3) = V(4, 4) = 0.02 * 0.02;
      beam.setErrorMatrix(V);
    }
    DKinematicData photon;
    photon.setPID(Gamma);
    photon.setMomentum(TVector3(0.1, 0.2, 1.0));
    DMatrixDSym photon_errors(7);
    photon_errors(0, 0) = photon_errors(1, 1) = photon_errors(2, 2) = 1e-4;
    photon.setErrorMatrix(photon_errors);

    fitter.Reset_NewEvent();
    fitter.Reset_NewFit();
    std::deque<const DKinFitParticle*> initial,
        final_state = {fitter.Make_DetectedParticle(track1.get()),
                       fitter.Make_DetectedParticle(track2.get())};
    const DKinFitParticle* beam_particle = nullptr;
    if (test.beam > 0) initial.push_back(beam_particle = fitter.Make_BeamParticle(&beam));
    const DKinFitParticle* photon_particle = nullptr;
    if (test.photon) final_state.push_back(photon_particle = fitter.Make_DetectedParticle(&photon));
    const TVector3 guess = vertex + TVector3(0.1, 0.1, 0.5);
    const DKinFitConstraint_Vertex* constraint =
        test.spacetime
            ? fitter.Make_SpacetimeConstraint(initial, final_state, TLorentzVector(guess, 1.2))
            : fitter.Make_VertexConstraint(initial, final_state, guess);
    fitter.Set_Constraint(constraint);
    ASSERT_TRUE(fitter.Fit_Reaction()) << test.name << ": " << fitter.Get_FailureReason();
    EXPECT_EQ(fitter.Get_NDF(), test.ndf) << test.name;
    for (const DKinFitParticle* at_vertex : {beam_particle, photon_particle}) {
      if (at_vertex == nullptr) continue;
      const DKinFitParticle* output = fitter.Get_OutputKinFitParticle(at_vertex);
      EXPECT_NEAR((output->Get_Position() - constraint->Get_CommonVertex()).Mag(), 0.0, 1e-12)
          << test.name;
    }
    if (test.spacetime) {
      // A timed track carried to the vertex takes the fitted vertex time.
      DKinematicData carried;
      ASSERT_TRUE(fitter.Propagate_TrackInfoToCommonVertex(
          &carried, fitter.Get_OutputKinFitParticle(final_state[0]), fitter.Get_VXi()));
      EXPECT_DOUBLE_EQ(carried.time(), constraint->Get_CommonTime()) << test.name;
      EXPECT_NEAR(constraint->Get_CommonTime(), 1.0, 0.5) << test.name;
    }
    std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
    fitter.Get_Pulls(pulls);
    EXPECT_EQ(pulls.count(&beam), test.beam == 2 ? 1u : 0u) << test.name;
    EXPECT_EQ(pulls.count(&photon), 0u) << test.name;  // the fit never moves it
  }
}
