#ifndef CCAL_DCCALFACTORIES_H
#define CCAL_DCCALFACTORIES_H

#include <CCAL/DCCALGeometry.h>
#include <CCAL/DCCALTruthShower.h>
#include <MOTA/JFactory.h>

/// Makes one compact-calorimeter geometry per run: `erun` deletes the run's object and `brun`
/// makes the next, so a factory holds exactly one during a run.
class DCCALGeometry_factory : public mota::JFactory<DCCALGeometry> {
 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t brun(mota::JEventLoop*, int32_t) override {
    flags = PERSISTANT;
    _data.push_back(new DCCALGeometry());
    return NOERROR;
  }
  jerror_t evnt(mota::JEventLoop*, int) override { return NOERROR; }
  jerror_t erun() override {
    for (DCCALGeometry* geometry : _data)
      delete geometry;
    _data.clear();
    return NOERROR;
  }
  jerror_t fini() override { return NOERROR; }
};

/// The container of the compact calorimeter's truth showers: it makes nothing; the simulated
/// event source supplies them.
class DCCALTruthShower_factory : public mota::JFactory<DCCALTruthShower> {
 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t brun(mota::JEventLoop*, int32_t) override { return NOERROR; }
  jerror_t evnt(mota::JEventLoop*, int) override { return NOERROR; }
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }
};

#endif
