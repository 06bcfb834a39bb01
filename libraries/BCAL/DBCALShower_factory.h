#ifndef BCAL_DBCALSHOWER_FACTORY_H
#define BCAL_DBCALSHOWER_FACTORY_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

/// The untagged barrel showers: the very objects of the "RQ" list, in its order, handed on
/// without ownership (the "RQ" factory deletes them).
class DBCALShower_factory : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory() = default;

 protected:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
