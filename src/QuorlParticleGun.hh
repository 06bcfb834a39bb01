#ifndef QUORLPARTICLEGUN_HH
#define QUORLPARTICLEGUN_HH

#include "G4ParticleGun.hh"

/// The toolkit's gun with `Reset`, which forgets the stored momentum and energy so that the
/// momentum vector given next defines the particle afresh.
class QuorlParticleGun : public G4ParticleGun {
 public:
  QuorlParticleGun() = default;
  ~QuorlParticleGun() override = default;
  void Reset() {
    particle_momentum = 0;
    particle_energy = 0;
  }
};

#endif
