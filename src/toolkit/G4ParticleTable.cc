#include "G4ParticleTable.hh"

#include <CLHEP/Units/PhysicalConstants.h>
#include <CLHEP/Units/SystemOfUnits.h>

#include <mutex>

G4ParticleDefinition::G4ParticleDefinition(const G4String& aName, G4double mass, G4double width,
                                           G4double charge, G4int iSpin, G4int, G4int, G4int, G4int,
                                           G4int, const G4String& pType, G4int lepton, G4int baryon,
                                           G4int encoding, G4bool stable, G4double lifetime, void*,
                                           G4bool shortlived, const G4String& subType,
                                           G4int anti_encoding, G4double magneticMoment)
    : theParticleName(aName),
      thePDGMass(mass),
      thePDGWidth(width),
      thePDGCharge(charge),
      thePDGiSpin(iSpin),
      theParticleType(pType),
      theParticleSubType(subType),
      thePDGEncoding(encoding),
      theAntiPDGEncoding(anti_encoding != 0 ? anti_encoding : -encoding),
      theLeptonNumber(lepton),
      theBaryonNumber(baryon),
      thePDGStable(stable),
      thePDGLifeTime(lifetime),
      fShortLivedFlag(shortlived),
      thePDGMagneticMoment(magneticMoment) {}

namespace {

/// The particles the layer knows from the start: masses in MeV, charges in eplus.
struct Species {
  const char* name;
  G4int pdg;
  G4double mass;
  G4double charge;
  G4int twiceSpin;
  const char* type;
  G4int lepton, baryon;
  G4bool stable;
};

const Species kSpecies[] = {
    {"geantino", 0, 0.0, 0.0, 0, "geantino", 0, 0, true},
    {"chargedgeantino", 0, 0.0, +1.0, 0, "geantino", 0, 0, true},
    {"gamma", 22, 0.0, 0.0, 2, "gamma", 0, 0, true},
    {"opticalphoton", -22, 0.0, 0.0, 2, "opticalphoton", 0, 0, true},
    {"e-", 11, 0.51099895, -1.0, 1, "lepton", 1, 0, true},
    {"e+", -11, 0.51099895, +1.0, 1, "lepton", -1, 0, true},
    {"mu-", 13, 105.6583755, -1.0, 1, "lepton", 1, 0, false},
    {"mu+", -13, 105.6583755, +1.0, 1, "lepton", -1, 0, false},
    {"nu_e", 12, 0.0, 0.0, 1, "lepton", 1, 0, true},
    {"anti_nu_e", -12, 0.0, 0.0, 1, "lepton", -1, 0, true},
    {"nu_mu", 14, 0.0, 0.0, 1, "lepton", 1, 0, true},
    {"anti_nu_mu", -14, 0.0, 0.0, 1, "lepton", -1, 0, true},
    {"nu_tau", 16, 0.0, 0.0, 1, "lepton", 1, 0, true},
    {"anti_nu_tau", -16, 0.0, 0.0, 1, "lepton", -1, 0, true},
    {"pi0", 111, 134.9768, 0.0, 0, "meson", 0, 0, false},
    {"pi+", 211, 139.57039, +1.0, 0, "meson", 0, 0, false},
    {"pi-", -211, 139.57039, -1.0, 0, "meson", 0, 0, false},
    {"kaon+", 321, 493.677, +1.0, 0, "meson", 0, 0, false},
    {"kaon-", -321, 493.677, -1.0, 0, "meson", 0, 0, false},
    {"kaon0", 311, 497.611, 0.0, 0, "meson", 0, 0, false},
    {"anti_kaon0", -311, 497.611, 0.0, 0, "meson", 0, 0, false},
    {"kaon0L", 130, 497.611, 0.0, 0, "meson", 0, 0, false},
    {"kaon0S", 310, 497.611, 0.0, 0, "meson", 0, 0, false},
    {"eta", 221, 547.862, 0.0, 0, "meson", 0, 0, false},
    {"eta_prime", 331, 957.78, 0.0, 0, "meson", 0, 0, false},
    {"rho0", 113, 775.26, 0.0, 2, "meson", 0, 0, false},
    {"omega", 223, 782.66, 0.0, 2, "meson", 0, 0, false},
    {"phi", 333, 1019.461, 0.0, 2, "meson", 0, 0, false},
    {"proton", 2212, 938.272088, +1.0, 1, "baryon", 0, 1, true},
    {"anti_proton", -2212, 938.272088, -1.0, 1, "baryon", 0, -1, true},
    {"neutron", 2112, 939.565420, 0.0, 1, "baryon", 0, 1, false},
    {"anti_neutron", -2112, 939.565420, 0.0, 1, "baryon", 0, -1, false},
    {"lambda", 3122, 1115.683, 0.0, 1, "baryon", 0, 1, false},
    {"anti_lambda", -3122, 1115.683, 0.0, 1, "baryon", 0, -1, false},
    {"sigma+", 3222, 1189.37, +1.0, 1, "baryon", 0, 1, false},
    {"sigma0", 3212, 1192.642, 0.0, 1, "baryon", 0, 1, false},
    {"sigma-", 3112, 1197.449, -1.0, 1, "baryon", 0, 1, false},
    {"xi0", 3322, 1314.86, 0.0, 1, "baryon", 0, 1, false},
    {"xi-", 3312, 1321.71, -1.0, 1, "baryon", 0, 1, false},
    {"omega-", 3334, 1672.45, -1.0, 3, "baryon", 0, 1, false},
    {"deuteron", 1000010020, 1875.612942, +1.0, 2, "nucleus", 0, 2, true},
    {"triton", 1000010030, 2808.921132, +1.0, 1, "nucleus", 0, 3, false},
    {"He3", 1000020030, 2808.391607, +2.0, 1, "nucleus", 0, 3, true},
    {"alpha", 1000020040, 3727.379378, +2.0, 0, "nucleus", 0, 4, true},
};

std::mutex gTableMutex;

}  // namespace

G4ParticleTable* G4ParticleTable::GetParticleTable() {
  static G4ParticleTable* table = new G4ParticleTable();
  return table;
}

G4ParticleTable::G4ParticleTable() {
  for (const Species& s : kSpecies) {
    Insert(new G4ParticleDefinition(s.name, s.mass * CLHEP::MeV, 0.0, s.charge * CLHEP::eplus,
                                    s.twiceSpin, 0, 0, 0, 0, 0, s.type, s.lepton, s.baryon, s.pdg,
                                    s.stable, s.stable ? -1.0 : 0.0, nullptr));
  }
}

G4ParticleDefinition* G4ParticleTable::Insert(G4ParticleDefinition* particle) {
  std::lock_guard<std::mutex> lock(gTableMutex);
  if (fByName.count(particle->GetParticleName()) != 0) return fByName[particle->GetParticleName()];
  fList.push_back(particle);
  fByName[particle->GetParticleName()] = particle;
  if (particle->GetPDGEncoding() != 0 && fByCode.count(particle->GetPDGEncoding()) == 0) {
    fByCode[particle->GetPDGEncoding()] = particle;
  }
  return particle;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(G4int PDGEncoding) {
  if (PDGEncoding == 0) return nullptr;  // the code of no particle
  std::lock_guard<std::mutex> lock(gTableMutex);
  const auto it = fByCode.find(PDGEncoding);
  return it == fByCode.end() ? nullptr : it->second;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(const G4String& particle_name) {
  std::lock_guard<std::mutex> lock(gTableMutex);
  const auto it = fByName.find(particle_name);
  return it == fByName.end() ? nullptr : it->second;
}

G4ParticleDefinition* G4ParticleTable::FindParticle(const G4ParticleDefinition* particle) {
  return particle != nullptr ? FindParticle(particle->GetParticleName()) : nullptr;
}

G4ParticleDefinition* G4ParticleTable::FindAntiParticle(G4int PDGEncoding) {
  G4ParticleDefinition* p = FindParticle(PDGEncoding);
  return p != nullptr ? FindParticle(p->GetAntiPDGEncoding()) : nullptr;
}

G4bool G4ParticleTable::contains(const G4String& particle_name) const {
  std::lock_guard<std::mutex> lock(gTableMutex);
  return fByName.count(particle_name) != 0;
}

void G4ParticleTable::DumpTable(const G4String& particle_name) {
  for (const G4ParticleDefinition* p : fList) {
    if (particle_name != "ALL" && p->GetParticleName() != particle_name) continue;
    G4cout << "--- G4ParticleDefinition ---\n Particle Name : " << p->GetParticleName()
           << "\n PDG particle code : " << p->GetPDGEncoding()
           << "\n Mass [GeV/c2] : " << p->GetPDGMass() / CLHEP::GeV
           << "\n Charge [e]: " << p->GetPDGCharge() / CLHEP::eplus << G4endl;
  }
}
