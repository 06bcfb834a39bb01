// The detector's own description, walked as the builders walk it.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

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
  int createRegion(xercesc::DOMElement* el, Refsys& ref) override {
    int id = CodeWriter::createRegion(el, ref);
    regionNames[id] = Attr(el, "name");
    return id;
  }
  std::map<int, std::string> regionNames;

  int createDivision(XString& name, Refsys& ref) override {
    divisionNames.push_back(name);
    ++divisions;
    return CodeWriter::createDivision(name, ref);
  }
  int rotations = 0, identities = 0, translations = 0, rotatedAtOrigin = 0;
  int createRotation(Refsys& ref) override {
    int id = CodeWriter::createRotation(ref);
    if (id > 0) ++rotations;
    return id;
  }
  struct Placed {
    double x, y, z;
    int rotation;
  };
  std::map<std::pair<std::string, int>, Placed> placed;  // (volume, copy)

  int createVolume(xercesc::DOMElement* el, Refsys& ref) override {
    ++placements;
    const bool atOrigin = ref.fOrigin[0] == 0 && ref.fOrigin[1] == 0 && ref.fOrigin[2] == 0;
    if (ref.fRotated) {
      rotatedAtOrigin += atOrigin;
    } else {
      (atOrigin ? identities : translations)++;
    }
    fPendingPlacement = false;
    const int copy = CodeWriter::createVolume(el, ref);
    placed[{Attr(el, "name"), copy}] = {ref.fOrigin[0], ref.fOrigin[1], ref.fOrigin[2],
                                        ref.fRotation};
    return copy;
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
  /// The identifier lists the walk recorded for a volume.
  const std::map<std::string, std::vector<int>>& Lists(const char* volume) const {
    const int id =
        std::stoi(Attr(doc_->getElementById(XString(volume).unicode_str()), "NERISvolu"));
    return Refsys::fIdentifierTable.at(id);
  }
  std::size_t Copies(const char* volume) const { return Lists(volume).at("copy counter").size(); }

  Document doc_;
  Census census_;
};

TEST_F(Detector, CountsWhatTheCompiledGeometryBuilds) {
  EXPECT_EQ(census_.materials, 26);
  EXPECT_EQ(census_.mixtures, 58);
  EXPECT_EQ(census_.media.size(), 530u);
  EXPECT_EQ(census_.divisions, 56);
  EXPECT_EQ(census_.sections, 342);
  EXPECT_EQ(census_.placements, 5680);
  EXPECT_EQ(census_.rotations, 4352);
  EXPECT_EQ(census_.identities, 200);
  EXPECT_EQ(census_.translations, 1128);
  EXPECT_EQ(census_.rotatedAtOrigin, 47);
  std::vector<int> ids;
  for (const auto& [name, id] : census_.materialIds)
    ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 84);
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(Detector, PlacementsCarryTheRotationsAndResiduesOfTheCompiledGeometry) {
  struct Expected {
    const char* volume;
    int copy;
    double x, y, z;
    int rotation;  // the number N of "rotN", 0 for none
  };
  // Turned copies keep the residues of a computed zero (sin 180 degrees times the radius);
  // values agree to the six significant digits that the compiled geometry stores.
  const Expected expected[] = {
      {"SHLD", 1, 0, 0, -1829, 0},
      {"STRM", 1, 10.7218, 0, 0, 0},
      {"FMT3", 2, -61.53, 7.53525e-15, -97.9512, 3628},
      {"FDRL", 3, -9.59817e-15, -52.25, -58.4324, 3675},
      {"BCUA", 1, 86.0028, 4.22505, -202.761, 4258},
      {"PSF2", 63, 0, 0, 0, 0},
      {"PSF2", 148, 0, 0, 0, 0},
      {"FTOF", 1, 150, -350, 107.563, 4340},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.volume) + " copy " + std::to_string(e.copy));
    const auto it = census_.placed.find({e.volume, e.copy});
    ASSERT_NE(it, census_.placed.end());
    for (auto [got, want] :
         {std::pair{it->second.x, e.x}, {it->second.y, e.y}, {it->second.z, e.z}}) {
      EXPECT_NEAR(got, want, std::max(5e-6 * std::fabs(want), 1e-19));  // six digits
    }
    EXPECT_EQ(it->second.rotation, e.rotation);
  }
}

TEST_F(Detector, ForwardChambersFillFourPackagesAndTheirGaps) {
  EXPECT_EQ(census_.Medium("FDC Air"), 243);
  EXPECT_EQ(census_.Medium("FDGU Aluminum"), 257);
  EXPECT_EQ(census_.Medium("FDM1 FDchamberGas"), 259);
  EXPECT_EQ(census_.Medium("FDA1 FDchamberGas"), 264);
  EXPECT_EQ(census_.Medium("FDX1 FDCwirePlaneComposite"), 265);
  EXPECT_EQ(census_.Medium("FDPP Polypropylene"), 281);
  EXPECT_EQ(census_.Medium("FDBC HVcapacitorSolder"), 286);
  EXPECT_EQ(census_.Medium("FDCP CircuitBoards"), 291);
  EXPECT_EQ(census_.Medium("FDA2 FDchamberGas"), 297);
  EXPECT_EQ(census_.Medium("FDA4 FDchamberGas"), 315);
  EXPECT_EQ(census_.Medium("FFM2 Fluorinert"), 337);
  EXPECT_EQ(census_.Medium("FDT3 Polyurethane"), 338);
  EXPECT_EQ(census_.Medium("FDMU Air"), 341);
  EXPECT_EQ(census_.Medium("FDMB Brass"), 353);
  EXPECT_EQ(census_.Medium("FMG3 FR-4"), 360);
  EXPECT_EQ(census_.Medium("FCBS Aluminum"), 361);
  EXPECT_EQ(census_.Medium("FDQ1 SignalCables"), 371);
  EXPECT_EQ(census_.Medium("FDQ4 SignalCables"), 374);
  EXPECT_EQ(census_.materialIds.at("HVcapacitorSolder"), 73);
  EXPECT_EQ(census_.materialIds.at("Silver"), 76);
  const std::pair<const char*, std::size_t> counts[] = {
      {"FBA2", 16},  {"FBA1", 16}, {"FBA3", 8},   {"FBA4", 16}, {"FBA5", 16},
      {"FBA6", 16},  {"FBA7", 32}, {"FDXN", 224}, {"FDGU", 6},  {"FAB1", 144},
      {"FAB2", 144}, {"FDCB", 72}, {"FCB1", 72},  {"FDCL", 24}, {"FCL2", 24},
      {"FDCM", 24},  {"FCM1", 24}, {"FCBS", 16},  {"FDMU", 2},  {"FDMM", 6},
      {"FDMB", 12},  {"FDC1", 6},  {"FDSF", 4},   {"FDCG", 16}, {"FDRV", 3}};
  for (const auto& [volume, n] : counts)
    EXPECT_EQ(Copies(volume), n) << volume;
}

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
  // The eight magnet volumes lie in the uniform field of the sweeping magnets, the solenoid
  // and the pair-spectrometer magnet in their computed fields.
  std::map<std::string, std::vector<std::string>> inField;
  for (const auto& [volume, region] : census_.regionOfVolume) {
    if (region != 0) inField[census_.regionNames.at(region)].push_back(volume);
  }
  EXPECT_THAT(inField["SweepField"],
              ::testing::UnorderedElementsAre("MAG1", "POL1", "GAP1", "MPO1", "MPI1", "GAP2",
                                              "MPO2", "MPI2"));
  EXPECT_THAT(inField["SolenoidField"], ::testing::Contains("LASS"));
  EXPECT_THAT(inField["SolenoidField"], ::testing::Contains("STRA"));
  EXPECT_THAT(inField["PairSpectrometerField"], ::testing::Contains("PCI2"));
  EXPECT_THAT(inField["PairSpectrometerField"], ::testing::Not(::testing::Contains("PFO3")));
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
    const auto& lists = Lists(volume);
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
  auto at = [&](const char* medium) { return census_.Medium(medium); };
  EXPECT_EQ(at("BCAL Air"), 375);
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
  EXPECT_EQ(census_.materialIds.at("leadScint"), 81);
  EXPECT_EQ(census_.materialIds.at("BCF-12"), 82);
  EXPECT_EQ(census_.materialIds.at("BC600epoxy"), 83);
  EXPECT_THAT(std::vector<std::string>(census_.divisionNames.end() - 22 - 11,
                                       census_.divisionNames.end() - 22),
              ::testing::ElementsAre("sd08", "sd09", "sd0a", "sd0b", "sd0c", "sd0d", "sd0e", "sd0f",
                                     "sd10", "sd11", "sd12"));
}

TEST_F(Detector, WallAndCalorimetersDownstreamAreDividedIntoBarsAndBlocks) {
  auto at = [&](const char* medium) { return census_.Medium(medium); };
  EXPECT_EQ(at("FTOF Air"), 451);
  EXPECT_EQ(at("FTOC Scintillator"), 453);
  EXPECT_EQ(at("FTOH Scintillator"), 457);
  EXPECT_EQ(at("FCAL Air"), 461);
  EXPECT_EQ(at("LGBL leadGlassF800"), 463);
  EXPECT_EQ(at("FCBI StainlessSteel"), 467);
  EXPECT_EQ(at("LTBL leadGlassF800"), 470);
  EXPECT_EQ(at("LTDT Air"), 473);
  const std::vector<std::string>& names = census_.divisionNames;
  auto from = std::find(names.begin(), names.end(), "yd11");
  ASSERT_NE(from, names.end());
  EXPECT_THAT(std::vector<std::string>(from, names.end()),
              ::testing::ElementsAre("yd11", "yd12", "yd13", "yd14", "yd15", "yd16", "yd17", "xd01",
                                     "yd18", "xd02", "yd19", "xd03", "yd1a", "xd04", "yd1b", "xd05",
                                     "yd1c", "xd06", "yd1d", "xd07", "yd1e", "xd08"));
}

/// The elements named `tag` whose attribute `key` is `value`.
std::vector<xercesc::DOMElement*> Select(xercesc::DOMDocument* doc, const char* tag,
                                         const char* key, const std::string& value) {
  std::vector<xercesc::DOMElement*> out;
  auto* list = doc->getElementsByTagName(XString(tag).unicode_str());
  for (XMLSize_t i = 0; i < list->getLength(); ++i) {
    auto* el = static_cast<xercesc::DOMElement*>(list->item(i));
    if (Attr(el, key) == value) out.push_back(el);
  }
  return out;
}

std::vector<double> Numbers(const xercesc::DOMElement* el, const char* name) {
  std::istringstream in(Attr(el, name));
  std::vector<double> values;
  for (double v; in >> v;)
    values.push_back(v);
  return values;
}

/// The placement `volume` inside composition `mother`.
const xercesc::DOMElement* PlacementIn(xercesc::DOMDocument* doc, const std::string& mother,
                                       const std::string& volume) {
  for (auto* composition : Select(doc, "composition", "name", mother)) {
    for (auto* el = composition->getFirstElementChild(); el; el = el->getNextElementSibling()) {
      if (Attr(el, "volume") == volume) return el;
    }
  }
  return nullptr;
}

TEST_F(Detector, AnswersTheReconstructionsQueries) {
  xercesc::DOMDocument* doc = doc_.get();
  // Time-of-flight bar centres across the plane: rows of 6 from -123, narrow rows, short rows.
  const std::vector<std::pair<std::string, std::vector<double>>> rows = {
      {"forwardTOF_bottom1",
       {-123, -117, -111, -105, -99, -93, -87, -81, -75, -69, -63, -57, -51, -45, -39, -33, -27,
        -21, -15}},
      {"forwardTOF_bottom2", {-10.5, -7.5}},
      {"forwardTOF_north", {-3, 3}},
      {"forwardTOF_top2", {7.5, 10.5}},
      {"forwardTOF_top1",
       {15, 21, 27, 33, 39, 45, 51, 57, 63, 69, 75, 81, 87, 93, 99, 105, 111, 117, 123}},
      {"forwardTOF_south", {-3, 3}}};
  for (const auto& [section, centres] : rows) {
    const auto* placement = PlacementIn(doc, "forwardTOF", section);
    const auto* mpos =
        PlacementIn(doc, section,
                    section == "forwardTOF_north" || section == "forwardTOF_south" ? "FTOH"
                    : centres.size() == 2                                          ? "FTOX"
                                                                                   : "FTOC");
    ASSERT_TRUE(placement && mpos) << section;
    ASSERT_EQ(std::stoul(Attr(mpos, "ncopy")), centres.size()) << section;
    const double y = Numbers(placement, "X_Y_Z")[1];
    for (std::size_t k = 0; k < centres.size(); ++k) {
      EXPECT_DOUBLE_EQ(y + std::stod(Attr(mpos, "Y0")) + k * std::stod(Attr(mpos, "dY")),
                       centres[k])
          << section << " bar " << k;
    }
  }
  // The two planes: vertical bars (plane 1) at 607.563, horizontal (plane 0) at 610.143.
  const auto wall = Select(doc, "posXYZ", "volume", "ForwardTOF");
  ASSERT_EQ(wall.size(), 1u);
  const double face = Numbers(wall[0], "X_Y_Z")[2];
  std::map<std::string, double> plane;
  for (auto* el : Select(doc, "posXYZ", "volume", "forwardTOF")) {
    plane[Attr(el->getFirstElementChild(), "value")] = face + Numbers(el, "X_Y_Z")[2];
  }
  EXPECT_NEAR(plane["1"], 607.563, 1e-9);
  EXPECT_NEAR(plane["0"], 610.143, 1e-9);

  // The central chamber's wires begin 75 upstream of the straws' centre plane at 92.56.
  const double wiresBegin = Numbers(Select(doc, "posXYZ", "volume", "CentralDC")[0], "X_Y_Z")[2] +
                            Numbers(Select(doc, "posXYZ", "volume", "centralDC")[0], "X_Y_Z")[2] +
                            Numbers(Select(doc, "posXYZ", "volume", "CDPU")[0], "X_Y_Z")[2] +
                            0.5 * Numbers(Select(doc, "tubs", "name", "CDPU")[0], "Rio_Z")[2];
  EXPECT_NEAR(wiresBegin, 92.56 - 75, 1e-9);

  // The centre of the liquid target.
  const double targetZ = Numbers(PlacementIn(doc, "Detector", "Target"), "X_Y_Z")[2] +
                         Numbers(PlacementIn(doc, "Target", "targetVessel"), "X_Y_Z")[2] +
                         Numbers(PlacementIn(doc, "targetVessel", "LIH2"), "X_Y_Z").at(2);
  EXPECT_NEAR(targetZ, 63.816, 1e-9);
}

TEST(DetectorFiles, TheBarrelSectionHoldsOneAzimuthalRepeat) {
  // Read with entity references kept, as the reconstruction's reader sees the files.
  Document doc = Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml", true);
  ASSERT_TRUE(doc);
  std::vector<std::string> phi0;
  for (auto* node = doc->getDocumentElement()->getFirstChild(); node;
       node = node->getNextSibling()) {
    if (node->getNodeType() != xercesc::DOMNode::ENTITY_REFERENCE_NODE) continue;
    if (XString(node->getNodeName()) != "BarrelEMcal_s") continue;
    for (auto* section = node->getFirstChild(); section; section = section->getNextSibling()) {
      if (XString(section->getNodeName()) != "section") continue;
      for (auto* c = section->getFirstChild(); c; c = c->getNextSibling()) {
        if (XString(c->getNodeName()) != "composition") continue;
        for (auto* p = c->getFirstChild(); p; p = p->getNextSibling()) {
          if (XString(p->getNodeName()) == "mposPhi") {
            phi0.push_back(Attr(static_cast<xercesc::DOMElement*>(p), "Phi0"));
          }
        }
      }
    }
  }
  EXPECT_THAT(phi0, ::testing::ElementsAre("0"));
}

TEST_F(Detector, PairSpectrometerEndsTheWalk) {
  auto at = [&](const char* medium) { return census_.Medium(medium); };
  EXPECT_EQ(at("MAG3 Air"), 474);
  EXPECT_EQ(at("PSF2 Scintillator"), 496);
  EXPECT_EQ(at("PSF1 Scintillator"), 497);
  EXPECT_EQ(at("PSCO Scintillator"), 500);
  EXPECT_EQ(at("DET6 Air"), 512);
  EXPECT_EQ(at("CBH2 Vacuum"), 530);
  EXPECT_EQ(census_.media.back(), "CBH2 Vacuum");
  EXPECT_EQ(Copies("PSF2"), 210u);
  EXPECT_EQ(Copies("PSF1"), 80u);
  EXPECT_EQ(Copies("PSCO"), 16u);
}

TEST_F(Detector, EveryCopyCarriesTheIdentifiersOfItsVolume) {
  // A block of the forward calorimeter is labelled by its row and its column: the row comes
  // from the division whose cells the columns divide.
  const auto& blocks = Lists("LGBL");
  EXPECT_EQ(blocks.at("row").size(), 4u);
  EXPECT_EQ(blocks.at("column").size(), 4u);
  // No volume has more or fewer identifier values than copies.
  for (const auto& [volume, lists] : Refsys::fIdentifierTable) {
    const std::size_t copies = lists.at("copy counter").size();
    for (const auto& [name, values] : lists) {
      EXPECT_EQ(values.size(), copies) << "volume " << volume << " identifier " << name;
    }
  }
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
