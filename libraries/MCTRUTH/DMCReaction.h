#ifndef MCTRUTH_DMCREACTION_H
#define MCTRUTH_DMCREACTION_H

#include <DKinematicData.h>
#include <MOTA/JObject.h>

/// The generated reaction of a simulated event: its type and weight, and the beam and target
/// particles carried to the target centre.
class DMCReaction : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCReaction)

  int type = 0;
  double weight = 0.0;
  DKinematicData target;
  DKinematicData beam;

  void toStrings(Row& rows) const override {
    AddString(rows, "type", "%2d", type);
    AddString(rows, "weight", "%3.1f", weight);
    AddString(rows, "mass target(GeV)", "%3.1f", target.mass());
    AddString(rows, "mass beam(GeV)", "%3.1f", beam.mass());
  }
};

#endif
