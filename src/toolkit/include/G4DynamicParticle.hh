#ifndef G4DYNAMICPARTICLE_HH
#define G4DYNAMICPARTICLE_HH

#include <cmath>

#include "G4ParticleDefinition.hh"
#include "G4ThreeVector.hh"

/// A particle of a species in motion: direction and kinetic energy.
class G4DynamicParticle {
 public:
  G4DynamicParticle(const G4ParticleDefinition* aParticleDefinition,
                    const G4ThreeVector& aMomentumDirection, G4double aKineticEnergy)
      : fParticleDefinition(aParticleDefinition),
        fMomentumDirection(aMomentumDirection.unit()),
        fKineticEnergy(aKineticEnergy) {}
  G4DynamicParticle(const G4ParticleDefinition* aParticleDefinition,
                    const G4ThreeVector& aParticleMomentum)
      : fParticleDefinition(aParticleDefinition) {
    SetMomentum(aParticleMomentum);
  }

  const G4ParticleDefinition* GetParticleDefinition() const { return fParticleDefinition; }
  G4ParticleDefinition* GetDefinition() const {
    return const_cast<G4ParticleDefinition*>(fParticleDefinition);
  }
  G4double GetMass() const {
    return fParticleDefinition != nullptr ? fParticleDefinition->GetPDGMass() : 0;
  }
  G4double GetCharge() const {
    return fParticleDefinition != nullptr ? fParticleDefinition->GetPDGCharge() : 0;
  }
  const G4ThreeVector& GetMomentumDirection() const { return fMomentumDirection; }
  G4double GetKineticEnergy() const { return fKineticEnergy; }
  G4double GetTotalEnergy() const { return fKineticEnergy + GetMass(); }
  /// |p| c = sqrt(T (T + 2 m c^2))
  G4double GetTotalMomentum() const {
    return std::sqrt(fKineticEnergy * (fKineticEnergy + 2 * GetMass()));
  }
  G4ThreeVector GetMomentum() const { return GetTotalMomentum() * fMomentumDirection; }
  void SetMomentumDirection(const G4ThreeVector& aDirection) { fMomentumDirection = aDirection; }
  void SetKineticEnergy(G4double aEnergy) { fKineticEnergy = aEnergy; }
  void SetMomentum(const G4ThreeVector& momentum) {
    const G4double p = momentum.mag(), m = GetMass();
    fMomentumDirection = p > 0 ? momentum / p : G4ThreeVector(0, 0, 1);
    fKineticEnergy = std::sqrt(p * p + m * m) - m;
  }

 private:
  const G4ParticleDefinition* fParticleDefinition;
  G4ThreeVector fMomentumDirection{0, 0, 1};
  G4double fKineticEnergy = 0;
};

#endif
