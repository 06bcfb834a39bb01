// The sample's hits through the reconstruction, with energy loss, scattering and noise: single
// photons and the photons of omega -> pi+ pi- pi0 come back as barrel and forward showers of
// their energy and direction, and the two photons of the pi0 give its mass; the charged
// particles that cross the time-of-flight wall come back as points where and when they crossed
// it; and slow protons and pions, which lose much of their energy before and in the chambers,
// come back with their thrown momentum, the generator and the fits losing it in the same
// material. The digitisers' window opens 100 ns before the beam bunch, in the calibration and
// in the sample alike.
#include "SampleDetector.h"
#include "SampleKinematics.h"
#include "SampleRecord.h"

#include <BCAL/DBCALShower.h>
#include <BCAL/DBCALTruthCell.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_s.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kWindowOpens = -100.0;  ///< ns, before the bunch
constexpr double kPi0Mass = 0.1349768;   ///< GeV
constexpr double kMatchAngle = 0.05;     ///< rad between a photon and its shower

/// A shower seen from the thrown vertex: energy (GeV), unit direction, and its calorimeter.
struct Seen {
  double E = 0;
  double u[3] = {0, 0, 0};
  bool barrel = false;
};

/// A thrown photon and the shower closest to its direction, when one lies within kMatchAngle.
struct Photon {
  double E = 0;
  double u[3] = {0, 0, 0};
  bool matched = false;
  Seen shower;
  double angle = 0;  ///< between the photon and its shower, rad
};

/// A processor that keeps what each event gives, in the order the threads hand it over.
template <class Item>
struct EventCollector : mota::JEventProcessor {
  void Keep(std::vector<Item> items) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(items));
  }
  std::mutex mutex;
  std::vector<std::vector<Item>> events;
};

struct Collector : EventCollector<Photon> {
  const char* className() override { return "Collector"; }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DBCALShower*> barrel;
    std::vector<const DFCALShower*> forward;
    loop->Get(thrown);
    loop->Get(barrel);
    loop->Get(forward);
    std::vector<Photon> photons;
    for (const DMCThrown* t : thrown) {
      if (t->PID() != Gamma) continue;
      const DVector3 v = t->position(), p = t->momentum();
      std::vector<Seen> seen;
      auto add = [&](double E, double x, double y, double z, bool in_barrel) {
        Seen s;
        const double d[3] = {x - v.X(), y - v.Y(), z - v.Z()};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
          s.u[i] = d[i] / n;
        s.E = E;
        s.barrel = in_barrel;
        seen.push_back(s);
      };
      for (const DBCALShower* s : barrel)
        add(s->E, s->x, s->y, s->z, true);
      for (const DFCALShower* s : forward)
        add(s->getEnergy(), s->getPosition().X(), s->getPosition().Y(), s->getPosition().Z(),
            false);
      Photon photon;
      photon.E = p.Mag();
      for (int i = 0; i < 3; ++i)
        photon.u[i] = p[i] / photon.E;
      photon.angle = kMatchAngle;
      for (const Seen& s : seen) {
        const double c = s.u[0] * photon.u[0] + s.u[1] * photon.u[1] + s.u[2] * photon.u[2];
        const double angle = std::acos(std::clamp(c, -1.0, 1.0));
        if (angle < photon.angle) {
          photon.angle = angle;
          photon.shower = s;
          photon.matched = true;
        }
      }
      photons.push_back(photon);
    }
    Keep(std::move(photons));
    return NOERROR;
  }
};

/// A wall crossing of a thrown particle: where and when (cm, ns), in the middle of the wall, and
/// the point nearest to it in the coordinates that the point measures.
struct Crossing {
  double x = 0, y = 0, t = 0;
  bool seen = false;
  double dx = 0, dy = 0, dt = 0;  ///< point minus crossing; 0 where the point does not measure
};

struct WallCollector : EventCollector<Crossing> {
  const char* className() override { return "WallCollector"; }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DTOFTruth*> truths;
    std::vector<const DTOFPoint*> points;
    loop->Get(truths);
    loop->Get(points);
    // A particle crosses both planes: its crossing is the mean of the two.
    std::vector<std::pair<int, std::vector<const DTOFTruth*>>> by_track;
    for (const DTOFTruth* truth : truths) {
      auto it = std::find_if(by_track.begin(), by_track.end(),
                             [&](const auto& entry) { return entry.first == truth->track; });
      if (it == by_track.end()) it = by_track.insert(by_track.end(), {truth->track, {}});
      it->second.push_back(truth);
    }
    std::vector<Crossing> crossings;
    for (const auto& [track, planes] : by_track) {
      if (planes.size() != 2) continue;
      Crossing c;
      c.x = 0.5 * (planes[0]->x + planes[1]->x);
      c.y = 0.5 * (planes[0]->y + planes[1]->y);
      c.t = 0.5 * (planes[0]->t + planes[1]->t);
      double best = 1e9;
      for (const DTOFPoint* point : points) {
        const double dx = point->Is_XPositionWellDefined() ? point->pos.X() - c.x : 0.0;
        const double dy = point->Is_YPositionWellDefined() ? point->pos.Y() - c.y : 0.0;
        if (std::hypot(dx, dy) >= best) continue;
        best = std::hypot(dx, dy);
        c.seen = true;
        c.dx = dx;
        c.dy = dy;
        c.dt = point->t - c.t;
      }
      crossings.push_back(c);
    }
    Keep(std::move(crossings));
    return NOERROR;
  }
};

/// A thrown charged particle and the relative difference of the momentum of the hypothesis of
/// its type nearest in direction, when one lies within kMatchAngle.
struct Momentum {
  Particle_t type = Unknown;
  double p = 0;
  bool matched = false;
  double relative = 0;  ///< p_fitted / p_thrown - 1
};

struct MomentumCollector : EventCollector<Momentum> {
  const char* className() override { return "MomentumCollector"; }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DChargedTrackHypothesis*> hypotheses;
    loop->Get(thrown);
    loop->Get(hypotheses);
    std::vector<Momentum> momenta;
    for (const DMCThrown* t : thrown) {
      if (t->PID() != Proton && t->PID() != PiPlus && t->PID() != PiMinus) continue;
      Momentum m;
      m.type = t->PID();
      m.p = t->momentum().Mag();
      double angle = kMatchAngle;
      for (const DChargedTrackHypothesis* h : hypotheses) {
        if (h->PID() != t->PID() || h->momentum().Angle(t->momentum()) >= angle) continue;
        angle = h->momentum().Angle(t->momentum());
        m.matched = true;
        m.relative = h->momentum().Mag() / m.p - 1.0;
      }
      momenta.push_back(m);
    }
    Keep(std::move(momenta));
    return NOERROR;
  }
};

/// A thrown photon's polar angle and azimuth as its photon hypothesis nearest in direction gives
/// them, in units of the errors that the hypothesis's covariance gives them.
struct AnglePulls {
  bool forward = false;
  double theta = 0, phi = 0;
};

struct AngleCollector : EventCollector<AnglePulls> {
  const char* className() override { return "AngleCollector"; }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DNeutralParticleHypothesis*> hypotheses;
    loop->Get(thrown);
    loop->Get(hypotheses);
    std::vector<AnglePulls> pulls;
    for (const DMCThrown* t : thrown) {
      if (t->PID() != Gamma) continue;
      const DNeutralParticleHypothesis* nearest = nullptr;
      double angle = kPulledAngle;
      for (const DNeutralParticleHypothesis* h : hypotheses) {
        if (h->PID() != Gamma || h->momentum().Angle(t->momentum()) >= angle) continue;
        angle = h->momentum().Angle(t->momentum());
        nearest = h;
      }
      if (!nearest) continue;
      const DNeutralShower* shower = nullptr;
      nearest->GetSingle(shower);
      // theta = atan2(pt, pz) and phi = atan2(py, px) of p = (px, py, pz).
      const DVector3 p = nearest->momentum();
      const double pt2 = p.Perp2(), pt = std::sqrt(pt2), p2 = p.Mag2();
      const double d_theta[3] = {p.X() * p.Z() / (pt * p2), p.Y() * p.Z() / (pt * p2), -pt / p2};
      const double d_phi[3] = {-p.Y() / pt2, p.X() / pt2, 0.0};
      double var_theta = 0, var_phi = 0;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          var_theta += d_theta[i] * nearest->errorMatrix()(i, j) * d_theta[j];
          var_phi += d_phi[i] * nearest->errorMatrix()(i, j) * d_phi[j];
        }
      }
      AnglePulls pull;
      pull.forward = shower && shower->dDetectorSystem == SYS_FCAL;
      pull.theta = (p.Theta() - t->momentum().Theta()) / std::sqrt(var_theta);
      pull.phi = std::remainder(p.Phi() - t->momentum().Phi(), 2.0 * M_PI) / std::sqrt(var_phi);
      pulls.push_back(pull);
    }
    Keep(std::move(pulls));
    return NOERROR;
  }
  static constexpr double kPulledAngle = 0.01;  ///< rad between a photon and its hypothesis
};

/// A barrel cell lit by one deposit: where along the module it lay (cm), the energies read at
/// its two ends (GeV) and the cell's attenuation length in the run's calibration (cm).
struct FibreLight {
  double z_local = 0, E_up = 0, E_down = 0, attenuation = 0;
};

struct FibreCollector : EventCollector<FibreLight> {
  const char* className() override { return "FibreCollector"; }
  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    loop->GetCalib("/BCAL/attenuation_parameters", rows);
    return NOERROR;
  }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DBCALTruthCell*> truths;
    std::vector<const DBCALUnifiedHit*> hits;
    loop->Get(truths);
    loop->Get(hits);
    auto same_cell = [](const auto* a, const auto* b) {
      return a->module == b->module && a->layer == b->layer && a->sector == b->sector;
    };
    std::vector<FibreLight> cells;
    for (const DBCALTruthCell* truth : truths) {
      if (std::count_if(truths.begin(), truths.end(),
                        [&](const auto* other) { return same_cell(truth, other); }) != 1) {
        continue;
      }
      FibreLight light;
      light.z_local = truth->zLocal;
      int ends = 0;
      for (const DBCALUnifiedHit* hit : hits) {
        if (!same_cell(truth, hit)) continue;
        ++ends;
        (hit->end == DBCALGeometry::kUpstream ? light.E_up : light.E_down) = hit->E;
      }
      const size_t cell = 16 * (truth->module - 1) + 4 * (truth->layer - 1) + (truth->sector - 1);
      if (ends != 2 || light.E_up <= 0 || light.E_down <= 0 || cell >= rows.size()) continue;
      light.attenuation = rows[cell].at(0);
      cells.push_back(light);
    }
    Keep(std::move(cells));
    return NOERROR;
  }
  std::vector<std::vector<double>> rows;
};

/// Writes `events` sample events of `channel` and reconstructs them for `processor`.
void Reconstruct(const std::string& channel, int events, unsigned seed,
                 mota::JEventProcessor& processor) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("sample-chain-" + channel + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(VEXMOOR_CALIB_DIR, folder / "calib", fs::copy_options::recursive);
  {
    std::ofstream base(folder / "calib" / "BCAL" / "base_time_offset");
    base << "%keyvalue\nBCAL_BASE_TIME_OFFSET " << kWindowOpens << "\nBCAL_TDC_BASE_TIME_OFFSET "
         << kWindowOpens << "\n";
  }
  setenv("MOTA_CALIB_URL", ("file://" + (folder / "calib").string()).c_str(), 1);
  const std::string file = (folder / "sample.zohm").string();

  std::string program = "test_support_chain", source = file, threads = "--nthreads=1";
  char* argv[] = {program.data(), threads.data(), source.data(), nullptr};
  DApplication app(3, argv);
  sample::DetectorOptions options;
  options.barrel.adc_base = options.barrel.tdc_base = kWindowOpens;
  const sample::SampleDetector detector(*app.GetDGeometry(30000), *app.GetBfield(30000), options);
  {
    std::ofstream out(file, std::ios::binary);
    zohm_s::ostream stream(out);
    sample::Random random(seed);
    for (int n = 1; n <= events; ++n) {
      sample::SampleEvent event;
      event.event_number = n;
      event.run_number = 30000;
      sample::GenerateReaction(channel, random, event);
      detector.Simulate(random, event);
      zohm_s::ZOHM record;
      sample::FillRecord(event, record);
      stream << record;
    }
    stream.close();
  }
  app.AddProcessor(&processor);
  app.Run();
  fs::remove_all(folder);
}

/// The photons of each event.
std::vector<std::vector<Photon>> Reconstruct(const std::string& channel, int events,
                                             unsigned seed) {
  Collector collector;
  Reconstruct(channel, events, seed, collector);
  return collector.events;
}

/// Each calorimeter's relative energy resolution, stochastic and constant terms, and the size
/// of its position measurement seen from the target: for the barrel the 2.4 cm along the
/// module that 0.2 ns at each end gives, at its inner radius; for the forward calorimeter a
/// 4 cm block at 5.6 m.
struct Calorimeter {
  double stochastic, constant, angle;
  double Sigma(double E) const { return std::hypot(stochastic / std::sqrt(E), constant); }
};
constexpr Calorimeter kBarrel{0.054, 0.023, 2.4 / 64.3};
constexpr Calorimeter kForward{0.062, 0.047, 4.0 / 560.0};

struct Resolution {
  int matched = 0;
  double bias = 0, within = 0, angle = 0;  ///< mean dE/E; share within 3 sigma; median angle
};

Resolution Measure(const std::vector<std::vector<Photon>>& events, bool barrel) {
  const Calorimeter& calorimeter = barrel ? kBarrel : kForward;
  Resolution r;
  std::vector<double> angles;
  for (const auto& photons : events) {
    for (const Photon& p : photons) {
      if (!p.matched || p.shower.barrel != barrel) continue;
      const double sigma = calorimeter.Sigma(p.E);
      const double relative = p.shower.E / p.E - 1.0;
      ++r.matched;
      r.bias += relative;
      r.within += std::fabs(relative) < 3 * sigma;
      angles.push_back(p.angle);
    }
  }
  if (r.matched == 0) return r;
  r.bias /= r.matched;
  r.within /= r.matched;
  std::nth_element(angles.begin(), angles.begin() + angles.size() / 2, angles.end());
  r.angle = angles[angles.size() / 2];
  return r;
}

TEST(SampleChain, PhotonsComeBackAsShowersAndThePi0AsItsMass) {
  for (const char* channel : {"gamma", "omega"}) {
    const auto events = Reconstruct(channel, 300, 31);
    ASSERT_EQ(events.size(), 300u) << channel;
    int photons = 0, matched = 0;
    for (const auto& event : events) {
      for (const Photon& p : event) {
        ++photons;
        matched += p.matched;
      }
    }
    EXPECT_GT(matched, 0.75 * photons) << channel;
    for (const bool barrel : {true, false}) {
      const Resolution r = Measure(events, barrel);
      if (std::string(channel) == "gamma" && !barrel) continue;  // few photons go forward
      ASSERT_GT(r.matched, 50) << channel << " barrel " << barrel;
      // The mean within the resolution at 1 GeV; most photons within 3 sigma of their own.
      const Calorimeter& calorimeter = barrel ? kBarrel : kForward;
      EXPECT_NEAR(r.bias, 0.0, calorimeter.Sigma(1.0)) << channel << " barrel " << barrel;
      EXPECT_GT(r.within, 0.8) << channel << " barrel " << barrel;
      EXPECT_LT(r.angle, calorimeter.angle) << channel << " barrel " << barrel;
    }
    if (std::string(channel) != "omega") continue;
    double sum = 0;
    int pairs = 0;
    for (const auto& event : events) {
      if (event.size() != 2 || !event[0].matched || !event[1].matched) continue;
      double P[4] = {0, 0, 0, 0};
      for (const Photon& p : event) {
        P[0] += p.shower.E;
        for (int i = 0; i < 3; ++i)
          P[i + 1] += p.shower.E * p.shower.u[i];
      }
      sum += std::sqrt(std::max(0.0, P[0] * P[0] - P[1] * P[1] - P[2] * P[2] - P[3] * P[3]));
      ++pairs;
    }
    ASSERT_GT(pairs, 150);
    EXPECT_NEAR(sum / pairs, kPi0Mass, 0.03 * kPi0Mass);
  }
}

// A photon leaves the vertex that the tracks' fit found, known to a few millimetres rather than
// anywhere in the 30 cm target: the errors of its forward direction follow its scatter about
// the thrown one. The core widths, 1.4826 times the median absolute deviation, leave out the
// photons of wrongly found vertices and split showers. Theta's is 1.07 to 1.13 over some 700 to
// 1,400 photons; over the 340 of 300 events it strays by 0.05, and reached 1.22.
TEST(SampleChain, ForwardPhotonDirectionsCarryTheErrorsOfTheirScatter) {
  constexpr int kEvents = 600;
  AngleCollector collector;
  Reconstruct("omega", kEvents, 43, collector);
  ASSERT_EQ(collector.events.size(), static_cast<size_t>(kEvents));
  std::vector<double> theta, phi;
  for (const auto& event : collector.events) {
    for (const AnglePulls& p : event) {
      if (!p.forward) continue;
      theta.push_back(p.theta);
      phi.push_back(p.phi);
    }
  }
  ASSERT_GT(theta.size(), 400u);
  auto core_width = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    const double median = v[v.size() / 2];
    for (double& x : v)
      x = std::fabs(x - median);
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return 1.4826 * v[v.size() / 2];
  };
  for (const auto& [name, pulls] : {std::pair{"theta", theta}, std::pair{"phi", phi}}) {
    const double width = core_width(pulls);
    EXPECT_GT(width, 0.8) << name;
    EXPECT_LT(width, 1.2) << name;
  }
}

// Light that runs L/2 +- zLocal to the two ends of a fibre arrives as E exp(-(L/2 +- zLocal) /
// lambda): the ends' calibrated energies of a cell lit once obey ln(E_up / E_down) = -2 zLocal /
// lambda, with the cell's lambda from the run's calibration (520 cm), for every smearing. The
// fit through the origin, lambda = -2 sum(z^2) / sum(z ln r), is set by the integral counts'
// rounding alone, a few hundredths of a centimetre.
TEST(SampleChain, BarrelEndsSeeTheCalibrationsAttenuationAlongTheFibres) {
  constexpr double kMinimumEnd = 0.02;  ///< GeV at each end: 200 counts or more
  FibreCollector collector;
  Reconstruct("gamma", 200, 41, collector);
  ASSERT_EQ(collector.events.size(), 200u);
  double zz = 0, z_log = 0, expected = 0;
  int cells = 0;
  for (const auto& event : collector.events) {
    for (const FibreLight& c : event) {
      if (c.E_up < kMinimumEnd || c.E_down < kMinimumEnd) continue;
      zz += c.z_local * c.z_local;
      z_log += c.z_local * std::log(c.E_up / c.E_down);
      expected += c.attenuation;
      ++cells;
    }
  }
  ASSERT_GT(cells, 200);
  expected /= cells;
  EXPECT_NEAR(expected, 520.0, 1e-9);
  EXPECT_NEAR(-2.0 * zz / z_log, expected, 0.002 * expected);
}

// The wall's numbering as its points read it: plane 0 the vertical bars, end 0 the north end,
// the short bars beside the beam hole told apart by their end; and the light's speed along the
// bars as the calibration gives it. A crossing is seen within the bars' resolution: half a
// 6 cm bar across it, 0.1 ns at each end along it.
TEST(SampleChain, ChargedParticlesComeBackAsWallPointsWhereAndWhenTheyCrossed) {
  constexpr double kPositionCut = 3.0;  ///< cm
  constexpr double kTimeCut = 0.3;      ///< ns
  WallCollector collector;
  Reconstruct("omega", 300, 37, collector);
  ASSERT_EQ(collector.events.size(), 300u);
  int crossings = 0, seen = 0, timed = 0;
  for (const auto& event : collector.events) {
    for (const Crossing& c : event) {
      ++crossings;
      if (!c.seen || std::fabs(c.dx) > kPositionCut || std::fabs(c.dy) > kPositionCut) continue;
      ++seen;
      timed += std::fabs(c.dt) < kTimeCut;
    }
  }
  ASSERT_GT(crossings, 200);
  EXPECT_GT(seen, 0.95 * crossings);
  EXPECT_GT(timed, 0.95 * seen);
}

// The material before the chambers (target, scattering chamber, start counter and its support,
// the chamber's inner wall) and in them (straws, wires, gas) slows a 0.4 GeV/c proton by several
// per cent: unless the generator and the fits lose energy in the same material, the fitted
// momentum at the vertex misses the thrown one by as much. Their median stays within a
// fraction of the resolution.
TEST(SampleChain, SlowChargedParticlesComeBackWithTheirThrownMomentum) {
  struct Band {
    Particle_t type;
    double p_min, p_max;  ///< GeV/c
    double bias;          ///< largest median of p_fitted / p_thrown - 1
  };
  const Band bands[] = {
      {Proton, 0.35, 0.7, 0.01}, {PiPlus, 0.1, 1.0, 0.007}, {PiMinus, 0.1, 1.0, 0.007}};
  MomentumCollector collector;
  Reconstruct("omega", 300, 41, collector);
  ASSERT_EQ(collector.events.size(), 300u);
  for (const Band& band : bands) {
    std::vector<double> relative;
    int thrown = 0;
    for (const auto& event : collector.events) {
      for (const Momentum& m : event) {
        if (m.type != band.type || m.p < band.p_min || m.p >= band.p_max) continue;
        ++thrown;
        if (m.matched) relative.push_back(m.relative);
      }
    }
    ASSERT_GT(relative.size(), 50u) << ParticleType(band.type);
    EXPECT_GT(relative.size(), 0.7 * thrown) << ParticleType(band.type);
    std::nth_element(relative.begin(), relative.begin() + relative.size() / 2, relative.end());
    const double median = relative[relative.size() / 2];
    EXPECT_LT(std::fabs(median), band.bias) << ParticleType(band.type);
  }
}

}  // namespace
