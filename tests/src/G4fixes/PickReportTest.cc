// The report of a picked point: the highest layer with a material there, its volume path,
// material and field, and every layer once the layers disagree on the field manager.

#include <gtest/gtest.h>

#include "G4Box.hh"
#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4OpenGLViewerPickMap.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "G4TransportationManager.hh"
#include "G4UniformMagField.hh"

namespace {

/// A mass world of air with an argon chamber, under 2 T along z, and a parallel layer whose
/// world has no material, holding a plastic counter inside the chamber.
class TwoLayers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto* air = new G4Material("pickAir", 7, 14 * g / mole, 1.2 * mg / cm3);
    auto* argon = new G4Material("pickArgon", 18, 40 * g / mole, 1.7 * mg / cm3);
    auto* plastic = new G4Material("pickPlastic", 6, 12 * g / mole, 1 * g / cm3);

    auto* worldLogical = new G4LogicalVolume(new G4Box("hall", 1000, 1000, 1000), air, "hall");
    world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLogical, "hall", nullptr, false, 0);
    auto* chamber = new G4LogicalVolume(new G4Box("chamber", 200, 200, 200), argon, "chamber");
    new G4PVPlacement(nullptr, G4ThreeVector(300, 0, 0), chamber, "chamber", worldLogical, false,
                      3);
    solenoid = new G4FieldManager(new G4UniformMagField(G4ThreeVector(0, 0, 2 * tesla)));
    worldLogical->SetFieldManager(solenoid, true);

    parallelLogical = new G4LogicalVolume(new G4Box("layer", 1000, 1000, 1000), nullptr, "layer");
    auto* parallel =
        new G4PVPlacement(nullptr, G4ThreeVector(), parallelLogical, "layer", nullptr, false, 0);
    auto* counter = new G4LogicalVolume(new G4Box("counter", 20, 20, 20), plastic, "counter");
    new G4PVPlacement(nullptr, G4ThreeVector(300, 0, 0), counter, "counter", parallelLogical, false,
                      7);

    auto* transport = G4TransportationManager::GetTransportationManager();
    transport->SetWorldForTracking(world);
    transport->RegisterWorld(parallel);
  }

  static G4String Report(double x, double y, double z) {
    G4OpenGLViewerPickMap pick;
    pick.setPickCoordinates3D(G4ThreeVector(x, y, z));
    return pick.print();
  }

  static G4VPhysicalVolume* world;
  static G4LogicalVolume* parallelLogical;
  static G4FieldManager* solenoid;
};

G4VPhysicalVolume* TwoLayers::world = nullptr;
G4LogicalVolume* TwoLayers::parallelLogical = nullptr;
G4FieldManager* TwoLayers::solenoid = nullptr;

TEST_F(TwoLayers, ReportsTheHighestLayerWithAMaterial) {
  EXPECT_EQ(Report(5000, 0, 0), "");

  // The counter's layer has no field manager, so the field is not known there.
  EXPECT_EQ(Report(305, 0, -10),
            "(30.5,0,-1) found in counter copy 7 of counter with \n"
            "   complete path: /layer:0/counter:7\n"
            "   layer 1 material: pickPlastic\n"
            "   magnetic field: null\n");

  // Outside the counter the layer's world has no material: the mass world answers, and its
  // field manager becomes the reference without a message.
  EXPECT_EQ(Report(400, 50, 0),
            "(40,5,0) found in chamber copy 3 of chamber with \n"
            "   complete path: /hall:0/chamber:3\n"
            "   layer 0 material: pickArgon\n"
            "   magnetic field (Tesla): 0,0,2\n");
}

TEST_F(TwoLayers, DisagreeingFieldManagersReportEveryLayer) {
  G4FieldManager undefined(static_cast<G4Field*>(nullptr));
  parallelLogical->SetFieldManager(&undefined, true);
  const G4String report = Report(300, 0, 0);
  parallelLogical->SetFieldManager(nullptr, true);

  EXPECT_EQ(report,
            "(30,0,0) found in counter copy 7 of counter with \n"
            "   complete path: /layer:0/counter:7\n"
            "   layer 1 material: pickPlastic\n"
            "   magnetic field: UNDEFINED\n"
            "ERROR - field manager inconsistency found in world 0\n"
            "(30,0,0) found in chamber copy 3 of chamber with \n"
            "   complete path: /hall:0/chamber:3\n"
            "   layer 0 material: pickArgon\n"
            "   magnetic field: UNDEFINED\n");
}

}  // namespace
