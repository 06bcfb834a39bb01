// Neutral showers: the barrel and forward showers that the detector matching tied to no track,
// each with its spacetime vertex, energy, calorimeter and diagonal covariance (E, x, y, z, t),
// the energy and forward time errors those of the calorimeters' own resolution models (the ones
// the showers' stored errors follow), and its calorimeter shower as its one associated object.
// "PreSelect" passes on the very objects of the default list that clear an energy threshold per
// calorimeter and, in the barrel, a minimum cell count.
#ifndef PID_DNEUTRALSHOWER_FACTORY_H
#define PID_DNEUTRALSHOWER_FACTORY_H

#include <MOTA/JFactory.h>
#include <PID/DNeutralShower.h>

/// The order of the default list: ascending part of the energy below a multiple of 0.01 GeV.
bool DNeutralShower_SortByEnergy(const DNeutralShower* lhs, const DNeutralShower* rhs);

class DNeutralShower_factory : public mota::JFactory<DNeutralShower> {
 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

class DNeutralShower_factory_PreSelect : public mota::JFactory<DNeutralShower> {
 public:
  const char* Tag() override { return "PreSelect"; }

  double dMinFCALE = 0.4;      ///< GeV
  double dMinBCALE = 0.2;      ///< GeV
  double dMinBCALNcell = 2.0;  ///< cells

 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DNEUTRALSHOWER_FACTORY_H
