#ifndef TTAB_DTTABUTILITIES_FACTORY_H
#define TTAB_DTTABUTILITIES_FACTORY_H

#include <MOTA/JFactory.h>
#include <TTAB/DTTabUtilities.h>

#include <cstdint>

/// Makes the event's one DTTabUtilities: the run's F1 rollover window and count
/// ("/F1TDC/rollover"; 3744 ns and 64466 counts for run 0) and CAEN phase
/// ("/TOF/tdc_shift", 1 when unreadable), with the event's crate records and
/// trigger reference signal (the F1 hit of crate 51, slot 17, channel 8).
/// F1 configurations are not trusted for runs up to 2965 and for simulated
/// events (those with thrown particles).
class DTTabUtilities_factory : public mota::JFactory<DTTabUtilities> {
 public:
  DTTabUtilities_factory() = default;

  uint64_t dRolloverTimeWindowLength = 0;         ///< ns
  uint64_t dNumTDCTicksInRolloverTimeWindow = 0;  ///< counts
  int dCAENTIPhaseDifference = 1;                 ///< 4 ns steps

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  static bool IsSimulatedEvent(mota::JEventLoop* loop);
};

#endif
