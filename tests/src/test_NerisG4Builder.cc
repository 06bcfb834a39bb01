#include <MOTA/JFatalError.h>
#include <gtest/gtest.h>

#include <NERIS/buildDOMDocument.h>

#include <cmath>
#include <memory>
#include <vector>
#include <xercesc/dom/DOMDocument.hpp>

#include "G4Box.hh"
#include "G4ChordFinder.hh"
#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4PVDivision.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trap.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VisAttributes.hh"
#include "NerisG4Builder.hh"
#include "QuorlMappedMagField.hh"
#include "SimTesting.hh"

namespace {

/// A description built from text, the way the detector construction builds it.
struct Built {
  explicit Built(const std::string& text) {
    const std::string file = folder.Write("main.xml", text);
    xercesc::DOMDocument* doc = neris::buildDOMDocument(file, false);
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return;
    builder.translate(doc->getElementById(neris::XString("everything").unicode_str()));
    doc->release();
  }
  simtest::ScratchFolder folder;
  NerisG4Builder builder;
};

/// The volume of that name; names are unique across the tests, whose volumes share one store.
G4LogicalVolume* Find(const std::string& name) {
  for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
    if (lv->GetName() == name) return lv;
  }
  return nullptr;
}

G4VPhysicalVolume* Daughter(const G4LogicalVolume* mother, const std::string& name) {
  for (std::size_t i = 0; i < mother->GetNoDaughters(); ++i) {
    if (mother->GetDaughter(i)->GetName() == name) return mother->GetDaughter(i);
  }
  return nullptr;
}

TEST(NerisG4Builder, MaterialsSolidsAndColours) {
  Built built(simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="200 200 200" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="BOXA" X_Y_Z="10 0 0" rot="0 0 90"/>
    <posXYZ volume="TRDA" X_Y_Z="-50 0 0"/>
  </composition>
  <box name="BOXA" X_Y_Z="2 4 6" material="Water"/>
  <trd name="TRDA" Xmp_Ymp_Z="2 4 2 4 10" inclination="0 0" material="Aluminum"/>
</section>)"));
  G4LogicalVolume* box = Find("BOXA");
  ASSERT_NE(box, nullptr);
  auto* solid = dynamic_cast<G4Box*>(box->GetSolid());
  ASSERT_NE(solid, nullptr);
  EXPECT_DOUBLE_EQ(solid->GetXHalfLength(), 10 * mm);
  EXPECT_DOUBLE_EQ(solid->GetYHalfLength(), 20 * mm);
  EXPECT_DOUBLE_EQ(solid->GetZHalfLength(), 30 * mm);
  // Water is a compound of two elements by atom count, 1 g/cm3: d = 17.
  EXPECT_EQ(box->GetMaterial()->GetName(), "Water");
  EXPECT_EQ(box->GetMaterial()->GetNumberOfElements(), 2u);
  const G4Colour colour = box->GetVisAttributes()->GetColour();
  EXPECT_DOUBLE_EQ(colour.GetRed(), 0.25);
  EXPECT_DOUBLE_EQ(colour.GetGreen(), 1 - 5.0 / 22);
  EXPECT_DOUBLE_EQ(colour.GetBlue(), 5.0 / 22);

  auto* trap = dynamic_cast<G4Trap*>(Find("TRDA")->GetSolid());
  ASSERT_NE(trap, nullptr);
  EXPECT_DOUBLE_EQ(trap->GetZHalfLength(), 50 * mm);
  EXPECT_DOUBLE_EQ(trap->GetTheta(), 0.0);

  // The placement takes the inverse of the 90 degree turn as its frame rotation: the box's
  // x axis lies along the mother's y axis.
  const G4VPhysicalVolume* placed = Daughter(built.builder.getWorldVolume(0), "BOXA");
  ASSERT_NE(placed, nullptr);
  EXPECT_NEAR((placed->GetRotation()->inverse() * G4ThreeVector(1, 0, 0)).y(), 1, 1e-12);
  EXPECT_DOUBLE_EQ(placed->GetTranslation().x(), 100 * mm);
  EXPECT_EQ(built.builder.getWorldVolume(1), nullptr);
}

TEST(NerisG4Builder, LayersGiveOneWorldEachWithTheMaterialOnTop) {
  Built built(simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="200 200 200" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="HOLD" X_Y_Z="0 0 0"/>
    <posXYZ volume="GHST" X_Y_Z="0 50 0" layer="2"/>
  </composition>
  <box name="HOLD" X_Y_Z="20 20 20" material="Air"/>
  <composition name="Hold" envelope="HOLD">
    <posXYZ volume="PLAT" X_Y_Z="0 0 0" layer="1"/>
  </composition>
  <box name="PLAT" X_Y_Z="1 1 1" material="Aluminum"/>
  <box name="GHST" X_Y_Z="10 10 10" material="Water"/>
</section>)"));
  const NerisG4Builder& b = built.builder;
  // World layers 0, 1, 2: index 0 is the highest layer.
  ASSERT_NE(b.getWorldVolume(2), nullptr);
  EXPECT_EQ(b.getWorldVolume(3), nullptr);
  EXPECT_EQ(b.getWorldVolume(0)->GetName(), "WRLD::2");
  EXPECT_EQ(b.getWorldVolume(2)->GetName(), "WRLD");
  EXPECT_EQ(b.getWorldVolume(0)->GetMaterial()->GetName(), "Air");
  EXPECT_EQ(b.getWorldVolume(1)->GetMaterial(), nullptr);
  EXPECT_EQ(b.getWorldVolume(2)->GetMaterial(), nullptr);
  // HOLD lives on layers 0 and 1 (made for its layer-1 daughter); only layer 1 keeps Air.
  ASSERT_NE(Find("HOLD::1"), nullptr);
  EXPECT_EQ(Find("HOLD")->GetMaterial(), nullptr);
  EXPECT_EQ(Find("HOLD::1")->GetMaterial()->GetName(), "Air");
  EXPECT_NE(Daughter(Find("HOLD::1"), "PLAT"), nullptr);
  EXPECT_NE(Daughter(b.getWorldVolume(1), "HOLD::1"), nullptr);
  EXPECT_NE(Daughter(b.getWorldVolume(0), "GHST"), nullptr);
}

TEST(NerisG4Builder, PhiCellsTurnTheirContentOtherDivisionsDoNot) {
  Built built(simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="RING" X_Y_Z="0 0 0"/>
    <posXYZ volume="BARL" X_Y_Z="0 0 100"/>
  </composition>
  <tubs name="RING" Rio_Z="5 50 10" profile="0 360" material="Air"/>
  <composition name="Ring" envelope="RING">
    <mposPhi volume="Cell" ncopy="6" Phi0="30" dPhi="60" divide="true"/>
  </composition>
  <composition name="Cell">
    <posXYZ volume="PAD" X_Y_Z="10 0 0"/>
  </composition>
  <box name="PAD" X_Y_Z="1 1 1" material="Aluminum"/>
  <tubs name="BARL" Rio_Z="5 50 40" profile="0 360" material="Air"/>
  <composition name="Barl" envelope="BARL">
    <mposZ volume="Slab" ncopy="4" Z0="-15" dZ="10" divide="true"/>
  </composition>
  <composition name="Slab">
    <posXYZ volume="DOT" X_Y_Z="20 0 0"/>
  </composition>
  <box name="DOT" X_Y_Z="1 1 1" material="Aluminum"/>
</section>)"));
  const G4VPhysicalVolume* pad = Daughter(Find("sd01"), "PAD");
  ASSERT_NE(pad, nullptr);
  EXPECT_NEAR(pad->GetTranslation().x(), 86.60254, 1e-4);
  EXPECT_NEAR(pad->GetTranslation().y(), 50.0, 1e-9);
  // A z division of a full tube keeps its content where the description puts it.
  const G4VPhysicalVolume* dot = Daughter(Find("zd01"), "DOT");
  ASSERT_NE(dot, nullptr);
  EXPECT_NEAR(dot->GetTranslation().x(), 200.0, 1e-9);
  EXPECT_NEAR(dot->GetTranslation().y(), 0.0, 1e-9);
  EXPECT_TRUE(dot->GetRotation() == nullptr || dot->GetRotation()->isIdentity());
}

TEST(NerisG4Builder, FieldRegionsAndTheirGrids) {
  simtest::ScratchFolder maps;
  std::string map;
  for (int i = 0; i < 2 * 3 * 4; ++i)
    map += "0 0 20\n";
  const std::string mapFile = maps.Write("field.map", map);
  Built built(simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="MAGA" X_Y_Z="0 0 0" region="Mapped"/>
    <posXYZ volume="MAGB" X_Y_Z="100 0 0" region="Flat"/>
  </composition>
  <tubs name="MAGA" Rio_Z="0 50 20" profile="0 360" material="Air"/>
  <box name="MAGB" X_Y_Z="10 10 10" material="Air"/>
</section>)",
                                   R"(
<region name="Mapped">
  <mappedBfield maxBfield="20" map="file://)" +
                                       mapFile + R"(" encoding="utf-8">
    <grid type="cylindrical">
      <samples n="2" axis="r" bounds="0 50"/>
      <samples n="3" axis="phi" bounds="0 3.14159265" unit_angle="rad"/>
      <samples n="4" axis="z" bounds="-10 10"/>
    </grid>
    <grid type="cylindrical">
      <samples n="2" axis="r" bounds="0 50"/>
      <samples n="3" axis="phi" bounds="0 -3.14159265" unit_angle="rad" sense="reverse"/>
      <samples n="4" axis="z" bounds="-10 10"/>
    </grid>
  </mappedBfield>
  <swim method="RungeKutta" maxArcStep="0.1" unit_angle="rad"/>
</region>
<region name="Flat">
  <noBfield/>
  <uniformBfield Bx_By_Bz="0 0 5"/>
</region>)"));
  G4FieldManager* mapped = Find("MAGA")->GetFieldManager();
  ASSERT_NE(mapped, nullptr);
  auto* field = dynamic_cast<const QuorlMappedMagField*>(mapped->GetDetectorField());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetMapSize(), 24u);
  const double inside[3] = {10 * cm, -10 * cm, 0};  // below the x axis: the second grid
  EXPECT_NEAR(field->GetMagField(inside, 0.001).z(), 2.0, 1e-12);  // 20 kG
  // rmin of a 0.1 GeV/c track in 20 kG is 1/6 m; the chord is the sagitta of 0.1 rad on it.
  NerisG4Builder::ChordSettings chord;
  ASSERT_TRUE(NerisG4Builder::GetChordSettings(mapped, chord));
  EXPECT_NEAR(chord.deltaChord, (1 - std::cos(0.05)) * 1000.0 / 6, 1e-9);
  EXPECT_NEAR(mapped->GetChordFinder()->GetDeltaChord(), chord.deltaChord, 1e-12);
  EXPECT_DOUBLE_EQ(chord.stepMinimum, 0.01);
  // noBfield is tested first: the region is field-free.
  G4FieldManager* flat = Find("MAGB")->GetFieldManager();
  ASSERT_NE(flat, nullptr);
  ASSERT_TRUE(NerisG4Builder::GetChordSettings(flat, chord));
  EXPECT_DOUBLE_EQ(chord.stepMinimum, 1e99);
}

TEST(NerisG4Builder, EveryCopyOfAVolumeWithItsOwnFieldReachesTheUpperLayer) {
  Built built(simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="HOLR" X_Y_Z="0 0 0"/>
    <posXYZ volume="GHSR" X_Y_Z="0 150 0" layer="1"/>
  </composition>
  <box name="HOLR" X_Y_Z="100 100 100" material="Air"/>
  <composition name="Holr" envelope="HOLR">
    <posXYZ volume="MAGR" X_Y_Z="-20 0 0" region="Field"/>
    <posXYZ volume="MAGR" X_Y_Z="20 0 0" region="Field"/>
  </composition>
  <box name="MAGR" X_Y_Z="10 10 10" material="Aluminum"/>
  <box name="GHSR" X_Y_Z="10 10 10" material="Water"/>
</section>)",
                                   R"(
<region name="Field"><uniformBfield Bx_By_Bz="0 0 5"/></region>)"));
  // The magnet's material moved up to its layer 1, which both copies must stand on.
  EXPECT_EQ(Find("MAGR")->GetMaterial(), nullptr);
  G4LogicalVolume* upper = Find("MAGR::1");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->GetMaterial()->GetName(), "Aluminum");
  G4LogicalVolume* holder = Find("HOLR::1");
  ASSERT_NE(holder, nullptr);
  std::vector<int> copies;
  for (std::size_t i = 0; i < holder->GetNoDaughters(); ++i) {
    const G4VPhysicalVolume* d = holder->GetDaughter(i);
    if (d->GetLogicalVolume() == upper) copies.push_back(d->GetCopyNo());
  }
  EXPECT_EQ(copies, (std::vector<int>{1, 2}));
}

/// A description whose walk must end the run with status 1 and a builder message. The walk
/// runs in a child process, ended as the program's entry ends it: a geometry left half built
/// must not meet the next case's.
void ExpectFatal(const std::string& sections, const std::string& regions,
                 const std::string& message) {
  EXPECT_EXIT(
      {
        try {
          Built built(simtest::Description(sections, regions));
        } catch (const mota::JFatalError& fatal) {
          std::cerr << fatal.what() << std::endl;
          std::exit(fatal.GetExitStatus());
        }
      },
      testing::ExitedWithCode(1), message);
}

TEST(NerisG4BuilderDeathTest, DescriptionErrorsEndTheProcess) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const std::string world = R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="BODY" X_Y_Z="0 0 0"/>
  </composition>)";
  ExpectFatal(world + R"(
  <eltu name="BODY" Rxy_Z="10 5 10" material="Air"/>
  <composition name="Body" envelope="BODY">
    <mposZ volume="Sl" ncopy="2" Z0="-2.5" dZ="5" divide="true"/>
  </composition>
  <composition name="Sl"><posXYZ volume="DOT" X_Y_Z="0 0 0"/></composition>
  <box name="DOT" X_Y_Z="1 1 1" material="Air"/>
</section>)",
              "", "NerisG4Builder::createDivision called for unsupported solid type!");
  ExpectFatal(world + R"(
  <pcon name="BODY" profile="0 360" material="Air">
    <polyplane Rio_Z="0 5 0"/>
    <polyplane Rio_Z="0 5 0"/>
    <polyplane Rio_Z="0 5 0"/>
  </pcon>
</section>)",
              "",
              "NerisG4Builder error: Please re-order the polyplanes of volume BODY so that the "
              "z-values are non-decreasing");
  const std::string magnet = R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="BODY" X_Y_Z="0 0 0" region="Mapped"/>
  </composition>
  <box name="BODY" X_Y_Z="10 10 10" material="Air"/>
</section>)";
  ExpectFatal(magnet, R"(
<region name="Mapped">
  <mappedBfield maxBfield="20" map="file:///dev/null">
    <grid type="cartesian">
      <samples n="20" axis="x" bounds="0 1"/><samples n="2" axis="y" bounds="0 1"/>
      <samples n="2" axis="z" bounds="0 1"/>
    </grid>
    <grid type="cartesian">
      <samples n="40" axis="x" bounds="0 1"/><samples n="2" axis="y" bounds="0 1"/>
      <samples n="2" axis="z" bounds="0 1"/>
    </grid>
  </mappedBfield>
</region>)",
              "mappedBfield in region Mapped combines incompatible grid elements.");
  ExpectFatal(magnet, R"(
<region name="Mapped">
  <mappedBfield maxBfield="20" map="file:///nonexistent/field.map" encoding="utf-8">
    <grid type="cartesian">
      <samples n="2" axis="x" bounds="0 1"/><samples n="2" axis="y" bounds="0 1"/>
      <samples n="2" axis="z" bounds="0 1"/>
    </grid>
  </mappedBfield>
</region>)",
              "open failed on input map file /nonexistent/field.map");
}

}  // namespace
