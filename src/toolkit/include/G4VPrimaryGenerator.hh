#ifndef G4VPRIMARYGENERATOR_HH
#define G4VPRIMARYGENERATOR_HH

#include "G4ThreeVector.hh"

class G4Event;

class G4VPrimaryGenerator {
 public:
  G4VPrimaryGenerator() = default;
  virtual ~G4VPrimaryGenerator() = default;
  virtual void GeneratePrimaryVertex(G4Event* evt) = 0;
  G4ThreeVector GetParticlePosition() const { return particle_position; }
  G4double GetParticleTime() const { return particle_time; }
  void SetParticlePosition(G4ThreeVector aPosition) { particle_position = aPosition; }
  void SetParticleTime(G4double aTime) { particle_time = aTime; }

 protected:
  G4ThreeVector particle_position;
  G4double particle_time = 0.0;
};

#endif
