// Primaries from the records of a simulation-event file, and the GEANT particle codes.

#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JException.h>
#include <cobrems/CobremsGenerator.h>
#include <ZOHM/zohm_s.hpp>

#include <cmath>
#include <cstdlib>
#include <map>

#include "G4Event.hh"
#include "G4ParticleTable.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4ios.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlUserEventInformation.hh"
#include "Randomize.hh"

extern int run_number;

namespace {

/// Speed of light as the vertex times use it, mm/ns.
constexpr double kSpeedOfLight = 299.792;
/// PDG codes the event file may give directly.
constexpr int kLowestPdgCode = 1;
constexpr int kHighestPdgCode = 999998;
const char* const kRfPeriodTable = "/PHOTON_BEAM/RF/rf_period";

/// PDG code by GEANT particle code (index); 0 where the code has no entry.
const int kGeant3ToPdg[] = {0,     22,    -11,   11,   12,   -13,   13,    111,   211,   -211,
                            130,   321,   -321,  2112, 2212, -2212, 310,   221,   3122,  3222,
                            3212,  3112,  3322,  3312, 3334, -2112, -3122, -3222, -3212, -3112,
                            -3322, -3312, -3334, -15,  15,   411,   -411,  421,   -421,  431,
                            -431,  4122,  24,    -24,  23,   0,     0,     0,     0};

}  // namespace

// (d u, d v) with u, v uniform in [-0.5, 0.5) and u^2 + v^2 <= 1/4.
void QuorlPrimaryGeneratorAction::DiskPoint(double diameter, double& x, double& y) {
  double u, v;
  do {
    u = G4UniformRand() - 0.5;
    v = G4UniformRand() - 0.5;
  } while (u * u + v * v > 0.25);
  x = diameter * u;
  y = diameter * v;
}

int QuorlPrimaryGeneratorAction::ConvertGeant3ToPdg(int geantType) const {
  if (geantType < 0 || geantType >= int(std::size(kGeant3ToPdg))) return 0;
  return kGeant3ToPdg[geantType];
}

double QuorlPrimaryGeneratorAction::getBeamBucketPeriod(int runno) {
  if (runno <= 0) return fBeamBucketPeriod;
  mota::JCalibration* calib = japp != nullptr ? japp->GetJCalibration(runno) : nullptr;
  std::map<std::string, double> values;
  if (calib == nullptr || calib->Get(kRfPeriodTable, values, 0)) {
    throw mota::JFatalError(std::string("Error in GeneratePrimariesZOHM - error fetching ") +
                            kRfPeriodTable + " from kesto, cannot continue.");
  }
  const auto period = values.find("rf_period");
  if (period == values.end()) {
    throw mota::JFatalError(
        std::string("Error in GeneratePrimariesZOHM - error finding value for ") + kRfPeriodTable +
        " in kesto, cannot continue.");
  }
  fBeamBucketPeriod = period->second;
  return fBeamBucketPeriod;
}

void QuorlPrimaryGeneratorAction::GeneratePrimariesZOHM(G4Event* event) {
  if (!fZOHMinfile->good()) {
    event->SetEventAborted();
    return;
  }
  auto* record = new zohm_s::ZOHM();
  try {
    *fZOHMistream >> *record;
  } catch (const std::exception& e) {
    delete record;
    // Past the last record the events are aborted; a record the file cuts or damages ends the
    // run, as a file that cannot be read does.
    if (std::string(e.what()).find("attempt to read past end of file") == std::string::npos) {
      throw mota::JException(
          "Error in GeneratePrimariesZOHM - the event file cannot be read "
          "after its record " +
          std::to_string(fEventCount) + ": " + e.what());
    }
    G4cout << e.what() << G4endl;
    event->SetEventAborted();
    return;
  }
  ++fEventCount;
  event->SetUserInformation(new QuorlUserEventInformation(record));

  zohm_s::VertexList vertices = record->getVertices();
  if (vertices.size() == 0) {
    G4cout << "No vertices in input ZOHM event!" << G4endl;
    event->SetEventAborted();
    return;
  }
  int primaries = 0;
  try {
    primaries = AddRecordVertices(event, *record);
  } catch (const std::exception& e) {
    // A vertex without its origin or a product without its momentum: a damaged record.
    G4cout << e.what() << G4endl;
    event->SetEventAborted();
    return;
  }
  if (primaries == 0) {
    G4cerr << "Number of primaries in event is zero!!" << G4endl;
    event->SetEventAborted();
  }
  // Background beam photons over the gate, at exponential intervals of the rate; they need the
  // beam calculator, which only the BEAM source makes.
  if (fBeamBackgroundRate > 0 && fCobremsGenerator != nullptr) {
    for (double t = fBeamBackgroundGateStart - std::log(G4UniformRand()) / fBeamBackgroundRate;
         t <= fBeamBackgroundGateStop; t -= std::log(G4UniformRand()) / fBeamBackgroundRate) {
      GenerateBeamPhoton(event, t);
    }
  }
}

int QuorlPrimaryGeneratorAction::AddRecordVertices(G4Event* event, zohm_s::ZOHM& record) {
  int primaries = 0;
  zohm_s::VertexList vertices = record.getVertices();
  for (auto vertex = vertices.begin(); vertex != vertices.end(); ++vertex) {
    event->SetEventID(vertex->getEventNo());
    const zohm_s::Origin& origin = vertex->getOrigin();
    double x = origin.getVx() * 10, y = origin.getVy() * 10;
    const double z = origin.getVz() * 10;
    if (x == 0 && y == 0 && z == 0) DiskPoint(fBeamDiameter, x, y);
    if (fBeamBucketPeriod == 0) getBeamBucketPeriod(run_number);
    // The vertex time lies in the RF bucket of the trigger time: t_rf = k P, k the integer part
    // of t0/P + 1/2, shifted by the flight from the target centre.
    const double t0 = origin.getT() + G4RandGauss::shoot() * fL1triggerTimeSigma;
    const double P = fBeamBucketPeriod;
    const double trf = P != 0 ? int(t0 / P + 0.5) * P : 0;
    auto* primaryVertex =
        new G4PrimaryVertex(G4ThreeVector(x, y, z), (z - fTargetCenterZ) / kSpeedOfLight + trf);
    zohm_s::ProductList products = vertex->getProducts();
    for (auto product = products.begin(); product != products.end(); ++product) {
      const int type = product->getType();
      if (type <= 0) continue;
      const int pdg = product->getPdgtype();
      G4ParticleDefinition* definition =
          (pdg >= kLowestPdgCode && pdg <= kHighestPdgCode)
              ? fParticleTable->FindParticle(pdg)
              : fParticleTable->FindParticle(ConvertGeant3ToPdg(type));
      if (definition == nullptr) {
        G4cerr << "Warning - QuorlPrimaryGeneratorAction::GeneratePrimariesZOHM: "
               << "product of GEANT type " << type << " and PDG type " << pdg
               << " has no particle definition, skipped." << G4endl;
        continue;
      }
      const zohm_s::Momentum& momentum = product->getMomentum();
      primaryVertex->SetPrimary(
          new G4PrimaryParticle(definition, momentum.getPx() * 1000, momentum.getPy() * 1000,
                                momentum.getPz() * 1000, momentum.getE() * 1000));
      ++primaries;
    }
    event->AddPrimaryVertex(primaryVertex);
  }
  return primaries;
}
