#ifndef G4PARTICLEGUN_HH
#define G4PARTICLEGUN_HH

#include "G4ParticleDefinition.hh"
#include "G4ParticleMomentum.hh"
#include "G4VPrimaryGenerator.hh"

/// Shoots particles of one species from one point: a momentum (magnitude and
/// direction) or a kinetic energy and direction.
class G4ParticleGun : public G4VPrimaryGenerator {
 public:
  G4ParticleGun();
  explicit G4ParticleGun(G4int numberofparticles);
  G4ParticleGun(G4ParticleDefinition* particleDef, G4int numberofparticles = 1);
  ~G4ParticleGun() override = default;

  void GeneratePrimaryVertex(G4Event* evt) override;
  void SetParticleDefinition(G4ParticleDefinition* aParticleDefinition);
  void SetParticleEnergy(G4double aKineticEnergy);
  void SetParticleMomentum(G4double aMomentum);
  void SetParticleMomentum(G4ParticleMomentum aMomentum);
  void SetParticleMomentumDirection(G4ParticleMomentum aMomentumDirection) {
    particle_momentum_direction = aMomentumDirection.unit();
  }
  void SetParticleCharge(G4double aCharge) { particle_charge = aCharge; }
  void SetNumberOfParticles(G4int i) { NumberOfParticlesToBeGenerated = i; }
  G4ParticleDefinition* GetParticleDefinition() const { return particle_definition; }
  G4ParticleMomentum GetParticleMomentumDirection() const { return particle_momentum_direction; }
  G4double GetParticleEnergy() const { return particle_energy; }
  G4double GetParticleMomentum() const { return particle_momentum; }
  G4double GetParticleCharge() const { return particle_charge; }
  G4int GetNumberOfParticles() const { return NumberOfParticlesToBeGenerated; }

 protected:
  virtual void SetInitialValues();

  G4int NumberOfParticlesToBeGenerated = 0;
  G4ParticleDefinition* particle_definition = nullptr;
  G4ParticleMomentum particle_momentum_direction;
  G4double particle_energy = 0.0;
  G4double particle_momentum = 0.0;
  G4double particle_charge = 0.0;
};

#endif
