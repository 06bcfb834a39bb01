#ifndef CCAL_DCCALTRUTHSHOWER_H
#define CCAL_DCCALTRUTHSHOWER_H

#include <FCAL/DCalorimeterTruthShower.h>

struct DCCALTruthShowerName {
  static constexpr const char* kClassName = "DCCALTruthShower";
  /// The compact calorimeter's dump shows the particle type before the thrown track.
  template <class Shower>
  static void AddTrackAndType(const Shower& shower, mota::JObject::Row& rows) {
    shower.AddString(rows, "type", "%d", shower.m_type);
    shower.AddString(rows, "itrack", "%d", shower.m_itrack);
  }
};

/// The simulated particle that entered the compact calorimeter.
class DCCALTruthShower : public DCalorimeterTruthShower<DCCALTruthShowerName> {
 public:
  using DCalorimeterTruthShower<DCCALTruthShowerName>::DCalorimeterTruthShower;
};

#endif
