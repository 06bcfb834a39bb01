// Tracks, primaries, trajectories, events and the particle gun.

#include <CLHEP/Units/PhysicalConstants.h>

#include <cmath>

#include "G4Event.hh"
#include "G4LogicalVolume.hh"
#include "G4ParticleGun.hh"
#include "G4ParticleTable.hh"
#include "G4Step.hh"
#include "G4Track.hh"
#include "G4Trajectory.hh"

// v = c p c / E, or c for a massless particle.
G4double G4Track::GetVelocity() const {
  const G4double mass = fpDynamicParticle->GetMass();
  if (mass == 0) return CLHEP::c_light;
  const G4double e = fpDynamicParticle->GetTotalEnergy();
  return e > 0 ? CLHEP::c_light * fpDynamicParticle->GetTotalMomentum() / e : 0.0;
}

G4Material* G4Track::GetMaterial() const {
  G4VPhysicalVolume* pv = GetVolume();
  return pv != nullptr ? pv->GetLogicalVolume()->GetMaterial() : nullptr;
}

G4Material* G4Track::GetNextMaterial() const {
  G4VPhysicalVolume* pv = GetNextVolume();
  return pv != nullptr ? pv->GetLogicalVolume()->GetMaterial() : nullptr;
}

G4PrimaryParticle::G4PrimaryParticle(const G4ParticleDefinition* Gcode) {
  SetParticleDefinition(Gcode);
}

G4PrimaryParticle::G4PrimaryParticle(const G4ParticleDefinition* Gcode, G4double px, G4double py,
                                     G4double pz) {
  SetParticleDefinition(Gcode);
  SetMomentum(px, py, pz);
}

// Momentum and total energy given apart: the mass is taken from them.
G4PrimaryParticle::G4PrimaryParticle(const G4ParticleDefinition* Gcode, G4double px, G4double py,
                                     G4double pz, G4double E) {
  SetParticleDefinition(Gcode);
  Px = px;
  Py = py;
  Pz = pz;
  const G4double p2 = px * px + py * py + pz * pz;
  if (p2 > 0) direction = G4ThreeVector(px, py, pz).unit();
  mass = E * E > p2 ? std::sqrt(E * E - p2) : 0.0;
  kinE = E - mass;
}

G4PrimaryParticle::G4PrimaryParticle(G4int Pcode, G4double px, G4double py, G4double pz)
    : PDGcode(Pcode) {
  G4code = G4ParticleTable::GetParticleTable()->FindParticle(Pcode);
  if (G4code != nullptr) {
    mass = G4code->GetPDGMass();
    charge = G4code->GetPDGCharge();
  }
  SetMomentum(px, py, pz);
}

void G4PrimaryParticle::SetParticleDefinition(const G4ParticleDefinition* pdef) {
  G4code = pdef;
  if (pdef != nullptr) {
    PDGcode = pdef->GetPDGEncoding();
    mass = pdef->GetPDGMass();
    charge = pdef->GetPDGCharge();
  }
}

void G4PrimaryParticle::SetMomentum(G4double px, G4double py, G4double pz) {
  Px = px;
  Py = py;
  Pz = pz;
  const G4double p = std::sqrt(px * px + py * py + pz * pz);
  if (p > 0) direction = G4ThreeVector(px, py, pz) / p;
  const G4double m = mass > 0 ? mass : 0.0;
  kinE = std::sqrt(p * p + m * m) - m;
}

void G4PrimaryParticle::SetKineticEnergy(G4double eKin) {
  kinE = eKin;
  const G4double m = mass > 0 ? mass : 0.0;
  const G4double p = std::sqrt(eKin * (eKin + 2 * m));
  Px = p * direction.x();
  Py = p * direction.y();
  Pz = p * direction.z();
}

void G4PrimaryParticle::SetTotalEnergy(G4double eTot) {
  SetKineticEnergy(eTot - (mass > 0 ? mass : 0.0));
}

G4Trajectory::G4Trajectory(const G4Track* aTrack)
    : fTrackID(aTrack->GetTrackID()),
      fParentID(aTrack->GetParentID()),
      PDGEncoding(aTrack->GetParticleDefinition() != nullptr
                      ? aTrack->GetParticleDefinition()->GetPDGEncoding()
                      : 0),
      PDGCharge(aTrack->GetDynamicParticle()->GetCharge()),
      ParticleName(aTrack->GetParticleDefinition() != nullptr
                       ? aTrack->GetParticleDefinition()->GetParticleName()
                       : G4String("unknown")),
      initialMomentum(aTrack->GetMomentum()) {
  positionRecord.push_back(std::make_unique<G4TrajectoryPoint>(aTrack->GetPosition()));
}

void G4Trajectory::AppendStep(const G4Step* aStep) {
  positionRecord.push_back(
      std::make_unique<G4TrajectoryPoint>(aStep->GetPostStepPoint()->GetPosition()));
}

void G4Trajectory::MergeTrajectory(G4VTrajectory* secondTrajectory) {
  if (secondTrajectory == nullptr) return;
  for (G4int i = 1; i < secondTrajectory->GetPointEntries(); ++i) {
    positionRecord.push_back(
        std::make_unique<G4TrajectoryPoint>(secondTrajectory->GetPoint(i)->GetPosition()));
  }
}

void G4Event::Print() const {
  G4cout << "G4Event " << eventID << G4endl;
}

G4ParticleGun::G4ParticleGun() {
  SetInitialValues();
}

G4ParticleGun::G4ParticleGun(G4int numberofparticles) {
  SetInitialValues();
  NumberOfParticlesToBeGenerated = numberofparticles;
}

G4ParticleGun::G4ParticleGun(G4ParticleDefinition* particleDef, G4int numberofparticles) {
  SetInitialValues();
  NumberOfParticlesToBeGenerated = numberofparticles;
  SetParticleDefinition(particleDef);
}

void G4ParticleGun::SetInitialValues() {
  NumberOfParticlesToBeGenerated = 1;
  particle_definition = nullptr;
  particle_momentum_direction = G4ParticleMomentum(1, 0, 0);
  particle_energy = 1.0 * CLHEP::GeV;
  particle_momentum = 0.0;
  particle_position = G4ThreeVector();
  particle_time = 0.0;
  particle_charge = 0.0;
}

void G4ParticleGun::SetParticleDefinition(G4ParticleDefinition* aParticleDefinition) {
  if (aParticleDefinition == nullptr) {
    G4Exception("G4ParticleGun::SetParticleDefinition()", "Event0101", FatalException,
                "Null pointer is given.");
    return;
  }
  particle_definition = aParticleDefinition;
  particle_charge = particle_definition->GetPDGCharge();
  if (particle_momentum > 0.0) {
    const G4double mass = particle_definition->GetPDGMass();
    particle_energy = std::sqrt(particle_momentum * particle_momentum + mass * mass) - mass;
  }
}

void G4ParticleGun::SetParticleEnergy(G4double aKineticEnergy) {
  particle_energy = aKineticEnergy;
  if (particle_momentum > 0.0) {
    if (particle_definition != nullptr) {
      G4cout << "G4ParticleGun::" << particle_definition->GetParticleName() << G4endl
             << "  was defined in terms of Momentum: now Energy." << G4endl;
    }
    particle_momentum = 0.0;
  }
}

void G4ParticleGun::SetParticleMomentum(G4double aMomentum) {
  if (particle_energy > 0.0 && particle_definition != nullptr) {
    G4cout << "G4ParticleGun::" << particle_definition->GetParticleName() << G4endl
           << "  was defined in terms of KineticEnergy: now Momentum." << G4endl;
  }
  particle_momentum = aMomentum;
  if (particle_definition == nullptr) {
    particle_energy = aMomentum;  // treated as massless until a species is given
    return;
  }
  const G4double mass = particle_definition->GetPDGMass();
  particle_energy = std::sqrt(particle_momentum * particle_momentum + mass * mass) - mass;
}

void G4ParticleGun::SetParticleMomentum(G4ParticleMomentum aMomentum) {
  if (particle_energy > 0.0 && particle_definition != nullptr && particle_momentum <= 0.0) {
    G4cout << "G4ParticleGun::" << particle_definition->GetParticleName() << G4endl
           << "  was defined in terms of KineticEnergy: now Momentum." << G4endl;
  }
  particle_momentum = aMomentum.mag();
  if (particle_momentum > 0) particle_momentum_direction = aMomentum.unit();
  const G4double mass = particle_definition != nullptr ? particle_definition->GetPDGMass() : 0.0;
  particle_energy = std::sqrt(particle_momentum * particle_momentum + mass * mass) - mass;
}

void G4ParticleGun::GeneratePrimaryVertex(G4Event* evt) {
  if (particle_definition == nullptr) {
    G4Exception("G4ParticleGun::GeneratePrimaryVertex()", "Event0109", FatalException,
                "Particle definition not defined");
    return;
  }
  auto* vertex = new G4PrimaryVertex(particle_position, particle_time);
  for (G4int i = 0; i < NumberOfParticlesToBeGenerated; ++i) {
    auto* particle = new G4PrimaryParticle(particle_definition);
    particle->SetMomentumDirection(particle_momentum_direction);
    particle->SetKineticEnergy(particle_energy);
    particle->SetCharge(particle_charge);
    vertex->SetPrimary(particle);
  }
  evt->AddPrimaryVertex(vertex);
}
