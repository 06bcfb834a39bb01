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
  /// The hypothesis of the most probable track fit (chi-square probability of dChiSq_Track and
  /// dNDF_Track): scanning from the first with a best value of -2, fits without degrees of
  /// freedom are skipped and only a strictly greater probability replaces; null for none.
  const DChargedTrackHypothesis* Get_BestTrackingFOM() const;
  /// Whether some hypothesis's particle type has this charge.
  bool Contains_Charge(int charge) const;
  /// The charge of the best-FOM hypothesis's type; 0 for a track without hypotheses.
  int Get_Charge() const;

  void toStrings(Row& rows) const override {
    AddString(rows, "Nhypotheses", "%d", static_cast<int>(dChargedTrackHypotheses.size()));
  }
};

#endif  // PID_DCHARGEDTRACK_H
