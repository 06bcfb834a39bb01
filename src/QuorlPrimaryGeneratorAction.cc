// The primary generator's class-wide state, its set-up from the cards and the per-event
// dispatch.

#include "QuorlPrimaryGeneratorAction.hh"

#include <MOTA/JFatalError.h>
#include <cobrems/CobremsGenerator.h>
#include <ZOHM/zohm_s.hpp>

#include <cstdlib>
#include <map>

#include "G4AutoLock.hh"
#include "G4ParticleTable.hh"
#include "G4ios.hh"
#include "QuorlParticleGun.hh"
#include "QuorlUserOptions.hh"

int QuorlPrimaryGeneratorAction::instanceCount = 0;
QuorlPrimaryGeneratorAction::source_type_t QuorlPrimaryGeneratorAction::fSourceType =
    SOURCE_TYPE_NONE;
std::ifstream* QuorlPrimaryGeneratorAction::fZOHMinfile = nullptr;
zohm_s::istream* QuorlPrimaryGeneratorAction::fZOHMistream = nullptr;
CobremsGenerator* QuorlPrimaryGeneratorAction::fCobremsGenerator = nullptr;
G4ParticleTable* QuorlPrimaryGeneratorAction::fParticleTable = nullptr;
QuorlParticleGun* QuorlPrimaryGeneratorAction::fParticleGun = nullptr;
QuorlPrimaryGeneratorAction::single_particle_gun_t QuorlPrimaryGeneratorAction::fGunParticle;
double QuorlPrimaryGeneratorAction::fBeamBucketPeriod = 0;
double QuorlPrimaryGeneratorAction::fBeamBackgroundRate = 0;
double QuorlPrimaryGeneratorAction::fBeamBackgroundGateStart = 0;
double QuorlPrimaryGeneratorAction::fBeamBackgroundGateStop = 0;
double QuorlPrimaryGeneratorAction::fL1triggerTimeSigma = 10;
double QuorlPrimaryGeneratorAction::fBeamStartZ = -24000;
int QuorlPrimaryGeneratorAction::fEventCount = 0;
double QuorlPrimaryGeneratorAction::fTargetCenterZ = 650;
double QuorlPrimaryGeneratorAction::fTargetLength = 299.746;
double QuorlPrimaryGeneratorAction::fBeamDiameter = 5;
QuorlPrimaryGeneratorAction::ImportanceSampler QuorlPrimaryGeneratorAction::fCoherentPDFx;
QuorlPrimaryGeneratorAction::ImportanceSampler QuorlPrimaryGeneratorAction::fIncoherentPDFlogx;
QuorlPrimaryGeneratorAction::ImportanceSampler QuorlPrimaryGeneratorAction::fIncoherentPDFy;
double QuorlPrimaryGeneratorAction::fIncoherentPDFtheta02 = 0;
double QuorlPrimaryGeneratorAction::fCoherentRate = 0;
double QuorlPrimaryGeneratorAction::fIncoherentRate = 0;
double QuorlPrimaryGeneratorAction::fCoherentRateBound = 0;
G4Mutex QuorlPrimaryGeneratorAction::fMutex;

namespace {

/// Trigger-time spread without the trefsigma card, ns.
constexpr double kDefaultTriggerTimeSigma = 10;

/// A BEAM card value: its default when the card leaves it unset or not positive.
struct BeamSetting {
  int index;
  double fallback;
  void (CobremsGenerator::*set)(double);
};
const BeamSetting kBeamSettings[] = {
    {3, 0.12, &CobremsGenerator::setPhotonEnergyMin},
    {4, 76, &CobremsGenerator::setCollimatorDistance},
    {5, 0.0034, &CobremsGenerator::setCollimatorDiameter},
    {6, 2.5e-9, &CobremsGenerator::setBeamEmittance},
    {7, 2e-5, &CobremsGenerator::setTargetThickness},
};

[[noreturn]] void ConfigurationError(const std::string& message) {
  throw mota::JFatalError(message);
}

const QuorlUserOptions& Cards() {
  const QuorlUserOptions* cards = QuorlUserOptions::GetInstance();
  if (cards == nullptr) {
    ConfigurationError(
        "Error in QuorlPrimaryGeneratorAction constructor - "
        "QuorlUserOptions::GetInstance() returns null, cannot continue.");
  }
  return *cards;
}

}  // namespace

QuorlPrimaryGeneratorAction::QuorlPrimaryGeneratorAction() {
  G4AutoLock lock(fMutex);
  // Counted once it stands: a set-up that throws leaves the next generator to set up anew.
  if (fSourceType == SOURCE_TYPE_NONE) SetUpSource();
  ++instanceCount;
}

QuorlPrimaryGeneratorAction::QuorlPrimaryGeneratorAction(const QuorlPrimaryGeneratorAction& src)
    : G4VUserPrimaryGeneratorAction(src) {
  G4AutoLock lock(fMutex);
  ++instanceCount;
}

QuorlPrimaryGeneratorAction& QuorlPrimaryGeneratorAction::operator=(
    const QuorlPrimaryGeneratorAction& src) {
  G4VUserPrimaryGeneratorAction::operator=(src);
  return *this;
}

QuorlPrimaryGeneratorAction::~QuorlPrimaryGeneratorAction() {
  G4AutoLock lock(fMutex);
  if (--instanceCount > 0) return;
  delete fZOHMistream;
  delete fZOHMinfile;
  delete fCobremsGenerator;
  delete fParticleGun;
  fZOHMistream = nullptr;
  fZOHMinfile = nullptr;
  fCobremsGenerator = nullptr;
  fParticleGun = nullptr;
  // The shared objects are gone: a generator made after this one sets up anew, from fresh
  // sampling tables, instead of using what was released.
  fSourceType = SOURCE_TYPE_NONE;
  fCoherentPDFx = ImportanceSampler();
  fIncoherentPDFlogx = ImportanceSampler();
  fIncoherentPDFy = ImportanceSampler();
}

void QuorlPrimaryGeneratorAction::SetUpSource() {
  fParticleGun = new QuorlParticleGun();
  fParticleTable = G4ParticleTable::GetParticleTable();
  const QuorlUserOptions& cards = Cards();
  fZOHMinfile = nullptr;
  fZOHMistream = nullptr;
  fCobremsGenerator = nullptr;
  fBeamBackgroundRate = 0;
  fBeamBackgroundGateStart = 0;
  fBeamBackgroundGateStop = 0;

  std::map<int, std::string> infile;
  std::map<int, double> values;
  if (cards.Find("INFILE", infile) || cards.Find("INFI", infile)) {
    SetUpEventFile(infile[1]);
  } else if (cards.Find("BEAM", values)) {
    SetUpBeam();
  } else if (cards.Find("KINE", values)) {
    SetUpParticleGun();
  }
  std::map<int, double> sigma;
  fL1triggerTimeSigma = cards.Find("trefsigma", sigma) ? sigma[1] : kDefaultTriggerTimeSigma;
}

void QuorlPrimaryGeneratorAction::SetUpEventFile(const std::string& path) {
  fZOHMinfile = new std::ifstream(path.c_str(), std::ios::binary);
  if (!fZOHMinfile->is_open()) {
    ConfigurationError("QuorlPrimaryGeneratorAction error: Unable to open ZOHM input file: " +
                       path);
  }
  try {
    fZOHMistream = new zohm_s::istream(*fZOHMinfile);
  } catch (const std::exception& e) {
    ConfigurationError("QuorlPrimaryGeneratorAction error: ZOHM input file " + path +
                       " cannot be read: " + e.what());
  }
  G4cout << "Opened input file: " << path << G4endl;
  fSourceType = SOURCE_TYPE_ZOHM;
}

void QuorlPrimaryGeneratorAction::SetUpBeam() {
  const QuorlUserOptions& cards = Cards();
  std::map<int, double> beam;
  cards.Find("BEAM", beam);
  if (beam[1] == 0 || beam[2] == 0) {
    ConfigurationError(
        "QuorlPrimaryGeneratorAction error: "
        "BEAM card specified in control.in but required values "
        "Emax and/or Epeak are missing, cannot continue.");
  }
  // A peak at or beyond the end point, or below zero, has no coherent edge to sample: the
  // rejection loops would never end.
  if (!(beam[2] > 0 && beam[2] < beam[1])) {
    ConfigurationError(
        "QuorlPrimaryGeneratorAction error: "
        "BEAM card specified in control.in asks for a coherent peak Epeak "
        "outside 0 < Epeak < Emax, cannot continue.");
  }
  // The set-up is printed once the card's values are in place.
  fCobremsGenerator = new CobremsGenerator(beam[1], beam[2], false);
  for (const BeamSetting& setting : kBeamSettings) {
    const double value = beam[setting.index];
    (fCobremsGenerator->*setting.set)(value > 0 ? value : setting.fallback);
  }
  fCobremsGenerator->printInitialization();
  prepareCobremsImportanceSamplingPDFs();

  std::map<int, double> rate, gate;
  if (cards.Find("BGRATE", rate) && cards.Find("BGGATE", gate)) {
    fBeamBackgroundRate = rate[1] / 1e9;  // per second on the card, per ns here
    fBeamBackgroundGateStart = gate[1];
    fBeamBackgroundGateStop = gate[2];
    if (fBeamBackgroundRate > 0 && fBeamBackgroundGateStop <= fBeamBackgroundGateStart) {
      ConfigurationError(
          "QuorlPrimaryGeneratorAction error: "
          "BGRATE is non-zero, but the time window specified "
          "in BGGATE is invalid.");
    }
  }
  fSourceType = SOURCE_TYPE_COBREMS_GEN;
}

void QuorlPrimaryGeneratorAction::GeneratePrimaries(G4Event* event) {
  G4AutoLock lock(fMutex);
  switch (fSourceType) {
    case SOURCE_TYPE_COBREMS_GEN:
      GeneratePrimariesCobrems(event);
      break;
    case SOURCE_TYPE_ZOHM:
      GeneratePrimariesZOHM(event);
      break;
    case SOURCE_TYPE_PARTICLE_GUN:
      GeneratePrimariesParticleGun(event);
      break;
    default:
      throw mota::JFatalError("No event source selected, cannot continue!");
  }
}
