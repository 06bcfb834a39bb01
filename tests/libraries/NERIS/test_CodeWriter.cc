#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/CodeWriter.h>
#include <NERIS/NerisError.h>
#include <NERIS/XString.h>

#include "NerisTesting.h"

namespace neris {
namespace {

using testing::Document;
using ::testing::ElementsAre;
using testing::FixtureDir;
using ::testing::HasSubstr;
using testing::Read;
using testing::ScratchFolder;

std::string Attr(const xercesc::DOMElement* el, const char* name) {
  return XString(el->getAttribute(XString(name).unicode_str()));
}

/// Records every hook call as one line of text.
class Recorder : public CodeWriter {
 public:
  std::vector<std::string> calls;
  struct Copy {
    std::string volume, mother;
    double x, y, z;
    int rotation, layer, region;
    std::array<double, 3> angles;
  };
  std::vector<Copy> copies;

  int createMaterial(xercesc::DOMElement* el) override {
    int id = CodeWriter::createMaterial(el);
    calls.push_back("material " + fSubst.getName() + " " + std::to_string(id));
    return id;
  }
  int createSolid(xercesc::DOMElement* el, Refsys& ref) override {
    int id = CodeWriter::createSolid(el, ref);
    calls.push_back("solid " + Attr(el, "name") + " " + std::to_string(id) + " of " +
                    fSubst.getName() + " region " + std::to_string(ref.fRegionID));
    return id;
  }
  int createRegion(xercesc::DOMElement* el, Refsys& ref) override {
    int id = CodeWriter::createRegion(el, ref);
    calls.push_back("region " + Attr(el, "name") + " " + std::to_string(id) + " at z " +
                    std::to_string(static_cast<int>(ref.fMOrigin[2])));
    return id;
  }
  int createVolume(xercesc::DOMElement* el, Refsys& ref) override {
    int copy = CodeWriter::createVolume(el, ref);
    EXPECT_TRUE(fPendingPlacement);
    fPendingPlacement = false;
    std::string mother = ref.fMother ? Attr(ref.fMother, "name") : "";
    if (mother.empty() && ref.fMother) mother = "division " + Attr(ref.fMother, "NERISvolu");
    calls.push_back("place " + Attr(el, "name") + " copy " + std::to_string(copy) + " in " +
                    mother);
    copies.push_back({Attr(el, "name"), mother, ref.fOrigin[0], ref.fOrigin[1], ref.fOrigin[2],
                      ref.fRotation, ref.fRelativeLayer, ref.fRegionID, ref.getRotation()});
    return copy;
  }
  int createDivision(XString& name, Refsys& ref) override {
    int n = CodeWriter::createDivision(name, ref);
    std::ostringstream line;
    const std::string mother = Attr(ref.fMother, "name");
    line << "divide " << (mother.empty() ? XString(ref.fMother->getTagName()) : mother) << " into "
         << name << " " << n << " along " << ref.fPartition.axis << " offset "
         << ref.fPartition.offset << " step " << ref.fPartition.step << " from "
         << ref.fPartition.start;
    calls.push_back(line.str());
    return n;
  }
  void createGetFunctions(xercesc::DOMElement* el, const XString& ident) override {
    CodeWriter::createGetFunctions(el, ident);
    calls.push_back("get " + ident);
  }
  void createMapFunctions(xercesc::DOMElement* el, const XString& ident) override {
    CodeWriter::createMapFunctions(el, ident);
    calls.push_back("map");
  }
};

xercesc::DOMElement* Top(const Document& doc) {
  return doc->getElementById(XString("everything").unicode_str());
}

TEST(CodeWriter, WalksDepthFirstWithMaterialsAndRegionsBeforeTheirVolumes) {
  Document doc = Read(FixtureDir() + "/main.xml");
  ASSERT_TRUE(doc);
  Recorder walker;
  walker.translate(Top(doc));
  EXPECT_THAT(walker.calls,
              ElementsAre("material Nitrogen 2", "material Oxygen 3", "material Air 1",
                          "solid WRLD 1 of Air region 0", "region Solenoid 1 at z 10",
                          "solid CHMB 2 of Air region 1", "place CHMB copy 1 in WRLD",
                          "material Aluminum 4", "solid PLAT 3 of Aluminum region 1",
                          "place PLAT copy 1 in CHMB", "place PLAT copy 2 in CHMB",
                          "place PLAT copy 3 in CHMB", "place PLAT copy 4 in CHMB",
                          "place PLAT copy 5 in WRLD", "place PLAT copy 6 in WRLD",
                          // FR-4's new components: the mixture first, by falling fraction, then the
                          // elements; each made after its own components.
                          "material Silicon 8", "material SiliconDioxide 7", "material Boron 10",
                          "material BoricOxide 9", "material Glass 6", "material Carbon 12",
                          "material Hydrogen 13", "material EpoxyResin 11", "material FR-4 5",
                          "solid TUBE 4 of FR-4 region 0", "place TUBE copy 1 in WRLD",
                          "divide TUBE into sd01 4 along phi offset 0 step 90 from 0",
                          "divide mposPhi into zd01 2 along z offset 0 step 20 from -20",
                          "solid PIN 7 of Aluminum region 0", "place PIN copy 1 in division 6",
                          "get column", "get plane", "map"));
  // Identifiers written into the document by the walk.
  EXPECT_EQ(Attr(doc->getElementById(XString("PIN").unicode_str()), "NERISvolu"), "7");
  EXPECT_EQ(Attr(doc->getElementById(XString("Solenoid").unicode_str()), "NERISregion"), "1");
  // Copies and identifiers of PLAT (volume 3).
  const auto& plate = Refsys::fIdentifierTable.at(3);
  EXPECT_THAT(plate.at("copy counter"), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(plate.at("plane"), ElementsAre(10, 12, 14, 16));
  EXPECT_THAT(plate.at("column"), ElementsAre(1, 2));
  EXPECT_EQ(Refsys::fVolumes, 7);
}

TEST(CodeWriter, ComposesPlacementsIntoTheirMothersFrame) {
  Document doc = Read(FixtureDir() + "/main.xml");
  ASSERT_TRUE(doc);
  Recorder walker;
  walker.translate(Top(doc));
  struct Expected {
    double x, y, z, turn_deg;
    int rotation, layer;
  };
  // mposPhi at R = 100 mm every 90 degrees, turned with its azimuth; then the assembly
  // turned by 90 degrees about z at (50, 0, 0) cm, its plates at x = -5 and +5 cm.
  const Expected expected[] = {
      {10, 0, 0, 0, 0, 0},   {0, 10, 0, 90, 1, 0}, {-10, 0, 0, 180, 2, 0}, {0, -10, 0, -90, 3, 0},
      {50, -5, 0, 90, 4, 0}, {50, 5, 0, 90, 5, 0}, {-50, 0, 0, 0, 0, 1}};
  ASSERT_GE(walker.copies.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const auto& copy = walker.copies[i + 1];
    SCOPED_TRACE(i);
    EXPECT_NEAR(copy.x, expected[i].x, 1e-12);
    EXPECT_NEAR(copy.y, expected[i].y, 1e-12);
    EXPECT_NEAR(copy.z, expected[i].z, 1e-12);
    EXPECT_EQ(copy.rotation, expected[i].rotation);
    EXPECT_EQ(copy.layer, expected[i].layer);
    const double turn = copy.angles[2] * 180 / M_PI;
    EXPECT_NEAR(std::remainder(turn - expected[i].turn_deg, 360), 0, 1e-9);
    EXPECT_NEAR(copy.angles[0], 0, 1e-12);
    EXPECT_NEAR(copy.angles[1], 0, 1e-12);
  }
}

TEST(Refsys, AnglesRoundTripThroughTheMatrix) {
  const double cases[][3] = {{0.3, -0.4, 1.2}, {-2.0, 0.7, -0.1}, {0, M_PI / 2, 0.5}};
  for (const auto& angles : cases) {
    Refsys ref;
    ref.setRotation(angles[0], angles[1], angles[2]);
    Refsys back;
    auto got = ref.getRotation();
    back.setRotation(got[0], got[1], got[2]);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(back.fRmatrix[i][j], ref.fRmatrix[i][j], 1e-12);
    }
  }
  // Rz(90) Rx(90) takes the x axis to y and the y axis to z.
  Refsys ref;
  ref.setRotation(M_PI / 2, 0, M_PI / 2);
  EXPECT_NEAR(ref.fRmatrix[1][0], 1, 1e-15);
  EXPECT_NEAR(ref.fRmatrix[2][1], 1, 1e-15);
}

TEST(CodeWriter, DivisionOffsetsCountFromTheLowerEdgeOfTheMother) {
  ScratchFolder scratch;
  const std::string main = scratch.Write("main.xml", R"(<NERIS>
<materials><element name="Air" symbol="A" z="7" a="14" density="0.0012"/></materials>
<section name="S">
  <box name="WRLD" X_Y_Z="100 100 100" material="Air"/>
  <composition name="everything" envelope="WRLD"><posXYZ volume="Slab"/></composition>
  <box name="SLAB" X_Y_Z="10 0.4 6" material="Air"/>
  <composition name="Slab" envelope="SLAB">
    <mposY volume="SlabRow" ncopy="3" Y0="-0.1" dY="0.1" divide="true"/>
  </composition>
  <composition name="SlabRow">
    <mposX volume="PIN" ncopy="5" X0="-4" dX="2" divide="true"/>
  </composition>
  <tubs name="PIN" Rio_Z="0 0.01 1" profile="30 60" material="Air"/>
  <composition name="Pin" envelope="PIN">
    <mposPhi volume="DOT" ncopy="6" Phi0="45" dPhi="10" divide="true"/>
  </composition>
  <box name="DOT" X_Y_Z="0.001 0.001 0.001" material="Air"/>
</section></NERIS>)");
  Document doc = Read(main);
  ASSERT_TRUE(doc);
  Recorder walker;
  walker.translate(doc->getElementById(XString("everything").unicode_str()));
  std::vector<std::string> divisions;
  for (const auto& call : walker.calls) {
    if (call.rfind("divide", 0) == 0) divisions.push_back(call);
  }
  // y cells start at -0.15 of a box reaching down to -0.2; the x cells fill their cell from
  // its edge; the phi cells start 10 degrees after the tube's start at 30.
  EXPECT_THAT(divisions,
              ElementsAre("divide SLAB into yd01 3 along y offset 0.05 step 0.1 from -0.15",
                          "divide mposY into xd01 5 along x offset 0 step 2 from -5",
                          "divide PIN into sd01 6 along phi offset 10 step 10 from 40"));
}

struct Fault {
  const char* what;
  const char* body;  // placed in a section of a description whose world is WRLD
  int line;          // line of the fault in the file
  const char* message;
};

TEST(CodeWriter, FaultsNameTheirFileAndLine) {
  const Fault faults[] = {
      {"unknown element", "<bx name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>", 2,
       "unknown element <bx> in <section>"},
      {"unknown attribute", "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\" colour=\"red\"/>", 2,
       "<box> has no attribute colour"},
      {"missing attribute", "<box name=\"B\" material=\"Air\"/>", 2,
       "<box> needs the attribute X_Y_Z"},
      {"short list", "<box name=\"B\" X_Y_Z=\"1 1\" material=\"Air\"/>", 2,
       "X_Y_Z=\"1 1\" must be 3 numbers"},
      {"not a number", "<tubs name=\"B\" Rio_Z=\"0 1 x\" material=\"Air\"/>", 2,
       "must be 3 numbers"},
      {"not a finite number", "<tubs name=\"B\" Rio_Z=\"0 1 nan\" material=\"Air\"/>", 2,
       "must be 3 numbers"},
      {"no copies",
       "<composition name=\"C\">\n<mposX volume=\"WRLD\" ncopy=\"0\" X0=\"0\" "
       "dX=\"1\"/>\n</composition>",
       3, "ncopy=\"0\" must be from 1 to 100000"},
      {"blank count",
       "<composition name=\"C\">\n<mposX volume=\"WRLD\" ncopy=\" \" X0=\"0\" "
       "dX=\"1\"/>\n</composition>",
       3, "ncopy=\" \" is not an integer of at most 1e9"},
      {"integer too large",
       "<composition name=\"C\">\n<posXYZ volume=\"WRLD\" layer=\"99999999999\"/>\n</composition>",
       3, "is not an integer of at most 1e9"},
      {"unknown unit", "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\" unit_length=\"ft\"/>", 2,
       "unit_length \"ft\" is not one of mm, cm, m, in"},
      {"dangling material", "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Gold\"/>", 2,
       "material=\"Gold\" names nothing in the description"},
      {"dangling volume", "<composition name=\"C\">\n<posXYZ volume=\"NONE\"/></composition>", 3,
       "volume=\"NONE\" names nothing"},
      {"volume that is a material",
       "<composition name=\"C\">\n<posXYZ volume=\"Air\"/>\n</composition>", 3,
       "names a <element>, not a shape or a composition"},
      {"duplicate name", "<box name=\"WRLD\" X_Y_Z=\"1 1 1\" material=\"Air\"/>", 2,
       "the name WRLD is already used by <box>"},
      {"cycle",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n"
       "<composition name=\"Inner\" envelope=\"B\">\n<posXYZ volume=\"Outer\"/>\n</composition>\n"
       "<composition name=\"Outer\">\n<posXYZ volume=\"Inner\"/>\n</composition>",
       7, "cycle: "},
      {"dividing assembly placed plainly",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n"
       "<box name=\"E\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n<composition name=\"C\">\n"
       "<mposX volume=\"E\" ncopy=\"2\" X0=\"0\" dX=\"1\" divide=\"true\"/>\n</composition>\n"
       "<composition name=\"D\" envelope=\"B\">\n<posXYZ volume=\"C\"/>\n</composition>",
       8, "composition C divides its mother; only a dividing placement may place it"},
      {"one assembly dividing two divisions",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n"
       "<box name=\"E\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n<composition name=\"C\">\n"
       "<mposX volume=\"E\" ncopy=\"2\" X0=\"0\" dX=\"0.5\" divide=\"true\"/>\n</composition>\n"
       "<composition name=\"D\" envelope=\"B\">\n"
       "<mposY volume=\"C\" ncopy=\"2\" Y0=\"0\" dY=\"0.5\" divide=\"true\"/>\n</composition>\n"
       "<composition name=\"F\" envelope=\"E\">\n"
       "<mposY volume=\"C\" ncopy=\"2\" Y0=\"0\" dY=\"0.5\" divide=\"true\"/>\n</composition>",
       11, "composition C already divides the cells of another division"},
      {"division beside placements",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n<composition name=\"C\" "
       "envelope=\"B\">\n"
       "<mposX volume=\"B\" ncopy=\"2\" X0=\"0\" dX=\"0.5\" divide=\"true\"/>\n<posXYZ "
       "volume=\"B\"/>\n"
       "</composition>",
       3, "holds a placement that divides its mother; it must stand alone"},
      {"cells of no width",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n<composition name=\"C\" "
       "envelope=\"B\">\n"
       "<mposX volume=\"B\" ncopy=\"2\" X0=\"0\" dX=\"-1\" divide=\"true\"/>\n</composition>",
       4, "the cells of a division need a positive dX"},
      {"two fillings",
       "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n"
       "<composition name=\"C\" envelope=\"B\"/>\n<composition name=\"D\" envelope=\"B\"/>",
       4, "which composition C fills already"},
      {"text in an element", "<box name=\"B\" X_Y_Z=\"1 1 1\" material=\"Air\">12</box>", 2,
       "holds text"},
      {"identifier without value",
       "<composition name=\"C\">\n<posXYZ volume=\"WRLD\"><plane "
       "step=\"1\"/></posXYZ>\n</composition>",
       3, "identifier <plane> needs a value"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    ScratchFolder scratch;
    // The faulty text stands in its own file, from line 2 on.
    scratch.Write("part.xml",
                  std::string("<section name=\"S\">\n") + fault.body + "\n</section>\n");
    const std::string main = scratch.Write("main.xml", R"(<!DOCTYPE NERIS [
<!ENTITY p SYSTEM "part.xml"> ]>
<NERIS><materials><element name="Air" symbol="A" z="7" a="14" density="0.0012"/></materials>
<section name="W"><box name="WRLD" X_Y_Z="9 9 9" material="Air"/>
<composition name="everything" envelope="WRLD"/></section>&p;</NERIS>)");
    Document doc = Read(main);
    ASSERT_TRUE(doc);
    CodeWriter walker;
    try {
      walker.translate(doc->getElementById(XString("everything").unicode_str()));
      ADD_FAILURE() << "no error";
    } catch (const NerisError& e) {
      EXPECT_THAT(e.what(),
                  HasSubstr(scratch.path() + "/part.xml:" + std::to_string(fault.line) + ": "));
      EXPECT_THAT(e.what(), HasSubstr(fault.message));
    }
  }
}

TEST(CodeWriter, AMaterialThatContainsItselfIsACycle) {
  ScratchFolder scratch;
  const std::string main = scratch.Write("main.xml", R"(<NERIS><materials>
<element name="Air" symbol="A" z="7" a="14" density="0.0012"/>
<composite name="Loop" density="1"><addmaterial material="Loop2"><fractionmass fraction="1"/></addmaterial></composite>
<composite name="Loop2" density="1">
<addmaterial material="Loop"><fractionmass fraction="1"/></addmaterial></composite>
</materials><section name="W"><box name="WRLD" X_Y_Z="9 9 9" material="Air"/>
<composition name="everything" envelope="WRLD"/></section></NERIS>)");
  Document doc = Read(main);
  ASSERT_TRUE(doc);
  CodeWriter walker;
  try {
    walker.translate(doc->getElementById(XString("everything").unicode_str()));
    ADD_FAILURE() << "no error";
  } catch (const NerisError& e) {
    EXPECT_THAT(e.what(), HasSubstr(main + ":5: cycle: Loop > Loop2 > Loop"));
  }
}

}  // namespace
}  // namespace neris
