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
    AddString(rows, "type", "%d", type);
    AddString(rows, "weight", "%f", weight);
    AddString(rows, "E_beam(GeV)", "%5.3f", beam.energy());
    AddString(rows, "t_beam(ns)", "%5.3f", beam.time());
    AddString(rows, "target_type", "%d", static_cast<int>(target.PID()));
  }
};

#endif
