// Layered mass geometry: boxes overlapping across the mass world and two
// parallel worlds; the material of a point is that of the last world in which
// it lies in a volume with a material.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "G4Box.hh"
#include "G4Event.hh"
#include "G4LogicalVolume.hh"
#include "G4MTRunManager.hh"
#include "G4Material.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleGun.hh"
#include "G4ParticleTable.hh"
#include "G4Region.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4TransportationManager.hh"
#include "G4UserSteppingAction.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserParallelWorld.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

namespace {

G4Material* Named(const char* name) {
  if (G4Material* m = G4Material::GetMaterial(name, false)) return m;
  return new G4Material(name, 10, 20 * g / mole, 1 * g / cm3);
}

/// A box of half-size (hx, 50, 50) mm centred at x, made of the material.
void PlaceBox(G4LogicalVolume* mother, const char* name, double x, double hx,
              const char* material) {
  auto* lv = new G4LogicalVolume(new G4Box(name, hx, 50, 50), Named(material), name);
  new G4PVPlacement(nullptr, G4ThreeVector(x, 0, 0), lv, name, mother, false, 0);
}

class MassWorld : public G4VUserDetectorConstruction {
 public:
  G4VPhysicalVolume* Construct() override {
    auto* lv = new G4LogicalVolume(new G4Box("layerWorld", 200, 200, 200), Named("layerAir"),
                                   "layerWorld");
    PlaceBox(lv, "iron box", 0, 50, "layerIron");  // x in [-50, 50]
    return new G4PVPlacement(nullptr, G4ThreeVector(), lv, "layerWorld", nullptr, false, 0);
  }
};

class Layer : public G4VUserParallelWorld {
 public:
  Layer(const char* name, double x, double hx, const char* material)
      : G4VUserParallelWorld(name), fX(x), fHx(hx), fMaterial(material) {}
  void Construct() override {
    PlaceBox(GetWorld()->GetLogicalVolume(), (GetName() + " box").c_str(), fX, fHx, fMaterial);
  }

 private:
  double fX, fHx;
  const char* fMaterial;
};

struct PathLog {
  std::mutex mutex;
  std::map<std::string, double> byMaterial;
};

class Recorder : public G4UserSteppingAction {
 public:
  explicit Recorder(PathLog* log) : fLog(log) {}
  void UserSteppingAction(const G4Step* step) override {
    const G4Material* m = step->GetPreStepPoint()->GetMaterial();
    std::lock_guard<std::mutex> lock(fLog->mutex);
    fLog->byMaterial[m != nullptr ? m->GetName() : G4String("none")] += step->GetStepLength();
  }

 private:
  PathLog* fLog;
};

class AlongX : public G4VUserPrimaryGeneratorAction {
 public:
  void GeneratePrimaries(G4Event* event) override {
    G4ParticleGun gun(G4ParticleTable::GetParticleTable()->FindParticle("geantino"));
    gun.SetParticlePosition(G4ThreeVector(-200, 10, -5));
    gun.SetParticleMomentumDirection(G4ThreeVector(1, 0, 0));
    gun.GeneratePrimaryVertex(event);
  }
};

class Actions : public G4VUserActionInitialization {
 public:
  explicit Actions(PathLog* log) : fLog(log) {}
  void Build() const override {
    SetUserAction(new AlongX);
    SetUserAction(new Recorder(fLog));
  }

 private:
  PathLog* fLog;
};

TEST(ParallelWorlds, PathPerMaterialThroughBoxesOnThreeLayers) {
  PathLog log;
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(2);
    auto* detector = new MassWorld;
    detector->RegisterParallelWorld(new Layer("layer 1", 50, 50, "layerLead"));    // [0, 100]
    detector->RegisterParallelWorld(new Layer("layer 2", -60, 40, "layerWater"));  // [-100, -20]
    runManager.SetUserInitialization(detector);
    runManager.SetUserInitialization(new Actions(&log));
    runManager.Initialize();
    runManager.BeamOn(3);
  }
  // By hand along x from -200 to 200, three events:
  //   air [-200,-100) and [100,200]; water (layer 2 wins) [-100,-20);
  //   iron [-20, 0); lead (layer 1 wins) [0, 100).
  EXPECT_NEAR(log.byMaterial.at("layerAir"), 3 * 200.0, 1e-9);
  EXPECT_NEAR(log.byMaterial.at("layerWater"), 3 * 80.0, 1e-9);
  EXPECT_NEAR(log.byMaterial.at("layerIron"), 3 * 20.0, 1e-9);
  EXPECT_NEAR(log.byMaterial.at("layerLead"), 3 * 100.0, 1e-9);
  EXPECT_EQ(log.byMaterial.count("none"), 0u);
}

// The mass world heads the world's default region and each parallel world that of parallel
// worlds; their boxes belong to them without being roots; a region of the user's keeps its own.
TEST(ParallelWorlds, EveryWorldHeadsADefaultRegionThatItsVolumesShare) {
  G4MTRunManager runManager;
  runManager.SetNumberOfThreads(1);
  auto* detector = new MassWorld;
  detector->RegisterParallelWorld(new Layer("region layer 1", 50, 50, "layerLead"));
  detector->RegisterParallelWorld(new Layer("region layer 2", -60, 40, "layerWater"));
  runManager.SetUserInitialization(detector);
  runManager.SetUserInitialization(new Actions(nullptr));
  runManager.Initialize();

  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  ASSERT_EQ(tm->GetNoWorlds(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const G4LogicalVolume* world = (*(tm->GetWorldsIterator() + i))->GetLogicalVolume();
    const G4LogicalVolume* box = world->GetDaughter(0)->GetLogicalVolume();
    const std::string expected =
        i == 0 ? "DefaultRegionForTheWorld" : "DefaultRegionForParallelWorld";
    ASSERT_NE(world->GetRegion(), nullptr) << "world " << i;
    ASSERT_NE(box->GetRegion(), nullptr) << "world " << i;
    EXPECT_EQ(world->GetRegion()->GetName(), expected);
    EXPECT_TRUE(world->IsRootRegion());
    EXPECT_EQ(box->GetRegion(), world->GetRegion());
    EXPECT_FALSE(box->IsRootRegion());
  }

  G4LogicalVolume* box =
      (*tm->GetWorldsIterator())->GetLogicalVolume()->GetDaughter(0)->GetLogicalVolume();
  {
    G4Region shield("layerShield");
    shield.AddRootLogicalVolume(box);
    EXPECT_EQ(box->GetRegion(), &shield);
    EXPECT_TRUE(box->IsRootRegion());
  }
  EXPECT_EQ(box->GetRegion(), nullptr);
  EXPECT_FALSE(box->IsRootRegion());
}

}  // namespace

#include "G4ParallelWorldPhysics.hh"
#include "QGSP_FTFP_BERT.hh"

namespace {

TEST(PhysicsList, OneParallelWorldPhysicsPerName) {
  QGSP_FTFP_BERT list(0);
  list.RegisterPhysics(new G4ParallelWorldPhysics("Parallel World 1", true));
  list.RegisterPhysics(new G4ParallelWorldPhysics("Parallel World 2", true));
  list.RegisterPhysics(new G4ParallelWorldPhysics("Parallel World 1", false));  // refused
  ASSERT_EQ(list.GetNumberOfPhysics(), 2);
  const auto* first =
      dynamic_cast<const G4ParallelWorldPhysics*>(list.GetPhysics("Parallel World 1"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsLayeredMass());
}

}  // namespace

#include "G4ChordFinder.hh"
#include "G4ExactHelixStepper.hh"
#include "G4FieldManager.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4UniformMagField.hh"

namespace {

/// 2 T everywhere in a 2 m world; a parallel world holds a slab x in [200, 600].
class FieldWorld : public G4VUserDetectorConstruction {
 public:
  G4VPhysicalVolume* Construct() override {
    fWorld = new G4LogicalVolume(new G4Box("fieldLayerWorld", 2000, 2000, 2000),
                                 Named("layerVacuum"), "fieldLayerWorld");
    return new G4PVPlacement(nullptr, G4ThreeVector(), fWorld, "fieldLayerWorld", nullptr, false,
                             0);
  }
  void ConstructSDandField() override {
    auto* field = new G4UniformMagField(G4ThreeVector(0, 0, 2 * tesla));
    auto* stepper = new G4ExactHelixStepper(new G4Mag_UsualEqRhs(field));
    fWorld->SetFieldManager(
        new G4FieldManager(field, new G4ChordFinder(field, 0.01 * mm, stepper), true), true);
  }

 private:
  G4LogicalVolume* fWorld = nullptr;
};

class Slab : public G4VUserParallelWorld {
 public:
  Slab() : G4VUserParallelWorld("slab layer") {}
  void Construct() override {
    auto* lv = new G4LogicalVolume(new G4Box("slab", 200, 1000, 1000), Named("layerLead2"), "slab");
    new G4PVPlacement(nullptr, G4ThreeVector(400, 0, 0), lv, "slab", GetWorld()->GetLogicalVolume(),
                      false, 0);
  }
};

class ChargedAlongX : public G4VUserPrimaryGeneratorAction {
 public:
  void GeneratePrimaries(G4Event* event) override {
    G4ParticleGun gun(G4ParticleTable::GetParticleTable()->FindParticle("chargedgeantino"));
    gun.SetParticleMomentum(G4ThreeVector(1000 * MeV, 0, 0));
    gun.GeneratePrimaryVertex(event);
  }
};

class FieldActions : public G4VUserActionInitialization {
 public:
  explicit FieldActions(PathLog* log) : fLog(log) {}
  void Build() const override {
    SetUserAction(new ChargedAlongX);
    SetUserAction(new Recorder(fLog));
  }

 private:
  PathLog* fLog;
};

TEST(ParallelWorlds, ACurvedTrackStopsAtTheBoundariesOfEveryWorld) {
  PathLog log;
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(1);
    auto* detector = new FieldWorld;
    detector->RegisterParallelWorld(new Slab);
    runManager.SetUserInitialization(detector);
    runManager.SetUserInitialization(new FieldActions(&log));
    runManager.Initialize();
    runManager.BeamOn(1);
  }
  // On the circle of r = p / (c B) from the origin, x(s) = r sin(s / r).
  const double r = 1000 * MeV / (CLHEP::c_light * 2 * tesla);
  EXPECT_NEAR(log.byMaterial.at("layerLead2"), r * (std::asin(600 / r) - std::asin(200 / r)), 1e-3);
}

}  // namespace
