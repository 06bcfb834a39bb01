#ifndef BCAL_DBCALSHOWER_FACTORY_RQ_H
#define BCAL_DBCALSHOWER_FACTORY_RQ_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

/// One shower per barrel cluster: the cluster's spherical centroid (from the target centre)
/// in hall coordinates, its time moved from the inner radius to the centroid at 30 cm/ns, the
/// spherical errors propagated into an (x, y, z) covariance, and the energy corrected for the
/// part of the shower that leaves the barrel.
class DBCALShower_factory_RQ : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory_RQ() = default;
  const char* Tag() override { return "RQ"; }

  double m_zTarget = 0.0;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
