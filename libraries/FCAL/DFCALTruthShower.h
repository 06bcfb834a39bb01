#ifndef FCAL_DFCALTRUTHSHOWER_H
#define FCAL_DFCALTRUTHSHOWER_H

#include <FCAL/DCalorimeterTruthShower.h>

struct DFCALTruthShowerName {
  static constexpr const char* kClassName = "DFCALTruthShower";
  /// The forward calorimeter's dump shows the thrown track before the particle type.
  template <class Shower>
  static void AddTrackAndType(const Shower& shower, mota::JObject::Row& rows) {
    shower.AddString(rows, "itrack", "%d", shower.m_itrack);
    shower.AddString(rows, "type", "%d", shower.m_type);
  }
};

/// The simulated particle that entered the forward calorimeter.
class DFCALTruthShower : public DCalorimeterTruthShower<DFCALTruthShowerName> {
 public:
  using DCalorimeterTruthShower<DFCALTruthShowerName>::DCalorimeterTruthShower;
};

#endif
