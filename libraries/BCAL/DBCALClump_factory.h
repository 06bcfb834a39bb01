#ifndef BCAL_DBCALCLUMP_FACTORY_H
#define BCAL_DBCALCLUMP_FACTORY_H

#include <BCAL/DBCALClump.h>
#include <MOTA/JFactory.h>

/// Groups the event's calibrated barrel hits into clumps. The hits are cleaned first: times
/// outside (0, 200) ns, cells whose two ends give no positive emission time, one-ended hits with
/// no neighbour of the same end, and lonely sectors drop out. Then, while a sector lit at both
/// ends remains, the most energetic one seeds a clump of the connected sectors on either side;
/// the event's clumps end when a seed has no cell lit at both ends in layers 1 to 3 of itself
/// and its two neighbours. Each clump is analysed before it is delivered; one with a single hit
/// at either end needs at least 50 in energy to stay.
class DBCALClump_factory : public mota::JFactory<DBCALClump> {
 public:
  DBCALClump_factory() = default;

  /// Reads the light velocity of "BCAL/mc_parms"; not a per-run step, and nothing calls it.
  jerror_t brun(mota::JEventLoop* loop);
  using mota::JFactory<DBCALClump>::brun;

  double VELOCITY = 0.0;

 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
