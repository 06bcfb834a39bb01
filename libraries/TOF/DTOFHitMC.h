#ifndef TOF_DTOFHITMC_H
#define TOF_DTOFHITMC_H

#include <MOTA/JObject.h>

/// What the simulation knows of a time-of-flight hit: the particle that made it and where.
class DTOFHitMC : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFHitMC)

  int plane = 0;
  int bar = 0;
  int end = 0;
  int ptype = 0;  ///< particle type, GEANT3 numbering
  int itrack = 0;
  float dist = 0.0f;  ///< cm
  float x = 0.0f;     ///< cm
  float y = 0.0f;
  float z = 0.0f;
  float px = 0.0f;  ///< GeV/c
  float py = 0.0f;
  float pz = 0.0f;
  float E = 0.0f;  ///< GeV

  void toStrings(Row& rows) const override {
    AddString(rows, "bar", "%d", bar);
    AddString(rows, "plane", "%d", plane);
    AddString(rows, "end", "%d", end);
    AddString(rows, "dist", "%12.4e", dist);
    AddString(rows, "x", "%12.4e", x);
    AddString(rows, "y", "%12.4e", y);
    AddString(rows, "z", "%12.4e", z);
    AddString(rows, "px", "%12.4e", px);
    AddString(rows, "py", "%12.4e", py);
    AddString(rows, "pz", "%12.4e", pz);
    AddString(rows, "E", "%12.4e", E);
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "itrack", "%d", itrack);
  }
};

#endif
