#ifndef FDC_DFDCCATHODECLUSTER_H
#define FDC_DFDCCATHODECLUSTER_H

#include <FDC/DFDCHit.h>
#include <MOTA/JObject.h>

#include <vector>

/// A run of at least two cathode strips with consecutive numbers in one strip plane of one
/// chamber and one time slice. The members are in ascending strip order and belong to the
/// event's supplier of hits.
class DFDCCathodeCluster : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCCathodeCluster)

  std::vector<const DFDCHit*> members;
  int plane = 0;       ///< 1 or 3
  int gLayer = 0;      ///< 1 to 24
  int gPlane = 0;      ///< 1 to 72
  float q_tot = 0.0f;  ///< sum of the members' charges

  void toStrings(Row& rows) const override {
    AddString(rows, "Nmembers", "%d", static_cast<int>(members.size()));
    AddString(rows, "plane", "%d", plane);
    AddString(rows, "gLayer", "%d", gLayer);
    AddString(rows, "gPlane", "%d", gPlane);
    AddString(rows, "q_tot", "%f", q_tot);
  }
};

inline bool DFDCCathodeCluster_gPlane_cmp(const DFDCCathodeCluster* a,
                                          const DFDCCathodeCluster* b) {
  return a->gPlane < b->gPlane;
}

#endif
