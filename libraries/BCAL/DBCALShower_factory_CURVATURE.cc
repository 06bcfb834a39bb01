#include "DBCALShower_factory_CURVATURE.h"

#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShowerEnergy.h>
#include <MOTA/JException.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 2 * kPi;
/// Points this close to the direction's azimuth (rad) use the central table, others the side.
constexpr double kCentralPhi = 0.020452475;
/// The tables store z measured 48 cm further downstream than the target centre.
constexpr double kTableZOffset = 48.0;

/// An azimuth difference brought into [-pi, pi] by one turn at most.
template <class T>
T OneTurn(T delta) {
  if (delta > kPi) return static_cast<T>(delta - kTwoPi);
  if (delta < -kPi) return static_cast<T>(delta + kTwoPi);
  return delta;
}

/// The bracketing bins (low, high) of a value on a grid of `step` from `first`, whose lowest
/// bin reaches to first + step/2: the bin search of the curvature tables.
void Bracket(double value, double first, double step, int last, int& low, int& high) {
  low = 0;
  if (value > first + step / 2) {
    double rest = value;
    while (rest > first + step / 2 && low < last) {
      rest -= step;
      ++low;
    }
  }
  if (low == last) {
    low = last - 1;
    high = last;
  } else if (value > first + step * low) {
    high = low + 1;
  } else if (low == 0) {
    high = 1;
  } else {
    high = low;
    low = low - 1;
  }
}

}  // namespace

jerror_t DBCALShower_factory_CURVATURE::init() {
  return NOERROR;
}

jerror_t DBCALShower_factory_CURVATURE::brun(mota::JEventLoop* loop, int32_t runnumber) {
  m_zTarget = bcal::TargetCenterZ(loop, runnumber, "DBCALShower_factory_CURVATURE");
  LoadCurvature(loop, "/BCAL/curvature_central", 0);
  LoadCurvature(loop, "/BCAL/curvature_side", 1);
  PHITHRESHOLD = 0.26179168;
  ZTHRESHOLD = 35.0;
  TTHRESHOLD = 8.0;
  ETHRESHOLD = 1e-6;
  return NOERROR;
}

void DBCALShower_factory_CURVATURE::LoadCurvature(mota::JEventLoop* loop, const char* namepath,
                                                  int side) {
  std::vector<std::vector<double>> rows;
  if (loop->GetCalib(namepath, rows)) jout << "Error loading " << namepath << " !" << endMsg;
  bool filled[kLayers][kAngleBins][kEnergyBins] = {};
  for (const std::vector<double>& row : rows) {
    if (row.size() < 5) {
      throw mota::JException(std::string(namepath) + ": a row has fewer than 5 values");
    }
    const int layer = static_cast<int>(row[0]);
    const int angle = static_cast<int>(row[1]);
    const int energy = static_cast<int>(row[2]);
    const int a = angle == 115 ? 11 : angle / 10 - 1;
    const int e = energy / 50 - 1;
    if (layer < 1 || layer > kLayers || a < 0 || a >= kAngleBins || e < 0 || e >= kEnergyBins) {
      throw mota::JException(calibrated_hits::Format(
          "%s: row of layer %d, angle %d, energy %d lies outside the table's grid", namepath, layer,
          angle, energy));
    }
    position[side][layer - 1][a][e] = row[3] - kTableZOffset;
    sigma[side][layer - 1][a][e] = row[4];
    filled[layer - 1][a][e] = true;
  }
  const bool complete =
      std::all_of(&filled[0][0][0], &filled[0][0][0] + kLayers * kAngleBins * kEnergyBins,
                  [](bool f) { return f; });
  if (!complete) {
    throw mota::JException(
        calibrated_hits::Format("%s: %zu rows do not cover the %d layers x %d angles x %d energies",
                                namepath, rows.size(), kLayers, kAngleBins, kEnergyBins));
  }
}

void DBCALShower_factory_CURVATURE::MergeSeeds(std::vector<const DBCALShower*> seeds) {
  auto polar = [this](const DBCALShower& s) {
    return std::atan2(std::sqrt(s.x * s.x + s.y * s.y), s.z - m_zTarget);
  };
  std::vector<size_t> overlap;
  while (!seeds.empty()) {
    const DBCALShower& s0 = *seeds.front();
    const float phi0 = std::atan2(s0.y, s0.x);
    for (size_t k = 1; k < seeds.size(); ++k) {
      const DBCALShower& sk = *seeds[k];
      const float delta_phi = OneTurn(phi0 - std::atan2(sk.y, sk.x));
      if (std::fabs(delta_phi) < PHITHRESHOLD && std::fabs(s0.z - sk.z) < ZTHRESHOLD &&
          std::fabs(s0.t - sk.t) < TTHRESHOLD) {
        overlap.push_back(k);
      }
    }
    double phi = phi0;
    double theta = polar(s0);
    double energy = s0.E;
    double time = s0.t;
    if (!overlap.empty()) {
      double X = s0.x * s0.E, Y = s0.y * s0.E, Theta = theta * s0.E;
      double Q = s0.E * s0.E, T = s0.t * s0.E, W = s0.E;
      while (!overlap.empty()) {
        const size_t k = overlap.back();
        overlap.pop_back();
        const DBCALShower& sk = *seeds[k];
        X += sk.x * sk.E;
        Y += sk.y * sk.E;
        Theta += polar(sk) * sk.E;
        Q += sk.E * sk.E;
        T += sk.t * sk.E;
        W += sk.E;
        seeds.erase(seeds.begin() + static_cast<std::ptrdiff_t>(k));
      }
      phi = std::atan2(Y / W, X / W);
      theta = Theta / W;
      energy = Q / W;  // the energy-weighted mean energy: it only picks the table bins
      time = T / W;
    }
    recon_showers_phi.push_back(phi);
    recon_showers_theta.push_back(theta * 180.0 / kPi);
    recon_showers_E.push_back(energy);
    recon_showers_t.push_back(time);
    seeds.erase(seeds.begin());
  }
}

void DBCALShower_factory_CURVATURE::ExpectedBands(double theta, double energy) {
  int k = 0, k2 = 0, l = 0, l2 = 0;
  Bracket(theta, 10.0, 10.0, kAngleBins - 1, k, k2);
  Bracket(energy, 50.0, 50.0, kEnergyBins - 1, l, l2);
  for (int c = 0; c < kSides; ++c) {
    for (int j = 0; j < kLayers; ++j) {
      auto band = [&](const double(&table)[kAngleBins][kEnergyBins]) {
        double angle_term = 0.0;
        if (k == 0) {
          // The lowest bin is taken at 15 degrees.
          angle_term = (table[1][l] - table[0][l]) / 5 * (theta - 15);
        } else if (k2 == kAngleBins - 1) {
          angle_term = (table[11][l] - table[10][l]) / 5 * (theta - 110);
        } else {
          angle_term = (table[k2][l] - table[k][l]) / 10 * (theta - 10 * (k + 1));
        }
        const double energy_term = (table[k][l2] - table[k][l]) / 50 * (energy - 50 * (l + 1));
        return table[k][l] + angle_term + energy_term;
      };
      zbinposition[c][j] = band(position[c][j]);
      zbinwidth[c][j] = band(sigma[c][j]);
    }
  }
}

bool DBCALShower_factory_CURVATURE::InZWindow(const DBCALPoint& point, double theta,
                                              int side) const {
  const int j = point.layer() - 1;
  if (j < 0 || j >= kLayers) return false;
  const double window = zbinwidth[side][j] + ZTHRESHOLD;
  const double distance = std::fabs(point.z() - zbinposition[side][j]);
  // Near the ends of the barrel the bands widen; beyond them a point is taken as it comes.
  if (theta >= 119) return distance < window || point.z() < -48;
  if (theta <= 13) return distance < 1.7 * window || point.z() > 342;
  if (theta <= 17) return distance < 1.7 * window;
  if (theta <= 25) return distance < 1.4 * window;
  if (theta <= 50) return distance < 1.2 * window;
  return distance < window;
}

jerror_t DBCALShower_factory_CURVATURE::evnt(mota::JEventLoop* loop, int) {
  recon_showers_phi.clear();
  recon_showers_theta.clear();
  recon_showers_E.clear();
  recon_showers_t.clear();
  std::vector<const DBCALShower*> seeds;
  loop->Get(seeds, "RQ");
  std::vector<const DBCALPoint*> points;
  loop->Get(points);
  MergeSeeds(seeds);

  const double half_length = DBCALGeometry::BCALFIBERLENGTH / 2.0;
  const double z_high = DBCALGeometry::GLOBAL_CENTER + half_length - m_zTarget;
  const double z_low = DBCALGeometry::GLOBAL_CENTER - half_length - m_zTarget;

  for (size_t i = 0; i < recon_showers_phi.size(); ++i) {
    const double phi = recon_showers_phi[i];
    const double theta = recon_showers_theta[i];
    const double time = recon_showers_t[i];
    ExpectedBands(theta, recon_showers_E[i]);

    std::vector<size_t> selected;
    for (size_t p = 0; p < points.size(); ++p) {
      const DBCALPoint& point = *points[p];
      double point_phi = point.phi();
      if (point_phi > kPi) point_phi -= kTwoPi;
      const double delta_phi = OneTurn(phi - point_phi);
      if (std::fabs(delta_phi) > PHITHRESHOLD) continue;
      const int side = std::fabs(delta_phi) < kCentralPhi ? 0 : 1;
      if (!InZWindow(point, theta, side)) continue;
      if (!(std::fabs(point.t() - time) < TTHRESHOLD)) continue;
      if (!(point.E() > ETHRESHOLD)) continue;
      selected.push_back(p);
    }
    if (selected.empty()) continue;  // nothing to average: no shower

    const size_t n_outer = static_cast<size_t>(std::count_if(
        selected.begin(), selected.end(), [&](size_t p) { return points[p]->layer() == 4; }));
    const bool average_outer = n_outer == selected.size();
    auto* shower = new DBCALShower;
    double sum_E = 0.0, sum_W = 0.0, sum_W2 = 0.0;
    double sum_v[4] = {}, sum_v2[4] = {};
    for (size_t p : selected) {
      const DBCALPoint& point = *points[p];
      const float w = average_outer || point.layer() != 4 ? point.E() : 0.0f;
      const float W = w * w;
      const float values[4] = {point.r() * std::cos(point.phi()), point.r() * std::sin(point.phi()),
                               point.z(), point.t()};
      sum_E += point.E();
      sum_W += W;
      sum_W2 += W * W;
      for (int v = 0; v < 4; ++v) {
        sum_v[v] += W * values[v];
        sum_v2[v] += W * values[v] * values[v];
      }
      shower->AddAssociatedObject(&point);
    }
    for (auto p = selected.rbegin(); p != selected.rend(); ++p)
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(*p));

    const double n_eff = sum_W * sum_W / sum_W2;
    double mean[4];
    double error[4];
    for (int v = 0; v < 4; ++v) {
      mean[v] = sum_v[v] / sum_W;
      // Rounding can leave the spread of equal values slightly negative.
      error[v] = std::sqrt(std::max(0.0, sum_v2[v] / sum_W - mean[v] * mean[v])) / std::sqrt(n_eff);
    }
    const double z_from_target = std::max(std::min(mean[2], z_high), z_low);

    shower->E_raw = static_cast<float>(sum_E);
    shower->x = static_cast<float>(mean[0]);
    shower->y = static_cast<float>(mean[1]);
    shower->z = static_cast<float>(z_from_target + m_zTarget);
    shower->t = static_cast<float>(mean[3]);
    shower->N_cell = static_cast<int>(selected.size());
    shower->xErr = static_cast<float>(error[0]);
    shower->yErr = static_cast<float>(error[1]);
    shower->zErr = static_cast<float>(error[2]);
    shower->tErr = static_cast<float>(error[3]);
    shower->E = bcal::ContainedShowerEnergy(shower->E_raw, shower->x, shower->y, shower->z,
                                            static_cast<float>(m_zTarget));
    shower->xyzCovariance.ResizeTo(3, 3);
    shower->xyzCovariance.Zero();
    shower->xyzCovariance(0, 0) = shower->xErr * shower->xErr;
    shower->xyzCovariance(1, 1) = shower->yErr * shower->yErr;
    shower->xyzCovariance(2, 2) = shower->zErr * shower->zErr;
    _data.push_back(shower);
  }
  return NOERROR;
}
