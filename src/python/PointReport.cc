#include "PointReport.hh"

#include <memory>
#include <sstream>

#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4MagneticField.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4TouchableHistory.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"

namespace {

/// The toolkit's tesla in its internal units (MeV ns / (e mm^2)).
constexpr double kTesla = 0.001;

/// "/world:0/daughter:copy/..." down to the located volume.
std::string VolumePath(const G4Navigator& navigator) {
  std::ostringstream path;
  path << "/" << navigator.GetWorldVolume()->GetName() << ":0";
  const std::unique_ptr<G4TouchableHistory> history(navigator.CreateTouchableHistory());
  for (int depth = history->GetHistoryDepth() - 1; depth >= 0; --depth) {
    const G4VPhysicalVolume* volume = history->GetVolume(depth);
    path << "/" << volume->GetName() << ":" << volume->GetCopyNo();
  }
  return path.str();
}

void AppendField(std::ostringstream& report, G4FieldManager* manager, const G4ThreeVector& p) {
  if (manager == nullptr) {
    report << "   magnetic field: null" << std::endl;
    return;
  }
  const G4Field* field = manager->GetDetectorField();
  if (field == nullptr) {
    report << "   magnetic field: UNDEFINED" << std::endl;
    return;
  }
  const double where[4] = {p.x(), p.y(), p.z(), 0};
  double B[6] = {0, 0, 0, 0, 0, 0};
  field->GetFieldValue(where, B);
  report << "   magnetic field (Tesla): " << B[0] / kTesla << "," << B[1] / kTesla << ","
         << B[2] / kTesla << std::endl;
}

}  // namespace

G4String PointReport(const G4ThreeVector& p) {
  std::ostringstream report;
  G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
  G4FieldManager* reference = nullptr;
  bool holding_reference = false;
  bool inconsistent = false;
  bool reported = false;
  const int worlds = int(transport->GetNoWorlds());
  for (int w = worlds - 1; w >= 0; --w) {
    G4Navigator* navigator = transport->GetNavigator(*(transport->GetWorldsIterator() + w));
    G4VPhysicalVolume* volume = navigator->LocateGlobalPointAndSetup(p, nullptr, false, true);
    if (volume == nullptr || volume->GetLogicalVolume() == nullptr) continue;
    const G4LogicalVolume* logical = volume->GetLogicalVolume();
    const G4Material* material = logical->GetMaterial();
    if (!holding_reference) {
      reference = logical->GetFieldManager();
      holding_reference = reference != nullptr;
    } else if (logical->GetFieldManager() != reference) {
      report << "ERROR - field manager inconsistency found in world " << w << std::endl;
      inconsistent = true;
    }
    if (!inconsistent && (material == nullptr || reported)) continue;
    report << "(" << p.x() / 10 << "," << p.y() / 10 << "," << p.z() / 10 << ")"
           << " found in " << volume->GetName() << " copy " << volume->GetCopyNo() << " of "
           << logical->GetName() << " with " << std::endl;
    report << "   complete path: " << VolumePath(*navigator) << std::endl;
    report << "   layer " << w << " material: ";
    if (material != nullptr) {
      report << material->GetName() << std::endl;
    } else {
      report << "0" << std::endl;
    }
    AppendField(report, reference, p);
    reported = true;
  }
  return report.str();
}
