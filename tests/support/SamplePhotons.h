// SamplePhotons: single photons of fixed energy and polar angle, all azimuths, from the target
// (the sample generator's beam spot and target length, energy loss, scattering and chamber noise
// on, as in the demo), written to a file and read back through the simulated-event source into
// the barrel and forward shower factories, each set against its truth. The shower of a photon is
// the most energetic one of the calorimeter it entered; its truth is the point on the photon's
// line where the generator centres the shower's energy, with the time the photon got there, and
// the energy the shower left in the blocks or cells. The errors are those the summary file
// carries. What the calorimeters' benchmark and their closure tests share.
#ifndef TESTS_SUPPORT_SAMPLEPHOTONS_H
#define TESTS_SUPPORT_SAMPLEPHOTONS_H

#include "SampleDetector.h"
#include "SampleEvent.h"
#include "SampleRecord.h"

#include "../libraries/MOTA/LoadEvent.h"

#include <BCAL/BCAL_init.h>
#include <BCAL/DBCALResolution.h>
#include <BCAL/DBCALShower.h>
#include <DAQ/DAQ_init.h>
#include <FCAL/DFCALResolution.h>
#include <FCAL/DFCALShower.h>
#include <FCAL/FCAL_init.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <TMatrixD.h>
#include <TTAB/TTAB_init.h>
#include <ZOHM/sources/DEventSourceZOHM.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_s.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sample_photons {

constexpr int kRun = 30000;
constexpr double kDegree = M_PI / 180.0;
constexpr double kMatchDistance = 20.0;  ///< cm between a shower and its truth
/// The digitisers' window opens this long before the beam bunch, in the nominal calibration.
constexpr double kWindowOpens = -100.0;  ///< ns
/// Pulls beyond this many units are tails, left out of the spreads.
constexpr double kPullTail = 10.0;

struct Case {
  bool barrel;
  double E;      ///< GeV
  double theta;  ///< degrees
};

/// What one photon's truth and its shower give.
struct Seen {
  bool found = false;
  double depth = 0;                  ///< cm along the photon's line, shower - truth
  double deposit = 0;                ///< GeV left in the calorimeter
  std::array<double, 5> residual{};  ///< E (GeV), x, y, z (cm), t (ns): shower - truth
  std::array<double, 5> error{};     ///< the shower's errors of the same
  /// The position's residual (cm) across the photon's line, in the plane of the line and the
  /// beam, and its error from the shower's covariance: what the photon's direction depends on.
  double across = 0, across_error = 0;
  /// The same away from the beam line, along the radius.
  double radial = 0, radial_error = 0;
};

/// Mean and spread of a list of values; the spread of pulls leaves out the tails.
struct Spread {
  double mean = 0, sigma = 0;
  int n = 0;
};
inline Spread SpreadOf(const std::vector<double>& values, double tail = INFINITY) {
  Spread s;
  double sum = 0, sum2 = 0;
  for (double v : values) {
    if (!std::isfinite(v) || std::fabs(v) > tail) continue;
    sum += v;
    sum2 += v * v;
    ++s.n;
  }
  if (s.n < 2) return s;
  s.mean = sum / s.n;
  s.sigma = std::sqrt(std::max(0.0, sum2 / s.n - s.mean * s.mean));
  return s;
}

inline double Deposit(const sample::Channels& channels) {
  double sum = 0;
  for (const auto& [key, channel] : channels) {
    for (const sample::Hit& truth : channel.truth)
      sum += truth.q;
  }
  return sum;
}

/// Simulates `photons` photons of `c` into `path`: each event's truth centroid and deposit.
inline std::vector<std::pair<sample::TruthPoint, double>> Write(DApplication& app, const Case& c,
                                                                int photons,
                                                                const std::string& path,
                                                                unsigned seed) {
  sample::DetectorOptions options;
  options.barrel.adc_base = options.barrel.tdc_base = kWindowOpens;
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  sample::Random random(seed);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  std::vector<std::pair<sample::TruthPoint, double>> truth;
  for (int n = 1; n <= photons; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = kRun;
    event.beam_energy = 9.0;
    const double phi = azimuth(random), theta = c.theta * kDegree;
    sample::Thrown photon;
    photon.type = Gamma;
    photon.p = {c.E, c.E * std::sin(theta) * std::cos(phi), c.E * std::sin(theta) * std::sin(phi),
                c.E * std::cos(theta)};
    photon.id = 1;
    event.thrown.push_back(photon);
    detector.Simulate(random, event);
    const auto& centroids = c.barrel ? event.bcal_centroids : event.fcal_centroids;
    sample::TruthPoint centroid;
    centroid.E = -1;  // the photon missed the calorimeter
    if (!centroids.empty()) centroid = centroids.front();
    truth.emplace_back(centroid, Deposit(c.barrel ? event.bcal : event.fcal));
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
  }
  stream.close();
  return truth;
}

/// The residuals of the most energetic shower of the calorimeter, with the errors that the
/// summary file carries.
inline Seen Look(mota::JEventLoop& loop, const Case& c, const sample::TruthPoint& truth) {
  Seen seen;
  const double at[3] = {truth.x, truth.y, truth.z};
  const double p = std::hypot(truth.px, truth.py, truth.pz);
  const double u[3] = {truth.px / p, truth.py / p, truth.pz / p};
  const double phi = std::atan2(u[1], u[0]), theta = std::acos(u[2]);
  const double across[3] = {std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi),
                            -std::sin(theta)};
  const double at_phi = std::atan2(at[1], at[0]);
  const double radial[3] = {std::cos(at_phi), std::sin(at_phi), 0.0};
  // The residual along the unit direction n, and its error from the covariance.
  auto project = [&](const double x[3], const TMatrixD& covariance, const double n[3],
                     double& residual, double& error) {
    double variance = 0;
    residual = 0;
    for (int i = 0; i < 3; ++i) {
      residual += (x[i] - at[i]) * n[i];
      for (int j = 0; j < 3; ++j)
        variance += n[i] * covariance(i, j) * n[j];
    }
    error = std::sqrt(variance);
  };
  auto take = [&](double E, const double x[3], double t, const std::array<double, 5>& error,
                  const TMatrixD& covariance) {
    const double d = std::hypot(x[0] - at[0], x[1] - at[1], x[2] - at[2]);
    if (d > kMatchDistance) return;
    seen.found = true;
    seen.depth = (x[0] - at[0]) * u[0] + (x[1] - at[1]) * u[1] + (x[2] - at[2]) * u[2];
    seen.residual = {E - truth.E, x[0] - at[0], x[1] - at[1], x[2] - at[2], t - truth.t};
    seen.error = error;
    project(x, covariance, across, seen.across, seen.across_error);
    project(x, covariance, radial, seen.radial, seen.radial_error);
  };
  if (c.barrel) {
    std::vector<const DBCALShower*> showers;
    loop.Get(showers);
    const auto best = std::max_element(showers.begin(), showers.end(),
                                       [](auto* a, auto* b) { return a->E < b->E; });
    if (best == showers.end()) return seen;
    const DBCALShower& s = **best;
    const double x[3] = {s.x, s.y, s.z};
    take(s.E, x, s.t, {bcal::EnergyError(s.E), s.xErr, s.yErr, s.zErr, s.tErr}, s.xyzCovariance);
  } else {
    std::vector<const DFCALShower*> showers;
    loop.Get(showers);
    const auto best = std::max_element(showers.begin(), showers.end(), [](auto* a, auto* b) {
      return a->getEnergy() < b->getEnergy();
    });
    if (best == showers.end()) return seen;
    const DFCALShower& s = **best;
    const DVector3 p = s.getPosition(), e = s.getPositionError();
    const double x[3] = {p.X(), p.Y(), p.Z()};
    TMatrixD covariance(3, 3);
    for (int i = 0; i < 3; ++i)
      covariance(i, i) = e[i] * e[i];
    take(s.getEnergy(), x, s.getTime(),
         {fcal::EnergyError(s.getEnergy()), e.X(), e.Y(), e.Z(), fcal::TimeError(s.getEnergy())},
         covariance);
  }
  return seen;
}

inline std::vector<Seen> Run(DApplication& app, const Case& c, int photons, const std::string& path,
                             unsigned seed) {
  const auto truth = Write(app, c, photons, path, seed);
  DEventSourceZOHM source(path.c_str());
  mota::JEventLoop loop(&app);
  for (auto init : {DAQ_init, TTAB_init, BCAL_init, FCAL_init})
    init(&loop);
  std::vector<Seen> seen;
  for (size_t n = 0;; ++n) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR || n >= truth.size()) break;
    mota::test_support::LoadEvent(loop, source, event);
    if (truth[n].first.E > 0) {
      Seen s = Look(loop, c, truth[n].first);
      s.deposit = truth[n].second;
      seen.push_back(s);
    }
    loop.PrepareForEvent();
    source.FreeEvent(loop.GetJEvent());
  }
  return seen;
}

/// What a case's photons show: the share with a shower, the mean E / deposit - 1 and
/// E / E_photon - 1, the mean depth along the line, and for E, x, y, z, t the residuals' and the
/// pulls' mean and spread.
struct Summary {
  double found = 0;
  int errors_not_positive = 0;  ///< over the five errors of every shower
  Spread to_deposit, to_photon, depth;
  std::array<Spread, 5> residual, pull;
  /// The pulls across the photon's line and along the radius, each about the mean residual
  /// there: the errors of the direction and of the depth, whatever offset the position has.
  Spread across_pull, radial_pull;
  /// The z pulls about the mean z residual: the depth's error apart from the depth's offset. An
  /// offset that the errors do not carry narrows the plain z pulls, the more so the more the
  /// error follows the measured energy.
  Spread centred_z_pull;
};

/// The spread of the pulls of the found showers' residual `Seen::*residual` with the error
/// `Seen::*error`, about the mean residual.
inline Spread CentredPulls(const std::vector<Seen>& seen, double Seen::*residual,
                           double Seen::*error) {
  std::vector<double> residuals, pulls;
  for (const Seen& s : seen) {
    if (s.found) residuals.push_back(s.*residual);
  }
  const double mean = SpreadOf(residuals).mean;
  for (const Seen& s : seen) {
    if (s.found && s.*error > 0) pulls.push_back((s.*residual - mean) / s.*error);
  }
  return SpreadOf(pulls, kPullTail);
}

inline Summary Summarise(const Case& c, const std::vector<Seen>& seen) {
  Summary summary;
  std::vector<double> relative, to_photon, depths;
  std::array<std::vector<double>, 5> residuals, pulls;
  int found = 0;
  for (const Seen& s : seen) {
    if (!s.found) continue;
    ++found;
    relative.push_back((s.residual[0] + c.E) / s.deposit - 1.0);
    to_photon.push_back(s.residual[0] / c.E);
    depths.push_back(s.depth);
    for (int k = 0; k < 5; ++k) {
      residuals[k].push_back(s.residual[k]);
      pulls[k].push_back(s.error[k] > 0 ? s.residual[k] / s.error[k] : NAN);
      summary.errors_not_positive += !(s.error[k] > 0 && std::isfinite(s.error[k]));
    }
  }
  summary.found = seen.empty() ? 0.0 : static_cast<double>(found) / seen.size();
  summary.to_deposit = SpreadOf(relative);
  summary.to_photon = SpreadOf(to_photon);
  summary.depth = SpreadOf(depths);
  for (int k = 0; k < 5; ++k) {
    summary.residual[k] = SpreadOf(residuals[k]);
    summary.pull[k] = SpreadOf(pulls[k], kPullTail);
  }
  std::vector<double> centred_z_pulls;
  for (const Seen& s : seen) {
    if (s.found && s.error[3] > 0)
      centred_z_pulls.push_back((s.residual[3] - summary.residual[3].mean) / s.error[3]);
  }
  summary.centred_z_pull = SpreadOf(centred_z_pulls, kPullTail);
  summary.across_pull = CentredPulls(seen, &Seen::across, &Seen::across_error);
  summary.radial_pull = CentredPulls(seen, &Seen::radial, &Seen::radial_error);
  return summary;
}

}  // namespace sample_photons

#endif  // TESTS_SUPPORT_SAMPLEPHOTONS_H
