#ifndef START_COUNTER_DPADDLETRUTHPOINT_H
#define START_COUNTER_DPADDLETRUTHPOINT_H

#include <MOTA/JObject.h>

/// A simulated particle's point in a scintillator sector (start counter, triplet polarimeter):
/// the record layout and printed columns both detectors' truth hits share.
class DPaddleTruthPoint : public mota::JObject {
 public:
  float dEdx = 0.0f;  ///< GeV/cm
  bool primary = false;
  int track = 0;
  int itrack = 0;
  int ptype = 0;     ///< particle type, GEANT3 numbering
  float r = 0.0f;    ///< cm
  float phi = 0.0f;  ///< rad
  float z = 0.0f;    ///< cm
  float t = 0.0f;    ///< ns
  int sector = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", static_cast<int>(primary));
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "dEdx(MeV/cm)", "%1.3f", static_cast<double>(dEdx) * 1000.0);
    AddString(rows, "t", "%3.2f", t);
    AddString(rows, "r", "%3.1f", r);
    AddString(rows, "phi", "%1.3f", phi);
    AddString(rows, "z", "%3.1f", z);
    AddString(rows, "sector", "%d", sector);
  }
};

#endif
