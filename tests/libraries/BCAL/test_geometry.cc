// Cell numbering, SiPM-to-fADC mapping, radii and azimuths of the barrel, against values worked
// out by hand from the layer boundaries and the 192 sectors of 2 pi / 192.
#include <BCAL/DBCALGeometry.h>

#include <gtest/gtest.h>

namespace {

using G = DBCALGeometry;

TEST(BCALGeometry, CellIdentifiersPackWithoutMasking) {
  EXPECT_EQ(G::cellId(3, 2, 4), 0x324);
  EXPECT_EQ(G::module(0x324), 3);
  EXPECT_EQ(G::layer(0x324), 2);
  EXPECT_EQ(G::sector(0x324), 4);
  EXPECT_EQ(G::cellId(1, 0, 16), G::cellId(1, 1, 0));
}

TEST(BCALGeometry, SiPMLayersSumIntoFourFADCLayers) {
  const int expected[16] = {1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 0, 0, 0, 0, 0};  // SiPM layers 0-15
  for (int sipm = 0; sipm <= 15; ++sipm)
    EXPECT_EQ(G::fADC_layer(G::cellId(1, sipm, 1)), expected[sipm]) << sipm;
  EXPECT_EQ(G::fADCId(5, 5, 3), G::cellId(5, 3, 3));
  const int sipms[6] = {0, 1, 2, 3, 4, 0};
  for (int layer = 0; layer <= 5; ++layer)
    EXPECT_EQ(G::NSiPMs(G::cellId(1, layer, 1)), sipms[layer]) << layer;
}

TEST(BCALGeometry, LayerRadiiAndAzimuths) {
  struct Case {
    int layer;
    float r, size;
  };
  for (const Case& c : {Case{0, 64.3f, 0.0f}, Case{1, 65.3f, 2.0f}, Case{2, 68.3f, 4.0f},
                        Case{3, 73.3f, 6.0f}, Case{4, 81.235f, 9.87f}}) {
    EXPECT_NEAR(G::r(G::cellId(1, c.layer, 1)), c.r, 1e-4) << c.layer;
    EXPECT_NEAR(G::rSize(G::cellId(1, c.layer, 1)), c.size, 1e-4) << c.layer;
  }
  // Global sector g is centred at (g - 2.5) 2pi/192, wrapped into [0, 2pi).
  EXPECT_NEAR(G::phi(G::cellId(1, 1, 3)), 0.0163625, 1e-6);
  EXPECT_NEAR(G::phi(G::cellId(1, 1, 1)), 6.234098, 1e-5);
  EXPECT_NEAR(G::phi(G::cellId(48, 1, 4)), 6.201373, 1e-5);
  EXPECT_FLOAT_EQ(G::phiSize(0), 0.032724924f);
}

TEST(BCALGeometry, PointsFindTheirCell) {
  EXPECT_EQ(G::fADCcellId_rphi(80.0f, 0.1f), G::cellId(2, 4, 2));
  EXPECT_EQ(G::fADCcellId_rphi(63.0f, 0.1f), 0);
  EXPECT_EQ(G::fADCcellId_rphi(87.0f, 0.1f), 0);
  EXPECT_EQ(G::fADCcellId_rphi(80.0f, -0.1f), 0);
  EXPECT_EQ(G::module(G::fADCcellId_rphi(65.0f, -0.05f)), 1);
  // A radius on a boundary belongs to the outer layer.
  EXPECT_EQ(G::layer(G::fADCcellId_rphi(66.3f, 0.01f)), 2);
}

TEST(BCALGeometry, GlobalSectors) {
  EXPECT_EQ(G::getglobalsector(2, 3), 7);
  EXPECT_EQ(G::getglobalsector(0, 3), 0);
  EXPECT_EQ(G::getsector(8), 4);
  EXPECT_EQ(G::getmodule(8), 2);
  EXPECT_EQ(G::getsector(0), 0);
  EXPECT_EQ(G::getmodule(-5), 0);
}

}  // namespace
