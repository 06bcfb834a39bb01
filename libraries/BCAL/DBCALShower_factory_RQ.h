#ifndef BCAL_DBCALSHOWER_FACTORY_RQ_H
#define BCAL_DBCALSHOWER_FACTORY_RQ_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

/// One shower per barrel cluster: the cluster's spherical centroid (from the target centre)
/// in hall coordinates, its time moved from the inner radius to the centroid at 30 cm/ns, the
/// spherical errors propagated into an (x, y, z) covariance, and the energy corrected for depth.
class DBCALShower_factory_RQ : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory_RQ() = default;
  const char* Tag() override { return "RQ"; }

  double m_zTarget = 0.0;
  float m_scaleZ_p0 = 0.992437f;
  float m_scaleZ_p1 = 0.00039242f;
  float m_scaleZ_p2 = -2.23135e-06f;
  float m_scaleZ_p3 = 1.40158e-09f;
  float m_nonlinZ_p0 = -0.0147086f;
  float m_nonlinZ_p1 = 9.69207e-05f;
  float m_nonlinZ_p2 = 0.0f;
  float m_nonlinZ_p3 = 0.0f;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
