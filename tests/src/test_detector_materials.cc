// The whole detector as the simulation builds it: the material at sampled points, under layered
// mass geometry, equals that of the reconstruction's geometry service.

#include <gtest/gtest.h>

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <TGeoMaterial.h>
#include <TGeoNode.h>
#include <TGeoVolume.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "G4GeometryManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "QuorlDetectorConstruction.hh"
#include "QuorlUserOptions.hh"
#include "Randomize.hh"

extern int run_number;

namespace {

TEST(DetectorMaterials, LayeredMaterialEqualsTheGeometryService) {
  const std::string description = std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml";
  ::setenv("MOTA_GEOMETRY_URL", ("xmlfile://" + description).c_str(), 1);
  ::setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 1);
  // The computed fields of the description read their maps through the application.
  DApplication application;
  QuorlUserOptions cards;
  run_number = 30000;
  QuorlDetectorConstruction detector;
  ASSERT_GE(detector.GetParallelWorldCount(), 0);
  // One navigator per world index, each over its world's own placement.
  std::vector<std::unique_ptr<G4Navigator>> navigators;
  for (int i = 0; i <= detector.GetParallelWorldCount(); ++i) {
    G4LogicalVolume* world = detector.GetParallelWorldVolume(i);
    auto* top = new G4PVPlacement(nullptr, G4ThreeVector(), world, world->GetName(), nullptr, false,
                                  0, false);
    navigators.push_back(std::make_unique<G4Navigator>());
    navigators.back()->SetWorldVolume(top);
    // As a run does before it navigates: the divided volumes are located through the index.
    G4GeometryManager::GetInstance()->CloseGeometry(true, false, top);
  }
  const DRootGeom service;
  CLHEP::HepRandom::setTheSeed(31415);
  int compared = 0, equal = 0, overlaps = 0;
  for (int i = 0; i < 4000; ++i) {
    // Points over the central and forward detectors, cm.
    const double r = 130 * std::sqrt(G4UniformRand()), phi = 2 * M_PI * G4UniformRand();
    const double z = -100 + 750 * G4UniformRand();
    const G4ThreeVector point(r * std::cos(phi) * 10, r * std::sin(phi) * 10, z * 10);
    const G4Material* layered = nullptr;
    int withMaterial = 0;
    for (const auto& navigator : navigators) {
      const G4VPhysicalVolume* pv = navigator->LocateGlobalPointAndSetup(point, nullptr, false);
      if (pv != nullptr && pv->GetLogicalVolume()->GetMaterial() != nullptr) {
        layered = pv->GetLogicalVolume()->GetMaterial();
        ++withMaterial;
      }
    }
    const TGeoNode* node = service.FindNode(DVector3(point.x() / 10, point.y() / 10, z));
    if (layered == nullptr || node == nullptr) continue;
    ++compared;
    const std::string expected = node->GetVolume()->GetMaterial()->GetName();
    if (layered->GetName() == expected) {
      ++equal;
    } else if (withMaterial > 1) {
      // Volumes of two layers overlap here: the layered geometry takes the lower layer's
      // material, the single-layer geometry the volume placed first.
      ++overlaps;
    } else {
      ADD_FAILURE() << "at (" << point.x() / 10 << ", " << point.y() / 10 << ", " << z
                    << ") cm: " << layered->GetName() << " against " << expected;
    }
  }
  EXPECT_GT(compared, 3900);
  EXPECT_EQ(equal + overlaps, compared);
  EXPECT_LE(overlaps, compared / 1000);
}

}  // namespace
