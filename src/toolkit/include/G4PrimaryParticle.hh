#ifndef G4PRIMARYPARTICLE_HH
#define G4PRIMARYPARTICLE_HH

#include "G4ParticleDefinition.hh"
#include "G4ThreeVector.hh"

/// A particle of a primary vertex: species and momentum (MeV/c), total energy.
class G4PrimaryParticle {
 public:
  G4PrimaryParticle() = default;
  G4PrimaryParticle(const G4ParticleDefinition* Gcode);
  G4PrimaryParticle(const G4ParticleDefinition* Gcode, G4double px, G4double py, G4double pz);
  G4PrimaryParticle(const G4ParticleDefinition* Gcode, G4double px, G4double py, G4double pz,
                    G4double E);
  G4PrimaryParticle(G4int Pcode, G4double px, G4double py, G4double pz);
  virtual ~G4PrimaryParticle() = default;

  G4int GetPDGcode() const { return PDGcode; }
  const G4ParticleDefinition* GetG4code() const { return G4code; }
  const G4ParticleDefinition* GetParticleDefinition() const { return G4code; }
  void SetParticleDefinition(const G4ParticleDefinition* pdef);
  G4double GetMass() const { return mass; }
  G4double GetCharge() const { return charge; }
  void SetCharge(G4double chg) { charge = chg; }
  G4ThreeVector GetMomentum() const { return G4ThreeVector(Px, Py, Pz); }
  const G4ThreeVector& GetMomentumDirection() const { return direction; }
  G4double GetTotalMomentum() const { return GetMomentum().mag(); }
  G4double GetKineticEnergy() const { return kinE; }
  G4double GetTotalEnergy() const { return kinE + mass; }
  void SetMomentum(G4double px, G4double py, G4double pz);
  void SetKineticEnergy(G4double eKin);
  void SetMomentumDirection(const G4ThreeVector& p) { direction = p.unit(); }
  void SetTotalEnergy(G4double eTot);
  G4ThreeVector GetPolarization() const { return polarization; }
  void SetPolarization(const G4ThreeVector& pol) { polarization = pol; }
  void SetPolarization(G4double pol1, G4double pol2, G4double pol3) {
    polarization.set(pol1, pol2, pol3);
  }
  G4double GetProperTime() const { return properTime; }
  void SetProperTime(G4double t) { properTime = t; }

 private:
  const G4ParticleDefinition* G4code = nullptr;
  G4int PDGcode = 0;
  G4ThreeVector direction{0, 0, 1};
  G4double kinE = 0, mass = -1, charge = 0;
  G4double Px = 0, Py = 0, Pz = 0;
  G4double properTime = -1;
  G4ThreeVector polarization;
};

#endif
