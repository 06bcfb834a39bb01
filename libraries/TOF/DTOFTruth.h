#ifndef TOF_DTOFTRUTH_H
#define TOF_DTOFTRUTH_H

#include <MOTA/JObject.h>

/// A simulated particle crossing the time-of-flight wall.
class DTOFTruth : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFTruth)

  int track = 0;
  int itrack = 0;
  int primary = 0;  ///< 1 for a primary particle
  float x = 0.0f;   ///< cm
  float y = 0.0f;
  float z = 0.0f;
  float px = 0.0f;  ///< GeV/c
  float py = 0.0f;
  float pz = 0.0f;
  float t = 0.0f;  ///< ns
  float E = 0.0f;  ///< GeV
  int ptype = 0;   ///< particle type, GEANT3 numbering

  void toStrings(Row& rows) const override {
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", primary);
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "x", "%1.3f", x);
    AddString(rows, "y", "%1.3f", y);
    AddString(rows, "z", "%1.3f", z);
    AddString(rows, "t", "%1.3f", t);
    AddString(rows, "px", "%1.3f", px);
    AddString(rows, "py", "%1.3f", py);
    AddString(rows, "pz", "%1.3f", pz);
    AddString(rows, "E", "%1.3f", E);
  }
};

#endif
