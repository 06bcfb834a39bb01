#ifndef BCAL_DBCALTRUTHSHOWER_H
#define BCAL_DBCALTRUTHSHOWER_H

#include <MOTA/JObject.h>

#include <cmath>

/// A simulated particle entering the barrel: where, when and with what momentum.
class DBCALTruthShower : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALTruthShower)

  int track = 0;
  int itrack = 0;  ///< thrown track it stems from; 0 when none is named
  int ptype = 0;   ///< Particle_t numbering
  int primary = 0;
  float phi = 0.0f;  ///< rad
  float r = 0.0f;    ///< cm
  float z = 0.0f;    ///< cm
  float t = 0.0f;    ///< ns
  float E = 0.0f;    ///< GeV
  float px = 0.0f;   ///< GeV/c
  float py = 0.0f;
  float pz = 0.0f;

  void toStrings(Row& rows) const override {
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", primary);
    AddString(rows, "phi", "%1.3f", phi);
    AddString(rows, "r", "%4.3f", r);
    AddString(rows, "z", "%4.1f", z);
    AddString(rows, "t", "%4.3f", t);
    AddString(rows, "p", "%4.3f", std::sqrt(px * px + py * py + pz * pz));
    AddString(rows, "E", "%4.3f", E);
  }
};

#endif
