#include "DBCALShower_factory_RQ.h"

#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALShowerEnergy.h>

#include <cmath>

jerror_t DBCALShower_factory_RQ::brun(mota::JEventLoop* loop, int32_t runnumber) {
  m_zTarget = bcal::TargetCenterZ(loop, runnumber, "DBCALShower_factory_RQ");
  return NOERROR;
}

jerror_t DBCALShower_factory_RQ::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALCluster*> clusters;
  loop->Get(clusters);
  const double inner_radius = DBCALGeometry::BCALINNERRAD;

  for (const DBCALCluster* cluster : clusters) {
    const float rho = cluster->rho();
    const float sin_theta = std::sin(cluster->theta());
    const float cos_theta = std::cos(cluster->theta());
    const float sin_phi = std::sin(cluster->phi());
    const float cos_phi = std::cos(cluster->phi());

    auto* shower = new DBCALShower;
    shower->E_raw = cluster->E();
    shower->x = rho * sin_theta * cos_phi;
    shower->y = rho * sin_theta * sin_phi;
    shower->z = static_cast<float>(rho * cos_theta + m_zTarget);
    // The cluster time refers to the inner radius; add the flight on to the centroid.
    shower->t = static_cast<float>((rho - inner_radius / sin_theta) / 30.0 + cluster->t());
    shower->N_cell = cluster->nCells();

    // The barrel measures a shower in its own cylinder: the radius by how its energy shares among
    // the layers, the azimuth by the cells and z along the modules by the ends' times; r and z
    // share the sharing's error, the azimuth is independent of both. Seen from the target, rho
    // and theta share those errors. Jacobian of (x, y, z) with respect to (r, phi, z): a row per
    // cylindrical coordinate.
    const double r = rho * sin_theta;
    const double jacobian[3][3] = {
        {cos_phi, sin_phi, 0.0}, {-r * sin_phi, r * cos_phi, 0.0}, {0.0, 0.0, 1.0}};
    const double sig_phi = cluster->sigPhi();
    const double variance[3][3] = {{cluster->sigR() * cluster->sigR(), 0.0, cluster->covRZ()},
                                   {0.0, sig_phi * sig_phi, 0.0},
                                   {cluster->covRZ(), 0.0, cluster->sigZ() * cluster->sigZ()}};
    shower->xyzCovariance.ResizeTo(3, 3);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
          for (int l = 0; l < 3; ++l)
            sum += jacobian[k][i] * variance[k][l] * jacobian[l][j];
        }
        shower->xyzCovariance(i, j) = sum;
      }
    }
    shower->xErr = static_cast<float>(std::sqrt(shower->xyzCovariance(0, 0)));
    shower->yErr = static_cast<float>(std::sqrt(shower->xyzCovariance(1, 1)));
    shower->zErr = static_cast<float>(std::sqrt(shower->xyzCovariance(2, 2)));
    shower->tErr = cluster->sigT();

    shower->E = bcal::ContainedShowerEnergy(shower->E_raw, shower->x, shower->y, shower->z,
                                            static_cast<float>(m_zTarget));
    shower->AddAssociatedObject(cluster);
    _data.push_back(shower);
  }
  return NOERROR;
}
