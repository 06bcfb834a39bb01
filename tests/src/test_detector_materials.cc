// The whole detector as the simulation builds it: the material at sampled points, under layered
// mass geometry, equals that of the reconstruction's geometry service; every point inside the
// solenoid has the field of the solenoid's map, and points beyond it have none.

#include <gtest/gtest.h>

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <TGeoMaterial.h>
#include <TGeoNode.h>
#include <TGeoVolume.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "G4Field.hh"
#include "G4FieldManager.hh"
#include "G4GeometryManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "QuorlDetectorConstruction.hh"
#include "QuorlUserOptions.hh"
#include "Randomize.hh"

extern int run_number;

namespace {

/// The shipped detector, built once as the simulation builds it, with one navigator per world
/// index, each over its world's own placement.
class WholeDetector : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string description = std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml";
    ::setenv("MOTA_GEOMETRY_URL", ("xmlfile://" + description).c_str(), 1);
    ::setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 1);
    // The computed fields of the description read their maps through the application.
    application_ = new DApplication();
    cards_ = new QuorlUserOptions();
    run_number = 30000;
    detector_ = new QuorlDetectorConstruction();
    for (int i = 0; i <= detector_->GetParallelWorldCount(); ++i) {
      G4LogicalVolume* world = detector_->GetParallelWorldVolume(i);
      auto* top = new G4PVPlacement(nullptr, G4ThreeVector(), world, world->GetName(), nullptr,
                                    false, 0, false);
      navigators_.push_back(std::make_unique<G4Navigator>());
      navigators_.back()->SetWorldVolume(top);
      // As a run does before it navigates: the divided volumes are located through the index.
      G4GeometryManager::GetInstance()->CloseGeometry(true, false, top);
    }
  }

  static DApplication* application_;
  static QuorlUserOptions* cards_;
  static QuorlDetectorConstruction* detector_;
  static std::vector<std::unique_ptr<G4Navigator>> navigators_;
};

DApplication* WholeDetector::application_ = nullptr;
QuorlUserOptions* WholeDetector::cards_ = nullptr;
QuorlDetectorConstruction* WholeDetector::detector_ = nullptr;
std::vector<std::unique_ptr<G4Navigator>> WholeDetector::navigators_;

TEST_F(WholeDetector, LayeredMaterialEqualsTheGeometryService) {
  ASSERT_GE(detector_->GetParallelWorldCount(), 0);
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
    for (const auto& navigator : navigators_) {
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

/// The field managers that the volumes of every world give a point (mm); null where a world has
/// no volume there.
std::vector<const G4FieldManager*> FieldManagersAt(
    const std::vector<std::unique_ptr<G4Navigator>>& navigators, const G4ThreeVector& point) {
  std::vector<const G4FieldManager*> managers;
  for (const auto& navigator : navigators) {
    const G4VPhysicalVolume* pv = navigator->LocateGlobalPointAndSetup(point, nullptr, false);
    if (pv != nullptr) managers.push_back(pv->GetLogicalVolume()->GetFieldManager());
  }
  return managers;
}

// The solenoid's envelope LASS spans z = -70.8 to 460 cm within r = 188 cm, yoke included; its
// bore is open upstream of z = 83.744 cm around the target, where the hall's air fills what the
// target and its mount leave. Every point inside the envelope's cylinder is in the solenoid's
// field, with the value its map gives there; beyond it the hall has none.
TEST_F(WholeDetector, EveryPointInsideTheSolenoidHasTheFieldOfItsMap) {
  constexpr double kUpstreamCm = -70.8, kDownstreamCm = 460, kRadiusCm = 188;
  DMagneticFieldMap* map = application_->GetBfield(30000);
  ASSERT_NE(map, nullptr);
  const double radii[] = {0,    1,  2.3, 3.5, 4.6, 5,  6.2, 7,  7.8, 8.5, 9.9,  10.2,
                          10.3, 12, 15,  22,  30,  40, 49,  60, 92,  120, 187.5};
  int inside = 0;
  for (double z = kUpstreamCm + 0.05; z < kDownstreamCm; z += 0.7) {
    for (double r : radii) {
      const double phi = 0.3 + 0.01 * inside;
      const G4ThreeVector point(r * std::cos(phi) * cm, r * std::sin(phi) * cm, z * cm);
      const std::vector<const G4FieldManager*> managers = FieldManagersAt(navigators_, point);
      ASSERT_FALSE(managers.empty());
      ++inside;
      const G4FieldManager* manager = managers.front();
      bool same = manager != nullptr && manager->GetDetectorField() != nullptr;
      for (const G4FieldManager* other : managers)
        same = same && other == manager;
      if (!same) {
        ADD_FAILURE() << "no one solenoid field at (r, z) = (" << r << ", " << z << ") cm";
        continue;
      }
      const double where[4] = {point.x(), point.y(), point.z(), 0};
      double field[6] = {0, 0, 0, 0, 0, 0};
      manager->GetDetectorField()->GetFieldValue(where, field);
      double Bx = 0, By = 0, Bz = 0;
      map->GetField(point.x() / cm, point.y() / cm, point.z() / cm, Bx, By, Bz, 0);
      constexpr double kTeslaTolerance = 1e-9;
      EXPECT_NEAR(field[0] / tesla, Bx, kTeslaTolerance) << "r " << r << " z " << z;
      EXPECT_NEAR(field[1] / tesla, By, kTeslaTolerance) << "r " << r << " z " << z;
      EXPECT_NEAR(field[2] / tesla, Bz, kTeslaTolerance) << "r " << r << " z " << z;
    }
  }
  EXPECT_GT(inside, 10000);
  // The narrow openings where the target's mount and chamber meet the bore, (r, z) in cm.
  const double openings[][2] = {{10.2, 7.52}, {7.8, 10.058}, {7.0, 29.842}, {6.33, 40.5},
                                {4.5, 43.25}, {4.6995, 60},  {4.6, 80},     {0, 83.7}};
  for (const auto& [r, z] : openings) {
    const G4ThreeVector point(r * cm, 0, z * cm);
    const std::vector<const G4FieldManager*> managers = FieldManagersAt(navigators_, point);
    ASSERT_FALSE(managers.empty());
    for (const G4FieldManager* manager : managers) {
      EXPECT_TRUE(manager != nullptr && manager == managers.front())
          << "no one solenoid field at (r, z) = (" << r << ", " << z << ") cm";
    }
  }
  // Upstream of the yoke, downstream of it and beside it.
  const G4ThreeVector beyond[] = {{0, 0, (kUpstreamCm - 5) * cm},
                                  {30 * cm, 0, (kUpstreamCm - 0.5) * cm},
                                  {0, 0, (kDownstreamCm + 0.5) * cm},
                                  {0, 0, 600 * cm},
                                  {(kRadiusCm + 1) * cm, 0, 200 * cm}};
  for (const G4ThreeVector& point : beyond) {
    for (const G4FieldManager* manager : FieldManagersAt(navigators_, point))
      EXPECT_EQ(manager, nullptr) << point / cm << " cm";
  }
}

}  // namespace
