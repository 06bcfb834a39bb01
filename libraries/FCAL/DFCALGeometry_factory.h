#ifndef FCAL_DFCALGEOMETRY_FACTORY_H
#define FCAL_DFCALGEOMETRY_FACTORY_H

#include <FCAL/DFCALGeometry.h>
#include <MOTA/JFactory.h>

/// Makes the forward-calorimeter geometry and keeps it from event to event. The layout never
/// changes, so the object made at the loop's first run serves every later run as well.
class DFCALGeometry_factory : public mota::JFactory<DFCALGeometry> {
 protected:
  jerror_t brun(mota::JEventLoop*, int32_t) override {
    DFCALGeometry::Require(_data.empty(), "_data.size() == 0");
    flags = PERSISTANT;
    _data.push_back(new DFCALGeometry());
    return NOERROR;
  }
  jerror_t erun() override {
    for (DFCALGeometry* geometry : _data)
      delete geometry;
    _data.clear();
    return NOERROR;
  }
};

#endif
