// DNeutralParticleHypothesis: a neutral shower read as one particle type (photon or neutron) that
// left the event vertex: momentum, position and time at the vertex with their 7x7 covariance
// (px, py, pz, x, y, z, t), and the timing figure of merit.
#ifndef PID_DNEUTRALPARTICLEHYPOTHESIS_H
#define PID_DNEUTRALPARTICLEHYPOTHESIS_H

#include <DKinematicData.h>
#include <MOTA/JObject.h>

class DNeutralParticleHypothesis : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DNeutralParticleHypothesis)

  float dChiSq = 0.0f;
  unsigned int dNDF = 0;
  float dFOM = 0.0f;
  mota::oid_t dNeutralShowerID = 0;

  void toStrings(Row& rows) const override {
    DKinematicData::toStrings(rows);
    AddString(rows, "PID_ChiSq", "%f", dChiSq);
    AddString(rows, "PID_FOM", "%f", dFOM);
  }
};

#endif  // PID_DNEUTRALPARTICLEHYPOTHESIS_H
