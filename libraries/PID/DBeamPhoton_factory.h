// Tagged beam photons: one DBeamPhoton per tagger hit, moving along the beam at the target centre
// with the hit's energy and time, microscope hits first, then hodoscope hits. The default factory
// takes the hits read out by a flash ADC; "TRUTH" takes every truth hit and leaves t1 unset.
// A photon's error matrix holds the variance of its energy that the channel's band gives
// (TaggedPhotonErrorMatrix); without the run's tagger geometry it has none.
#ifndef PID_DBEAMPHOTON_FACTORY_H
#define PID_DBEAMPHOTON_FACTORY_H

#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JFactory.h>

#include <DMatrixDSym.h>

/// The 7x7 error matrix (px, py, pz, x, y, z, t) of a photon tagged in a channel whose band is
/// [E_low, E_high], GeV. The channel reports the band's centre, and the photon is as likely
/// anywhere in the band (the bremsstrahlung spectrum changes by a fraction of a percent across
/// one), so the energy along the beam has the variance (E_high - E_low)^2 / 12, GeV^2. The
/// direction and the position are not measured: they carry none.
DMatrixDSym TaggedPhotonErrorMatrix(double locEnergyLow, double locEnergyHigh);

class DBeamPhoton_factory : public mota::JFactory<DBeamPhoton> {
 public:
  double dTargetCenterZ = 65.0;  ///< cm

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  /// Makes the photons of the hits of `tag`; `truth` takes every hit and sets t1 to none.
  void MakePhotons(mota::JEventLoop* loop, const char* tag, bool truth);
};

class DBeamPhoton_factory_TRUTH : public DBeamPhoton_factory {
 public:
  const char* Tag() override { return "TRUTH"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DBEAMPHOTON_FACTORY_H
