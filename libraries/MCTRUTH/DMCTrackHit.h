#ifndef CDC_TRUTH_DMCTRACKHIT_H
#define CDC_TRUTH_DMCTRACKHIT_H

#include <DetectorSystem.h>
#include <MOTA/JObject.h>

/// Truth hit of a generated track in a chamber or counter, in cylindrical coordinates (cm, rad).
/// The simulated-event source supplies these under the empty tag; raw-data events have none.
/// It lies below the chambers and the tracking, which both match reconstructed hits to it.
class DMCTrackHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCTrackHit)

  float r = 0.0f;
  float phi = 0.0f;
  float z = 0.0f;
  int track = 0;    ///< track number of the simulation
  int itrack = 0;   ///< index of the track in the thrown list
  int primary = 0;  ///< 1 for a hit of a primary (thrown) particle
  int ptype = 0;    ///< particle type of the particle table
  DetectorSystem_t system = SYS_NULL;

  void toStrings(Row& rows) const override {
    AddString(rows, "r(cm)", "%3.1f", r);
    AddString(rows, "phi(rad)", "%1.3f", phi);
    AddString(rows, "z(cm)", "%3.1f", z);
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", primary);
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "system", "%s", SystemName(system));
  }
};

#endif
