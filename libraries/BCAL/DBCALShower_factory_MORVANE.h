#ifndef BCAL_DBCALSHOWER_FACTORY_MORVANE_H
#define BCAL_DBCALSHOWER_FACTORY_MORVANE_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

/// One shower per barrel clump: at 65 cm radius at the clump's azimuth, z = 17 cm + the clump
/// position, the clump's energy (uncorrected) and time, fixed errors (0.5, 0.5, 2.5 cm;
/// 0.2 ns), the clump's hits as associated objects and the clump's index as identifier.
class DBCALShower_factory_MORVANE : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory_MORVANE() = default;
  const char* Tag() override { return "MORVANE"; }

 protected:
  jerror_t brun(mota::JEventLoop*, int32_t) override { return NOERROR; }
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
