#ifndef PAIR_SPECTROMETER_DPSPAIRS_H
#define PAIR_SPECTROMETER_DPSPAIRS_H

#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>

#include <cmath>
#include <utility>

/// Two hits in opposite arms whose times agree: `first` in the north (left) arm, `second` in
/// the south (right) arm. The pair does not own its hits; they live as long as the event.
template <class Hit>
struct DPSArmPair {
  std::pair<const Hit*, const Hit*> ee{nullptr, nullptr};
  /// |t_north - t_south|, ns.
  double TimeDifference() const { return std::fabs(ee.first->t - ee.second->t); }
};

/// A pair of fine-counter hits.
class DPSPair : public mota::JObject, public DPSArmPair<DPSHit> {
 public:
  MOTA_CLASS_NAME(DPSPair)

  void toStrings(Row& rows) const override {
    AddString(rows, "column_left", "%d", ee.first->column);
    AddString(rows, "column_right", "%d", ee.second->column);
    AddString(rows, "Epair", "%f", ee.first->E + ee.second->E);
    AddString(rows, "El", "%f", ee.first->E);
    AddString(rows, "Er", "%f", ee.second->E);
    AddString(rows, "tl", "%f", ee.first->t);
    AddString(rows, "tr", "%f", ee.second->t);
  }
};

/// A pair of coarse-counter hits, both with ADC and TDC parts.
class DPSCPair : public mota::JObject, public DPSArmPair<DPSCHit> {
 public:
  MOTA_CLASS_NAME(DPSCPair)

  void toStrings(Row& rows) const override {
    AddString(rows, "module_left", "%d", ee.first->module);
    AddString(rows, "module_right", "%d", ee.second->module);
    AddString(rows, "tl_tdc", "%f", ee.first->time_tdc);
    AddString(rows, "tr_tdc", "%f", ee.second->time_tdc);
    AddString(rows, "tl_fadc", "%f", ee.first->time_fadc);
    AddString(rows, "tr_fadc", "%f", ee.second->time_fadc);
  }
};

/// True when pair1's hits lie closer in time than pair2's.
bool DPSPair_SortByTimeDifference(const DPSPair* pair1, const DPSPair* pair2);
bool DPSCPair_SortByTimeDifference(const DPSCPair* pair1, const DPSCPair* pair2);

#endif
