// DChargedTrack: all hypotheses of one track candidate, in the order they were made; the
// hypotheses belong to their factory.
#ifndef PID_DCHARGEDTRACK_H
#define PID_DCHARGEDTRACK_H

#include <MOTA/JObject.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/HypothesisChoice.h>

#include <vector>

class DChargedTrack : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DChargedTrack)

  std::vector<const DChargedTrackHypothesis*> dChargedTrackHypotheses;

  const DChargedTrackHypothesis* Get_BestFOM() const {
    return hypothesis_choice::BestFOM(dChargedTrackHypotheses);
  }
  const DChargedTrackHypothesis* Get_Hypothesis(Particle_t type) const {
    return hypothesis_choice::OfType(dChargedTrackHypotheses, type);
  }

  void toStrings(Row& rows) const override {
    AddString(rows, "Nhypotheses", "%d", static_cast<int>(dChargedTrackHypotheses.size()));
  }
};

#endif  // PID_DCHARGEDTRACK_H
