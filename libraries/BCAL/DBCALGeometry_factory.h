#ifndef BCAL_DBCALGEOMETRY_FACTORY_H
#define BCAL_DBCALGEOMETRY_FACTORY_H

#include <BCAL/DBCALGeometry.h>
#include <MOTA/JFactory.h>

/// One new geometry object for every event that asks for one.
class DBCALGeometry_factory : public mota::JFactory<DBCALGeometry> {
 public:
  DBCALGeometry_factory() = default;

 protected:
  jerror_t evnt(mota::JEventLoop*, int) override {
    _data.push_back(new DBCALGeometry());
    return NOERROR;
  }
};

#endif
