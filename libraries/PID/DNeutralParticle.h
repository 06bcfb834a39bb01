// DNeutralParticle: the photon and neutron hypotheses of one neutral shower; the hypotheses and
// the shower belong to their factories.
#ifndef PID_DNEUTRALPARTICLE_H
#define PID_DNEUTRALPARTICLE_H

#include <MOTA/JObject.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/HypothesisChoice.h>

#include <vector>

class DNeutralShower;

class DNeutralParticle : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DNeutralParticle)

  std::vector<const DNeutralParticleHypothesis*> dNeutralParticleHypotheses;
  const DNeutralShower* dNeutralShower = nullptr;

  const DNeutralParticleHypothesis* Get_BestFOM() const {
    return hypothesis_choice::BestFOM(dNeutralParticleHypotheses);
  }
  const DNeutralParticleHypothesis* Get_Hypothesis(Particle_t type) const {
    return hypothesis_choice::OfType(dNeutralParticleHypotheses, type);
  }

  void toStrings(Row& rows) const override {
    AddString(rows, "Nhypotheses", "%d", static_cast<int>(dNeutralParticleHypotheses.size()));
  }
};

#endif  // PID_DNEUTRALPARTICLE_H
