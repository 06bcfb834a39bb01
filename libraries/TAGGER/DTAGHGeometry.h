#ifndef TAGGER_DTAGHGEOMETRY_H
#define TAGGER_DTAGHGEOMETRY_H

#include <MOTA/JObject.h>

#include <cstdint>
#include <string>

namespace mota {
class JEventLoop;
}

/// The per-run energy bands of the 274 tagger-hodoscope counters, numbered 1 to 274, as
/// fractions of the photon beam's endpoint energy, read for the run (and the tag, when set)
/// from "/PHOTON_BEAM/endpoint_energy" and "/PHOTON_BEAM/hodoscope/scaled_energy_range".
class DTAGHGeometry : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGHGeometry)

  static constexpr unsigned int kCounterCount = 274;

  DTAGHGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber);

  /// Band edges of a counter, GeV; 0 outside 1 to 274.
  double getElow(unsigned int counter) const;
  double getEhigh(unsigned int counter) const;
  /// The lowest-numbered counter whose band holds E (GeV), edges included; false, with the
  /// counter 275, when none does.
  bool E_to_counter(double E, unsigned int& counter) const;

  void toStrings(Row& rows) const override {
    AddString(rows, "kCounterCount", "%d", kCounterCount);
  }

  double m_endpoint_energy_GeV = 0;
  double m_counter_xlow[kCounterCount + 1] = {};
  double m_counter_xhigh[kCounterCount + 1] = {};
};

#endif
