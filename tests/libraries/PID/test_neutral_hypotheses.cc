// Neutral hypotheses: photons along the path from the vertex with the shower energy, neutrons
// with the speed of their flight time.
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis_factory.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DVertex.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kC = 29.9792458;
constexpr double kPi0Mass = 0.1349766;

class NeutralHypotheses : public ::testing::Test {
 protected:
  NeutralHypotheses() : pid(nullptr) {
    factory.dParticleID = &pid;
    vertex.dSpacetimeVertex.SetXYZT(0.1, -0.2, 64.0, 1.5);
    bunch.dTime = 1.5;
    bunch.dTimeVariance = 0.0001;
    bunch.dTimeSource = SYS_RF;
  }
  DNeutralShower Shower(const DVector3& direction, double distance, double energy, double time) {
    DNeutralShower shower;
    shower.dDetectorSystem = SYS_FCAL;
    shower.dEnergy = energy;
    const DVector3 position = vertex.dSpacetimeVertex.Vect() + direction.Unit() * distance;
    shower.dSpacetimeVertex.SetXYZT(position.X(), position.Y(), position.Z(), time);
    shower.dCovarianceMatrix(0, 0) = 0.01;
    shower.dCovarianceMatrix(1, 1) = shower.dCovarianceMatrix(2, 2) = 0.25;
    shower.dCovarianceMatrix(3, 3) = 4.0;
    shower.dCovarianceMatrix(4, 4) = 0.04;
    return shower;
  }
  std::unique_ptr<DNeutralParticleHypothesis> Make(const DNeutralShower& shower, Particle_t type) {
    return std::unique_ptr<DNeutralParticleHypothesis>(
        factory.Create_DNeutralParticleHypothesis(&shower, type, &bunch, &vertex));
  }

  DParticleID_PID1 pid;
  DNeutralParticleHypothesis_factory factory;
  DVertex vertex;
  DEventRFBunch bunch;
};

// Two photons of a pi0 decay, E1 = E2 = E with opening angle theta: m^2 = 2 E^2 (1 - cos theta).
TEST_F(NeutralHypotheses, TwoPhotonsGiveThePi0Mass) {
  const double E = 1.2;
  const double theta = std::acos(1.0 - kPi0Mass * kPi0Mass / (2.0 * E * E));
  const DVector3 axis(0.3, 0.1, 1.0);
  DVector3 first = axis.Unit();
  first.Rotate(theta / 2.0, axis.Orthogonal());
  DVector3 second = axis.Unit();
  second.Rotate(-theta / 2.0, axis.Orthogonal());
  const DNeutralShower a = Shower(first, 580.0, E, 1.5 + 580.0 / kC);
  const DNeutralShower b = Shower(second, 575.0, E, 1.5 + 575.0 / kC);
  auto gamma_a = Make(a, Gamma);
  auto gamma_b = Make(b, Gamma);
  ASSERT_TRUE(gamma_a && gamma_b);
  const DVector3 p = gamma_a->momentum() + gamma_b->momentum();
  const double mass = std::sqrt(std::pow(2.0 * E, 2) - p.Mag2());
  EXPECT_NEAR(mass, kPi0Mass, 1e-9);
  EXPECT_NEAR(gamma_a->momentum().Mag(), E, 1e-12);
  // On time: the timing pull is 0 and the figure of merit 1.
  EXPECT_EQ(gamma_a->dNDF, 1u);
  EXPECT_NEAR(gamma_a->dFOM, 1.0, 1e-6);
  EXPECT_NEAR(gamma_a->time(), 1.5, 1e-9);
  // The photon's energy variance reaches the momentum along its direction.
  const DMatrixDSym& cov = gamma_a->errorMatrix();
  const DVector3 u = first.Unit();
  double along = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      along += u[i] * cov(i, j) * u[j];
  EXPECT_NEAR(along, 0.01, 1e-9);
}

// A neutron's speed is its path over its flight time, below c; its time is the vertex time.
TEST_F(NeutralHypotheses, NeutronsTakeTheSpeedOfTheirFlight) {
  const double L = 300.0;
  const double mass = ParticleMass(Neutron);
  struct Case {
    double flight;  // ns
    double p;       // GeV/c
  };
  const double beta = 0.6;
  const Case cases[] = {
      {L / (beta * kC), mass * beta / std::sqrt(1 - beta * beta)},
      {L / kC, mass * 0.9999 / std::sqrt(1 - 0.9999 * 0.9999)},
      {-1.0, 0.0},
  };
  for (const Case& c : cases) {
    const DNeutralShower shower = Shower(DVector3(0, 1, 1), L, 0.3, 1.5 + c.flight);
    auto neutron = Make(shower, Neutron);
    ASSERT_TRUE(neutron);
    EXPECT_NEAR(neutron->momentum().Mag(), c.p, 1e-9 * (1 + c.p)) << c.flight;
    EXPECT_DOUBLE_EQ(neutron->time(), 1.5);
    EXPECT_EQ(neutron->dNDF, 0u);
    EXPECT_FLOAT_EQ(neutron->dFOM, -1.0f);
    EXPECT_NEAR(neutron->errorMatrix()(6, 6), bunch.dTimeVariance, 1e-15);
  }
  const DNeutralShower at_vertex = Shower(DVector3(0, 0, 1), 0.0, 1.0, 5.0);
  EXPECT_FALSE(Make(at_vertex, Gamma));
  EXPECT_FALSE(Make(at_vertex, Neutron));
}

// The propagated covariance agrees with finite differences of the momentum in the shower
// position, also where the shower and the vertex share a coordinate.
TEST_F(NeutralHypotheses, PhotonCovarianceFollowsTheShowerPosition) {
  for (const DVector3& direction : {DVector3(0.2, 0.3, 1.0), DVector3(0.0, 0.4, 1.0)}) {
    DNeutralShower shower = Shower(direction, 500.0, 2.0, 20.0);
    shower.dCovarianceMatrix.Zero();
    shower.dCovarianceMatrix(1, 1) = 1.0;  // x of the shower only
    factory.dTargetLength = 0.0;
    factory.dTargetRadius = 0.0;
    auto photon = Make(shower, Gamma);
    ASSERT_TRUE(photon);
    DNeutralShower moved = shower;
    const double h = 1e-4;
    moved.dSpacetimeVertex.SetX(shower.dSpacetimeVertex.X() + h);
    auto shifted = Make(moved, Gamma);
    const DVector3 dp_dx = (shifted->momentum() - photon->momentum()) * (1.0 / h);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(photon->errorMatrix()(i, i), dp_dx[i] * dp_dx[i], 1e-9) << i;
  }
}

// A photon starts at the event vertex: where the vertex fit placed it, its position has the
// fit's covariance; elsewhere it lies anywhere in the target, 0.25 r^2 / 12 across and L^2 / 12
// along.
TEST_F(NeutralHypotheses, PhotonStartsWithTheCovarianceOfItsVertex) {
  DNeutralShower shower = Shower(DVector3(0.2, 0.3, 1.0), 500.0, 2.0, 20.0);
  const double fitted[9] = {0.04, 0.01, 0.0, 0.01, 0.05, 0.02, 0.0, 0.02, 0.09};
  const double target[9] = {0.046875, 0.0, 0.0, 0.0, 0.046875, 0.0, 0.0, 0.0, 75.0};
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit);
    vertex.dPositionCovariance.fill(0.0);
    if (fit) std::copy(fitted, fitted + 9, vertex.dPositionCovariance.begin());
    auto photon = Make(shower, Gamma);
    ASSERT_TRUE(photon);
    const double* expected = fit ? fitted : target;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(photon->errorMatrix()(3 + i, 3 + j), expected[3 * i + j], 1e-12) << i << j;
  }
}

}  // namespace
