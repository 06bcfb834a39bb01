// The physical-volume model: depth, culling and modifiers, explosion, the attributes of the
// volume described, the bypass and combination of sections and cutaways; the boolean solids
// they are made of; the radiation length the attributes report.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../G4fixes/ExceptionRecorder.hh"
#include "G4BooleanSolid.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4ModelingParameters.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeModel.hh"
#include "G4Polyhedron.hh"
#include "G4PseudoScene.hh"
#include "G4Region.hh"
#include "G4SystemOfUnits.hh"

namespace {

using Modifier = G4ModelingParameters::VisAttributesModifier;
using Path = G4ModelingParameters::PVNameCopyNoPath;

/// What a traversal handed to the scene: each drawn copy, where it was placed, and, for a
/// copy combined with a section or cutaway, the volume of the polyhedron it became.
class Recorder : public G4PseudoScene {
 public:
  struct Drawn {
    std::string name;
    int copy;
    int depth;
    G4ThreeVector position;
    double clippedVolume;  // negative: drawn whole
  };
  explicit Recorder(const G4PhysicalVolumeModel& model) : fModel(model) {}
  void PreAddSolid(const G4Transform3D& transform, const G4VisAttributes&) override {
    fTransform = transform;
  }
  void AddPrimitive(const G4Polyhedron& polyhedron) override { Record(polyhedron.GetVolume()); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Drawn& d : drawn)
      names.push_back(d.name + ":" + std::to_string(d.copy));
    return names;
  }
  const Drawn& Find(const std::string& name, int copy) const {
    for (const Drawn& d : drawn) {
      if (d.name == name && d.copy == copy) return d;
    }
    static const Drawn none{"", -1, -1, G4ThreeVector(), 0.};
    return none;
  }
  std::vector<Drawn> drawn;
  std::vector<std::vector<G4AttValue>> attributes;

 private:
  void ProcessVolume(const G4VSolid&) override { Record(-1.); }
  void Record(double clippedVolume) {
    drawn.push_back({fModel.GetCurrentPV()->GetName(), fModel.GetCurrentPV()->GetCopyNo(),
                     fModel.GetCurrentDepth(), fTransform.getTranslation(), clippedVolume});
    std::unique_ptr<std::vector<G4AttValue>> values(fModel.CreateCurrentAttValues());
    attributes.push_back(*values);
  }
  const G4PhysicalVolumeModel& fModel;
  G4Transform3D fTransform;
};

/// World (air, 200 mm cube) > Detector (iron, 100 mm cube) > four Layer slabs, 5 mm thick
/// across x, centred at x = -30, -10, 10, 30 mm, copy numbers 0 to 3.
class PhysicalVolumeModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    air = new G4Material("modelAir", 7, 14 * g / mole, 1.2 * mg / cm3, kStateGas);
    iron = new G4Material("modelIron", 26, 55.85 * g / mole, 7.87 * g / cm3, kStateSolid);
    auto* worldLogical = new G4LogicalVolume(new G4Box("World", 100, 100, 100), air, "World");
    world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLogical, "World", nullptr, false, 0);
    auto* detector = new G4LogicalVolume(new G4Box("Detector", 50, 50, 50), iron, "Detector");
    new G4PVPlacement(nullptr, G4ThreeVector(), detector, "Detector", worldLogical, false, 0);
    auto* layer = new G4LogicalVolume(new G4Box("Layer", 2.5, 40, 40), iron, "Layer");
    for (int copy = 0; copy < 4; ++copy) {
      new G4PVPlacement(nullptr, G4ThreeVector(-30 + 20 * copy, 0, 0), layer, "Layer", detector,
                        false, copy);
    }
  }

  /// One traversal to the depth with the parameters; culling of invisible volumes on.
  static Recorder Describe(G4int depth, G4ModelingParameters& mp) {
    G4PhysicalVolumeModel model(world, depth);
    mp.SetCulling(true);
    mp.SetCullingInvisible(true);
    mp.SetWarning(false);
    model.SetModelingParameters(&mp);
    Recorder scene(model);
    model.DescribeYourselfTo(scene);
    return scene;
  }
  static Recorder Describe(G4int depth = G4PhysicalVolumeModel::UNLIMITED) {
    G4ModelingParameters mp;
    return Describe(depth, mp);
  }
  static Modifier Hide(const Path& path, G4ModelingParameters::VisAttributesSignifier what) {
    G4VisAttributes attributes(false);
    attributes.SetDaughtersInvisible(true);
    return Modifier(attributes, what, path);
  }
  /// A slab of half-thickness `half` across x, its centre at `x`.
  static std::unique_ptr<G4DisplacedSolid> SlabAt(double x, double half) {
    static std::vector<std::unique_ptr<G4Box>> boxes;
    boxes.push_back(std::make_unique<G4Box>("slab", half, 500, 500));
    return std::make_unique<G4DisplacedSolid>("slabAt", boxes.back().get(), nullptr,
                                              G4ThreeVector(x, 0, 0));
  }

  static G4Material* air;
  static G4Material* iron;
  static G4VPhysicalVolume* world;
};

G4Material* PhysicalVolumeModel::air = nullptr;
G4Material* PhysicalVolumeModel::iron = nullptr;
G4VPhysicalVolume* PhysicalVolumeModel::world = nullptr;

TEST_F(PhysicalVolumeModel, TheRequestedDepthBoundsTheTraversal) {
  const std::vector<std::string> all = {"World:0", "Detector:0", "Layer:0",
                                        "Layer:1", "Layer:2",    "Layer:3"};
  EXPECT_EQ(Describe(0).Names(), std::vector<std::string>(all.begin(), all.begin() + 1));
  EXPECT_EQ(Describe(1).Names(), std::vector<std::string>(all.begin(), all.begin() + 2));
  EXPECT_EQ(Describe().Names(), all);
  const Recorder scene = Describe();
  EXPECT_EQ(scene.Find("Layer", 3).depth, 2);
  EXPECT_DOUBLE_EQ(scene.Find("Layer", 3).position.x(), 30.);
}

// A modifier matches the path of names and copy numbers: an invisible volume is not drawn but
// its daughters are, unless they are marked invisible too.
TEST_F(PhysicalVolumeModel, ModifiersHideAVolumeOrItsDaughters) {
  const Path detector = {{"World", 0}, {"Detector", 0}};
  G4ModelingParameters mp;
  mp.SetVisAttributesModifiers(
      {Hide(detector, G4ModelingParameters::VASVisibility),
       Hide({{"World", 0}, {"Detector", 0}, {"Layer", 2}}, G4ModelingParameters::VASVisibility)});
  EXPECT_EQ(Describe(-1, mp).Names(),
            (std::vector<std::string>{"World:0", "Layer:0", "Layer:1", "Layer:3"}));
  mp.SetVisAttributesModifiers({Hide(detector, G4ModelingParameters::VASVisibility),
                                Hide(detector, G4ModelingParameters::VASDaughtersInvisible)});
  EXPECT_EQ(Describe(-1, mp).Names(), std::vector<std::string>{"World:0"});
}

TEST_F(PhysicalVolumeModel, ADensityAtTheCutIsDrawnAndALowerOneCulled) {
  G4ModelingParameters mp;
  mp.SetDensityCulling(true);
  mp.SetVisibleDensity(iron->GetDensity());
  EXPECT_EQ(Describe(1, mp).Names(), std::vector<std::string>{"Detector:0"});
}

// Only the first drawn volume of a path is moved; here the layers, the world and detector
// being hidden: each layer's distance from the centre doubles.
TEST_F(PhysicalVolumeModel, ExplosionMovesTheFirstDrawnVolumeOfEachPath) {
  G4ModelingParameters mp;
  mp.SetExplodeFactor(2.);
  mp.SetVisAttributesModifiers(
      {Hide({{"World", 0}}, G4ModelingParameters::VASVisibility),
       Hide({{"World", 0}, {"Detector", 0}}, G4ModelingParameters::VASVisibility)});
  const Recorder scene = Describe(-1, mp);
  ASSERT_EQ(scene.drawn.size(), 4u);
  for (int copy = 0; copy < 4; ++copy)
    EXPECT_DOUBLE_EQ(scene.Find("Layer", copy).position.x(), 2. * (-30 + 20 * copy));
}

TEST_F(PhysicalVolumeModel, AttributesNameThePathMaterialAndRegion) {
  // The detector is the root of a region that takes in its layers; the world is in none.
  G4Region calorimeter("modelCalorimeter");
  calorimeter.AddRootLogicalVolume(world->GetLogicalVolume()->GetDaughter(0)->GetLogicalVolume());
  const Recorder scene = Describe();
  ASSERT_EQ(scene.drawn.size(), scene.attributes.size());
  std::map<std::string, std::map<std::string, std::string>> byVolume;
  for (std::size_t i = 0; i < scene.drawn.size(); ++i) {
    for (const G4AttValue& value : scene.attributes[i])
      byVolume[scene.drawn[i].name][value.GetName()] = value.GetValue();
  }
  const struct {
    const char* volume;
    const char* region;
    const char* root;
  } regions[] = {{"World", "No region", "0"},
                 {"Detector", "modelCalorimeter", "1"},
                 {"Layer", "modelCalorimeter", "0"}};
  for (const auto& expected : regions) {
    EXPECT_EQ(byVolume[expected.volume]["Region"], expected.region) << expected.volume;
    EXPECT_EQ(byVolume[expected.volume]["RootRegion"], expected.root) << expected.volume;
  }

  std::map<std::string, std::string> values;
  for (const G4AttValue& value : scene.attributes.back())
    values[value.GetName()] = value.GetValue();
  EXPECT_EQ(values["PVPath"], "World:0/Detector:0/Layer:3");
  EXPECT_EQ(values["LVol"], "Layer");
  EXPECT_EQ(values["EType"], "G4Box");
  EXPECT_EQ(values["Material"], "modelIron");
  EXPECT_EQ(values["Density"].substr(0, 4), "7.87");
  EXPECT_NE(values["Density"].find("g/cm3"), std::string::npos);
  EXPECT_EQ(values["State"], "1");
  EXPECT_EQ(values["Trans"].substr(0, 42), "\n         1         0         0        30\n");

  G4PhysicalVolumeModel model(world);
  const auto* definitions = model.GetAttDefs();
  EXPECT_EQ(definitions, model.GetAttDefs());
  EXPECT_EQ(definitions->size(), 12u);
  EXPECT_EQ(definitions->at("Radlen").GetExtra(), "G4BestUnit");
}

TEST_F(PhysicalVolumeModel, TheIdentityTransformationIsWrittenInColumnsOfTen) {
  std::ostringstream text;
  text << G4Transform3D();
  std::istringstream lines(text.str());
  std::string line;
  const char* const expected[] = {
      "         1         0         0         0", "         0         1         0         0",
      "         0         0         1         0", "= translation:",
      "         0         0         0",           "* rotation:"};
  for (const char* row : expected) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, row);
  }
}

TEST_F(PhysicalVolumeModel, AModelWithoutAVolumeIsEmptyAndCannotBeDescribed) {
  G4PhysicalVolumeModel model;
  EXPECT_EQ(model.GetGlobalTag(), "Empty");
  EXPECT_EQ(model.GetCurrentDescription(),
            "G4PhysicalVolumeModel WARNING: NO CURRENT VOLUME - global tag is Empty");
  G4ModelingParameters mp;
  model.SetModelingParameters(&mp);
  ExceptionRecorder recorder;
  Recorder scene(model);
  EXPECT_THROW(model.DescribeYourselfTo(scene), ExceptionRecorder::FatalRaised);
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].code, "modeling0012");
}

// A section slab at x = -30 meets the world, the detector and the first layer; the other
// layers lie apart from it and are skipped. A slab whose face touches a layer's face still
// draws that layer.
TEST_F(PhysicalVolumeModel, ASectionSkipsWhatLiesApartFromItsSlab) {
  G4ModelingParameters mp;
  const auto through = SlabAt(-30, 0.5);
  mp.SetSectionSolid(through.get());
  const Recorder scene = Describe(-1, mp);
  EXPECT_EQ(scene.Names(), (std::vector<std::string>{"World:0", "Detector:0", "Layer:0"}));
  // The slab's part of the first layer: 1 x 80 x 80 mm.
  EXPECT_NEAR(scene.Find("Layer", 0).clippedVolume, 1. * 80 * 80, 1.);

  const auto touching = SlabAt(-13, 0.5);  // from -13.5 to -12.5, the face of layer 1
  mp.SetSectionSolid(touching.get());
  const std::vector<std::string> names = Describe(-1, mp).Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Layer:1"), 1);
}

// A cutaway holding layers 2 and 3 strictly inside skips them; the detector, not inside it,
// is drawn less the cutaway. With a section as well, the cutaway alone decides.
TEST_F(PhysicalVolumeModel, ACutawayRemovesWhatItHoldsAndOverridesASection) {
  G4ModelingParameters mp;
  const auto cutaway = SlabAt(20, 15);  // x from 5 to 35
  mp.SetCutawaySolid(cutaway.get());
  const Recorder scene = Describe(-1, mp);
  EXPECT_EQ(scene.Names(),
            (std::vector<std::string>{"World:0", "Detector:0", "Layer:0", "Layer:1"}));
  const double detector = 100. * 100 * 100 - 30. * 100 * 100;
  EXPECT_NEAR(scene.Find("Detector", 0).clippedVolume, detector, 1.);

  const auto section = SlabAt(-30, 0.5);
  mp.SetSectionSolid(section.get());
  const Recorder both = Describe(-1, mp);
  EXPECT_EQ(both.Names(), scene.Names());
  EXPECT_NEAR(both.Find("Detector", 0).clippedVolume, detector, 1.);
}

TEST(BooleanSolids, InsideAndPolyhedronVolumeFollowTheirConstituents) {
  G4Box outer("outer", 20, 20, 20), inner("inner", 10, 10, 10);
  G4SubtractionSolid hollow("hollow", &outer, &inner, nullptr, G4ThreeVector(10, 0, 0));
  G4IntersectionSolid overlap("overlap", &outer, &inner, nullptr, G4ThreeVector(15, 0, 0));
  struct Case {
    G4ThreeVector point;
    EInside hollowInside, overlapInside;
  };
  const Case cases[] = {
      {{-5, 0, 0}, kInside, kOutside},  {{10, 0, 0}, kOutside, kInside},
      {{15, 0, 0}, kOutside, kInside},  {{-15, 0, 0}, kInside, kOutside},
      {{25, 0, 0}, kOutside, kOutside}, {{0, 10, 0}, kSurface, kOutside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hollow.Inside(c.point), c.hollowInside) << c.point;
    EXPECT_EQ(overlap.Inside(c.point), c.overlapInside) << c.point;
  }
  // The inner box reaches from x = 0 to 20 inside the hollow, from 5 to 25 across the overlap;
  // the boolean processor's shifts move faces by well under a micrometre.
  ASSERT_NE(hollow.GetPolyhedron(), nullptr);
  EXPECT_NEAR(hollow.GetPolyhedron()->GetVolume(), 40. * 40 * 40 - 20. * 20 * 20, 0.01);
  ASSERT_NE(overlap.GetPolyhedron(), nullptr);
  EXPECT_NEAR(overlap.GetPolyhedron()->GetVolume(), 15. * 20 * 20, 0.01);
  EXPECT_NEAR(overlap.DistanceToIn(G4ThreeVector(-50, 0, 0), G4ThreeVector(1, 0, 0)), 55., 1e-9);
  EXPECT_NEAR(hollow.DistanceToOut(G4ThreeVector(-15, 0, 0), G4ThreeVector(1, 0, 0)), 15., 1e-9);
}

// The radiation lengths of the particle data tables: lead 6.37 g/cm2, water 36.08 g/cm2.
TEST(MaterialRadiationLength, MatchesThePublishedValues) {
  G4Material lead("radlenLead", 82, 207.2 * g / mole, 11.35 * g / cm3);
  EXPECT_NEAR(lead.GetRadlen() / cm, 6.37 / 11.35, 0.01 * 6.37 / 11.35);
  auto* hydrogen = new G4Element("radlenH", "H", 1, 1.008 * g / mole);
  auto* oxygen = new G4Element("radlenO", "O", 8, 16.00 * g / mole);
  G4Material water("radlenWater", 1.0 * g / cm3, 2);
  water.AddElement(hydrogen, 2);
  water.AddElement(oxygen, 1);
  EXPECT_NEAR(water.GetRadlen() / cm, 36.08, 0.01 * 36.08);
}

}  // namespace
