#ifndef DIRC_DDIRCTRUTHHIT_H
#define DIRC_DDIRCTRUTHHIT_H

#include <MOTA/JObject.h>

/// A simulated particle at the DIRC.
class DDIRCTruthHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DDIRCTruthHit)

  float x = 0.0f;  ///< cm
  float y = 0.0f;
  float z = 0.0f;
  float px = 0.0f;  ///< GeV/c
  float py = 0.0f;
  float pz = 0.0f;
  float t = 0.0f;  ///< ns
  float E = 0.0f;  ///< GeV
  int track = 0;
  int itrack = 0;
  int primary = 0;  ///< 1 for a primary particle
  int ptype = 0;    ///< particle type, GEANT3 numbering

  void toStrings(Row& rows) const override {
    AddString(rows, "x", "%1.3f", x);
    AddString(rows, "y", "%1.3f", y);
    AddString(rows, "z", "%1.3f", z);
    AddString(rows, "px", "%1.3f", px);
    AddString(rows, "py", "%1.3f", py);
    AddString(rows, "pz", "%1.3f", pz);
    AddString(rows, "t", "%1.3f", t);
    AddString(rows, "E", "%1.3f", E);
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", primary);
    AddString(rows, "ptype", "%d", ptype);
  }
};

#endif
