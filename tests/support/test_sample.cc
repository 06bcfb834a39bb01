// The sample generator's transport against closed forms: in a uniform field without energy loss
// or scattering a track's truth points lie on its helix; with energy loss its momentum falls
// along the flight; and the kinematics conserve four-momentum.
#include "SampleDetector.h"
#include "SampleKinematics.h"

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <gtest/gtest.h>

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
  sample::SampleDetector Detector(bool energy_loss) {
    sample::DetectorOptions options;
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
