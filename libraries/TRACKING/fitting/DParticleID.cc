#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/fitting/DParticleID.h>

#include <cmath>

namespace {

/// Mass window of the particle-type choice, GeV.
constexpr double kMassWindow = 0.01;

}  // namespace

unsigned int DParticleID::Get_CDCRingBitPattern(std::vector<const DCDCTrackHit*>& hits) const {
  unsigned int pattern = 0;
  for (const DCDCTrackHit* hit : hits)
    pattern |= 1u << (hit->wire->ring - 1);
  return pattern;
}

unsigned int DParticleID::Get_FDCPlaneBitPattern(std::vector<const DFDCPseudo*>& hits) const {
  unsigned int pattern = 0;
  for (const DFDCPseudo* hit : hits)
    pattern |= 1u << (hit->wire->layer - 1);
  return pattern;
}

Particle_t DParticleID::IDTrack(float charge, float mass) const {
  static const Particle_t kPositive[] = {Proton, PiPlus, KPlus, Positron, MuonPlus};
  static const Particle_t kNeutral[] = {Gamma, Neutron};
  static const Particle_t kNegative[] = {PiMinus, KMinus, MuonMinus, Electron, AntiProton};
  const auto pick = [mass](const auto& candidates) {
    for (Particle_t type : candidates)
      if (std::fabs(mass - ParticleMass(type)) < kMassWindow) return type;
    return Unknown;
  };
  if (charge > 0.1) return pick(kPositive);
  if (charge < -0.1) return pick(kNegative);
  return pick(kNeutral);
}
