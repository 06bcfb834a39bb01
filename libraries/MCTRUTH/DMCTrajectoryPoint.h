#ifndef MCTRUTH_DMCTRAJECTORYPOINT_H
#define MCTRUTH_DMCTRAJECTORYPOINT_H

#include <MOTA/JObject.h>

/// One point of a simulated particle's trajectory, as the simulation stored it: position (cm),
/// time (s), momentum and energy (GeV) and the energy deposited in the step (GeV).
class DMCTrajectoryPoint : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCTrajectoryPoint)

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float t = 0.0f;
  float px = 0.0f;
  float py = 0.0f;
  float pz = 0.0f;
  float E = 0.0f;
  float dE = 0.0f;
  int primary_track = 0;
  int track = 0;
  int part = 0;  ///< particle code of the track
  float radlen = 0.0f;
  float step = 0.0f;
  int mech = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "x", "%1.3f", x);
    AddString(rows, "y", "%1.3f", y);
    AddString(rows, "z", "%1.3f", z);
    AddString(rows, "t", "%1.3f", static_cast<double>(t) / 1e-9);
    AddString(rows, "px", "%1.3f", px);
    AddString(rows, "py", "%1.3f", py);
    AddString(rows, "pz", "%1.3f", pz);
    AddString(rows, "E", "%1.3f", E);
    AddString(rows, "dE(MeV)", "%1.3f", static_cast<double>(dE) * 1000.0);
    AddString(rows, "primary", "%d", primary_track);
    AddString(rows, "track", "%d", track);
    AddString(rows, "part", "%d", part);
    AddString(rows, "radlen", "%1.3f", radlen);
    AddString(rows, "step", "%1.3f", step);
    AddString(rows, "mech", "%d", mech);
  }
};

#endif
