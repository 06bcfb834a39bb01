// The central-chamber records print their columns, the shared drift-table look-up interpolates
// as a hand calculation does, and the truth match picks the nearest hit of the right chamber.
#include <CDC/DCDCDriftTable.h>
#include <CDC/DCDCHit.h>
#include <CDC/DCDCTrackHit.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrackHitMatch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Values(const mota::JObject::Row& rows) {
  std::vector<std::string> values;
  for (const auto& column : rows)
    values.push_back(column.first + "=" + column.second);
  return values;
}

TEST(CDCRecords, ColumnsInOrderWithTheirFormats) {
  DCDCHit hit;
  hit.ring = 3;
  hit.straw = 17;
  hit.q = 1234.5f;
  hit.t = 250.25f;
  hit.itrack = -1;
  mota::JObject::Row rows;
  hit.toStrings(rows);
  EXPECT_EQ(Values(rows),
            (std::vector<std::string>{"ring=3", "straw=17", "q=1.2345e+03", "t= 250.2",
                                      "d=0.0000e+00", "itrack=-1", "ptype=0"}));
  EXPECT_STREQ(hit.className(), "DCDCHit");

  DCDCWire wire;
  wire.ring = 5;
  wire.straw = 2;
  wire.origin.SetXYZ(12.34, -5.67, 0);
  wire.stereo = 0.10472f;
  DCDCTrackHit track_hit;
  track_hit.wire = &wire;
  track_hit.tdrift = 101.25f;
  track_hit.dist = 0.4567f;
  track_hit.dE = 3.0e-6f;
  rows.clear();
  track_hit.toStrings(rows);
  EXPECT_EQ(Values(rows), (std::vector<std::string>{"ring=5", "straw=2", "x(cm)=12.3", "y(cm)=-5.7",
                                                    "stereo(rad)=0.1047", "tdrift(ns)=101.2",
                                                    "dist(cm)=0.457", "dE(GeV)=3e-06"}));
  EXPECT_STREQ(DCDCTrackHit::static_className(), "DCDCTrackHit");
  EXPECT_STREQ(DMCTrackHit::static_className(), "DMCTrackHit");
}

// Table of 0, 10, 30, 60 ns at 0, 0.01, 0.02, 0.03 cm; distances worked out by hand.
TEST(CDCDriftTable, InterpolatesAndExtendsTheEndIntervals) {
  const std::vector<double> table{0.0, 10.0, 30.0, 60.0};
  struct Case {
    double t, d;
  };
  for (const Case& c :
       {Case{0.0, 0.0}, Case{5.0, 0.005}, Case{10.0, 0.01}, Case{20.0, 0.015}, Case{45.0, 0.025},
        Case{60.0, 0.03}, Case{-5.0, -0.005}, Case{75.0, 0.035}}) {
    EXPECT_NEAR(cdc_drift::DriftDistance(table, c.t), c.d, 1e-12) << "t = " << c.t;
  }
  EXPECT_TRUE(std::isnan(cdc_drift::DriftDistance(table, std::nan(""))));
  EXPECT_TRUE(std::isnan(cdc_drift::DriftDistance({5.0}, 5.0)));
}

TEST(CDCDriftTable, LocateFindsTheIntervalInRisingAndFallingTables) {
  const std::vector<double> rising{0.0, 10.0, 30.0, 60.0};
  const std::vector<double> falling{60.0, 30.0, 10.0, 0.0};
  EXPECT_EQ(cdc_drift::locate(rising, 20.0), 1u);
  EXPECT_EQ(cdc_drift::locate(falling, 20.0), 1u);
  EXPECT_EQ(cdc_drift::locate(rising, 30.0), 2u);
  EXPECT_EQ(cdc_drift::locate(falling, 30.0), 0u);  // an inner node closes the interval before it
  EXPECT_EQ(cdc_drift::locate(rising, 0.0), 0u);
  EXPECT_EQ(cdc_drift::locate(rising, 60.0), 2u);
  EXPECT_EQ(cdc_drift::locate(falling, 60.0), 0u);
  EXPECT_EQ(cdc_drift::locate(falling, 0.0), 2u);
}

DMCTrackHit Truth(double x, double y, double z, DetectorSystem_t system, int track = 1) {
  DMCTrackHit hit;
  hit.r = static_cast<float>(std::hypot(x, y));
  hit.phi = static_cast<float>(std::atan2(y, x));
  hit.z = static_cast<float>(z);
  hit.system = system;
  hit.track = track;
  hit.primary = 1;
  return hit;
}

TEST(CDCTruthMatch, NearestTruthHitOfTheStrawsChamberWithinTheWindows) {
  DCDCWire straw;  // along z through (10, 0, 0), 100 cm long
  straw.origin.SetXYZ(10, 0, 0);
  straw.udir.SetXYZ(0, 0, 1);
  straw.L = 100;
  const DMCTrackHit near = Truth(10.5, 0, 20, SYS_CDC, 2);       // 0.5 cm from the wire
  const DMCTrackHit farther = Truth(10, 0.65, -30, SYS_CDC, 1);  // 0.65 cm
  const DMCTrackHit forward = Truth(10.4, 0, 0, SYS_FDC);        // the other chamber
  const DMCTrackHit beyond = Truth(10.4, 0, 54.5, SYS_CDC);      // past L/2 + 4
  const std::vector<const DMCTrackHit*> hits{&farther, &forward, &beyond, &near};
  EXPECT_EQ(FindMCTrackHit(straw, 0.4, hits, -1), &near);
  EXPECT_EQ(FindMCTrackHit(straw, 0.7, hits, -1), &farther);
  EXPECT_EQ(FindMCTrackHit(straw, 0.4, hits, 1), &farther);  // track 1 only
  EXPECT_EQ(FindMCTrackHit(straw, 1.2, hits, -1), nullptr);  // both beyond 0.3 cm

  DCoordinateSystem wire;  // a forward wire across the beam takes the forward hits
  wire.origin.SetXYZ(0, 0, 200);
  wire.udir.SetXYZ(1, 0, 0);
  wire.L = 100;
  const DMCTrackHit forward_hit = Truth(3, 0.2, 200, SYS_FDC);
  const DMCTrackHit straw_hit = Truth(3, 0.2, 200, SYS_CDC);
  EXPECT_EQ(FindMCTrackHit(wire, 0.2, {&straw_hit, &forward_hit}, -1), &forward_hit);
}

}  // namespace
