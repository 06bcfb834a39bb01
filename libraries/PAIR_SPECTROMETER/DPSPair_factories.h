#ifndef PAIR_SPECTROMETER_DPSPAIR_FACTORIES_H
#define PAIR_SPECTROMETER_DPSPAIR_FACTORIES_H

#include <MOTA/JFactory.h>
#include <MOTA/JParameterManager.h>
#include <PAIR_SPECTROMETER/DPSPairs.h>

#include <algorithm>
#include <cmath>
#include <vector>

/// Finds the coincidences between the two arms of one kind of pair-spectrometer counter:
/// every two hits in opposite arms, both `Eligible`, whose times differ by less than
/// DELTA_T_PAIR_MAX make a pair, the north hit first. A hit may take part in several pairs.
/// The pairs are ordered by `CloserInTime`, closest first (ties in the order found).
/// Every two hits are compared once.
template <class Pair, class Hit, class Eligible, bool (*CloserInTime)(const Pair*, const Pair*)>
class DPSArmPair_factory : public mota::JFactory<Pair> {
 public:
  double DELTA_T_PAIR_MAX = 10.0;  ///< ns, exclusive

 protected:
  DPSArmPair_factory(const char* parameter, const char* description)
      : parameter_(parameter), description_(description) {}

  jerror_t init() override {
    DELTA_T_PAIR_MAX = 10.0;
    if (gPARMS) gPARMS->SetDefaultParameter(parameter_, DELTA_T_PAIR_MAX, description_);
    return NOERROR;
  }
  jerror_t brun(mota::JEventLoop*, int32_t) override { return NOERROR; }
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const Hit*> hits;
    loop->Get(hits);
    for (size_t i = 0; i + 1 < hits.size(); ++i) {
      for (size_t k = i + 1; k < hits.size(); ++k) {
        const Hit* a = hits[i];
        const Hit* b = hits[k];
        if (!Eligible()(*a) || !Eligible()(*b)) continue;
        if (a->arm == b->arm) continue;
        if (!(std::fabs(a->t - b->t) < DELTA_T_PAIR_MAX)) continue;
        auto* pair = new Pair();
        pair->ee.first = a->arm == DPSGeometry::kNorth ? a : b;
        pair->ee.second = a->arm == DPSGeometry::kNorth ? b : a;
        this->_data.push_back(pair);
      }
    }
    std::stable_sort(this->_data.begin(), this->_data.end(), CloserInTime);
    return NOERROR;
  }
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

 private:
  const char* parameter_;
  const char* description_;
};

struct DPSAnyHit {
  bool operator()(const DPSHit&) const { return true; }
};
/// A coarse coincidence is a TDC coincidence of counters that also saw an ADC pulse.
struct DPSCHitWithBothParts {
  bool operator()(const DPSCHit& hit) const { return hit.has_TDC && hit.has_fADC; }
};

/// Pairs of fine-counter hits.
class DPSPair_factory
    : public DPSArmPair_factory<DPSPair, DPSHit, DPSAnyHit, DPSPair_SortByTimeDifference> {
 public:
  DPSPair_factory()
      : DPSArmPair_factory(
            "PSPair:DELTA_T_PAIR_MAX",
            "Maximum difference in ns between a pair of hits in left and right arm of fine PS") {}
};

/// Pairs of coarse-counter hits.
class DPSCPair_factory : public DPSArmPair_factory<DPSCPair, DPSCHit, DPSCHitWithBothParts,
                                                   DPSCPair_SortByTimeDifference> {
 public:
  DPSCPair_factory()
      : DPSArmPair_factory(
            "PSCPair:DELTA_T_PAIR_MAX",
            "Maximum difference in ns between a pair of hits in left and right arm of coarse PS") {}
};

#endif
