#ifndef MCTRUTH_DBEAMPHOTON_H
#define MCTRUTH_DBEAMPHOTON_H

#include <DKinematicData.h>

/// A beam photon: its energy, direction, time at the target centre and the tagger that measured
/// it (`t0_detector`, SYS_TAGM or SYS_TAGH). Under the tag "MCGEN" the generated beam photons of
/// a simulated event, one per generated reaction.
class DBeamPhoton : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DBeamPhoton)

  /// Energy, direction in degrees and time, in place of the kinematic columns.
  void toStrings(Row& rows) const override {
    constexpr double kDegreesPerRadian = 57.29577951308232;
    AddString(rows, "E(GeV)", "%3.3f", momentum().Mag());
    AddString(rows, "theta(deg)", "%3.3f", momentum().Theta() * kDegreesPerRadian);
    AddString(rows, "phi(deg)", "%3.1f", momentum().Phi() * kDegreesPerRadian);
    AddString(rows, "t(ns)", "%3.1f", time());
  }
};

#endif
