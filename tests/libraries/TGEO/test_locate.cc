// Points located in a small hand-built geometry: a phi division, box divisions (one nested)
// and a volume with many daughters, checked against values worked out by hand.
#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoPcon.h>
#include <TGeoVolume.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr double kDegree = M_PI / 180;

/// Rotation by `angle` degrees about z, in GEANT3 angles.
TGeoRotation* TurnAboutZ(const char* name, double angle) {
  return new TGeoRotation(name, 90, angle, 90, angle + 90, 0, 0);
}

/// WRLD (box 100) holds
///   DRUM: tube 10..30, dz 20 at z = 50, divided in phi into 6 cells sd01 of 60 degrees from 0;
///         each cell holds PAD (box 2) at radius 20 on its own axis;
///   TRAY: box (40, 10, 5) at (0, -50, -50), 6 cells xd01 of 10 cm from x = -40 (to +20);
///   SHLF: box (10, 20, 5) at (50, -50, -50), 4 cells yd01 of 10 cm from y = -20, each cut
///         into 2 cells xd02 of 10 cm from x = -10;
///   RACK: box (40, 40, 10) at (0, 50, -50) with 100 rods ROD (tube 0..1, dz 10) on a 6 cm grid
///         from -27, copy 1 + 10 i + j at (-27 + 6 i, -27 + 6 j), and 4 bars BAR (box 3, 0.5, 1)
///         turned by 30 degrees at (35, -20 + 13 k, 0).
class Located : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<TGeoManager>("test", "hand-built geometry");
    auto* iron = new TGeoMaterial("Iron", 55.845, 26, 7.874);
    iron->SetUniqueID(2);
    auto* air = new TGeoMixture("Air", 2, 0.0012);
    air->SetUniqueID(1);
    air->AddElement(14.007, 7, 0.76);
    air->AddElement(15.999, 8, 0.24);
    auto* medAir = new TGeoMedium("WRLD Air", 1, 1, 0, 0, 0, 0, -1, -1, 0.001, -1);
    auto* medIron = new TGeoMedium("DRUM Iron", 2, 2, 0, 0, 0, 0, -1, -1, 0.001, -1);

    TGeoVolume* world = gGeoManager->MakeBox("WRLD", medAir, 100, 100, 100);
    gGeoManager->SetTopVolume(world);

    TGeoVolume* drum = gGeoManager->MakeTube("DRUM", medIron, 10, 30, 20);
    world->AddNode(drum, 1, new TGeoTranslation(0, 0, 50));
    TGeoVolume* sectors = drum->Divide("sd01", 2, 6, 0, 60, 0, "");
    TGeoVolume* pad = gGeoManager->MakeBox("PAD", medAir, 2, 2, 2);
    sectors->AddNode(pad, 1, new TGeoTranslation(20, 0, 0));

    TGeoVolume* tray = gGeoManager->MakeBox("TRAY", medIron, 40, 10, 5);
    world->AddNode(tray, 1, new TGeoTranslation(0, -50, -50));
    tray->Divide("xd01", 1, 6, -40, 10, 0, "");

    TGeoVolume* shelf = gGeoManager->MakeBox("SHLF", medIron, 10, 20, 5);
    world->AddNode(shelf, 1, new TGeoTranslation(50, -50, -50));
    TGeoVolume* rows = shelf->Divide("yd01", 2, 4, -20, 10, 0, "");
    rows->Divide("xd02", 1, 2, -10, 10, 0, "");

    TGeoVolume* rack = gGeoManager->MakeBox("RACK", medAir, 40, 40, 10);
    world->AddNode(rack, 1, new TGeoTranslation(0, 50, -50));
    TGeoVolume* rod = gGeoManager->MakeTube("ROD", medIron, 0, 1, 10);
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j)
        rack->AddNode(rod, 1 + 10 * i + j, new TGeoTranslation(-27 + 6 * i, -27 + 6 * j, 0));
    }
    TGeoVolume* bar = gGeoManager->MakeBox("BAR", medIron, 3, 0.5, 1);
    for (int k = 0; k < 4; ++k) {
      rack->AddNode(bar, k + 1,
                    new TGeoCombiTrans(35, -20 + 13 * k, 0,
                                       TurnAboutZ(("rot" + std::to_string(k + 1)).c_str(), 30)));
    }
    gGeoManager->CloseGeometry("d");
  }

  /// Name and copy number of the node at a global point, e.g. "PAD_1".
  std::string At(double x, double y, double z) {
    TGeoNode* node = gGeoManager->FindNode(x, y, z);
    return node ? node->GetName() : "outside";
  }

  std::unique_ptr<TGeoManager> manager_;
};

TEST_F(Located, PhiCellsAreIndexedByAzimuthAndTurnedToIt) {
  auto polar = [&](double r, double phi, double z) {
    return At(r * std::cos(phi * kDegree), r * std::sin(phi * kDegree), z);
  };
  EXPECT_EQ(polar(20, 90, 50), "PAD_1");  // centre of cell 2 (60..120)
  EXPECT_EQ(gGeoManager->GetPath(), std::string("/WRLD_1/DRUM_1/sd01_2/PAD_1"));
  EXPECT_EQ(gGeoManager->GetLevel(), 3);
  // 10 degrees off the cell's axis: (19.70, 3.47) in the cell, beyond PAD's 2 cm.
  EXPECT_EQ(polar(20, 100, 50), "sd01_2");
  EXPECT_EQ(polar(20, 331, 51.9), "PAD_1");
  EXPECT_EQ(gGeoManager->GetPath(), std::string("/WRLD_1/DRUM_1/sd01_6/PAD_1"));
  EXPECT_EQ(polar(20, 1, 50), "sd01_1");
  EXPECT_EQ(polar(5, 90, 50), "WRLD_1");  // in the drum's hole
}

TEST_F(Located, BoxCellsAreIndexedByCoordinate) {
  EXPECT_EQ(At(-12, -50, -50), "xd01_3");  // floor((-12 + 40) / 10) = 2
  EXPECT_EQ(At(-39.5, -41, -46), "xd01_1");
  EXPECT_EQ(At(25, -50, -50), "TRAY_1");  // beyond the last cell at x = 20
  EXPECT_EQ(At(53, -35, -50), "xd02_2");  // row floor(35 / 10) = 3, column floor(13 / 10) = 1
  EXPECT_EQ(gGeoManager->GetPath(), std::string("/WRLD_1/SHLF_1/yd01_4/xd02_2"));
  EXPECT_EQ(At(41, -69, -54), "xd02_1");
  EXPECT_EQ(gGeoManager->GetPath(), std::string("/WRLD_1/SHLF_1/yd01_1/xd02_1"));
}

/// The rack's closed form: a rod when within 1 cm of a grid axis, a bar when within the box
/// turned by 30 degrees, else the rack itself.
std::string RackTruth(double x, double y, double z) {
  const double u = x;
  const double v = y - 50;
  const double w = z + 50;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      const double dx = u - (-27 + 6 * i);
      const double dy = v - (-27 + 6 * j);
      if (dx * dx + dy * dy <= 1) return "ROD_" + std::to_string(1 + 10 * i + j);
    }
  }
  const double c = std::cos(30 * kDegree);
  const double s = std::sin(30 * kDegree);
  for (int k = 0; k < 4; ++k) {
    const double dx = u - 35;
    const double dy = v - (-20 + 13 * k);
    const double along = c * dx + s * dy;
    const double across = -s * dx + c * dy;
    if (std::abs(along) <= 3 && std::abs(across) <= 0.5 && std::abs(w) <= 1) {
      return "BAR_" + std::to_string(k + 1);
    }
  }
  return "RACK_1";
}

TEST_F(Located, ManyDaughtersAgreeWithTheirClosedForm) {
  std::mt19937 random(20261228);
  std::uniform_real_distribution<double> across(-40, 40);
  std::uniform_real_distribution<double> high(-10, 10);
  int rods = 0;
  int bars = 0;
  for (int n = 0; n < 20000; ++n) {
    const double x = across(random);
    const double y = 50 + across(random);
    const double z = -50 + (n % 2 ? high(random) : high(random) / 10);
    const std::string truth = RackTruth(x, y, z);
    ASSERT_EQ(At(x, y, z), truth) << "at (" << x << ", " << y << ", " << z << ")";
    rods += truth.rfind("ROD", 0) == 0;
    bars += truth.rfind("BAR", 0) == 0;
  }
  EXPECT_GT(rods, 500);  // the sample reaches both kinds of daughter
  EXPECT_GT(bars, 50);
  // Hand values: on the surface of rod 1 + 10 * 4 + 7, and a bar's far end along its axis.
  EXPECT_EQ(At(-3 + 1, 50 + 15, -45), "ROD_48");
  EXPECT_EQ(At(35 + 2.9 * std::cos(30 * kDegree), 50 + 6 + 2.9 * std::sin(30 * kDegree), -50),
            "BAR_3");
}

TEST_F(Located, OutsideTheTopThereIsNoNode) {
  EXPECT_EQ(gGeoManager->FindNode(0, 0, 100.5), nullptr);
  EXPECT_TRUE(gGeoManager->IsOutside());
  EXPECT_EQ(gGeoManager->FindNode(0, 0, std::nan("")), nullptr);  // not a point: nowhere
  EXPECT_EQ(gGeoManager->GetCurrentNode(), nullptr);
  EXPECT_EQ(At(0, 0, 0), "WRLD_1");
  EXPECT_FALSE(gGeoManager->IsOutside());
  EXPECT_EQ(gGeoManager->GetCurrentVolume(), gGeoManager->GetTopVolume());
}

TEST_F(Located, MaterialsAreReachedFromTheNode) {
  TGeoNode* node = gGeoManager->FindNode(20, 0, 50);  // in the drum's first cell
  ASSERT_NE(node, nullptr);
  TGeoMaterial* cellMaterial = node->GetVolume()->GetMaterial();
  ASSERT_NE(cellMaterial, nullptr);
  EXPECT_STREQ(cellMaterial->GetName(), "Iron");  // cells take the divided volume's medium
  EXPECT_DOUBLE_EQ(cellMaterial->GetDensity(), 7.874);
  EXPECT_FALSE(cellMaterial->IsMixture());

  auto* air = dynamic_cast<TGeoMixture*>(gGeoManager->GetMaterial("Air"));
  ASSERT_NE(air, nullptr);
  ASSERT_EQ(air->GetNelements(), 2);
  EXPECT_DOUBLE_EQ(air->GetZmixt()[1], 8);
  EXPECT_DOUBLE_EQ(air->GetWmixt()[0], 0.76);
  EXPECT_NEAR(air->GetZ(), 0.76 * 7 + 0.24 * 8, 1e-12);
  EXPECT_NEAR(air->GetA(), 0.76 * 14.007 + 0.24 * 15.999, 1e-12);
  EXPECT_EQ(gGeoManager->GetMedium("DRUM Iron")->GetMaterial(), gGeoManager->GetMaterial("Iron"));
  EXPECT_EQ(gGeoManager->GetVolume("xd02")->GetNdaughters(), 0);
  EXPECT_EQ(gGeoManager->GetVolume("yd01")->GetNdaughters(), 2);
}

TEST_F(Located, WrongBuildsAreRefused) {
  TGeoVolume* drum = gGeoManager->GetVolume("DRUM");
  EXPECT_THROW(drum->AddNode(gGeoManager->GetVolume("PAD"), 2, nullptr), std::logic_error);
  TGeoVolume* cone = gGeoManager->MakePcon("CONE", drum->GetMedium(), 0, 360, 2);
  EXPECT_THROW(cone->Divide("sd02", 2, 4, 0, 90), std::invalid_argument);
  TGeoVolume* box = gGeoManager->MakeBox("BOXZ", drum->GetMedium(), 1, 1, 1);
  EXPECT_THROW(box->Divide("zd01", 3, 4, -1, 0.5), std::invalid_argument);
  EXPECT_THROW(box->Divide("xd03", 1, 4, -1, 0), std::invalid_argument);
}

// What ROOT's geometry does, which its callers may rely on and no more.
TEST_F(Located, BehavesAsRootsGeometry) {
  // A medium of an unknown material is made, without a material.
  const auto* none = new TGeoMedium("NONE Void", 3, 99, 0, 0, 0, 0, -1, -1, 0.001, -1);
  EXPECT_EQ(none->GetMaterial(), nullptr);
  // Its 20 parameters: the eight given, then zeros.
  const auto* iron = new TGeoMedium("Iron2", 4, 2, 1, 2, 3, 4, 5, 6, 7, 8);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(iron->GetParam(i), i < 8 ? i + 1 : 0) << i;
  // A mixture takes any number of elements, and one of the same A and Z joins its entry.
  auto* pair = new TGeoMixture("Pair", 1, 1);
  pair->AddElement(1, 1, 0.25);
  pair->AddElement(12, 6, 0.5);
  pair->AddElement(1, 1, 0.25);
  ASSERT_EQ(pair->GetNelements(), 2);
  EXPECT_EQ(pair->GetWmixt()[0], 0.5);
  // A combined transformation refers to its rotation; the base of the transformations is
  // abstract.
  TGeoRotation* turn = TurnAboutZ("turn", 30);
  const auto* moved = new TGeoCombiTrans(1, 2, 3, turn);  // the manager's
  EXPECT_EQ(moved->GetRotation(), turn);
  EXPECT_EQ(moved->GetRotationMatrix(), turn->GetRotationMatrix());
  static_assert(std::is_abstract_v<TGeoMatrix>);
  // The cells of a division are offset nodes, named when they are made; a copy number set
  // later does not rename a node.
  TGeoNode* cell = gGeoManager->GetVolume("DRUM")->GetNode(2);
  const auto* offset = dynamic_cast<const TGeoNodeOffset*>(cell);
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->GetIndex(), 2);
  EXPECT_EQ(offset->GetOffset(), 120);
  cell->SetNumber(7);
  EXPECT_STREQ(cell->GetName(), "sd01_3");
  EXPECT_EQ(cell->GetNumber(), 7);
  cell->SetNumber(3);
}

// Radiation lengths: computed from A, Z and the density unless given negative, against the
// Particle Data Group's values (cm); interaction lengths 35 g/cm2 A^1/3 over the density.
TEST(Materials, LengthsAreComputedUnlessGivenNegative) {
  const struct {
    const char* name;
    double a, z, density, given, X0_cm;
  } kCases[] = {{"Lead", 207.2, 82, 11.35, 0, 0.5612},
                {"Iron", 55.845, 26, 7.874, 6.76, 1.757},  // a positive length is ignored
                {"Aluminium", 26.9815, 13, 2.699, 0, 8.897},
                {"Carbon", 12.011, 6, 2.21, 0, 19.32},
                {"Given", 12.011, 6, 2.21, -3.5, 3.5},  // a negative one is kept
                {"Vacuum", 0, 0, 0, 0, 1e30}};
  for (const auto& c : kCases) {
    const TGeoMaterial material(c.name, c.a, c.z, c.density, c.given);
    EXPECT_NEAR(material.GetRadLen(), c.X0_cm, 0.01 * c.X0_cm) << c.name;
  }
  TGeoMaterial lead("Lead", 207.2, 82, 11.35);
  EXPECT_NEAR(lead.GetIntLen(), 35 * std::cbrt(207.2) / 11.35, 1e-9);
  lead.SetRadLen(-1, -2);
  EXPECT_EQ(lead.GetRadLen(), 1);
  EXPECT_EQ(lead.GetIntLen(), 2);
  lead.SetRadLen(1, 2);
  EXPECT_NEAR(lead.GetRadLen(), 0.5612, 0.01 * 0.5612);
  // A mixture's lengths combine its elements' by weight: water, 36.08 cm.
  TGeoMixture water("Water", 2, 1.0);
  water.AddElement(1.00794, 1, 0.111894);
  water.AddElement(15.9994, 8, 0.888106);
  EXPECT_NEAR(water.GetRadLen(), 36.08, 0.01 * 36.08);
}

/// Direction (theta, phi in degrees) of a unit vector.
void Angles(const double* v, double& theta, double& phi) {
  theta = std::acos(v[2]) / kDegree;
  phi = std::atan2(v[1], v[0]) / kDegree;
}

/// A ring of 72 straws (radius 0.8, half-length 75) at radius 20 in a gas tube, each tilted by
/// a stereo angle of 6 degrees towards the azimuthal direction; a point is in straw k when its
/// distance from the straw's axis is at most 0.8 and its distance along it at most 75.
TEST(StereoStraws, AgreeWithTheDistanceFromTheirAxes) {
  TGeoManager manager("straws", "stereo ring");
  auto* gas = new TGeoMaterial("Gas", 39.95, 18, 0.0018);
  gas->SetUniqueID(1);
  auto* medium = new TGeoMedium("CHMB Gas", 1, 1, 0, 0, 0, 0, -1, -1, 0.001, -1);
  TGeoVolume* chamber = manager.MakeTube("CHMB", medium, 10, 30, 80);
  manager.SetTopVolume(chamber);
  TGeoVolume* straw = manager.MakeTube("STRW", medium, 0, 0.8, 75);
  constexpr int kStraws = 72;
  constexpr double kRadius = 20;
  const double stereo = 6 * kDegree;
  struct Axis {
    double centre[3];
    double direction[3];
  };
  std::vector<Axis> axes;
  for (int k = 0; k < kStraws; ++k) {
    const double phi = (k + 0.5) * 2 * M_PI / kStraws;
    const double z[3] = {-std::sin(stereo) * std::sin(phi), std::sin(stereo) * std::cos(phi),
                         std::cos(stereo)};
    const double x[3] = {std::cos(phi), std::sin(phi), 0};
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                         z[0] * x[1] - z[1] * x[0]};
    double angles[6];
    Angles(x, angles[0], angles[1]);
    Angles(y, angles[2], angles[3]);
    Angles(z, angles[4], angles[5]);
    auto* rot =
        new TGeoRotation("", angles[0], angles[1], angles[2], angles[3], angles[4], angles[5]);
    const double centre[3] = {kRadius * x[0], kRadius * x[1], 0};
    chamber->AddNode(straw, k + 1, new TGeoCombiTrans(centre[0], centre[1], centre[2], rot));
    axes.push_back({{centre[0], centre[1], centre[2]}, {z[0], z[1], z[2]}});
  }
  manager.CloseGeometry();

  std::mt19937 random(6);
  std::uniform_real_distribution<double> unit(-1, 1);
  int inStraws = 0;
  for (int n = 0; n < 20000; ++n) {
    const double r = kRadius + 8 * unit(random);
    const double phi = M_PI * unit(random);
    const double p[3] = {r * std::cos(phi), r * std::sin(phi), 78 * unit(random)};
    std::string truth = "CHMB_1";
    for (int k = 0; k < kStraws; ++k) {
      const Axis& a = axes[k];
      const double d[3] = {p[0] - a.centre[0], p[1] - a.centre[1], p[2] - a.centre[2]};
      const double along = d[0] * a.direction[0] + d[1] * a.direction[1] + d[2] * a.direction[2];
      const double across2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
      if (std::abs(along) <= 75 && across2 <= 0.8 * 0.8) {
        truth = "STRW_" + std::to_string(k + 1);
        break;
      }
    }
    inStraws += truth != "CHMB_1";
    TGeoNode* node = manager.FindNode(p[0], p[1], p[2]);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(std::string(node->GetName()), truth)
        << "at (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
  }
  EXPECT_GT(inStraws, 1000);
}

TEST(Manager, IsCurrentForItsLifetime) {
  {
    TGeoManager manager("m", "m");
    EXPECT_EQ(gGeoManager, &manager);
    EXPECT_NE(gGeoIdentity, nullptr);
    TGeoVolume* top = manager.MakeBox("TOP", nullptr, 1, 1, 1);
    manager.SetTopVolume(top);
    TGeoNode* first = manager.GetTopNode();
    manager.SetTopVolume(top);  // the builder sets it again after closing
    EXPECT_EQ(manager.GetTopNode(), first);
    EXPECT_STREQ(first->GetName(), "TOP_1");
  }
  EXPECT_EQ(gGeoManager, nullptr);
  EXPECT_EQ(gGeoIdentity, nullptr);
}

}  // namespace
