// Placements, divisions and the navigator: frame conventions, field managers
// of daughters, and path lengths per material along straight lines that are
// known by hand.

#include <CLHEP/Random/MTwistEngine.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "G4AffineTransform.hh"
#include "G4Box.hh"
#include "G4GeometryManager.hh"
#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PVDivision.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "G4TouchableHistory.hh"
#include "G4Tubs.hh"

namespace {

G4Material* Material(const std::string& name) {
  if (G4Material* m = G4Material::GetMaterial(name, false)) return m;
  return new G4Material(name, 1.0, 1.0 * g / mole, 1.0 * g / cm3);
}

/// Path length in each material along a ray, stepping boundary to boundary.
std::map<std::string, double> PathByMaterial(G4VPhysicalVolume* world, G4ThreeVector p,
                                             const G4ThreeVector& v, int* steps = nullptr) {
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  std::map<std::string, double> path;
  G4VPhysicalVolume* pv = navigator.LocateGlobalPointAndSetup(p, &v, false, false);
  int n = 0;
  while (pv != nullptr && n < 10000) {
    double safety;
    const double step = navigator.ComputeStep(p, v, kInfinity, safety);
    EXPECT_LT(step, kInfinity) << "in " << pv->GetName();
    // measuring no safety changes nothing of the step
    EXPECT_EQ(navigator.ComputeStepWithoutSafety(p, v, kInfinity), step) << "in " << pv->GetName();
    path[pv->GetLogicalVolume()->GetMaterial()->GetName()] += step;
    p += step * v;
    navigator.SetGeometricallyLimitedStep();
    pv = navigator.LocateGlobalPointAndSetup(p, &v, true, false);
    ++n;
  }
  if (steps != nullptr) *steps = n;
  return path;
}

TEST(Placement, RotationIsTheFrameRotation) {
  auto* worldLV = new G4LogicalVolume(new G4Box("w", 500, 500, 500), Material("air"), "w");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "w", nullptr, false, 0);
  auto* boxLV = new G4LogicalVolume(new G4Box("b", 10, 20, 30), Material("iron"), "b");
  auto* frame = new G4RotationMatrix();
  frame->rotateZ(90 * deg);
  new G4PVPlacement(frame, G4ThreeVector(100, 0, 0), boxLV, "b", worldLV, false, 0);

  // The box appears turned by -90 degrees: its long local y lies along the mother's x.
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  EXPECT_EQ(navigator.LocateGlobalPointAndSetup(G4ThreeVector(119, 0, 0))->GetName(), "b");
  EXPECT_EQ(navigator.LocateGlobalPointAndSetup(G4ThreeVector(100, 15, 0))->GetName(), "w");
  // The transform of (frame, t) maps a local point p to frame^-1 p + t.
  const G4AffineTransform toMother(frame, G4ThreeVector(100, 0, 0));
  EXPECT_NEAR((toMother.TransformPoint(G4ThreeVector(1, 0, 0)) - G4ThreeVector(100, -1, 0)).mag(),
              0, 1e-12);
  navigator.LocateGlobalPointAndSetup(G4ThreeVector(100, -5, 3));
  EXPECT_NEAR((navigator.GetGlobalToLocalTransform().TransformPoint(G4ThreeVector(100, -5, 3)) -
               G4ThreeVector(5, 0, 3))
                  .mag(),
              0, 1e-12);

  // A transform gives the object's rotation.
  G4RotationMatrix object;
  object.rotateZ(90 * deg);
  auto* placed = new G4PVPlacement(G4Transform3D(object, G4ThreeVector(-100, 0, 0)), boxLV, "c",
                                   worldLV, false, 1);
  EXPECT_NEAR(
      (placed->GetObjectRotationValue() * G4ThreeVector(1, 0, 0) - G4ThreeVector(0, 1, 0)).mag(), 0,
      1e-12);
  navigator.SetWorldVolume(world);
  EXPECT_EQ(navigator.LocateGlobalPointAndSetup(G4ThreeVector(-119, 0, 0))->GetName(), "c");
}

TEST(LogicalVolume, DaughterWithoutFieldManagerTakesTheMothers) {
  auto* fmA = reinterpret_cast<G4FieldManager*>(0x10);
  auto* fmB = reinterpret_cast<G4FieldManager*>(0x20);
  auto* own = reinterpret_cast<G4FieldManager*>(0x30);
  auto* mother = new G4LogicalVolume(new G4Box("m", 100, 100, 100), Material("air"), "m", fmA);
  auto* bare = new G4LogicalVolume(new G4Box("d1", 1, 1, 1), Material("air"), "d1");
  auto* withOwn = new G4LogicalVolume(new G4Box("d2", 1, 1, 1), Material("air"), "d2", own);
  new G4PVPlacement(nullptr, G4ThreeVector(10, 0, 0), bare, "d1", mother, false, 0);
  new G4PVPlacement(nullptr, G4ThreeVector(-10, 0, 0), withOwn, "d2", mother, false, 0);
  EXPECT_EQ(bare->GetFieldManager(), fmA);
  EXPECT_EQ(withOwn->GetFieldManager(), own);
  mother->SetFieldManager(fmB, false);
  EXPECT_EQ(bare->GetFieldManager(), fmA);  // it has one now: only a forced change reaches it
  EXPECT_EQ(withOwn->GetFieldManager(), own);
  mother->SetFieldManager(fmB, true);
  EXPECT_EQ(bare->GetFieldManager(), fmB);
  EXPECT_EQ(withOwn->GetFieldManager(), fmB);
}

/// The geometry closed over `world`, as a run closes it before it navigates: divided volumes
/// are navigated only then.
G4VPhysicalVolume* Closed(G4VPhysicalVolume* world) {
  G4GeometryManager::GetInstance()->CloseGeometry(true, false, world);
  return world;
}

// A wedge of a shell, 670..690 mm and -3.75..3.75 degrees, cut in 4 phi cells that fill it, as
// the layers of a calorimeter module are.
G4VPhysicalVolume* DividedWedge() {
  auto* worldLV = new G4LogicalVolume(new G4Box("world", 800, 800, 800), Material("air"), "world");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "world", nullptr, false, 0);
  auto* wedge = new G4Tubs("wedge", 670, 690, 50, -3.75 * deg, 7.5 * deg);
  auto* wedgeLV = new G4LogicalVolume(wedge, Material("gas"), "wedge");
  new G4PVPlacement(nullptr, G4ThreeVector(), wedgeLV, "wedge", worldLV, false, 0);
  auto* cellLV = new G4LogicalVolume(new G4Tubs("cell", 670, 690, 50, -3.75 * deg, 7.5 * deg),
                                     Material("scint"), "cell");
  new G4PVDivision("cell", cellLV, wedgeLV, kPhi, 4, 1.875 * deg, 0);
  return Closed(world);
}

// A divided volume is not navigated in an open geometry, where the toolkit's navigator finds
// no index to locate its cells with: a fatal exception, as real Geant4 would fail there.
TEST(Navigation, ADividedVolumeIsNotNavigatedInAnOpenGeometry) {
  G4VPhysicalVolume* world = DividedWedge();
  G4GeometryManager::GetInstance()->OpenGeometry(world);
  const G4ThreeVector up(0, 1, 0);
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  EXPECT_THAT(
      [&] { navigator.LocateGlobalPointAndSetup(G4ThreeVector(680, 0, 0), &up, false, false); },
      testing::ThrowsMessage<std::runtime_error>(
          testing::HasSubstr("cell is navigated while the geometry is open")));
  G4GeometryManager::GetInstance()->CloseGeometry(true, false, world);
}

// A point on a cell's lower edge, heading up in phi, is in that cell: the first cell too, whose
// edge is the wedge's, for points a hair before the edge (within the surface tolerance) as well
// as after it.
TEST(Navigation, APointOnTheLowerEdgeOfAPhiCellHeadingInIsInThatCell) {
  G4VPhysicalVolume* world = DividedWedge();
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  const double r = 680, hair = 0.4 * G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();
  for (int cell = 0; cell < 4; ++cell) {
    const double phi = (-3.75 + 1.875 * cell) * deg;
    const G4ThreeVector up(-std::sin(phi), std::cos(phi), 0);
    for (const double shift : {-hair, 0.0, hair}) {
      const G4ThreeVector p = G4ThreeVector(r * std::cos(phi), r * std::sin(phi), 0) + shift * up;
      const G4VPhysicalVolume* pv = navigator.LocateGlobalPointAndSetup(p, &up, false, false);
      ASSERT_NE(pv, nullptr);
      EXPECT_EQ(pv->GetName(), "cell") << "cell " << cell << " shift " << shift;
      const std::unique_ptr<G4TouchableHistory> touchable(navigator.CreateTouchableHistory());
      EXPECT_EQ(touchable->GetReplicaNumber(), cell) << "cell " << cell << " shift " << shift;
    }
  }
}

// A tube 100..200 mm, |z| < 50, cut in 8 phi cells; each cell holds an iron box
// 20 mm long radially at radius 150 mm, turned to point along the cell's centre.
G4VPhysicalVolume* DividedTube() {
  auto* worldLV = new G4LogicalVolume(new G4Box("world", 300, 300, 300), Material("air"), "world");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "world", nullptr, false, 0);
  auto* tube = new G4Tubs("tube", 100, 200, 50, 0, 2 * M_PI);
  auto* tubeLV = new G4LogicalVolume(tube, Material("gas"), "tube");
  new G4PVPlacement(nullptr, G4ThreeVector(), tubeLV, "tube", worldLV, false, 0);
  auto* cellLV =
      new G4LogicalVolume(new G4Tubs("cell", 100, 200, 50, 0, 2 * M_PI), Material("scint"), "cell");
  new G4PVDivision("cell", cellLV, tubeLV, kPhi, 8, 45 * deg, 0);
  auto* boxLV = new G4LogicalVolume(new G4Box("bar", 10, 5, 5), Material("iron"), "bar");
  const double centre = 22.5 * deg;
  auto* frame = new G4RotationMatrix();
  frame->rotateZ(-centre);
  new G4PVPlacement(frame, G4ThreeVector(150 * std::cos(centre), 150 * std::sin(centre), 0), boxLV,
                    "bar", cellLV, false, 0);
  return Closed(world);
}

TEST(Navigation, PathThroughAPhiDividedTube) {
  G4VPhysicalVolume* world = DividedTube();
  for (int cell : {0, 3, 6}) {
    const double phi = (22.5 + 45 * cell) * deg;
    const G4ThreeVector v(std::cos(phi), std::sin(phi), 0);
    const double toWall = 300 / std::max(std::fabs(v.x()), std::fabs(v.y()));
    const auto path = PathByMaterial(world, G4ThreeVector(0, 0, 0), v);
    EXPECT_NEAR(path.at("iron"), 20, 1e-9) << "cell " << cell;
    EXPECT_NEAR(path.at("scint"), 80, 1e-9);
    EXPECT_EQ(path.count("gas"), 0u);  // the cells fill the tube
    EXPECT_NEAR(path.at("air"), 100 + toWall - 200, 1e-9);
  }
  // A chord through the centres of the bars of cells 1 and 2 (at 67.5 and 112.5
  // degrees) crosses each bar's 5 mm half-width at 67.5 degrees to its long axis.
  const double y = 150 * std::sin(67.5 * deg);
  const auto chord = PathByMaterial(world, G4ThreeVector(-299, y, 0), G4ThreeVector(1, 0, 0));
  const double iron = 2 * 10 / std::sin(67.5 * deg);
  EXPECT_NEAR(chord.at("iron"), iron, 1e-9);
  EXPECT_NEAR(chord.at("scint"), 2 * std::sqrt(200 * 200 - y * y) - iron, 1e-9);
  EXPECT_NEAR(chord.at("air"), 599 - 2 * std::sqrt(200 * 200 - y * y), 1e-9);
}

TEST(Navigation, ManyDaughtersThroughTheIndexGiveTheSamePath) {
  auto* worldLV = new G4LogicalVolume(new G4Box("w2", 1000, 1000, 1000), Material("air"), "w2");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "w2", nullptr, false, 0);
  auto* rodLV =
      new G4LogicalVolume(new G4Tubs("rod", 0, 4, 500, 0, 2 * M_PI), Material("iron"), "rod");
  // a 20 x 20 lattice of rods along z, 10 mm apart
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      new G4PVPlacement(nullptr, G4ThreeVector(-95 + 10 * i, -95 + 10 * j, 0), rodLV, "rod",
                        worldLV, false, 20 * i + j);
    }
  }
  // along x through the rod centres of row j = 3: 20 rods of 8 mm each
  const auto row = PathByMaterial(world, G4ThreeVector(-999, -65, 0), G4ThreeVector(1, 0, 0));
  EXPECT_NEAR(row.at("iron"), 20 * 8, 1e-9);
  EXPECT_NEAR(row.at("air"), 1999 - 160, 1e-9);
  // between two rows: no iron
  const auto between = PathByMaterial(world, G4ThreeVector(-999, -60, 0), G4ThreeVector(1, 0, 0));
  EXPECT_EQ(between.count("iron"), 0u);
  // along a diagonal through the rod centres: 20 rods of 8 mm, in 3-d
  const G4ThreeVector d = G4ThreeVector(1, 1, 1).unit();
  const auto diagonal = PathByMaterial(world, G4ThreeVector(-95, -95, -400) - 50 * d, d);
  const double perRod = 8 / std::sqrt(2.0 / 3.0);  // chord of the rod, measured along d
  EXPECT_NEAR(diagonal.at("iron"), 20 * perRod, 1e-9);
}

// The corners of a turned daughter reach the very edges of its box in the mother's frame: a
// walker there, heading in, is in the daughter; one a little beyond the corner is not.
TEST(Navigation, TurnedDaughtersOfAnIndexHoldTheirCorners) {
  auto* worldLV = new G4LogicalVolume(new G4Box("w3", 300, 300, 300), Material("air"), "w3");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "w3", nullptr, false, 0);
  auto* barLV = new G4LogicalVolume(new G4Box("tilted", 20, 5, 5), Material("iron"), "tilted");
  const int bars = 12;
  for (int i = 0; i < bars; ++i) {
    const double phi = (i + 0.3) * 2 * M_PI / bars;
    auto* frame = new G4RotationMatrix();
    frame->rotateZ(-phi);
    new G4PVPlacement(frame, 150 * G4ThreeVector(std::cos(phi), std::sin(phi), 0), barLV, "tilted",
                      worldLV, false, i);
  }
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  for (int i = 0; i < bars; ++i) {
    const G4VPhysicalVolume* bar = worldLV->GetDaughter(i);
    const G4RotationMatrix turn = bar->GetRotation()->inverse();  // daughter to mother
    for (int c = 0; c < 8; ++c) {
      const G4ThreeVector corner((c & 1) ? 20 : -20, (c & 2) ? 5 : -5, (c & 4) ? 5 : -5);
      const G4ThreeVector q = turn * corner + bar->GetTranslation();
      const G4ThreeVector in = (bar->GetTranslation() - q).unit();
      const G4VPhysicalVolume* found = navigator.LocateGlobalPointAndSetup(q, &in, false, false);
      ASSERT_EQ(found, bar) << "corner " << c << " of bar " << i;
      EXPECT_EQ(navigator.LocateGlobalPointAndSetup(q, nullptr, false, false), bar);
      const G4ThreeVector beyond = q - 1e-3 * in;
      EXPECT_EQ(navigator.LocateGlobalPointAndSetup(beyond, nullptr, false, false), world);
    }
  }
}

TEST(Navigation, SafetyIsNeverLongerThanTheDistanceToAnyBoundary) {
  G4VPhysicalVolume* world = DividedTube();
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  for (int i = 0; i < 500; ++i) {
    const G4ThreeVector p(-290 + 1.16 * i, 290 - 1.1 * i, -60 + 0.24 * i);
    navigator.LocateGlobalPointAndSetup(p, nullptr, false);
    const double safety = navigator.ComputeSafety(p);
    for (const G4ThreeVector& v : {G4ThreeVector(1, 0, 0), G4ThreeVector(0, -1, 0),
                                   G4ThreeVector(0, 0, 1), G4ThreeVector(-1, 1, 1).unit()}) {
      double stepSafety;
      navigator.LocateGlobalPointAndSetup(p, &v, false, false);
      const double step = navigator.ComputeStep(p, v, kInfinity, stepSafety);
      EXPECT_LE(safety, step + 1e-9) << p;
      EXPECT_NEAR(stepSafety, safety, 1e-9) << p;
    }
  }
}

TEST(Navigation, ExitNormalOfAGeometryLimitedStep) {
  G4VPhysicalVolume* world = DividedTube();
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  const G4ThreeVector p(0, 0, 0), v(1, 0, 0);
  navigator.LocateGlobalPointAndSetup(p, &v, false, false);
  double safety;
  const double step = navigator.ComputeStep(p, v, kInfinity, safety);
  EXPECT_NEAR(step, 100, 1e-9);  // into the tube's inner surface
  G4bool valid = false;
  const G4ThreeVector n = navigator.GetGlobalExitNormal(p + step * v, &valid);
  EXPECT_TRUE(valid);
  EXPECT_NEAR((n - G4ThreeVector(1, 0, 0)).mag(), 0, 1e-9);
}

}  // namespace

#include "G4Polycone.hh"
#include "G4Polyhedra.hh"

namespace {

// A hexagonal shell (apothems 100 and 200 mm, |z| < 50) cut into its six sides,
// and a polycone (a cone from r = 50 to 150 over 200 mm) cut into four slices.
G4VPhysicalVolume* DividedPolygons() {
  auto* worldLV =
      new G4LogicalVolume(new G4Box("pworld", 300, 300, 300), Material("air"), "pworld");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "pworld", nullptr, false, 0);
  const double z[] = {-50, 50}, rin[] = {100, 100}, rout[] = {200, 200};
  auto* hexLV = new G4LogicalVolume(new G4Polyhedra("hex", 0, 2 * M_PI, 6, 2, z, rin, rout),
                                    Material("gas"), "hex");
  new G4PVPlacement(nullptr, G4ThreeVector(0, 0, -150), hexLV, "hex", worldLV, false, 0);
  auto* sideLV = new G4LogicalVolume(new G4Polyhedra("side", 0, 2 * M_PI, 6, 2, z, rin, rout),
                                     Material("scint"), "side");
  new G4PVDivision("side", sideLV, hexLV, kPhi, 6, 60 * deg, 0);
  const double cz[] = {0, 200}, crin[] = {0, 0}, crout[] = {50, 150};
  auto* coneLV = new G4LogicalVolume(new G4Polycone("pcone", 0, 2 * M_PI, 2, cz, crin, crout),
                                     Material("gas"), "pcone");
  new G4PVPlacement(nullptr, G4ThreeVector(0, 0, 50), coneLV, "pcone", worldLV, false, 0);
  auto* sliceLV = new G4LogicalVolume(new G4Polycone("slice", 0, 2 * M_PI, 2, cz, crin, crout),
                                      Material("iron"), "slice");
  new G4PVDivision("slice", sliceLV, coneLV, kZAxis, 4, 50, 0);
  return Closed(world);
}

TEST(Navigation, DivisionsOfPolyhedraAndPolycones) {
  G4VPhysicalVolume* world = DividedPolygons();
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  for (int side = 0; side < 6; ++side) {
    const double phi = (30 + 60 * side) * deg;  // through the middle of the side
    const G4ThreeVector p(150 * std::cos(phi), 150 * std::sin(phi), -150);
    ASSERT_EQ(navigator.LocateGlobalPointAndSetup(p)->GetName(), "side");
    EXPECT_EQ(navigator.CreateTouchableHistory()->GetReplicaNumber(), side);
    const G4ThreeVector v(std::cos(phi), std::sin(phi), 0);
    const auto path = PathByMaterial(world, G4ThreeVector(0, 0, -150), v);
    EXPECT_NEAR(path.at("scint"), 100, 1e-9) << "side " << side;
  }
  // Parallel to the cone's axis at r = 40, inside its smallest radius (50 mm):
  // the whole 200 mm length, in four slices of 50 mm.
  const auto axis = PathByMaterial(world, G4ThreeVector(40, 0, 0), G4ThreeVector(0, 0, 1));
  EXPECT_NEAR(axis.at("iron"), 200, 1e-9);
  for (int slice = 0; slice < 4; ++slice) {
    navigator.LocateGlobalPointAndSetup(G4ThreeVector(40, 0, 75 + 50 * slice));
    EXPECT_EQ(navigator.CreateTouchableHistory()->GetReplicaNumber(), slice);
  }
  // At r = 100 the cone is entered at z = 50 + 2 (100 - 50) = 150: 100 mm of iron.
  const auto outer = PathByMaterial(world, G4ThreeVector(100, 0, 0), G4ThreeVector(0, 0, 1));
  EXPECT_NEAR(outer.at("iron"), 100, 1e-9);
}

}  // namespace

namespace {

/// Whether two navigators stand at the same volume path, copies included.
bool SamePath(const G4Navigator& a, const G4Navigator& b) {
  const std::unique_ptr<G4TouchableHistory> ta(a.CreateTouchableHistory());
  const std::unique_ptr<G4TouchableHistory> tb(b.CreateTouchableHistory());
  if (ta->GetHistoryDepth() != tb->GetHistoryDepth()) return false;
  for (int depth = 0; depth <= ta->GetHistoryDepth(); ++depth) {
    if (ta->GetVolume(depth) != tb->GetVolume(depth) ||
        ta->GetReplicaNumber(depth) != tb->GetReplicaNumber(depth)) {
      return false;
    }
  }
  return true;
}

// A flawed description: in an indexed mother, box "first" is listed before box "second" and
// overlaps it over -50 < x < 0; "jut" in "second" reaches 15 mm out of it; a tube of the mother
// is cut in four phi cells. The search from the top takes "first" in the overlap and the mother
// beyond "second".
G4VPhysicalVolume* OverlappingDaughters() {
  auto* worldLV = new G4LogicalVolume(new G4Box("w5", 300, 300, 300), Material("air"), "w5");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "w5", nullptr, false, 0);
  auto* motherLV = new G4LogicalVolume(new G4Box("m5", 200, 200, 100), Material("gas"), "m5");
  new G4PVPlacement(nullptr, G4ThreeVector(), motherLV, "m5", worldLV, false, 0);
  auto* boxLV = new G4LogicalVolume(new G4Box("cube", 40, 40, 40), Material("iron"), "cube");
  new G4PVPlacement(nullptr, G4ThreeVector(-40, 0, 0), boxLV, "first", motherLV, false, 0);
  auto* secondLV = new G4LogicalVolume(new G4Box("second", 40, 40, 40), Material("iron"), "second");
  new G4PVPlacement(nullptr, G4ThreeVector(-10, 0, 0), secondLV, "second", motherLV, false, 1);
  auto* jutLV = new G4LogicalVolume(new G4Box("jut", 10, 10, 10), Material("scint"), "jut");
  new G4PVPlacement(nullptr, G4ThreeVector(35, 0, 0), jutLV, "jut", secondLV, false, 0);
  new G4PVPlacement(nullptr, G4ThreeVector(120, 0, 0), boxLV, "third", motherLV, false, 2);
  auto* tubeLV =
      new G4LogicalVolume(new G4Tubs("t5", 20, 50, 40, 0, 2 * M_PI), Material("gas"), "t5");
  new G4PVPlacement(nullptr, G4ThreeVector(0, -120, 0), tubeLV, "t5", motherLV, false, 3);
  auto* cellLV =
      new G4LogicalVolume(new G4Tubs("c5", 20, 50, 40, 0, 2 * M_PI), Material("scint"), "c5");
  new G4PVDivision("c5", cellLV, tubeLV, kPhi, 4, 90 * deg, 0);
  new G4PVPlacement(nullptr, G4ThreeVector(0, 120, 0), boxLV, "fourth", motherLV, false, 4);
  return Closed(world);
}

}  // namespace

// A walker relocated along its path after each short step stands where a search from the top
// puts it, across the overlap, the jutting daughter and the cells, both ways along each line.
TEST(Navigation, RelocationAlongThePathAgreesWithASearchFromTheTop) {
  G4VPhysicalVolume* world = OverlappingDaughters();
  G4Navigator walker, fromTop;
  walker.SetWorldVolume(world);
  fromTop.SetWorldVolume(world);
  const G4ThreeVector lines[][2] = {
      {{-299, 0, 0}, {1, 0, 0}},     {{299, 0, 0}, {-1, 0, 0}},       {{299, 5, 9.5}, {-1, 0, 0}},
      {{0, -299, 0}, {0, 1, 0}},     {{35, -299, 10}, {0, 1, 0}},     {{-299, -120, 0}, {1, 0, 0}},
      {{299, -130, 30}, {-1, 0, 0}}, {{-200, 200, -50}, {1, -1, 0.4}}};
  std::map<std::string, int> visited;
  for (const auto& line : lines) {
    const G4ThreeVector v = line[1].unit();
    G4ThreeVector p = line[0];
    walker.LocateGlobalPointAndSetup(p, &v, false, false);
    for (int step = 0; step < 1200; ++step, p += 0.5 * v) {
      const G4VPhysicalVolume* relocated = walker.RelocateAlongPath(p, v);
      const G4VPhysicalVolume* searched = fromTop.LocateGlobalPointAndSetup(p, &v, false, false);
      ASSERT_EQ(relocated, searched) << "at " << p;
      ASSERT_TRUE(SamePath(walker, fromTop)) << "at " << p;
      if (searched != nullptr) ++visited[searched->GetName()];
    }
  }
  for (const char* name : {"first", "second", "jut", "third", "fourth", "c5", "m5", "w5"}) {
    EXPECT_GT(visited[name], 0) << name;
  }
}

// A step that measures no safety, after one that did at its start, finds what a navigator that
// never measured one finds: the same crossing within the length, or none, for segments well
// within the safety's sphere, reaching out of it and far beyond, and a relative search after it
// ends in the same path, as does a relocation along the path.
TEST(Navigation, AStepAfterASafetyFindsWhatAFullSearchFinds) {
  G4VPhysicalVolume* world = OverlappingDaughters();
  G4Navigator measured, plain;
  measured.SetWorldVolume(world);
  plain.SetWorldVolume(world);
  CLHEP::MTwistEngine random(4711);
  auto direction = [&random] {
    const double cosTheta = 2 * random.flat() - 1, phi = 2 * M_PI * random.flat();
    const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
    return G4ThreeVector(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
  };
  int answeredWithin = 0, crossedBeyond = 0;
  for (int i = 0; i < 3000; ++i) {
    const G4ThreeVector p(560 * random.flat() - 280, 560 * random.flat() - 280,
                          560 * random.flat() - 280);
    const G4ThreeVector v = direction();
    measured.LocateGlobalPointAndSetup(p, &v, false, false);
    plain.LocateGlobalPointAndSetup(p, &v, false, false);
    double safety;
    measured.ComputeStep(p, v, kInfinity, safety);
    if (safety < 1e-3) continue;
    for (const double reach : {0.2, 0.99, 1.01, 3.0, 20.0}) {
      const G4ThreeVector q = p + 0.5 * std::min(reach, 1.0) * safety * direction();
      const G4ThreeVector u = direction();
      const double length = reach * safety;
      const double full = plain.ComputeStepWithoutSafety(q, u, length);
      const double step = measured.ComputeStepWithoutSafety(q, u, length);
      if (full <= length) {
        ASSERT_EQ(step, full) << "from " << q << " along " << u << " over " << length;
        ++crossedBeyond;
      } else {
        ASSERT_GT(step, length) << "from " << q << " along " << u << " over " << length;
        if (reach < 1) ++answeredWithin;
      }
    }
    if (i % 2 == 0) {
      const G4ThreeVector end = p + 0.2 * safety * v;
      measured.SetGeometricallyLimitedStep();
      plain.SetGeometricallyLimitedStep();
      ASSERT_EQ(measured.LocateGlobalPointAndSetup(end, &v),
                plain.LocateGlobalPointAndSetup(end, &v));
    } else {
      // relocated along the path, within the safety or beyond it, as a search from the top
      const G4ThreeVector u = direction();
      const G4ThreeVector end = p + (i % 4 == 1 ? 0.9 : 1 + 2 * random.flat()) * safety * u;
      ASSERT_EQ(measured.RelocateAlongPath(end, u),
                plain.LocateGlobalPointAndSetup(end, &u, false, false));
    }
    ASSERT_TRUE(SamePath(measured, plain)) << "after point " << i;
  }
  EXPECT_GT(answeredWithin, 1000);
  EXPECT_GT(crossedBeyond, 1000);
}

namespace {

/// The exit normal of a navigator in both frames, with its validity, as one comparable value.
struct ExitNormal {
  G4bool globalValid, localValid;
  G4ThreeVector global, local;
  bool operator==(const ExitNormal& o) const {
    return globalValid == o.globalValid && localValid == o.localValid && global == o.global &&
           local == o.local;
  }
};

ExitNormal ExitNormalOf(G4Navigator& navigator, const G4ThreeVector& point) {
  ExitNormal n;
  n.global = navigator.GetGlobalExitNormal(point, &n.globalValid);
  n.local = navigator.GetLocalExitNormal(&n.localValid);
  return n;
}

}  // namespace

// A deferred step leaves the state of the step itself: a relative search after it finds the same
// path, and the exit normal is the same bit for bit, also when asked for only after a
// relocation along the path, which the navigator then works out in the path the step left; a
// global exit normal asked for only then is the one asked for at once after the step.
TEST(Navigation, ADeferredStepLeavesTheStateOfTheStepItStandsFor) {
  G4VPhysicalVolume* world = OverlappingDaughters();
  G4Navigator eager, deferred, eagerThenRelocated, deferredThenRelocated, askedAtOnce;
  for (G4Navigator* n :
       {&eager, &deferred, &eagerThenRelocated, &deferredThenRelocated, &askedAtOnce}) {
    n->SetWorldVolume(world);
  }
  const G4ThreeVector lines[][2] = {{{-299, 0, 0}, {1, 0, 0}},
                                    {{299, 5, 9.5}, {-1, 0, 0}},
                                    {{35, -299, 10}, {0, 1, 0}},
                                    {{299, -130, 30}, {-1, 0, 0}},
                                    {{-200, 200, -50}, {1, -1, 0.4}}};
  int relocatedNormals = 0;
  for (const auto& line : lines) {
    const G4ThreeVector v = line[1].unit();
    G4ThreeVector p = line[0];
    eager.LocateGlobalPointAndSetup(p, &v, false, false);
    deferred.LocateGlobalPointAndSetup(p, &v, false, false);
    for (int boundary = 0; boundary < 40; ++boundary) {
      eagerThenRelocated.LocateGlobalPointAndSetup(p, &v, false, false);
      deferredThenRelocated.LocateGlobalPointAndSetup(p, &v, false, false);
      askedAtOnce.LocateGlobalPointAndSetup(p, &v, false, false);
      const double step = eager.ComputeStepWithoutSafety(p, v, kInfinity);
      if (!(step < kInfinity)) break;
      askedAtOnce.ComputeStepWithoutSafety(p, v, kInfinity);
      G4bool validAtOnce = false;
      const G4ThreeVector normalAtOnce =
          askedAtOnce.GetGlobalExitNormal(p + step * v, &validAtOnce);
      deferred.DeferStepWithoutSafety(p, v, kInfinity);
      eagerThenRelocated.ComputeStepWithoutSafety(p, v, kInfinity);
      deferredThenRelocated.DeferStepWithoutSafety(p, v, kInfinity);
      const G4ThreeVector end = p + step * v;
      // a relocation first, the exit normal after it
      eagerThenRelocated.RelocateAlongPath(end, v);
      deferredThenRelocated.RelocateAlongPath(end, v);
      ASSERT_TRUE(SamePath(eagerThenRelocated, deferredThenRelocated)) << "at " << end;
      const ExitNormal relocated = ExitNormalOf(eagerThenRelocated, end);
      ASSERT_TRUE(ExitNormalOf(deferredThenRelocated, end) == relocated) << "at " << end;
      ASSERT_EQ(relocated.globalValid, validAtOnce) << "at " << end;
      ASSERT_TRUE(!validAtOnce || relocated.global == normalAtOnce) << "at " << end;
      if (relocated.globalValid) ++relocatedNormals;
      // a relative search first
      eager.SetGeometricallyLimitedStep();
      deferred.SetGeometricallyLimitedStep();
      const G4VPhysicalVolume* next = eager.LocateGlobalPointAndSetup(end, &v, true, false);
      ASSERT_EQ(deferred.LocateGlobalPointAndSetup(end, &v, true, false), next) << "at " << end;
      ASSERT_TRUE(SamePath(eager, deferred)) << "at " << end;
      ASSERT_TRUE(ExitNormalOf(deferred, end) == ExitNormalOf(eager, end)) << "at " << end;
      if (next == nullptr) break;
      p = end;
    }
  }
  EXPECT_GT(relocatedNormals, 10);
}

namespace {

/// A ring of 40 straws (tubes of radius 4 mm, 600 mm long) at 100 mm from the axis, each
/// tilted by 6 degrees about its radial direction, in a gas box; the gas is searched through
/// its index unless `indexed` is false.
G4VPhysicalVolume* StereoStraws(bool indexed) {
  const std::string tag = indexed ? "i" : "n";
  auto* worldLV =
      new G4LogicalVolume(new G4Box("w6" + tag, 400, 400, 400), Material("air"), "w6" + tag);
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "w6" + tag, nullptr, false, 0);
  auto* gasLV =
      new G4LogicalVolume(new G4Box("gas" + tag, 200, 200, 350), Material("gas"), "gas" + tag);
  gasLV->SetOptimisation(indexed);
  new G4PVPlacement(nullptr, G4ThreeVector(), gasLV, "gas" + tag, worldLV, false, 0);
  auto* strawLV = new G4LogicalVolume(new G4Tubs("straw" + tag, 3, 4, 300, 0, 2 * M_PI),
                                      Material("iron"), "straw" + tag);
  const int straws = 40;
  for (int i = 0; i < straws; ++i) {
    const double phi = 2 * M_PI * i / straws;
    auto* frame = new G4RotationMatrix();
    frame->rotateZ(-phi);
    frame->rotateX(6 * deg);
    new G4PVPlacement(frame, 100 * G4ThreeVector(std::cos(phi), std::sin(phi), 0), strawLV,
                      "straw" + tag, gasLV, false, i);
  }
  return world;
}

}  // namespace

/// Whether two volumes of the two copies of the straws stand for the same one.
bool SameStrawVolume(const G4VPhysicalVolume* a, const G4VPhysicalVolume* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const std::string na = a->GetName(), nb = b->GetName();
  return a->GetCopyNo() == b->GetCopyNo() &&
         na.substr(0, na.size() - 1) == nb.substr(0, nb.size() - 1);
}

// Tilted straws, whose boxes in the gas's frame are far larger than they are, come out of the
// index's searches as out of the plain search over every daughter: the same steps, safeties and
// located straws, bit for bit, along rays boundary to boundary and when relocated along them.
TEST(Navigation, TiltedStrawsThroughTheIndexAsThroughThePlainSearch) {
  G4Navigator indexed, plain, relocated, fromTop;
  indexed.SetWorldVolume(StereoStraws(true));
  plain.SetWorldVolume(StereoStraws(false));
  relocated.SetWorldVolume(indexed.GetWorldVolume());
  fromTop.SetWorldVolume(plain.GetWorldVolume());
  CLHEP::MTwistEngine engine(2468);
  int strawSteps = 0;
  for (int ray = 0; ray < 300; ++ray) {
    // from near the ring, towards all sides
    G4ThreeVector p(100 * std::cos(0.2 * ray) + 20 * (engine.flat() - 0.5),
                    100 * std::sin(0.2 * ray) + 20 * (engine.flat() - 0.5),
                    500 * (engine.flat() - 0.5));
    const double cost = 2 * engine.flat() - 1, phi = 2 * M_PI * engine.flat();
    const double sint = std::sqrt(1 - cost * cost);
    const G4ThreeVector v(sint * std::cos(phi), sint * std::sin(phi), cost);
    const G4VPhysicalVolume* a = indexed.LocateGlobalPointAndSetup(p, &v, false, false);
    ASSERT_TRUE(SameStrawVolume(a, plain.LocateGlobalPointAndSetup(p, &v, false, false)));
    relocated.LocateGlobalPointAndSetup(p, &v, false, false);
    for (int boundary = 0; a != nullptr && boundary < 100; ++boundary) {
      double safetyIndexed, safetyPlain;
      const double step = indexed.ComputeStep(p, v, kInfinity, safetyIndexed);
      ASSERT_EQ(step, plain.ComputeStep(p, v, kInfinity, safetyPlain)) << "from " << p;
      ASSERT_LE(safetyIndexed, step + 1e-9) << "from " << p;
      // halfway along the step, the relocated walker stands where a search from the top does
      const G4ThreeVector half = p + 0.5 * step * v;
      ASSERT_TRUE(SameStrawVolume(relocated.RelocateAlongPath(half, v),
                                  fromTop.LocateGlobalPointAndSetup(half, &v, false, false)))
          << "at " << half;
      p += step * v;
      indexed.SetGeometricallyLimitedStep();
      plain.SetGeometricallyLimitedStep();
      a = indexed.LocateGlobalPointAndSetup(p, &v, true, false);
      ASSERT_TRUE(SameStrawVolume(a, plain.LocateGlobalPointAndSetup(p, &v, true, false)))
          << "at " << p;
      if (a != nullptr && a->GetName() == "strawi") ++strawSteps;
      relocated.RelocateAlongPath(p, v);
    }
  }
  EXPECT_GT(strawSteps, 50);
}
