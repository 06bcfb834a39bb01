#ifndef EXAMPLES_MOTA_DEXAMPLEHIT_FACTORY_H
#define EXAMPLES_MOTA_DEXAMPLEHIT_FACTORY_H

#include "ExampleData.h"

#include <MOTA/JFactory.h>
#include <MOTA/JParameterManager.h>

/// Calibrated hits: E = gain * pulse integral, for pulses above the threshold.
class DExampleHit_factory : public mota::JFactory<DExampleHit> {
 public:
  jerror_t init() override {
    gPARMS->SetDefaultParameter("EXAMPLE:GAIN", gain_GeV_per_count_,
                                "Hit energy per ADC count, GeV");
    gPARMS->SetDefaultParameter("EXAMPLE:THRESHOLD", threshold_counts_,
                                "Smallest pulse integral kept, ADC counts");
    return NOERROR;
  }

  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DExampleDigiHit*> pulses;
    loop->Get(pulses);
    for (const DExampleDigiHit* pulse : pulses) {
      if (pulse->pulse_integral < threshold_counts_) continue;
      auto* hit = new DExampleHit(pulse->channel, gain_GeV_per_count_ * pulse->pulse_integral);
      hit->AddAssociatedObject(pulse);
      _data.push_back(hit);
    }
    return NOERROR;
  }

 private:
  double gain_GeV_per_count_ = 0.0005;
  unsigned threshold_counts_ = 100;
};

#endif
