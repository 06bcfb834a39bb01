// The compiled-in geometry as the ROOT-geometry material service builds it from the generated
// builder: what it holds, where points of the detector fall, the chamber wires in their straws,
// the checksum of the description, and material constants against the PDG's.
#include "ServicesTestKit.h"

#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoPcon.h>
#include <TGeoVolume.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

class RootGeometry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new DRootGeom;
    ::testing::internal::CaptureStdout();
    geometry_ = service_->GetGeometry();
    announcement_ = ::testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() { delete service_; }

  static bool IsDivision(const TGeoVolume* v) {
    static const std::regex kName("[xys]d[0-9a-f]{2}");
    return std::regex_match(v->GetName(), kName);
  }

  static DRootGeom* service_;
  static TGeoManager* geometry_;
  static std::string announcement_;
};
DRootGeom* RootGeometry::service_ = nullptr;
TGeoManager* RootGeometry::geometry_ = nullptr;
std::string RootGeometry::announcement_;

TEST_F(RootGeometry, HoldsTheWholeDescription) {
  EXPECT_EQ(announcement_.rfind("Created TGeoManager :", 0), 0u) << announcement_;
  EXPECT_EQ(geometry_, gGeoManager);
  EXPECT_TRUE(geometry_->IsClosed());
  EXPECT_STREQ(geometry_->GetTopVolume()->GetName(), "SITE");

  int materials = 0, mixtures = 0;
  std::set<unsigned> ids;
  for (TObject* object : *geometry_->GetListOfMaterials()) {
    (static_cast<TGeoMaterial*>(object)->IsMixture() ? mixtures : materials)++;
    ids.insert(object->GetUniqueID());
  }
  EXPECT_EQ(materials, 26);
  EXPECT_EQ(mixtures, 58);
  EXPECT_EQ(ids.size(), 84u);
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), 84u);

  // One medium per shape volume, numbered in creation order, named "VOLU Material".
  int number = 0, sensitive = 0, field = 0;
  for (TObject* object : *geometry_->GetListOfMedia()) {
    const auto* medium = static_cast<TGeoMedium*>(object);
    EXPECT_EQ(medium->GetId(), ++number);
    const std::string name = medium->GetName();
    EXPECT_EQ(name.substr(name.find(' ') + 1), medium->GetMaterial()->GetName()) << name;
    sensitive += medium->GetParam(0) == 1;
    if (medium->GetParam(1) == 2) {
      ++field;
      EXPECT_DOUBLE_EQ(medium->GetParam(2), 2.3) << name;
    }
  }
  EXPECT_EQ(number, 530);
  EXPECT_EQ(sensitive, 25);
  EXPECT_EQ(field, 8);

  int shapes = 0, divisions = 0, sections = 0, placements = 0;
  int identities = 0, translations = 0, rotated = 0;
  for (TObject* object : *geometry_->GetListOfVolumes()) {
    const auto* volume = static_cast<TGeoVolume*>(object);
    (IsDivision(volume) ? divisions : shapes)++;
    if (auto* pcon = dynamic_cast<const TGeoPcon*>(volume->GetShape())) {
      if (!IsDivision(volume)) sections += pcon->GetNz();
    }
    for (int i = 0; i < volume->GetNdaughters(); ++i) {
      const TGeoNode* node = volume->GetNode(i);
      if (IsDivision(node->GetVolume())) continue;
      ++placements;
      const TGeoMatrix* matrix = node->GetMatrix();
      identities += matrix == gGeoIdentity;
      translations += dynamic_cast<const TGeoTranslation*>(matrix) != nullptr;
      rotated += dynamic_cast<const TGeoCombiTrans*>(matrix) != nullptr;
    }
  }
  EXPECT_EQ(shapes, 530);
  EXPECT_EQ(divisions, 56);
  EXPECT_EQ(sections, 342);
  EXPECT_EQ(placements, 5680);
  EXPECT_EQ(identities, 200);
  EXPECT_EQ(translations, 1128);
  EXPECT_EQ(rotated, 4352);
}

// A material is made when a medium first needs it, and takes the next id before the components
// newly made for it, which are built first ("Air", id 1, after "Nitrogen" to "Hydrogen").
TEST_F(RootGeometry, MaterialsAreBuiltComponentsFirstUnderTheIdsTheirMediaNeed) {
  const std::pair<const char*, unsigned> kCreationOrder[] = {
      {"Nitrogen", 2},
      {"Oxygen", 3},
      {"Argon", 4},
      {"Hydrogen", 5},
      {"Air", 1},
      {"Aluminum", 7},
      {"Calcium", 8},
      {"Silicon", 9},
      {"Iron", 10},
      {"Concrete", 6},
      {"Vacuum", 11},
      {"Carbon", 13},
      {"Kapton", 12},
      {"Boron", 15},
      {"BoronNitride", 14},
      {"Tungsten", 17},
      {"Copper", 18},
      {"SoftTungsten", 16},
      {"Lead", 19},
      {"Manganese", 21},
      {"Chromium", 22},
      {"Nickel", 23},
      {"StainlessSteel", 20},
      {"SiliconDioxide", 26},
      {"BoricOxide", 27},
      {"Sodium", 29},
      {"SodiumOxide", 28},
      {"Potassium", 31},
      {"PotassiumOxide", 30},
      {"AluminumOxide", 32},
      {"IronOxide", 33},
      {"BorosilicateGlass", 25},
      {"EpoxyResin", 34},
      {"FR-4", 24},
      {"HighDensityROHACELL", 35},
      {"LiqHydrogen", 36},
      {"Chlorine", 39},
      {"PVC", 38},
      {"SignalCables", 37},
      {"Scintillator", 40},
      {"CarbonFiber", 41},
      {"Cellulose", 42},
      {"Nylon", 43},
      {"Fluorine", 45},
      {"Tedlar", 44},
      {"Polyethylene", 47},
      {"CircuitBoards", 46},
      {"CO2", 49},
      {"CDchamberGas", 48},
      {"CarbonFiberEpoxy", 50},
      {"Mylar", 52},
      {"CDCStrawMaterial", 51},
      {"Delrin", 53},
      {"Polystyrene", 55},
      {"PolyphenyleneOxide", 56},
      {"Noryl", 54},
      {"CalciumOxide", 59},
      {"Magnesium", 61},
      {"MagnesiumOxide", 60},
      {"E-glass", 58},
      {"E-fiberGlass", 57},
      {"MediumDensityROHACELL", 62},
      {"AluminizedMylar", 63},
      {"Plexiglas", 64},
      {"CDCHookupCables", 65},
      {"AluminumMesh", 66},
      {"FDchamberGas", 67},
      {"AluminizedMylarFilm", 68},
      {"CopperKapton", 69},
      {"FDCwirePlaneComposite", 70},
      {"Polypropylene", 71},
      {"FDAnodeBoard", 72},
      {"Titanium", 75},
      {"CalciumTitanate", 74},
      {"Silver", 76},
      {"HVcapacitorSolder", 73},
      {"Fluorinert", 77},
      {"Polyurethane", 78},
      {"Zinc", 80},
      {"Brass", 79},
      {"BCF-12", 82},
      {"BC600epoxy", 83},
      {"leadScint", 81},
      {"leadGlassF800", 84},
  };
  std::vector<std::pair<std::string, unsigned>> built;
  for (TObject* object : *geometry_->GetListOfMaterials())
    built.emplace_back(object->GetName(), object->GetUniqueID());
  ASSERT_EQ(built.size(), std::size(kCreationOrder));
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built[i].first, kCreationOrder[i].first) << "material " << i;
    EXPECT_EQ(built[i].second, kCreationOrder[i].second) << built[i].first;
  }
}

// The elements as the material service reads them: A (g/mole), Z, density (g/cm3) and, where the
// description gives one, the radiation length that the builder hands over unchanged. Mixtures
// list the A and Z of these elements only, with weights that add up to 1 within 1e-6.
TEST_F(RootGeometry, ElementsAndMixturesCarryTheDescriptionsConstants) {
  struct Element {
    const char* name;
    double A, Z, density, radlen;  // radlen 0: none given
  };
  const Element kElements[] = {
      {"Nitrogen", 14.0067, 7, 0.00116, 37.99},
      {"Oxygen", 15.9995, 8, 0.00133, 34.24},
      {"Argon", 39.948, 18, 0.00166, 19.55},
      {"Hydrogen", 1.00797, 1, 8.38e-05, 61.28},
      {"Aluminum", 26.9815, 13, 2.7, 24.01},
      {"Calcium", 40.08, 20, 1.55, 0},
      {"Silicon", 28.086, 14, 2.33, 21.82},
      {"Iron", 55.847, 26, 7.87, 13.84},
      {"Vacuum", 1, 1, 1e-25, 1},
      {"Carbon", 12.011, 6, 2.265, 42.7},
      {"Boron", 10.8, 5, 2.34, 0},
      {"Tungsten", 183.85, 74, 19.3, 6.76},
      {"Copper", 63.546, 29, 8.96, 12.86},
      {"Lead", 207.2, 82, 11.35, 6.37},
      {"Manganese", 54.983, 25, 7.43, 0},
      {"Chromium", 51.996, 24, 7.18, 0},
      {"Nickel", 58.7, 28, 8.876, 0},
      {"Sodium", 22.9898, 11, 0.969, 0},
      {"Potassium", 39.098, 19, 0.86, 0},
      {"LiqHydrogen", 1.00797, 1, 0.0708, 61.28},
      {"Chlorine", 35.453, 17, 1.56, 0},
      {"Fluorine", 18.9984, 9, 0.00158, 32.93},
      {"Magnesium", 24.305, 12, 1.735, 0},
      {"Titanium", 47.9, 22, 4.53, 16.17},
      {"Silver", 107.868, 47, 10.48, 0},
      {"Zinc", 65.38, 30, 7.112, 0},
  };
  std::set<std::pair<double, double>> element_AZ;
  for (const Element& e : kElements) {
    const TGeoMaterial* m = geometry_->GetMaterial(e.name);
    ASSERT_NE(m, nullptr) << e.name;
    EXPECT_FALSE(m->IsMixture()) << e.name;
    EXPECT_DOUBLE_EQ(m->GetA(), e.A) << e.name;
    EXPECT_DOUBLE_EQ(m->GetZ(), e.Z) << e.name;
    EXPECT_DOUBLE_EQ(m->GetDensity(), e.density) << e.name;
    // The description gives radiation lengths in g/cm2; ROOT's geometry computes its own, in
    // cm, from A, Z and the density, in place of any it is given.
    if (e.radlen > 0 && e.density > 1e-3) {
      EXPECT_NEAR(m->GetRadLen(), e.radlen / e.density, 0.035 * e.radlen / e.density) << e.name;
    }
    element_AZ.insert({e.A, e.Z});
  }

  for (TObject* object : *geometry_->GetListOfMaterials()) {
    const auto* m = dynamic_cast<const TGeoMixture*>(object);
    if (m == nullptr) continue;
    double sum = 0;
    for (int i = 0; i < m->GetNelements(); ++i) {
      EXPECT_EQ(element_AZ.count({m->GetAmixt()[i], m->GetZmixt()[i]}), 1u)
          << m->GetName() << " entry " << i;
      sum += m->GetWmixt()[i];
    }
    EXPECT_NEAR(sum, 1.0, 1.01e-6) << m->GetName();
  }

  // As in ROOT's geometry, an element added twice to a mixture (from two of its components)
  // adds its weight to one entry: a mixture of mixtures holds each element once, at the sum of
  // its components' weights times their fractions.
  const auto mixture = [&](const char* name) {
    const auto* m = dynamic_cast<const TGeoMixture*>(geometry_->GetMaterial(name));
    EXPECT_NE(m, nullptr) << name;
    return m;
  };
  const auto weight = [](const TGeoMixture* m, double a, double z) {
    double w = 0;
    for (int i = 0; i < m->GetNelements(); ++i) {
      if (m->GetAmixt()[i] == a && m->GetZmixt()[i] == z) w += m->GetWmixt()[i];
    }
    return w;
  };
  for (TObject* object : *geometry_->GetListOfMaterials()) {
    const auto* m = dynamic_cast<const TGeoMixture*>(object);
    if (m == nullptr) continue;
    std::set<std::pair<double, double>> seen;
    for (int i = 0; i < m->GetNelements(); ++i) {
      EXPECT_TRUE(seen.insert({m->GetAmixt()[i], m->GetZmixt()[i]}).second)
          << m->GetName() << " holds A " << m->GetAmixt()[i] << " Z " << m->GetZmixt()[i]
          << " twice";
    }
  }
  const TGeoMixture* fr4 = mixture("FR-4");
  const TGeoMixture* epoxy = mixture("EpoxyResin");
  const TGeoMixture* glass = mixture("BorosilicateGlass");
  ASSERT_TRUE(fr4 && epoxy && glass);
  EXPECT_EQ(fr4->GetNelements(), 9);
  for (int i = 0; i < fr4->GetNelements(); ++i) {
    const double a = fr4->GetAmixt()[i], z = fr4->GetZmixt()[i];
    EXPECT_NEAR(fr4->GetWmixt()[i], 0.3 * weight(epoxy, a, z) + 0.7 * weight(glass, a, z), 1e-6)
        << "FR-4, Z " << z;
  }
  EXPECT_NEAR(weight(fr4, 12.011, 6), 0.228092, 1e-6);  // carbon, of the epoxy only
  const auto entries = [&](const char* name) {
    const TGeoMixture* m = mixture(name);
    return m ? std::vector<double>(m->GetWmixt(), m->GetWmixt() + m->GetNelements())
             : std::vector<double>{};
  };
  EXPECT_EQ(entries("CarbonFiber"), std::vector<double>{1});
  EXPECT_DOUBLE_EQ(geometry_->GetMaterial("CarbonFiber")->GetDensity(), 2.265);
  EXPECT_EQ(entries("HighDensityROHACELL"), entries("MediumDensityROHACELL"));
  const std::vector<double> solder = entries("HVcapacitorSolder");
  EXPECT_NEAR(std::accumulate(solder.begin(), solder.end(), 0.0), 0.999999, 1e-9);
}

// Copy numbers count the placements of each volume, 1, 2, 3 ... over all its mothers, such as a
// pin placed once in each of several division cells.
TEST_F(RootGeometry, CopyNumbersCountEachVolumesPlacementsFromOne) {
  std::map<std::string, std::vector<int>> copies;
  for (TObject* object : *geometry_->GetListOfVolumes()) {
    const auto* volume = static_cast<TGeoVolume*>(object);
    for (int i = 0; i < volume->GetNdaughters(); ++i) {
      const TGeoNode* node = volume->GetNode(i);
      if (IsDivision(node->GetVolume())) continue;
      copies[node->GetVolume()->GetName()].push_back(node->GetNumber());
    }
  }
  int largest = 0;
  for (auto& [name, numbers] : copies) {
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      ASSERT_EQ(numbers[k], static_cast<int>(k) + 1) << name;
    }
    largest = std::max(largest, numbers.back());
  }
  EXPECT_EQ(copies.at("PIN1").size(), 17u);
  EXPECT_EQ(copies.at("FTOF").size(), 2u);
  EXPECT_EQ(largest, 2002);
}

TEST_F(RootGeometry, PlacesTheShieldFirstAndUsesTheIdentityForPlainPlacements) {
  const TGeoVolume* site = geometry_->GetTopVolume();
  ASSERT_EQ(site->GetNdaughters(), 2);
  const TGeoNode* shield = site->GetNode(0);
  EXPECT_STREQ(shield->GetName(), "SHLD_1");
  const double* t = shield->GetMatrix()->GetTranslation();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[2], -1829);
  // HALL places its detector with an offset; the target liquid sits in its vessel unmoved.
  const TGeoNode* lih2 = service_->FindNode(DVector3(0, 0, 63.816));
  ASSERT_NE(lih2, nullptr);
  EXPECT_STREQ(lih2->GetName(), "LIH2_1");
  EXPECT_EQ(lih2->GetMatrix(), gGeoIdentity);
}

TEST_F(RootGeometry, PointsFallInTheVolumesTheDrawingsGive) {
  struct Case {
    double x, y, z;
    const char* volume;
    int copy;  // 0: any copy
  };
  const Case cases[] = {
      {0, 0, 63.816, "LIH2", 0},
      {10.7218, 0, 92.56, "WIRE", 0},
      {20, 0, 177.4379, "FDX1", 0},
      {66.0673, 1.08112, 212, "BM01", 0},
      {20, 3, 607.563, "FTOC", 2},
      {5, 0, 647.906, "FCBI", 0},
      {-34.3, 0, -847.96, "PSF2", 63},
      {0.8, -52.25, 211.9676, "FDRL", 0},
      // the beam line, the target's window and the gas beside a wire
      {0, 0, -2390, "BPTI", 0},
      {0, 0, -2429, "PFTV", 0},
      {0, 0, 83.669, "DWIT", 0},
      {11.2218, 0, 92.56, "STRA", 0},
      // the forward chambers, their gaps and supports
      {2, 0, 177.4379, "FDW1", 0},
      {30, 0, 200, "FDC", 0},
      {0, -52.25, 211.9676, "FDC", 0},
      {59.5, 0, 176.6906, "FDCB", 1},
      {30.4157, -52.5814, 176.6906, "FDMU", 2},
      // the wall and the calorimeters downstream; the steel tube FCBI holds air of FCAL
      {0, 0, 607.563, "FTOF", 1},
      {20, 3, 610.143, "FTOH", 1},
      {0, 0, 647.906, "FCAL", 0},
      {8, 0, 647.906, "LGBL", 3},
      {0, -8, 647.906, "LGBL", 1},
      {0, 0, 1034.3, "CCAL", 0},
      {3, 1, 1034.3, "LTBL", 3},
      // the pair spectrometer and the hall's beam line
      {-48.3, 0, -813.69, "PSCO", 1},
      {0, 0, -700, "IHPI", 0},
      {0, 0, -105.43, "CBXM", 0},
  };
  for (const Case& c : cases) {
    std::string path;
    const TGeoNode* node = service_->FindNode(DVector3(c.x, c.y, c.z), &path);
    ASSERT_NE(node, nullptr) << c.volume;
    EXPECT_STREQ(node->GetVolume()->GetName(), c.volume) << path;
    if (c.copy) {
      EXPECT_EQ(node->GetNumber(), c.copy) << path;
    }
  }
  EXPECT_EQ(service_->FindNode(DVector3(0, 0, 1e5)), nullptr);
}

// One description, two readers: the wires that DGeometry computes from the description lie in
// their own straws of the geometry built from it, at the middle and 50 cm up- and downstream.
// Straws are numbered in the walk's order, ring by ring, axial (STRM) and stereo (STLM) apart.
TEST_F(RootGeometry, EveryWireLiesInItsStraw) {
  mota::JGeometryXML jgeom(services_test::DetectorURL(), 1);
  const DGeometry geom(&jgeom, static_cast<mota::JCalibration*>(nullptr), 1);
  std::vector<std::vector<DCDCWire*>> rings;
  ASSERT_TRUE(geom.GetCDCWires(rings));
  std::map<std::string, int> copies;
  int checked = 0;
  for (const auto& ring : rings) {
    for (const DCDCWire* wire : ring) {
      const std::string straw = wire->stereo == 0 ? "STRM" : "STLM";
      const std::string node = "/" + straw + "_" + std::to_string(++copies[straw]) + "/";
      for (double dz : {-50.0, 0.0, 50.0}) {
        std::string path;
        service_->FindNode(wire->origin + (dz / wire->udir.Z()) * wire->udir, &path);
        EXPECT_NE((path + "/").find(node), std::string::npos)
            << "ring " << wire->ring << " straw " << wire->straw << " dz " << dz << ": " << path;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3522);
  for (auto& ring : rings) {
    for (auto* wire : ring)
      delete wire;
  }
}

/// The checksum line of a header written by the generator.
std::string WrittenChecksum(const std::string& header) {
  std::ifstream in(header);
  const std::regex kLine(R"re(return "([0-9a-f]{32})";)re");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, kLine)) return match[1];
  }
  return "";
}

std::string Slurp(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GeometryChecksum, FollowsEveryNumberOfTheDescription) {
  EXPECT_TRUE(std::regex_match(md5geom(), std::regex("[0-9a-f]{32}"))) << md5geom();

  services_test::TempDir dir;
  const auto copy = dir.path() / "detector";
  std::filesystem::copy(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector", copy);
  auto write = [&](const char* header) {
    const std::string out = (dir.path() / header).string();
    const std::string command =
        std::string(NERISROOT_WRITER) + " " + (copy / "main.xml").string() + " " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  };
  const std::string original = write("original.h");
  EXPECT_EQ(WrittenChecksum(original), md5geom());  // the same bytes wherever they stand

  // One number: the length of the axial straws' gas, 146 cm.
  const auto chamber = copy / "CentralDC.xml";
  std::string text = Slurp(chamber.string());
  const std::string from = "Rio_Z=\"0.001 0.776 146\"";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "Rio_Z=\"0.001 0.776 146.2\"");
  std::ofstream(chamber) << text;
  const std::string changed = write("changed.h");
  EXPECT_NE(WrittenChecksum(changed), WrittenChecksum(original));
  const std::string before = Slurp(original), after = Slurp(changed);
  EXPECT_NE(before.find("{\"STRA\", kTube, 214, {0.001, 0.776, 73}}"), std::string::npos);
  EXPECT_NE(after.find("{\"STRA\", kTube, 214, {0.001, 0.776, 73.1}}"), std::string::npos);
}

/// Runs the writer on `main`, writing `header`; its exit status and what it said.
int RunWriter(const std::string& main, const std::string& header, std::string& said) {
  const std::string log = header + ".log";
  const std::string command =
      std::string(NERISROOT_WRITER) + " " + main + " " + header + " 2>" + log;
  const int status = std::system(command.c_str());
  said = Slurp(log);
  return status;
}

// The small description of the walker's tests, in mm with a field in tesla, read into the
// builder's units; its division along z is one the geometry cannot make, and is refused.
TEST(GeometryWriter, TakesTheDescriptionsUnitsAndRefusesWhatItCannotBuild) {
  services_test::TempDir dir;
  const auto copy = dir.path() / "neris";
  std::filesystem::copy(std::string(VEXMOOR_TEST_DATA_DIR) + "/neris", copy,
                        std::filesystem::copy_options::recursive);
  std::string said;
  const std::string header = (dir.path() / "nerisroot.h").string();
  EXPECT_NE(RunWriter((copy / "main.xml").string(), header, said), 0);
  EXPECT_NE(said.find("main.xml:"), std::string::npos) << said;
  EXPECT_NE(said.find("not a tubs along z"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(header));

  const auto main = copy / "main.xml";
  std::string text = Slurp(main.string());
  const std::string division = R"(<mposZ volume="PIN" ncopy="2" Z0="-10" dZ="20" divide="true"/>)";
  ASSERT_NE(text.find(division), std::string::npos);
  text.replace(text.find(division), division.size(), R"(<posXYZ volume="PIN"/>)");
  std::ofstream(main) << text;
  ASSERT_EQ(RunWriter(main.string(), header, said), 0) << said;
  const std::string written = Slurp(header);
  for (const char* row : {
           R"({"CHMB", kBox, 2, {20, 20, 20}})",    // 400 mm full lengths
           R"({"PLAT Aluminum", 3, )",              // inside the 2 T region: a field medium
           R"(, 0, 2, 20, 1, -1, -1, 0.001, -1})",  // of 20 kG
           R"({"PIN Aluminum", 5, )",
           R"({3, "sd01", 2, 4, 0, 90})",  // tube cells of 90 degrees from 0
       }) {
    EXPECT_NE(written.find(row), std::string::npos) << row << "\n" << written;
  }
}

// Radiation lengths from A, Z and density (PDG: X0 in g/cm2 over the density), and the
// electron density of a mixture from its entries.
TEST_F(RootGeometry, MaterialConstantsAgreeWithThePdg) {
  const struct {
    const char* material;
    double X0_cm;
  } kPdg[] = {{"Aluminum", 8.897},
              {"Iron", 1.757},
              {"Lead", 0.5612},
              {"Scintillator", 42.54},
              {"LiqHydrogen", 890.4}};
  for (const auto& c : kPdg) {
    double rhoZ_overA = 0, logI = 0, X0 = 0;
    ASSERT_EQ(service_->FindMat(c.material, rhoZ_overA, logI, X0), NOERROR) << c.material;
    EXPECT_NEAR(X0, c.X0_cm, 0.03 * c.X0_cm) << c.material;
  }

  double rhoZ_overA = 0, rhoZ_overA_logI = 0, X0 = 0;
  ASSERT_EQ(service_->FindMat("Scintillator", rhoZ_overA, rhoZ_overA_logI, X0), NOERROR);
  EXPECT_NEAR(rhoZ_overA, 1.032 * (0.913734 * 6 / 12.011 + 0.0862662 / 1.00797), 1e-5);
  // ln I averaged over the elements weighted by w Z: carbon 79 eV, hydrogen 19 eV.
  const double wz_c = 0.913734 * 6, wz_h = 0.0862662;
  EXPECT_NEAR(rhoZ_overA_logI / rhoZ_overA,
              (wz_c * std::log(79e-9) + wz_h * std::log(19e-9)) / (wz_c + wz_h), 1e-6);

  // In the target: liquid hydrogen.
  ASSERT_EQ(service_->FindMatLL(DVector3(0, 0, 63.816), rhoZ_overA, rhoZ_overA_logI, X0), NOERROR);
  EXPECT_NEAR(rhoZ_overA, 0.0708 / 1.00797, 1e-6);
  EXPECT_NEAR(rhoZ_overA_logI / rhoZ_overA, std::log(19e-9), 1e-9);
  EXPECT_NEAR(X0, 890.4, 0.03 * 890.4);
}

TEST_F(RootGeometry, LookUpsOutsideTheGeometryAreRecognisable) {
  double rhoZ_overA = 1, rhoZ_overA_logI = 1, X0 = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(service_->FindMatLL(DVector3(0, 0, 1e5), rhoZ_overA, rhoZ_overA_logI, X0), NOERROR);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("100000"), std::string::npos);
  EXPECT_EQ(X0, 0);
  EXPECT_TRUE(std::isnan(rhoZ_overA));
  EXPECT_TRUE(std::isnan(rhoZ_overA_logI));

  X0 = 7;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(service_->FindMat("Unobtainium", rhoZ_overA, rhoZ_overA_logI, X0),
            RESOURCE_UNAVAILABLE);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(X0, 7);
}

// Locating writes the manager's state: threads that share the service get the answers one
// thread alone gets.
TEST_F(RootGeometry, ThreadsSharingTheServiceGetTheSameAnswers) {
  std::vector<DVector3> points;
  for (int i = 0; i < 400; ++i)
    points.emplace_back(0.13 * i * std::cos(0.7 * i), 0.13 * i * std::sin(0.7 * i), 0.5 * i);
  auto answers = [&]() {
    std::vector<double> X0(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      double rhoZA, rhoZA_logI;
      service_->FindMatLL(points[i], rhoZA, rhoZA_logI, X0[i]);
    }
    return X0;
  };
  const std::vector<double> alone = answers();
  std::vector<std::vector<double>> shared(4);
  std::vector<std::thread> threads;
  for (auto& result : shared)
    threads.emplace_back([&result, &answers]() { result = answers(); });
  for (auto& t : threads)
    t.join();
  for (const auto& result : shared)
    EXPECT_EQ(result, alone);
}

}  // namespace
