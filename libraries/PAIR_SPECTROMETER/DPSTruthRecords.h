#ifndef PAIR_SPECTROMETER_DPSTRUTHRECORDS_H
#define PAIR_SPECTROMETER_DPSTRUTHRECORDS_H

#include <MOTA/JObject.h>

/// A simulated hit of a pair-spectrometer counter, as the simulated-event source makes it; the
/// fine and the coarse counters' truth hits are this record under their own names.
template <class Name>
class DPSCounterTruthHit : public mota::JObject {
 public:
  static const char* static_className() { return Name::kClassName; }
  const char* className() const override { return static_className(); }

  float dEdx = 0.0f;  ///< GeV/cm
  bool primary = false;
  int track = 0;
  int itrack = 0;  ///< 0 when the simulated point names none
  int ptype = 0;   ///< Particle_t numbering
  float x = 0.0f;  ///< cm
  float y = 0.0f;
  float z = 0.0f;
  float t = 0.0f;  ///< ns
  int column = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "track", "%d", track);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "primary", "%d", static_cast<int>(primary));
    AddString(rows, "ptype", "%d", ptype);
    AddString(rows, "dEdx(MeV/cm)", "%1.3f", static_cast<double>(dEdx) * 1000.0);
    AddString(rows, "t", "%3.2f", t);
    AddString(rows, "x", "%3.1f", x);
    AddString(rows, "y", "%3.1f", y);
    AddString(rows, "z", "%3.1f", z);
    AddString(rows, "column", "%d", column);
  }
};

struct DPSTruthHitName {
  static constexpr const char* kClassName = "DPSTruthHit";
};
struct DPSCTruthHitName {
  static constexpr const char* kClassName = "DPSCTruthHit";
};

/// Simulated hit of a fine counter (no arm is recorded).
class DPSTruthHit : public DPSCounterTruthHit<DPSTruthHitName> {};
/// Simulated hit of a coarse counter.
class DPSCTruthHit : public DPSCounterTruthHit<DPSCTruthHitName> {};

#endif
