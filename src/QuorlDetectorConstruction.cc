#include "QuorlDetectorConstruction.hh"

#include <MOTA/JFatalError.h>
#include <NERIS/buildDOMDocument.h>
#include <libgen.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "G4AutoLock.hh"
#include "G4ChordFinder.hh"
#include "G4ClassicalRK4.hh"
#include "G4ExactHelixStepper.hh"
#include "G4FieldManager.hh"
#include "G4HelixMixedStepper.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "G4RunManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4TransportationManager.hh"
#include "G4UniformMagField.hh"
#include "G4VIntegrationDriver.hh"
#include "G4VisAttributes.hh"
#include "G4ios.hh"
#include "QuorlComputedMagField.hh"
#include "QuorlDetectorMessenger.hh"
#include "QuorlMappedMagField.hh"
#include "QuorlUniformMagField.hh"

G4Mutex QuorlDetectorConstruction::fMutex;
std::list<QuorlDetectorConstruction*> QuorlDetectorConstruction::fInstance;

namespace {

const char* const kGeometryUrlScheme = "xmlfile://";

/// The working directory, or the empty text when it cannot be determined.
std::string WorkingDirectory() {
  std::vector<char> buffer(100);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

/// The directory part of a path (POSIX dirname of a copy).
std::string DirectoryOf(const std::string& path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return std::string(dirname(copy.data()));
}

[[noreturn]] void CloneFailure(const char* what, const G4LogicalVolume* volume) {
  throw mota::JFatalError(std::string("QuorlDetectorConstruction::CloneF error - ") + what +
                              "attached to detector volume " + volume->GetName() +
                              ", cannot continue!",
                          1);
}

G4MagneticField* CopyField(const G4Field* field, const G4LogicalVolume* volume) {
  if (auto* f = dynamic_cast<const QuorlUniformMagField*>(field))
    return new QuorlUniformMagField(*f);
  if (auto* f = dynamic_cast<const QuorlMappedMagField*>(field)) return new QuorlMappedMagField(*f);
  if (auto* f = dynamic_cast<const QuorlComputedMagField*>(field)) {
    return new QuorlComputedMagField(*f);
  }
  if (auto* f = dynamic_cast<const G4UniformMagField*>(field)) return new G4UniformMagField(*f);
  CloneFailure("unknown G4MagneticField class found ", volume);
}

G4MagIntegratorStepper* CopyStepper(const G4MagIntegratorStepper* stepper,
                                    G4Mag_UsualEqRhs* equation, const G4LogicalVolume* volume) {
  if (dynamic_cast<const G4ExactHelixStepper*>(stepper)) return new G4ExactHelixStepper(equation);
  if (dynamic_cast<const G4ClassicalRK4*>(stepper)) return new G4ClassicalRK4(equation, 6);
  if (dynamic_cast<const G4HelixMixedStepper*>(stepper)) {
    return new G4HelixMixedStepper(equation, -1, -1.0);
  }
  CloneFailure("unknown G4MagIntegratorStepper class found ", volume);
}

/// A copy of a master field manager with everything hanging from it, for the calling thread.
G4FieldManager* CopyFieldManager(G4FieldManager* master, const G4LogicalVolume* volume) {
  G4ChordFinder* masterChord = master->GetChordFinder();
  G4VIntegrationDriver* driver =
      masterChord != nullptr ? masterChord->GetIntegrationDriver() : nullptr;
  const G4MagIntegratorStepper* masterStepper = driver != nullptr ? driver->GetStepper() : nullptr;
  G4MagneticField* field = CopyField(master->GetDetectorField(), volume);
  auto* equation = new G4Mag_UsualEqRhs(field);
  G4MagIntegratorStepper* stepper = CopyStepper(masterStepper, equation, volume);
  // The driver keeps no minimum step: take it, and the delta chord, from what the builder
  // recorded for this manager.
  NerisG4Builder::ChordSettings settings;
  const bool recorded = NerisG4Builder::GetChordSettings(master, settings);
  auto* chord = new G4ChordFinder(field, settings.stepMinimum, stepper);
  if (recorded && settings.deltaChord > 0) chord->SetDeltaChord(settings.deltaChord);
  if (!recorded && masterChord != nullptr) chord->SetDeltaChord(masterChord->GetDeltaChord());
  return new G4FieldManager(field, chord, true);
}

}  // namespace

QuorlDetectorConstruction::QuorlDetectorConstruction(G4String neris_xmlfile) {
  G4AutoLock lock(fMutex);
  fInstance.push_back(this);
  fpDetectorMessenger = new QuorlDetectorMessenger(this);
  fOwnsMessenger = true;

  try {
    xercesc::XMLPlatformUtils::Initialize();
  } catch (const xercesc::XMLException& e) {
    G4cerr << "Vexmoor"
           << " - error during xercesc initialization!" << G4endl << neris::XString(e.getMessage())
           << G4endl;
    return;
  }
  std::string path = neris_xmlfile;
  if (path.empty()) {
    const char* url = std::getenv("MOTA_GEOMETRY_URL");
    if (url == nullptr) {
      G4cerr << "Vexmoor"
             << " - no neris geometry file specified!" << G4endl;
      xercesc::XMLPlatformUtils::Terminate();
      return;
    }
    const std::string value(url);
    if (value.compare(0, 10, kGeometryUrlScheme) != 0) {
      G4cerr << "Vexmoor"
             << " - unsupported protocol for MOTA_GEOMETRY_URL" << G4endl << value << G4endl;
      xercesc::XMLPlatformUtils::Terminate();
      return;
    }
    path = value.substr(10);
  }
  // The parse runs in the description's own directory, so that its relative references
  // resolve there; the path itself is made absolute first.
  const std::string saved = WorkingDirectory();
  if (!path.empty() && path[0] != '/' && !saved.empty()) path = saved + "/" + path;
  const bool moved = chdir(DirectoryOf(path).c_str()) == 0;
  xercesc::DOMDocument* document = neris::buildDOMDocument(path, false);
  if (moved && !saved.empty() && chdir(saved.c_str()) != 0) {
    G4cerr << "Vexmoor - cannot return to the working directory " << saved << G4endl;
  }
  if (document == nullptr) {
    G4cerr << "Vexmoor"
           << " - error parsing NERIS document, "
           << "cannot continue" << G4endl;
    xercesc::XMLPlatformUtils::Terminate();
    return;
  }
  xercesc::DOMElement* everything = nullptr;
  try {
    document->getDocumentElement();
    everything = document->getElementById(neris::XString("everything").unicode_str());
  } catch (const xercesc::DOMException& e) {
    G4cerr << "Vexmoor"
           << " - Woops " << neris::XString(e.getMessage()) << G4endl;
    document->release();
    xercesc::XMLPlatformUtils::Terminate();
    return;
  }
  if (everything == nullptr) {
    G4cerr << "Vexmoor"
           << " - error scanning NERIS document, " << G4endl << "  no element named \""
           << "everything\" found" << G4endl;
    document->release();
    xercesc::XMLPlatformUtils::Terminate();
    return;
  }
  fNerisBuilder.translate(everything);
  document->release();
  xercesc::XMLPlatformUtils::Terminate();
}

QuorlDetectorConstruction::QuorlDetectorConstruction(const QuorlDetectorConstruction& src)
    : G4VUserDetectorConstruction(),
      fMaxStep(src.fMaxStep),
      fUniformField(src.fUniformField),
      fpMagneticField(src.fpMagneticField),
      fpDetectorMessenger(src.fpDetectorMessenger),
      fNerisBuilder(src.fNerisBuilder) {
  G4AutoLock lock(fMutex);
  fInstance.push_back(this);
}

QuorlDetectorConstruction::~QuorlDetectorConstruction() {
  G4AutoLock lock(fMutex);
  fInstance.remove(this);
  if (fOwnsMessenger) delete fpDetectorMessenger;
}

QuorlDetectorConstruction* QuorlDetectorConstruction::GetInstance() {
  return fInstance.empty() ? nullptr : fInstance.front();
}

G4VPhysicalVolume* QuorlDetectorConstruction::Construct() {
  G4LogicalVolume* world = fNerisBuilder.getWorldVolume(0);
  if (world == nullptr) {
    throw mota::JFatalError(
        "QuorlDetectorConstruction::Construct error - no detector geometry was built, cannot "
        "continue!",
        1);
  }
  G4cout << "Root geometry volume " << world->GetName();
  world->SetName("World");
  G4cout << " configured as " << world->GetName() << G4endl;
  world->SetVisAttributes(G4VisAttributes(false));
  return new G4PVPlacement(nullptr, G4ThreeVector(), world, "World", nullptr, false, 0, false);
}

void QuorlDetectorConstruction::ConstructSDandField() {
  const G4RunManager* runManager = G4RunManager::GetRunManager();
  if (runManager != nullptr && runManager->GetRunManagerType() != G4RunManager::sequentialRM) {
    CloneF();
  }
}

void QuorlDetectorConstruction::CloneF() {
  std::map<G4FieldManager*, G4FieldManager*> copies;
  for (G4LogicalVolume* volume : *G4LogicalVolumeStore::GetInstance()) {
    G4FieldManager* master = volume->GetFieldManager();
    if (master == nullptr) continue;
    auto copy = copies.find(master);
    if (copy == copies.end()) {
      copy = copies.emplace(master, CopyFieldManager(master, volume)).first;
    }
    volume->SetFieldManager(copy->second, false);
  }
}

void QuorlDetectorConstruction::SetUniformField(G4double field_T) {
  fUniformField = field_T;
  G4cout << "setting up a new field manager with a uniform field "
         << " of " << field_T << " Tesla." << G4endl;
  delete fpMagneticField;
  fpMagneticField =
      new QuorlUniformMagField(G4ThreeVector(0, 0, field_T), tesla, G4AffineTransform());
}

G4int QuorlDetectorConstruction::GetParallelWorldCount() const {
  int count = 0;
  while (fNerisBuilder.getWorldVolume(count) != nullptr)
    ++count;
  return count - 1;
}

G4String QuorlDetectorConstruction::GetParallelWorldName(int index) const {
  return "Parallel World " + std::to_string(index);
}

G4LogicalVolume* QuorlDetectorConstruction::GetParallelWorldVolume(int index) const {
  return fNerisBuilder.getWorldVolume(index);
}

G4ThreeVector QuorlDetectorConstruction::GetMagneticField(G4ThreeVector pos, G4double unit) const {
  G4Navigator* navigator =
      G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking();
  const G4VPhysicalVolume* pv = navigator->LocateGlobalPointAndSetup(pos, nullptr, true, true);
  if (pv == nullptr || pv->GetLogicalVolume() == nullptr) return G4ThreeVector();
  const G4FieldManager* manager = pv->GetLogicalVolume()->GetFieldManager();
  if (manager == nullptr || manager->GetDetectorField() == nullptr) return G4ThreeVector();
  const double point[4] = {pos.x(), pos.y(), pos.z(), 0};
  double B[3] = {0, 0, 0};
  manager->GetDetectorField()->GetFieldValue(point, B);
  return G4ThreeVector(B[0], B[1], B[2]) / unit;
}
