// DChargedTrack: all hypotheses of one track candidate, in the order they were made; the
// hypotheses belong to their factory.
#ifndef PID_DCHARGEDTRACK_H
#define PID_DCHARGEDTRACK_H

#include <MOTA/JObject.h>
#include <PID/DChargedTrackHypothesis.h>

#include <vector>

class DChargedTrack : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DChargedTrack)

  std::vector<const DChargedTrackHypothesis*> dChargedTrackHypotheses;

  void toStrings(Row& rows) const override {
    AddString(rows, "Nhypotheses", "%d", static_cast<int>(dChargedTrackHypotheses.size()));
  }
};

#endif  // PID_DCHARGEDTRACK_H
