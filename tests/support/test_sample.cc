// The sample generator's transport against closed forms: in a uniform field without energy loss
// or scattering a track's truth points lie on its helix; with energy loss its momentum falls
// along the flight; without a field its scattering has Highland's width of the path crossed,
// and its loss across thin layers is the Bethe integral of their thickness, while slow tracks run
// out their whole Bethe range; and the kinematics conserve four-momentum.
#include "SampleDetector.h"
#include "SampleKinematics.h"

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>

#include <gtest/gtest.h>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kBz = 2.0;               ///< tesla
constexpr double kKappa = 0.00299792458;  ///< GeV/c per tesla per cm

/// An application with a uniform 2 T solenoid field.
class UniformField : public ::testing::Test {
 protected:
  UniformField() {
    static std::string program = "test_support", field = "-PBFIELD_MAP=Const:2";
    char* argv[] = {program.data(), field.data(), nullptr};
    app_ = std::make_unique<DApplication>(2, argv);
  }
  sample::SampleDetector Detector(bool energy_loss, const sample::BarrelReadout& barrel = {}) {
    sample::DetectorOptions options;
    options.barrel = barrel;
    options.energy_loss = energy_loss;
    options.scattering = false;
    options.cdc_noise = options.fdc_noise = 0;
    return sample::SampleDetector(*app_->GetDGeometry(1), *app_->GetBfield(1), options);
  }
  static sample::SampleEvent OneParticle(Particle_t type, double p, double theta, double phi) {
    sample::SampleEvent event;
    sample::Thrown thrown;
    thrown.type = type;
    thrown.id = 1;
    const double m = ParticleMass(type);
    thrown.p = {std::sqrt(p * p + m * m), p * std::sin(theta) * std::cos(phi),
                p * std::sin(theta) * std::sin(phi), p * std::cos(theta)};
    event.thrown.push_back(thrown);
    return event;
  }
  std::unique_ptr<DApplication> app_;
};

/// An application without field, whose particles fly straight from their vertex, and no noise.
class StraightLines {
 public:
  StraightLines() {
    static std::string program = "test_support";
    char* argv[] = {program.data(), nullptr};
    app_ = std::make_unique<DApplication>(1, argv);
  }
  const DGeometry& Geometry() const { return *app_->GetDGeometry(1); }
  sample::SampleDetector Detector(bool energy_loss, bool scattering) const {
    sample::DetectorOptions options;
    options.energy_loss = energy_loss;
    options.scattering = scattering;
    options.cdc_noise = options.fdc_noise = 0;
    return sample::SampleDetector(Geometry(), no_field_, options);
  }

 private:
  std::unique_ptr<DApplication> app_;
  const DMagneticFieldMapNoField no_field_;
};

TEST_F(UniformField, TruthPointsLieOnTheHelixOfTheThrownTrack) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(11);
  for (const double charge_sign : {+1.0, -1.0}) {
    sample::SampleEvent event = OneParticle(charge_sign > 0 ? PiPlus : PiMinus, 0.6, 1.2, 0.7);
    detector.Simulate(random, event);
    ASSERT_GT(event.cdc_points.size(), 20u);
    const sample::FourVector& p0 = event.thrown[0].p;
    const double pt = std::hypot(p0.px, p0.py);
    const double R = pt / (kKappa * kBz);
    // A positive track in a field along +z turns clockwise: its centre lies to the right.
    const double cx = event.vertex[0] + charge_sign * R * p0.py / pt;
    const double cy = event.vertex[1] - charge_sign * R * p0.px / pt;
    for (const sample::TruthPoint& point : event.cdc_points) {
      EXPECT_NEAR(std::hypot(point.x - cx, point.y - cy), R, 0.01) << charge_sign;
      EXPECT_NEAR(std::hypot(point.px, point.py), pt, 1e-5);
      EXPECT_NEAR(point.pz, p0.pz, 1e-5);
    }
    // z grows with the turned arc: z - z0 = (pz / pt) R |delta phi| on the first turn.
    const sample::TruthPoint& last = event.cdc_points.back();
    const double arc = std::acos(
        1.0 -
        std::pow(std::hypot(last.x - event.vertex[0], last.y - event.vertex[1]), 2) / (2 * R * R));
    EXPECT_NEAR(last.z - event.vertex[2], p0.pz / pt * R * arc, 0.05);
  }
}

TEST_F(UniformField, EnergyLossSlowsTheTrackAlongItsFlight) {
  const sample::SampleDetector detector = Detector(true);
  sample::Random random(12);
  sample::SampleEvent event = OneParticle(Proton, 0.8, 1.0, 2.0);
  detector.Simulate(random, event);
  std::vector<sample::TruthPoint> points = event.cdc_points;
  ASSERT_GT(points.size(), 10u);
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
  const auto p = [](const sample::TruthPoint& q) {
    return std::sqrt(q.px * q.px + q.py * q.py + q.pz * q.pz);
  };
  for (size_t i = 1; i < points.size(); ++i)
    EXPECT_LE(p(points[i]), p(points[i - 1]));
  EXPECT_LT(p(points.back()), 0.8 - 1e-3);
}

// The barrel's pulses read back as the reconstruction's calibration reads them (E = gain x
// integral, t = count x scale + base) give, cell by cell, the light at both ends of a fibre of
// 390 cm centred at z = 212 cm: zLocal = v (t_up - t_down) / 2, E = mean of both ends corrected
// for attenuation. The photon's line through each layer's middle fixes the expected cells.
TEST_F(UniformField, BarrelPulsesGiveBackEachPhotonsCellsEnergyPositionAndTime) {
  constexpr double kGain = 1e-4, kAdcScale = 0.0625, kTdcScale = 0.058, kBase = -100.0;
  constexpr double kVelocity = 16.75, kAttenuation = 520.0, kHalfFibre = 195.0;
  constexpr double kLayerMiddle[4] = {65.3, 68.3, 73.3, 81.235};
  sample::BarrelReadout readout;
  readout.adc_base = readout.tdc_base = kBase;
  const sample::SampleDetector detector = Detector(false, readout);
  sample::Random random(21);
  // Module k is centred on 7.5 (k - 1) degrees and its four sectors count up in azimuth.
  const struct {
    double E, theta_degrees, phi;
    int module, sector;
  } photons[] = {{1.0, 60.0, 0.01, 1, 3}, {0.5, 90.0, -0.01, 1, 2}, {2.0, 40.0, 3.0, 24, 2}};
  for (const auto& photon : photons) {
    const double theta = photon.theta_degrees * std::acos(-1.0) / 180.0;
    sample::SampleEvent event = OneParticle(Gamma, photon.E, theta, photon.phi);
    detector.Simulate(random, event);
    double energy = 0;
    for (const auto& [key, channel] : event.bcal) {
      const auto [module, layer, sector] = key;
      ASSERT_EQ(channel.adc.size(), 2u) << module << " " << layer << " " << sector;
      EXPECT_EQ(module, photon.module);
      EXPECT_EQ(sector, photon.sector);
      double E_end[2], t_end[2];
      for (const sample::Hit& pulse : channel.adc) {
        E_end[pulse.end] = kGain * pulse.q;
        t_end[pulse.end] = kAdcScale * pulse.t + kBase;
      }
      const double z_local = 0.5 * kVelocity * (t_end[0] - t_end[1]);
      const double cell_energy = 0.5 * (E_end[0] * std::exp((kHalfFibre + z_local) / kAttenuation) +
                                        E_end[1] * std::exp((kHalfFibre - z_local) / kAttenuation));
      energy += cell_energy;
      // Each end's time to 0.0929 ns / sqrt(E_cell / GeV); 4 sigma, and a count of the ADC.
      const double end_sigma = 0.0929 / std::sqrt(cell_energy);
      // Where the photon's line crosses the layer's middle, and when.
      const double r0 = std::hypot(event.vertex[0], event.vertex[1]);
      const double path = (kLayerMiddle[layer - 1] - r0) / std::sin(theta);
      const double z = event.vertex[2] + path * std::cos(theta);
      EXPECT_NEAR(212.0 + z_local, z, kVelocity * (4 * end_sigma / std::sqrt(2.0) + kAdcScale))
          << layer;
      const double t = 0.5 * (t_end[0] + t_end[1] - 2 * kHalfFibre / kVelocity);
      EXPECT_NEAR(t, event.vertex_time + path / 29.9792458,
                  4 * end_sigma / std::sqrt(2.0) + kAdcScale)
          << layer;
      // Layers 1-3 also have a TDC time at each end, the outer layer none.
      ASSERT_EQ(channel.tdc.size(), layer <= 3 ? 2u : 0u) << layer;
      for (const sample::Hit& tdc : channel.tdc) {
        EXPECT_NEAR(kTdcScale * tdc.t + kBase, t_end[tdc.end],
                    4 * std::sqrt(2.0) * end_sigma + kAdcScale + kTdcScale);
      }
    }
    EXPECT_EQ(event.bcal.size(), 4u);
    const double sigma = photon.E * std::hypot(0.054 / std::sqrt(photon.E), 0.023);
    EXPECT_NEAR(energy, photon.E, 4 * sigma + 0.01 * photon.E) << photon.E;
  }
}

// A barrel shower keeps what the mean longitudinal profile of a photon's shower puts inside the
// modules, dE/dt = E b (bt)^(a-1) e^(-bt) / Gamma(a) with b = 0.5 and t_max = (a - 1) / b =
// ln(E / Ec) + 0.5 (lead and fibres: X0 = 1.45 cm, Ec = 11 MeV), over the 21.87 cm from r = 64.3
// to 86.17 cm along its line, and loses the rest through the back: 7.6 % at 5 GeV and 90 degrees,
// none at 30 degrees.
TEST_F(UniformField, BarrelShowersLeakWhatTheirProfileLaysBeyondTheModules) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(22);
  for (const auto& [E, theta_degrees] :
       {std::pair{5.0, 90.0}, {5.0, 60.0}, {1.0, 90.0}, {5.0, 30.0}}) {
    const double theta = theta_degrees * std::acos(-1.0) / 180.0;
    sample::SampleEvent event = OneParticle(Gamma, E, theta, 0.01);
    detector.Simulate(random, event);
    double deposit = 0;
    for (const auto& [key, channel] : event.bcal) {
      for (const sample::Hit& truth : channel.truth)
        deposit += truth.q;
    }
    const double a = 0.5 * (std::log(E / 0.011) + 0.5) + 1.0;
    const double depth = (86.17 - 64.3) / std::sin(theta) / 1.45;  // radiation lengths
    EXPECT_NEAR(deposit / E, boost::math::gamma_p(a, 0.5 * depth), 2e-3)
        << E << " " << theta_degrees;
  }
}

// Each cell's light reaches its ends attenuated by that cell's length of the run's table, or by
// 520 cm without one: the ends of a cell lit once obey q_up / q_down = exp(-2 zLocal / lambda)
// whatever the smearing. The table gives cell k (module, layer, sector order) 300 + k cm.
TEST_F(UniformField, BarrelEndsAttenuateByEachCellsLengthOfTheRun) {
  sample::BarrelReadout table;
  for (int cell = 0; cell < 768; ++cell)
    table.attenuation.push_back(300.0 + cell);
  for (const bool with_table : {false, true}) {
    const sample::SampleDetector detector =
        Detector(false, with_table ? table : sample::BarrelReadout{});
    sample::Random random(24);
    int cells = 0;
    for (const double theta : {0.5, 0.9, 1.3, 1.8}) {
      sample::SampleEvent event = OneParticle(Gamma, 1.0, theta, 1.0 + theta);
      detector.Simulate(random, event);
      for (const auto& [key, channel] : event.bcal) {
        const auto [module, layer, sector] = key;
        ASSERT_EQ(channel.truth.size(), 1u);
        ASSERT_EQ(channel.hits.size(), 2u);
        double q[2] = {0, 0};
        for (const sample::Hit& hit : channel.hits)
          q[hit.end] = hit.q;
        const double z_local = channel.truth[0].d;
        if (std::fabs(z_local) < 10.0) continue;
        const double lambda =
            with_table ? 300.0 + 16 * (module - 1) + 4 * (layer - 1) + (sector - 1) : 520.0;
        EXPECT_NEAR(-2.0 * z_local / std::log(q[0] / q[1]), lambda, 1e-6 * lambda)
            << module << " " << layer << " " << sector;
        ++cells;
      }
    }
    EXPECT_GT(cells, 8) << with_table;
  }
}

// A digitiser window that opens after the light arrives reads no pulse; the SiPM sums remain.
TEST_F(UniformField, BarrelPulsesBeforeTheDigitiserWindowAreNotRead) {
  sample::BarrelReadout readout;
  readout.adc_base = readout.tdc_base = 1000.0;
  sample::Random random(22);
  sample::SampleEvent event = OneParticle(Gamma, 1.0, 1.2, 0.5);
  Detector(false, readout).Simulate(random, event);
  ASSERT_FALSE(event.bcal.empty());
  for (const auto& [key, channel] : event.bcal) {
    EXPECT_TRUE(channel.adc.empty());
    EXPECT_TRUE(channel.tdc.empty());
    EXPECT_EQ(channel.hits.size(), 2u);
  }
}

// A particle down the calorimeter's beam hole (the 3 x 3 missing blocks, 6 cm either side of the
// beam) enters no block, and has no truth shower, which judges read as a particle that reached
// the calorimeter; 2 degrees off the beam it enters one.
TEST_F(UniformField, APhotonDownTheBeamHoleReachesNoForwardBlock) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(29);
  for (const auto& [theta, blocks_entered] : {std::pair{0.005, 0u}, std::pair{0.035, 1u}}) {
    sample::SampleEvent event = OneParticle(Gamma, 1.0, theta, 0.4);
    detector.Simulate(random, event);
    EXPECT_EQ(event.fcal_showers.size(), blocks_entered) << theta;
    EXPECT_EQ(event.fcal_centroids.size(), blocks_entered) << theta;
  }
}

// A forward shower's energy centroid lies on the photon's line at its maximum, t_max = X0
// [ln(E / Ec) + 0.5] beyond the face (lead glass: X0 = 3.1 cm, Ec = 15.5 MeV); blocks are 4 cm,
// centred on (column - 29) 4.
TEST_F(UniformField, ForwardShowerCentroidLiesOnThePhotonsLineAtItsMaximum) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(23);
  for (const auto& [E, theta] : {std::pair{0.5, 0.08}, std::pair{3.0, 0.15}}) {
    sample::SampleEvent event = OneParticle(Gamma, E, theta, 0.4);
    detector.Simulate(random, event);
    ASSERT_EQ(event.fcal_showers.size(), 1u);
    const sample::TruthPoint& face = event.fcal_showers.front();
    const double depth = 3.1 * (std::log(E / 0.0155) + 0.5);
    const double expected[2] = {face.x + depth * std::sin(theta) * std::cos(0.4),
                                face.y + depth * std::sin(theta) * std::sin(0.4)};
    double sum = 0, x = 0, y = 0;
    for (const auto& [key, channel] : event.fcal) {
      for (const sample::Hit& truth : channel.truth) {
        sum += truth.q;
        x += truth.q * (std::get<1>(key) - 29) * 4.0;
        y += truth.q * (std::get<0>(key) - 29) * 4.0;
      }
    }
    ASSERT_GT(sum, 0.9 * E);
    // Block sums centre within the block size's share of the shower's width.
    EXPECT_NEAR(x / sum, expected[0], 0.4) << E;
    EXPECT_NEAR(y / sum, expected[1], 0.4) << E;
  }
}

// What a weak forward shower leaves in the blocks is its truth whether or not a block's own
// signal passes the readout's threshold: the blocks hold its whole energy (a 2 cm wide shower in
// the 5 x 5 blocks about its centre), while the readout misses its weakest blocks.
TEST_F(UniformField, ForwardTruthHoldsTheWholeShowerWhateverTheReadoutSees) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(25);
  const double E = 0.3;
  int missed_blocks = 0;
  for (int n = 0; n < 20; ++n) {
    sample::SampleEvent event = OneParticle(Gamma, E, 0.1, 0.3 * n);
    detector.Simulate(random, event);
    double deposit = 0;
    for (const auto& [key, channel] : event.fcal) {
      for (const sample::Hit& truth : channel.truth)
        deposit += truth.q;
      missed_blocks += channel.hits.empty();
    }
    EXPECT_NEAR(deposit, E, 1e-3 * E) << n;
  }
  EXPECT_GT(missed_blocks, 0);
}

// Forward tracks leave the start counter through its nose, which bends from r = 7.7 cm at
// z = 77.5 cm to r = 2 cm at z = 96.6 cm; tracks at larger angles cross the straight section.
TEST_F(UniformField, StartCounterSeesTracksThroughItsStraightSectionAndItsNose) {
  const sample::SampleDetector detector = Detector(false);
  sample::Random random(24);
  // From any vertex in the target (z 50-80 cm), a track at 0.15 rad reaches the nose.
  for (const auto& [theta, nose] : {std::pair{0.15, true}, std::pair{0.6, false}, {1.2, false}}) {
    sample::SampleEvent event = OneParticle(PiPlus, 2.0, theta, 1.0);
    detector.Simulate(random, event);
    ASSERT_EQ(event.sc_points.size(), 1u) << theta;
    const sample::TruthPoint& point = event.sc_points.front();
    const double r = std::hypot(point.x, point.y);
    if (nose) {
      EXPECT_GT(point.z, 77.5) << theta;
    }
    // The flat paddles' inner face lies 7.749 cm from the axis at their middle and 7.79 cm at
    // their edges, 6 degrees away.
    if (point.z > 77.5) {
      EXPECT_LT(point.z, 96.6);
      EXPECT_LT(r, 7.8);
      EXPECT_GT(r, 2.0);
    } else {
      EXPECT_GT(r, 7.74);
      EXPECT_LT(r, 8.05);
    }
    EXPECT_EQ(event.sc.size(), 1u);
  }
}

TEST(SampleScattering, DirectionsSpreadByHighlandsWidthOfThePathFromTheVertex) {
  // Without field or energy loss a pion flies straight at its thrown momentum, so its direction
  // at a straw differs from the thrown one by the scattering of the line from the vertex: in
  // each plane across it a Gaussian of width 13.6 MeV / (beta c p) sqrt(X) (1 + 0.038
  // ln(X/beta^2)). The log term makes the first ring's width (X about 0.027) 14% narrower than
  // sqrt(X) alone, and the outer ring's (X about 0.06) 11%: the width is that of the whole path,
  // not a sum of its steps' widths.
  const StraightLines lines;
  const DGeometry& geometry = lines.Geometry();
  const sample::SampleDetector detector =
      lines.Detector(/*energy_loss=*/false, /*scattering=*/true);
  constexpr int kEvents = 1500;
  constexpr double kP = 1.0, kTheta = 1.4;  // GeV/c, rad
  const double beta = kP / std::sqrt(kP * kP + std::pow(ParticleMass(PiPlus), 2));
  const double kStations[] = {0.0, 50.0};  // cm: the innermost straw, the straw nearest 50 cm
  double sum_sq[2] = {0, 0};
  int planes[2] = {0, 0};
  sample::Random random(23);
  for (int n = 0; n < kEvents; ++n) {
    const double phi = 2 * M_PI * (n + 0.5) / kEvents;
    sample::SampleEvent event;
    sample::Thrown thrown;
    thrown.type = PiPlus;
    thrown.id = 1;
    thrown.p = {std::hypot(kP, ParticleMass(PiPlus)), kP * std::sin(kTheta) * std::cos(phi),
                kP * std::sin(kTheta) * std::sin(phi), kP * std::cos(kTheta)};
    event.thrown.push_back(thrown);
    detector.Simulate(random, event);
    const DVector3 u(thrown.p.px / kP, thrown.p.py / kP, thrown.p.pz / kP);
    const DVector3 vertex(event.vertex[0], event.vertex[1], event.vertex[2]);
    const DVector3 across[2] = {u.Orthogonal().Unit(), u.Cross(u.Orthogonal().Unit())};
    for (int k = 0; k < 2; ++k) {
      const sample::TruthPoint* at = nullptr;
      auto miss = [&](const sample::TruthPoint& q) {
        return std::fabs(std::hypot(q.x, q.y) - kStations[k]);
      };
      for (const sample::TruthPoint& q : event.cdc_points) {
        if (q.track == 1 && (!at || miss(q) < miss(*at))) at = &q;
      }
      if (!at) continue;
      const double X = sample::RadiationLengths(
          geometry, vertex, u, (DVector3(at->x, at->y, at->z) - vertex).Dot(u), 0.02);
      const double theta0 = std::sqrt(sample::HighlandWidthSquared(X, beta)) / (beta * kP);
      const DVector3 v = DVector3(at->px, at->py, at->pz).Unit();
      for (const DVector3& axis : across) {
        sum_sq[k] += std::pow(std::atan2(v.Dot(axis), v.Dot(u)) / theta0, 2);
        ++planes[k];
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    ASSERT_GT(planes[k], kEvents) << kStations[k];
    // 3000 angles know their width to 1.3%.
    EXPECT_NEAR(std::sqrt(sum_sq[k] / planes[k]), 1.0, 0.04) << "station " << kStations[k];
  }
}

/// Where a particle of `mass` and energy E (GeV) that flies from `start` along the unit vector
/// `u` through the description's material maps has come after at most `length` cm, by the Bethe
/// formula:
///   dE/ds = -S(E, matter at s),
/// in steps of 20 um by the midpoint rule, each step's matter taken at its middle; the walk ends
/// early once less than `spent` GeV of kinetic energy is left.
struct BetheWalk {
  double E;     ///< GeV
  double path;  ///< cm
};
BetheWalk WalkBethe(const DGeometry& geometry, const DVector3& start, const DVector3& u,
                    double length, double mass, double E, double spent = 0.0) {
  constexpr double kFine = 2e-3;  // cm
  const auto rate = [mass](const sample::Matter& m, double energy) {
    const double p_sq = energy * energy - mass * mass;
    return p_sq > 0 ? sample::BetheLoss(m, std::sqrt(p_sq) / mass) : 0.0;
  };
  for (double s = 0; s < length; s += kFine) {
    if (E - mass < spent) return {E, s};
    const double h = std::min(kFine, length - s);
    double K, rho_z_over_a, ln_excitation, X0;
    if (geometry.FindMatALT1(start + (s + 0.5 * h) * u, u, K, rho_z_over_a, ln_excitation, X0) !=
        NOERROR) {
      continue;
    }
    const sample::Matter m{rho_z_over_a, std::exp(ln_excitation), X0};
    E -= h * rate(m, E - 0.5 * h * rate(m, E));
  }
  return {E, length};
}

/// The particle's energy (GeV) after `length` cm (see WalkBethe).
double BetheIntegral(const DGeometry& geometry, const DVector3& start, const DVector3& u,
                     double length, double mass, double E) {
  return WalkBethe(geometry, start, u, length, mass, E).E;
}

/// A particle thrown along a straight line: its type, momentum (GeV/c) and polar angle (rad).
struct StraightCase {
  Particle_t type;
  double p, theta;
};

/// Without field or scattering: the event of one particle of `type` thrown with p (GeV/c) at
/// polar angle theta and azimuth phi (rad).
sample::SampleEvent ThrowStraight(const sample::SampleDetector& detector, sample::Random& random,
                                  Particle_t type, double p, double theta, double phi) {
  const double m = ParticleMass(type);
  sample::SampleEvent event;
  sample::Thrown thrown;
  thrown.type = type;
  thrown.id = 1;
  thrown.p = {std::hypot(p, m), p * std::sin(theta) * std::cos(phi),
              p * std::sin(theta) * std::sin(phi), p * std::cos(theta)};
  event.thrown.push_back(thrown);
  detector.Simulate(random, event);
  return event;
}

TEST(SampleEnergyLoss, ThinLayersLoseTheBetheIntegralOfTheirThickness) {
  // Without field or scattering a particle flies straight from its vertex, so the energy it has
  // lost by its first straw is the Bethe integral along that line through the beam pipe, target
  // walls, start counter and the chamber's inner wall: layers of a few millimetres, which a
  // transport in fixed steps counts as a whole number of its steps, at random with the
  // vertex. Each event's loss must be that of its own line.
  const StraightLines lines;
  const DGeometry& geometry = lines.Geometry();
  const sample::SampleDetector detector =
      lines.Detector(/*energy_loss=*/true, /*scattering=*/false);
  constexpr int kEvents = 25;
  sample::Random random(31);
  for (const StraightCase& c :
       {StraightCase{Proton, 0.3, M_PI / 2}, StraightCase{Proton, 0.3, M_PI / 3},
        StraightCase{KPlus, 0.25, M_PI / 2}, StraightCase{PiMinus, 0.12, M_PI / 3}}) {
    const double m = ParticleMass(c.type);
    for (int n = 0; n < kEvents; ++n) {
      const double phi = 2 * M_PI * (n + 0.5) / kEvents;
      const sample::SampleEvent event = ThrowStraight(detector, random, c.type, c.p, c.theta, phi);
      const sample::Thrown& thrown = event.thrown.front();
      const sample::TruthPoint* first = nullptr;
      for (const sample::TruthPoint& q : event.cdc_points) {
        if (q.track == 1 && (!first || q.t < first->t)) first = &q;
      }
      ASSERT_NE(first, nullptr) << ParticleType(c.type) << " " << n;
      const DVector3 u(thrown.p.px / c.p, thrown.p.py / c.p, thrown.p.pz / c.p);
      const DVector3 vertex(event.vertex[0], event.vertex[1], event.vertex[2]);
      const double length = (DVector3(first->x, first->y, first->z) - vertex).Dot(u);
      const double expected =
          thrown.p.E - BetheIntegral(geometry, vertex, u, length, m, thrown.p.E);
      ASSERT_GT(expected, 1e-3) << ParticleType(c.type);
      EXPECT_NEAR(thrown.p.E - first->E, expected, 0.005 * expected)
          << ParticleType(c.type) << " " << c.p << " GeV/c at " << c.theta << " rad, event " << n;
    }
  }
}

/// Path (cm) from `start` along the unit vector `u` after which a particle of `mass` and energy
/// E keeps less than 0.1 MeV of kinetic energy, whose range is far below a straw's size; at most
/// `longest` (see WalkBethe).
double BetheRange(const DGeometry& geometry, const DVector3& start, const DVector3& u, double mass,
                  double E, double longest) {
  constexpr double kSpentEnergy = 1e-4;  // GeV
  return WalkBethe(geometry, start, u, longest, mass, E, kSpentEnergy).path;
}

TEST(SampleEnergyLoss, SlowTracksRunOutTheirRangeInTheChamber) {
  // Without field or scattering a slow particle flies straight from its vertex until the Bethe
  // loss along its line has taken all its kinetic energy. A proton of 10 MeV still runs about
  // 4 cm through the chamber's gas and straws, past two or three more rings, so the last straw
  // its track crosses lies within a ring's pitch of where its range ends (in most events; more
  // where the range ends in a gap between super layers), and none lies beyond.
  constexpr double kRingPitch = 1.7;  // cm, between neighbouring rings' wires
  const StraightLines lines;
  const DGeometry& geometry = lines.Geometry();
  const sample::SampleDetector detector =
      lines.Detector(/*energy_loss=*/true, /*scattering=*/false);
  constexpr int kEvents = 10;
  sample::Random random(37);
  for (const StraightCase& c :
       {StraightCase{Proton, 0.3, M_PI / 2}, StraightCase{Proton, 0.3, M_PI / 3},
        StraightCase{KMinus, 0.18, M_PI / 2}, StraightCase{PiPlus, 0.07, M_PI / 2}}) {
    const double m = ParticleMass(c.type);
    std::vector<double> short_of_range;  // cm, from the last straw's truth point
    for (int n = 0; n < kEvents; ++n) {
      const double phi = 2 * M_PI * (n + 0.5) / kEvents;
      const sample::SampleEvent event = ThrowStraight(detector, random, c.type, c.p, c.theta, phi);
      const sample::Thrown& thrown = event.thrown.front();
      const DVector3 u(thrown.p.px / c.p, thrown.p.py / c.p, thrown.p.pz / c.p);
      const DVector3 vertex(event.vertex[0], event.vertex[1], event.vertex[2]);
      double farthest = 0;
      for (const sample::TruthPoint& q : event.cdc_points) {
        if (q.track == 1) farthest = std::max(farthest, (DVector3(q.x, q.y, q.z) - vertex).Dot(u));
      }
      const double range = BetheRange(geometry, vertex, u, m, thrown.p.E, 100.0);
      ASSERT_LT(range, 58.0) << ParticleType(c.type) << " " << c.p << " GeV/c stops in the chamber";
      EXPECT_LT(farthest, range + 0.01) << ParticleType(c.type) << " event " << n;
      short_of_range.push_back(range - farthest);
    }
    std::sort(short_of_range.begin(), short_of_range.end());
    EXPECT_LT(short_of_range[kEvents / 2], kRingPitch)
        << ParticleType(c.type) << " " << c.p << " GeV/c at " << c.theta << " rad";
  }
}

TEST(SampleKinematics, ReactionsConserveFourMomentum) {
  sample::Random random(5);
  for (const char* channel : {"2pi", "omega"}) {
    for (int n = 0; n < 50; ++n) {
      sample::SampleEvent event;
      sample::GenerateReaction(channel, random, event);
      double E = 0, px = 0, py = 0, pz = 0;
      for (const sample::Thrown& t : event.thrown) {
        if (t.parent != 0) continue;  // the decay products are in their parent
        E += t.p.E;
        px += t.p.px;
        py += t.p.py;
        pz += t.p.pz;
      }
      EXPECT_NEAR(E, event.beam_energy + ParticleMass(Proton), 1e-9) << channel;
      EXPECT_NEAR(pz, event.beam_energy, 1e-9) << channel;
      EXPECT_NEAR(px, 0.0, 1e-9);
      EXPECT_NEAR(py, 0.0, 1e-9);
      // Every particle sits on its mass shell, the decaying ones within their line shape.
      for (const sample::Thrown& t : event.thrown) {
        if (!t.decays) {
          EXPECT_NEAR(t.p.M(), ParticleMass(t.type), 1e-6) << t.type;
        }
      }
    }
  }
}

}  // namespace
