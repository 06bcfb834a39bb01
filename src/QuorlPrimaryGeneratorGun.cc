// The single-particle gun: its set-up from the cards KINE, SCAP and tgtwidth, and its events.

#include <MOTA/JFatalError.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "G4Event.hh"
#include "G4ParticleTable.hh"
#include "G4PhysicalConstants.hh"
#include "G4ios.hh"
#include "QuorlParticleGun.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlUserEventInformation.hh"
#include "QuorlUserOptions.hh"
#include "Randomize.hh"

namespace {

/// KINE particle codes of the two geantinos; codes above 100 carry an explicit direction.
constexpr int kGeantino = 1000;
constexpr int kChargedGeantino = 1001;
constexpr int kExplicitDirection = 100;
constexpr int kGeantinoPdg = 999999;
/// The gun's vertex without the card SCAP, mm.
const G4ThreeVector kDefaultVertex(0, 0, 650);

}  // namespace

void QuorlPrimaryGeneratorAction::SetUpParticleGun() {
  const QuorlUserOptions& cards = *QuorlUserOptions::GetInstance();
  std::map<int, double> kine;
  cards.Find("KINE", kine);
  const double K1 = kine[1];
  single_particle_gun_t& gun = fGunParticle;
  gun = single_particle_gun_t();
  if (K1 == kGeantino || K1 == kChargedGeantino) {
    gun.geantType = 0;
    gun.pdgType = kGeantinoPdg;
    gun.partDef = fParticleTable->FindParticle(K1 == kGeantino ? "geantino" : "chargedgeantino");
  } else {
    gun.geantType = int(K1 > kExplicitDirection ? K1 - kExplicitDirection : K1);
    gun.pdgType = ConvertGeant3ToPdg(gun.geantType);
    gun.partDef = fParticleTable->FindParticle(gun.pdgType);
  }
  if (gun.partDef == nullptr) {
    std::ostringstream message;
    message << "QuorlPrimaryGeneratorAction constructor error - "
            << "Unknown GEANT particle type: " << K1 << " was specified in the control.in file.";
    throw mota::JFatalError(message.str());
  }
  fParticleGun->SetParticleDefinition(gun.partDef);

  std::map<int, double> scap, width;
  gun.pos = cards.Find("SCAP", scap) ? G4ThreeVector(10 * scap[1], 10 * scap[2], 10 * scap[3])
                                     : kDefaultVertex;
  if (cards.Find("tgtwidth", width)) {
    gun.deltaR = 10 * width[1];
    gun.deltaZ = 10 * width[2];
  }
  gun.mom = 1000 * kine[2];
  if (K1 > kExplicitDirection) {
    gun.theta = kine[3] * pi / 180;
    gun.phi = kine[4] * pi / 180;
    gun.deltaMom = kine[5];
    gun.deltaTheta = kine[6];
    gun.deltaPhi = kine[7];
  } else {
    // Over all directions: theta uniform in [0, pi), phi uniform in [-pi, pi).
    gun.deltaMom = 0;
    gun.theta = pi / 2;
    gun.deltaTheta = pi;
    gun.phi = 0;
    gun.deltaPhi = 2 * pi;
  }
  fSourceType = SOURCE_TYPE_PARTICLE_GUN;
}

void QuorlPrimaryGeneratorAction::GeneratePrimariesParticleGun(G4Event* event) {
  const single_particle_gun_t& gun = fGunParticle;
  fParticleGun->Reset();
  G4ThreeVector vertex = gun.pos;
  if (gun.deltaR > 0) {
    double x, y;
    DiskPoint(2 * gun.deltaR, x, y);
    vertex += G4ThreeVector(x, y, 0);
  }
  if (gun.deltaZ > 0) vertex += G4ThreeVector(0, 0, (G4UniformRand() - 0.5) * gun.deltaZ);
  fParticleGun->SetParticlePosition(vertex);

  double p = gun.mom, theta = gun.theta, phi = gun.phi;
  if (gun.deltaMom > 0) p += (G4UniformRand() - 0.5) * gun.deltaMom;
  if (gun.deltaTheta > 0) theta += (G4UniformRand() - 0.5) * gun.deltaTheta;
  if (gun.deltaPhi > 0) phi += (G4UniformRand() - 0.5) * gun.deltaPhi;
  G4ThreeVector momentum(p * std::sin(theta) * std::cos(phi), p * std::sin(theta) * std::sin(phi),
                         p * std::cos(theta));
  fParticleGun->SetParticleMomentum(momentum);

  event->SetEventID(++fEventCount);
  fParticleGun->GeneratePrimaryVertex(event);
  G4ThreeVector vertex_cm = vertex / 10;
  G4ThreeVector momentum_GeV = momentum / 1000;
  event->SetUserInformation(new QuorlUserEventInformation(gun.geantType, vertex_cm, momentum_GeV));
}
