// The detector's own description, walked as the builders walk it.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/CodeWriter.h>
#include <NERIS/XString.h>

#include "NerisTesting.h"

namespace neris {
namespace {

using testing::Document;
using testing::Read;

std::string Attr(const xercesc::DOMElement* el, const char* name) {
  return XString(el->getAttribute(XString(name).unicode_str()));
}

/// Counts what the compiled geometry would make: materials, mixtures, one medium per shape
/// volume (numbered in creation order), divisions, polycone sections, placements.
class Census : public CodeWriter {
 public:
  int materials = 0, mixtures = 0, divisions = 0, sections = 0, placements = 0;
  std::vector<std::string> media;          // "VOLU Material", medium n at n - 1
  std::map<std::string, int> materialIds;  // name to identifier
  std::vector<std::string> materialOrder;  // creation order
  std::vector<std::string> divisionNames;
  std::map<std::string, int> regionOfVolume;

  int createMaterial(xercesc::DOMElement* el) override {
    int id = CodeWriter::createMaterial(el);
    (fSubst.isElement() ? materials : mixtures)++;
    materialIds[fSubst.getName()] = id;
    materialOrder.push_back(fSubst.getName());
    return id;
  }
  int createSolid(xercesc::DOMElement* el, Refsys& ref) override {
    int id = CodeWriter::createSolid(el, ref);
    media.push_back(Attr(el, "name") + " " + fSubst.getName());
    regionOfVolume[Attr(el, "name")] = ref.fRegionID;
    for (auto* child = el->getFirstElementChild(); child; child = child->getNextElementSibling()) {
      ++sections;
    }
    return id;
  }
  int createDivision(XString& name, Refsys& ref) override {
    divisionNames.push_back(name);
    ++divisions;
    return CodeWriter::createDivision(name, ref);
  }
  int createVolume(xercesc::DOMElement* el, Refsys& ref) override {
    ++placements;
    fPendingPlacement = false;
    return CodeWriter::createVolume(el, ref);
  }

  int Medium(const std::string& name) const {
    for (std::size_t i = 0; i < media.size(); ++i) {
      if (media[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
  }
};

class Detector : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
    ASSERT_TRUE(doc_);
    census_.translate(doc_->getElementById(XString("everything").unicode_str()));
  }
  Document doc_;
  Census census_;
};

TEST_F(Detector, UpstreamStretchIsBuiltInTheOrderOfTheCompiledGeometry) {
  // Media numbers of the world, the cave's beam line and the hall.
  EXPECT_EQ(census_.Medium("SITE Air"), 1);
  EXPECT_EQ(census_.Medium("SHLD Concrete"), 2);
  EXPECT_EQ(census_.Medium("PFTV Vacuum"), 4);
  EXPECT_EQ(census_.Medium("FCAP Kapton"), 9);
  EXPECT_EQ(census_.Medium("INSU BoronNitride"), 12);
  EXPECT_EQ(census_.Medium("ACBI SoftTungsten"), 18);
  EXPECT_EQ(census_.Medium("PCPB Lead"), 40);
  EXPECT_EQ(census_.Medium("MAG1 Air"), 47);
  EXPECT_EQ(census_.Medium("POL1 Iron"), 48);
  EXPECT_EQ(census_.Medium("GAP1 Iron"), 49);
  EXPECT_EQ(census_.Medium("MPO1 Iron"), 50);
  EXPECT_EQ(census_.Medium("MPI1 Vacuum"), 51);
  EXPECT_EQ(census_.Medium("GAP2 Air"), 97);
  EXPECT_EQ(census_.Medium("MPO2 Iron"), 98);
  EXPECT_EQ(census_.Medium("MPI2 Vacuum"), 99);
  EXPECT_EQ(census_.Medium("HALL Air"), 155);
  // The cave's sixteen divisions, the pin rows.
  ASSERT_GE(census_.divisionNames.size(), 16u);
  EXPECT_EQ(census_.divisionNames[0], "yd01");
  EXPECT_EQ(census_.divisionNames[15], "yd10");
  // Only the eight magnet volumes lie in a field region.
  std::vector<std::string> inField;
  for (const auto& [volume, region] : census_.regionOfVolume) {
    if (region != 0) inField.push_back(volume);
  }
  EXPECT_THAT(inField, ::testing::UnorderedElementsAre("MAG1", "POL1", "GAP1", "MPO1", "MPI1",
                                                       "GAP2", "MPO2", "MPI2"));
}

TEST_F(Detector, TargetAndStartCounterFollowTheHall) {
  EXPECT_EQ(census_.Medium("TARM Vacuum"), 156);
  EXPECT_EQ(census_.Medium("TGF1 StainlessSteel"), 159);
  EXPECT_EQ(census_.Medium("TGR1 FR-4"), 165);
  EXPECT_EQ(census_.Medium("CYLW HighDensityROHACELL"), 168);
  EXPECT_EQ(census_.Medium("TGI2 LiqHydrogen"), 174);
  EXPECT_EQ(census_.Medium("STCC SignalCables"), 184);
  EXPECT_EQ(census_.Medium("STRC Scintillator"), 186);
  EXPECT_EQ(census_.Medium("STIC CarbonFiber"), 187);
  EXPECT_EQ(census_.Medium("STWR Cellulose"), 192);
  EXPECT_EQ(census_.Medium("STAN Nylon"), 194);
  EXPECT_EQ(census_.Medium("STTD Tedlar"), 195);
  EXPECT_EQ(census_.Medium("STC1 CircuitBoards"), 202);
  EXPECT_EQ(census_.Medium("CAP2 Polyethylene"), 204);
  EXPECT_THAT(census_.divisionNames, ::testing::Contains("sd01"));
}

TEST_F(Detector, CentralChamberHas3522StrawsIn28Rings) {
  EXPECT_EQ(census_.Medium("CDC Air"), 205);
  EXPECT_EQ(census_.Medium("DCLS CDchamberGas"), 210);
  EXPECT_EQ(census_.Medium("STRA CDchamberGas"), 214);
  EXPECT_EQ(census_.Medium("STRW CDCStrawMaterial"), 215);
  EXPECT_EQ(census_.Medium("PHLD Noryl"), 221);
  EXPECT_EQ(census_.Medium("STLA CDchamberGas"), 224);
  EXPECT_EQ(census_.Medium("CDCI E-fiberGlass"), 227);
  EXPECT_EQ(census_.Medium("CSAM AluminumMesh"), 241);
  EXPECT_EQ(census_.Medium("CDCB SignalCables"), 242);

  // Straws per ring and the first copy number of each ring, per straw volume.
  const int straws[28] = {42,  42,  54,  54,  66,  66,  80,  80,  93,  93,  106, 106, 123, 123,
                          135, 135, 146, 146, 158, 158, 170, 170, 182, 182, 197, 197, 209, 209};
  const int firstCopy[28] = {1,    43,   85,   139,  1,   67,  133,  213, 293, 386,
                             479,  585,  193,  316,  439, 574, 691,  837, 983, 1141,
                             1299, 1469, 1639, 1821, 709, 906, 1103, 1312};
  std::map<int, int> count;
  std::map<int, int> first;
  int total = 0;
  for (const char* volume : {"STRM", "STLM"}) {
    const int id =
        std::stoi(Attr(doc_->getElementById(XString(volume).unicode_str()), "NERISvolu"));
    const auto& lists = Refsys::fIdentifierTable.at(id);
    const auto& rings = lists.at("ring");
    const auto& copies = lists.at("copy counter");
    ASSERT_EQ(rings.size(), copies.size());
    for (std::size_t k = 0; k < rings.size(); ++k) {
      if (count[rings[k]]++ == 0) first[rings[k]] = copies[k];
    }
    total += static_cast<int>(copies.size());
  }
  EXPECT_EQ(total, 3522);
  ASSERT_EQ(count.size(), 28u);
  for (int ring = 1; ring <= 28; ++ring) {
    EXPECT_EQ(count[ring], straws[ring - 1]) << "ring " << ring;
    EXPECT_EQ(first[ring], firstCopy[ring - 1]) << "ring " << ring;
  }
}

TEST_F(Detector, BarrelCalorimeterFollowsItsOwnOrder) {
  // Media of the barrel counted from BCAL's number 375 in the whole geometry.
  const int bcal = census_.Medium("BCAL Air");
  ASSERT_GT(bcal, 0);
  auto at = [&](const char* medium) { return census_.Medium(medium) - bcal + 375; };
  EXPECT_EQ(at("BCAM Air"), 376);
  EXPECT_EQ(at("BCL0 Aluminum"), 377);
  for (int layer = 1; layer <= 10; ++layer) {
    static const char* const kScint[] = {"BM01", "BM02", "BM03", "BM04", "BM05",
                                         "BM06", "BMF7", "BMF8", "BMF9", "BMFA"};
    EXPECT_EQ(at((std::string(kScint[layer - 1]) + " leadScint").c_str()), 380 + 4 * (layer - 1));
  }
  EXPECT_EQ(at("ROUT Air"), 419);
  EXPECT_EQ(at("HSFI Aluminum"), 428);
  EXPECT_EQ(at("SOF2 StainlessSteel"), 434);
  EXPECT_EQ(at("BCUA Plexiglas"), 438);
  EXPECT_EQ(at("BCU1 Plexiglas"), 447);
  EXPECT_EQ(at("ALPL Aluminum"), 448);
  EXPECT_EQ(at("BCSD SignalCables"), 450);
  // The fibres' mixture is numbered before its two new components.
  const int leadScint = census_.materialIds.at("leadScint");
  EXPECT_EQ(census_.materialIds.at("BCF-12"), leadScint + 1);
  EXPECT_EQ(census_.materialIds.at("BC600epoxy"), leadScint + 2);
}

TEST_F(Detector, MaterialsAreNumberedInOrderOfNeed) {
  const std::map<std::string, int> expected = {
      {"Air", 1},           {"Nitrogen", 2},  {"Oxygen", 3},  {"Argon", 4},         {"Hydrogen", 5},
      {"Concrete", 6},      {"Aluminum", 7},  {"Calcium", 8}, {"Silicon", 9},       {"Iron", 10},
      {"Vacuum", 11},       {"Kapton", 12},   {"Carbon", 13}, {"BoronNitride", 14}, {"Boron", 15},
      {"SoftTungsten", 16}, {"Tungsten", 17}, {"Copper", 18}, {"Lead", 19}};
  for (const auto& [name, id] : expected) {
    auto it = census_.materialIds.find(name);
    ASSERT_NE(it, census_.materialIds.end()) << name;
    EXPECT_EQ(it->second, id) << name;
  }
  // Components are made before what holds them.
  EXPECT_THAT(
      std::vector<std::string>(census_.materialOrder.begin(), census_.materialOrder.begin() + 5),
      ::testing::ElementsAre("Nitrogen", "Oxygen", "Argon", "Hydrogen", "Air"));
}

}  // namespace
}  // namespace neris
