#ifndef TRIGGER_DMCTRIGGER_FACTORY_H
#define TRIGGER_DMCTRIGGER_FACTORY_H

#include <MOTA/JFactory.h>
#include <TRIGGER/DMCTrigger.h>

/// The level-1 trigger of a simulated event, from calibrated calorimeter hits and the number of
/// start-counter hits (energies in GeV):
///   Ebcal = (E_upstream + E_downstream) / 2 * exp(L / 2 / lambda),   Efcal = sum of E,
///   sum:  4 Efcal + Ebcal >= 2
///   L1a = sum and Ebcal > 0.2 and Efcal > 0.03
///   L1b = sum and Ebcal > 0.03 and Efcal > 0.03 and at least one start-counter hit
///   L1c = Efcal >= 0.25
/// with L the barrel's fibre length and lambda its attenuation length. One object per event.
class DMCTrigger_factory : public mota::JFactory<DMCTrigger> {
 public:
  DMCTrigger_factory() = default;

 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

 private:
  double unattenuate_to_center = 0.0;
};

#endif
