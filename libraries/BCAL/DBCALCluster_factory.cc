#include "DBCALCluster_factory.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALPoint.h>
#include <MOTA/JException.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kTwoPi = 6.28318530716;
constexpr float kFirstSeedThreshold = 1.0f;   // GeV
constexpr float kLastSeedThreshold = 0.01f;   // GeV: the halving stops below this
constexpr float kOuterSeedThreshold = 0.05f;  // GeV: least energy of a layer-4 seed
constexpr float kClusterThreshold = 0.005f;   // GeV
/// Two clusters apart in theta still match when their inner-radius z positions are this close
/// (cm), or a little farther when the lower one is below the energy given.
constexpr double kNearZ = 15.0;
constexpr double kFarZ = 40.0;
constexpr double kFarZEnergy = 0.04;
constexpr double kNearPhi = 0.1;  // rad

bool PointSort(const DBCALPoint* p1, const DBCALPoint* p2) {
  return p1->E() > p2->E();
}
bool ClusterSort(const DBCALCluster* c1, const DBCALCluster* c2) {
  return c1->E() > c2->E();
}

float AzimuthDistance(float phi_a, float phi_b) {
  const float direct = std::fabs(phi_a - phi_b);
  const float across = phi_a > phi_b ? static_cast<float>(std::fabs((phi_a - phi_b) - kTwoPi))
                                     : static_cast<float>(std::fabs((phi_b - phi_a) - kTwoPi));
  return std::min(direct, across);
}

}  // namespace

namespace bcal {
double TargetCenterZ(mota::JEventLoop* loop, int32_t runnumber, const char* factory) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app) {
    throw mota::JException(std::string(factory) +
                           ": the event loop's application is no DApplication");
  }
  double z = DGeometry::kDefaultTargetZ;
  app->GetDGeometry(static_cast<unsigned int>(runnumber))->GetTargetZ(z);
  return z;
}
}  // namespace bcal

jerror_t DBCALCluster_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  m_z_target_center = bcal::TargetCenterZ(loop, runnumber, "DBCALCluster_factory");
  return NOERROR;
}

void DBCALCluster_factory::clearPoints() {
  for (DBCALPoint* point : m_bcalPoints)
    delete point;
  m_bcalPoints.clear();
}

jerror_t DBCALCluster_factory::evnt(mota::JEventLoop* loop, int) {
  clearPoints();
  std::vector<const DBCALPoint*> points;
  loop->Get(points);
  for (DBCALCluster* cluster : clusterize(points)) {
    if (cluster->E() < kClusterThreshold) {
      delete cluster;
    } else {
      _data.push_back(cluster);
    }
  }
  return NOERROR;
}

std::vector<DBCALCluster*> DBCALCluster_factory::clusterize(
    std::vector<const DBCALPoint*> points) const {
  std::stable_sort(points.begin(), points.end(), PointSort);
  std::vector<DBCALCluster*> clusters;
  float threshold = kFirstSeedThreshold;
  while (threshold > kLastSeedThreshold) {
    bool used = false;
    for (auto next = points.begin(); next != points.end(); ++next) {
      const DBCALPoint* point = *next;
      auto home = std::find_if(clusters.begin(), clusters.end(),
                               [&](const DBCALCluster* c) { return overlap(*c, point); });
      if (home != clusters.end()) {
        (*home)->addPoint(point);
      } else if (point->E() > threshold &&
                 (point->layer() != 4 || point->E() > kOuterSeedThreshold)) {
        clusters.push_back(new DBCALCluster(point, m_z_target_center));
      } else {
        continue;
      }
      points.erase(next);
      used = true;
      break;
    }
    merge(clusters);
    if (!used) threshold /= 2;
  }
  return clusters;
}

void DBCALCluster_factory::merge(std::vector<DBCALCluster*>& clusters) const {
  if (clusters.size() < 2) return;
  std::stable_sort(clusters.begin(), clusters.end(), ClusterSort);
  size_t high = 0;
  while (high + 1 < clusters.size()) {
    bool merged = false;
    for (size_t low = high + 1; low < clusters.size(); ++low) {
      if (!overlap(*clusters[high], *clusters[low])) continue;
      clusters[high]->mergeClust(*clusters[low]);
      delete clusters[low];
      clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(low));
      merged = true;
      break;
    }
    high = merged ? 0 : high + 1;
  }
}

bool DBCALCluster_factory::overlap(const DBCALCluster& clust, const DBCALPoint* point) const {
  const float delta_theta = std::fabs(clust.theta() - point->theta());
  const float delta_phi = AzimuthDistance(clust.phi(), point->phi());
  const float mean_theta = (point->theta() + clust.theta()) * 0.5f;
  const float mean_rho = (clust.rho() + point->rho()) * 0.5f;
  const float along = delta_theta * mean_rho;
  const float across = std::sin(mean_theta) * mean_rho * delta_phi;
  // A point carrying a tenth of the cluster's energy must lie within two Moliere radii; a
  // weaker one may lie in the shower's halo, out to five.
  const float fraction = point->E() / clust.E();
  const bool strong = !(static_cast<double>(fraction) < 0.1);
  const float cut = (strong ? 2.0f : 5.0f) * m_moliereRadius;
  // The point's place along the module comes from its ends' time difference, to sigma_z =
  // 1.1 cm / sqrt(E): below some 20 MeV more than two Moliere radii. Along the module the window
  // widens, in quadrature, by that uncertainty seen from the target (sigma_theta rho) taken
  // m_mergeSig times; across it the cell's width is a small part of the window.
  const float sigma_along = point->sigTheta() * mean_rho;
  const float cut_along2 = cut * cut + (m_mergeSig * sigma_along) * (m_mergeSig * sigma_along);
  const float reach = along * along / cut_along2 + across * across / (cut * cut);
  return reach < 1.0f && std::fabs(clust.t() - point->t()) < m_timeCut;
}

bool DBCALCluster_factory::overlap(const DBCALCluster& highEClust,
                                   const DBCALCluster& lowEClust) const {
  const float theta_error = std::sqrt(highEClust.sigTheta() * highEClust.sigTheta() +
                                      lowEClust.sigTheta() * lowEClust.sigTheta());
  bool theta_match = std::fabs(highEClust.theta() - lowEClust.theta()) / theta_error < m_mergeSig;
  if (!theta_match) {
    const float z_high = DBCALGeometry::BCALINNERRAD / std::tan(highEClust.theta());
    const float z_low = DBCALGeometry::BCALINNERRAD / std::tan(lowEClust.theta());
    const double delta_z = std::fabs(static_cast<double>(z_high) - z_low);
    theta_match = delta_z < kNearZ || (delta_z < kFarZ && lowEClust.E() < kFarZEnergy);
  }
  if (!theta_match) return false;

  const float delta_phi = AzimuthDistance(highEClust.phi(), lowEClust.phi());
  const float phi_error = std::sqrt(highEClust.sigPhi() * highEClust.sigPhi() +
                                    lowEClust.sigPhi() * lowEClust.sigPhi());
  if (!(delta_phi / phi_error < m_mergeSig || delta_phi < kNearPhi)) return false;
  return highEClust.t() - lowEClust.t() < m_timeCut;
}

bool DBCALCluster_factory::overlap(const DBCALCluster& clust, const DBCALHit* hit) const {
  const int cell = DBCALGeometry::cellId(hit->module, hit->layer, hit->sector);
  const float delta_phi = AzimuthDistance(clust.phi(), DBCALGeometry::phi(cell));
  const float width = DBCALGeometry::phiSize(cell);
  return delta_phi / std::sqrt(clust.sigPhi() * clust.sigPhi() + width * width) < m_mergeSig;
}

jerror_t DBCALCluster_factory_SINGLE::brun(mota::JEventLoop* loop, int32_t runnumber) {
  m_z_target_center = bcal::TargetCenterZ(loop, runnumber, "DBCALCluster_factory_SINGLE");
  return NOERROR;
}

jerror_t DBCALCluster_factory_SINGLE::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALPoint*> points;
  loop->Get(points);
  if (points.empty()) return NOERROR;
  auto* cluster = new DBCALCluster(m_z_target_center);
  for (const DBCALPoint* point : points)
    cluster->addPoint(point);
  _data.push_back(cluster);
  return NOERROR;
}
