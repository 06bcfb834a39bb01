#ifndef BCAL_DBCALINCIDENTPARTICLE_H
#define BCAL_DBCALINCIDENTPARTICLE_H

#include <MOTA/JObject.h>

/// A simulated particle incident on the barrel: its type, momentum and entry point.
class DBCALIncidentParticle : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALIncidentParticle)

  int ptype = 0;    ///< Particle_t numbering
  float px = 0.0f;  ///< GeV/c
  float py = 0.0f;
  float pz = 0.0f;
  float x = 0.0f;  ///< cm
  float y = 0.0f;
  float z = 0.0f;

  // The position columns keep their historical "[GeV]" labels: dumps are read by name.
  void toStrings(Row& rows) const override {
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "px[GeV]", "%7.5f", px);
    AddString(rows, "py[GeV]", "%7.5f", py);
    AddString(rows, "pz[GeV]", "%7.5f", pz);
    AddString(rows, "x[GeV]", "%7.5f", x);
    AddString(rows, "y[GeV]", "%7.5f", y);
    AddString(rows, "z[GeV]", "%7.5f", z);
  }
};

#endif
