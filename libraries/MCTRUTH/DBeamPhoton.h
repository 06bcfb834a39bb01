#ifndef MCTRUTH_DBEAMPHOTON_H
#define MCTRUTH_DBEAMPHOTON_H

#include <DKinematicData.h>

/// A beam photon: its energy, direction, time at the target centre and the tagger that measured
/// it (`t0_detector`, SYS_TAGM or SYS_TAGH). Under the tag "MCGEN" the generated beam photons of
/// a simulated event, one per generated reaction.
class DBeamPhoton : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DBeamPhoton)
};

#endif
