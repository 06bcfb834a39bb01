#ifndef QUORL_POINT_REPORT_HH
#define QUORL_POINT_REPORT_HH

// The geometry report of a point: in which volume of which geometry layer it lies, the whole
// volume path, the material and the magnetic field there. The viewer's pick record and the
// scripting function that reports a point both print it. It uses only the toolkit's interface,
// so it serves our transport layer and a real Geant4 alike; it relocates the worlds'
// navigators, and closes the geometry when it is open, so it runs outside event processing.

#include <sstream>

#include "G4Field.hh"
#include "G4FieldManager.hh"
#include "G4GeometryManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4SystemOfUnits.hh"
#include "G4ThreeVector.hh"
#include "G4TouchableHistory.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "globals.hh"

/// Layers are visited from the highest down, so the first block is the volume of the highest
/// layer with a material at the point; once two layers disagree on the field manager, every
/// layer with a volume there is reported.
inline G4String QuorlPointReport(const G4ThreeVector& point) {
  std::ostringstream report;
  G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
  const G4int nworlds = static_cast<G4int>(transport->GetNoWorlds());

  // Divided volumes are located through the index that closing the geometry builds, as at the
  // start of a run; a report asked for before the first run closes it.
  G4GeometryManager* geometry = G4GeometryManager::GetInstance();
  if (!geometry->IsGeometryClosed()) geometry->CloseGeometry();

  G4FieldManager* reference = nullptr;
  bool warning = false;
  bool reported = false;
  for (G4int world = nworlds - 1; world >= 0; --world) {
    G4VPhysicalVolume* worldVolume = *(transport->GetWorldsIterator() + world);
    G4Navigator* navigator = transport->GetNavigator(worldVolume);
    G4VPhysicalVolume* volume = navigator->LocateGlobalPointAndSetup(point, nullptr, false, true);
    if (volume == nullptr || volume->GetLogicalVolume() == nullptr) continue;
    G4LogicalVolume* logical = volume->GetLogicalVolume();
    G4Material* material = logical->GetMaterial();

    if (reference == nullptr) {
      reference = logical->GetFieldManager();
    } else if (logical->GetFieldManager() != reference) {
      report << "ERROR - field manager inconsistency found in world " << world << G4endl;
      warning = true;
    }
    if (!warning && (material == nullptr || reported)) continue;

    std::ostringstream path;
    path << "/" << navigator->GetWorldVolume()->GetName() << ":0";
    G4TouchableHistory* touchable = navigator->CreateTouchableHistory();
    for (G4int depth = touchable->GetHistoryDepth() - 1; depth >= 0; --depth) {
      const G4VPhysicalVolume* level = touchable->GetVolume(depth);
      path << "/" << level->GetName() << ":" << level->GetCopyNo();
    }
    delete touchable;

    report << "(" << point.x() / cm << "," << point.y() / cm << "," << point.z() / cm << ")"
           << " found in " << volume->GetName() << " copy " << volume->GetCopyNo() << " of "
           << logical->GetName() << " with " << G4endl;
    report << "   complete path: " << path.str() << G4endl;
    report << "   layer " << world << " material: ";
    if (material != nullptr) {
      report << material->GetName() << G4endl;
    } else {
      report << "0" << G4endl;
    }

    if (reference != nullptr && reference->GetDetectorField() != nullptr) {
      const G4double where[4] = {point.x(), point.y(), point.z(), 0.};
      G4double field[6] = {0, 0, 0, 0, 0, 0};
      reference->GetDetectorField()->GetFieldValue(where, field);
      report << "   magnetic field (Tesla): " << field[0] / tesla << "," << field[1] / tesla << ","
             << field[2] / tesla << G4endl;
    } else if (reference != nullptr) {
      report << "   magnetic field: UNDEFINED" << G4endl;
    } else {
      report << "   magnetic field: null" << G4endl;
    }
    reported = true;
  }
  return report.str();
}

#endif
