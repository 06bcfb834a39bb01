// Closure of the barrel chain: light deposits of known energy, time and position, turned into
// the pulses both ends would see through distinct per-channel constants, come back as points,
// clusters and showers.
#include "BCALTestKit.h"

#include <BCAL/DBCALClump.h>
#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShower.h>
#include <BCAL/DBCALUnifiedHit.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bcal_test::Calibration;
using bcal_test::Deposit;
using bcal_test::Loop;

TEST(BCALChain, DepositGivesItsPositionTimeAndEnergyFromBothEnds) {
  Calibration calib;
  Loop bcal;
  const Deposit deposits[] = {
      {1, 1, 1, 0.30, 12.0, -150.0},
      {17, 2, 3, 0.05, 20.0, 0.0},
      {48, 4, 4, 1.20, 5.5, 187.5},
  };
  for (const Deposit& d : deposits)
    bcal.source.AddDeposit(d);
  bcal.Event(1, 1);
  const auto points = bcal.Get<DBCALPoint>();
  ASSERT_EQ(points.size(), 3u);
  const double target_z = bcal.TargetZ();
  for (size_t i = 0; i < points.size(); ++i) {
    const Deposit& d = deposits[i];
    const DBCALPoint& p = *points[i];
    EXPECT_EQ(p.module(), d.module);
    EXPECT_EQ(p.layer(), d.layer);
    EXPECT_EQ(p.sector(), d.sector);
    EXPECT_NEAR(p.z(), 212.0 + d.zLocal - target_z, 0.01) << i;
    EXPECT_NEAR(p.E(), d.E, 1e-4 * d.E) << i;
    EXPECT_NEAR(p.E_US(), d.E, 1e-4 * d.E) << i;
    EXPECT_NEAR(p.E_DS(), d.E, 1e-4 * d.E) << i;
    EXPECT_NEAR(p.t(), d.t, 0.001) << i;
    EXPECT_FLOAT_EQ(p.r(), DBCALGeometry::r(DBCALGeometry::cellId(d.module, d.layer, d.sector)));
    std::vector<const DBCALUnifiedHit*> ends;
    p.Get(ends);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NE(ends[0]->end, ends[1]->end);
    EXPECT_FLOAT_EQ(p.sigZ(), 10.0f);  // ADC times only
  }
}

TEST(BCALPoints, EachCellPairsTheFirstMostEnergeticHitOfEachEndWithinTheFibreWindow) {
  Calibration calib;
  Loop bcal;
  const double target_z = bcal.TargetZ();
  const float half_transit = 195.0f / 16.75f;
  auto hit = [](int module, int layer, int end, float E, float t, bool tdc = false) {
    DBCALUnifiedHit h;
    h.module = module;
    h.layer = layer;
    h.sector = 1;
    h.end = static_cast<DBCALGeometry::End>(end);
    h.E = E;
    h.t = t;
    h.has_TDC_hit = tdc;
    return h;
  };
  // Light 256 cm and 254 cm from the module centre, at the calibrated 16.75 cm/ns.
  const float beyond = 256.0f / 16.75f;
  const float inside = 254.0f / 16.75f;
  bcal.source.unified = {
      hit(5, 1, 0, 0.2f, 20.0f),          hit(5, 1, 0, 0.3f, 21.0f),
      hit(5, 1, 0, 0.3f, 22.0f),          hit(5, 1, 1, 0.25f, 21.0f),  // the pair of module 5
      hit(5, 2, 0, 0.4f, 21.0f),                                       // one end only
      hit(6, 1, 0, 0.5f, 30.0f + beyond), hit(6, 1, 1, 0.5f, 30.0f - beyond),
      hit(7, 1, 0, 0.5f, 30.0f + inside), hit(7, 1, 1, 0.5f, 30.0f - inside),
      hit(2, 1, 1, 0.25f, 15.0f, true),   hit(2, 1, 0, 0.25f, 15.0f, true),  // both with TDC times
  };
  bcal.source.supply_unified = true;
  bcal.Event(1, 1);
  const auto points = bcal.Get<DBCALPoint>();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0]->module(), 2);  // by cell: module, then layer, then sector
  EXPECT_EQ(points[1]->module(), 5);
  EXPECT_EQ(points[2]->module(), 7);

  const DBCALPoint& both_tdc = *points[0];
  EXPECT_EQ(both_tdc.sigZ(), static_cast<float>(1.1 / std::sqrt(double{both_tdc.E()})));

  const DBCALPoint& chosen = *points[1];
  std::vector<const DBCALUnifiedHit*> ends;
  chosen.Get(ends);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]->end, DBCALGeometry::kUpstream);
  EXPECT_FLOAT_EQ(ends[0]->t, 21.0f);  // the first of the two 0.3 GeV hits
  EXPECT_FLOAT_EQ(chosen.sigZ(), 10.0f);
  const double lambda = bcal_test::Constants::Attenuation(bcal_test::CellIndex(5, 1, 1));
  EXPECT_NEAR(chosen.E_US(), 0.3 * std::exp(195.0 / lambda), 1e-6);
  EXPECT_NEAR(chosen.E_DS(), 0.25 * std::exp(195.0 / lambda), 1e-6);
  EXPECT_NEAR(chosen.z(), 212.0 - target_z, 1e-4);
  EXPECT_NEAR(chosen.t(), 21.0f - half_transit, 1e-5);

  // Inside the window the point may lie beyond the module's end.
  EXPECT_NEAR(points[2]->z(), 212.0 + 254.0 - target_z, 0.01);
}

/// A 1 GeV photon from the target centre at 45 degrees into module `module` (sectors 2, 3 and
/// layers 1 to 3), so that each cell's deposit lies on the line of flight.
void AddPhoton(bcal_test::Source& source, double target_z, int module, int first_sector) {
  const double share[3] = {0.5, 0.3, 0.2};
  for (int layer = 1; layer <= 3; ++layer) {
    const double r = DBCALGeometry::r(DBCALGeometry::cellId(module, layer, 1));
    const double z_local = r + target_z - 212.0;
    for (int k = 0; k < 2; ++k) {
      const double energy = share[layer - 1] * (k == 0 ? 0.7 : 0.3);
      source.AddDeposit({module, layer, first_sector + k, energy, 10.0 + r / 30.0, z_local});
    }
  }
}

TEST(BCALChain, OnePhotonGivesOneShowerUnderEveryAlgorithm) {
  Calibration calib;
  Loop bcal;
  const double target_z = bcal.TargetZ();
  AddPhoton(bcal.source, target_z, 10, 2);
  bcal.Event(1, 1);

  const auto rq = bcal.Get<DBCALShower>("RQ");
  const auto untagged = bcal.Get<DBCALShower>();
  ASSERT_EQ(rq.size(), 1u);
  EXPECT_EQ(untagged, rq);  // the same objects, not copies
  const double phi = DBCALGeometry::phi(DBCALGeometry::cellId(10, 1, 2));
  for (const char* tag : {"RQ", "KLOE", "CURVATURE", "MORVANE"}) {
    const auto showers = bcal.Get<DBCALShower>(tag);
    ASSERT_EQ(showers.size(), 1u) << tag;
    const DBCALShower& s = *showers[0];
    EXPECT_TRUE(std::isfinite(s.xErr) && std::isfinite(s.yErr) && std::isfinite(s.zErr) &&
                std::isfinite(s.tErr))
        << tag;
    EXPECT_GT(s.N_cell, 0) << tag;
  }
  // The point-based algorithms see the photon's energy, azimuth and line of flight (z = r).
  for (const char* tag : {"RQ", "KLOE", "CURVATURE"}) {
    const DBCALShower& s = *bcal.Get<DBCALShower>(tag)[0];
    EXPECT_NEAR(s.E_raw, 1.0, 0.02) << tag;
    EXPECT_NEAR(std::atan2(s.y, s.x), phi, 0.02) << tag;
    EXPECT_NEAR(s.z - target_z, std::hypot(s.x, s.y), 2.0) << tag;
  }
  // The clumps count sector index g = 4 (module - 1) + sector - 1 from (g + 0.5) 2pi/192 and
  // place the shower at 65 cm: sectors 37 and 38 with 0.7 : 0.3 of the energy.
  const DBCALShower& clump_shower = *bcal.Get<DBCALShower>("MORVANE")[0];
  EXPECT_NEAR(std::hypot(clump_shower.x, clump_shower.y), 65.0, 1e-3);
  EXPECT_NEAR(std::atan2(clump_shower.y, clump_shower.x), (37.3 + 0.5) * 2 * M_PI / 192, 0.01);
  // The point-based algorithms place the shower on the line of flight, where z = r.
  for (const char* tag : {"RQ", "KLOE", "CURVATURE"}) {
    const DBCALShower& s = *bcal.Get<DBCALShower>(tag)[0];
    EXPECT_NEAR(s.z - target_z, std::hypot(s.x, s.y), 2.0) << tag;
  }
  EXPECT_EQ(bcal.Get<DBCALShower>("KLOE")[0]->N_cell, 6);
  EXPECT_EQ(bcal.Get<DBCALShower>("MORVANE")[0]->N_cell, 12);
}

TEST(BCALChain, ShowerAcrossPhiZeroStaysOneClusterWithFiniteErrors) {
  Calibration calib;
  Loop bcal;
  const double target_z = bcal.TargetZ();
  // Global sectors 2 and 3 (module 1) are centred half a sector below and above phi = 0.
  for (int layer = 1; layer <= 2; ++layer) {
    const double r = DBCALGeometry::r(DBCALGeometry::cellId(1, layer, 1));
    bcal.source.AddDeposit({1, layer, 2, 0.4, 10.0 + r / 30.0, r + target_z - 212.0});
    bcal.source.AddDeposit({1, layer, 3, 0.3, 10.0 + r / 30.0, r + target_z - 212.0});
  }
  ASSERT_GT(DBCALGeometry::phi(DBCALGeometry::cellId(1, 1, 2)), 6.2f);
  ASSERT_LT(DBCALGeometry::phi(DBCALGeometry::cellId(1, 1, 3)), 0.1f);
  bcal.Event(1, 1);
  const auto clusters = bcal.Get<DBCALCluster>();
  ASSERT_EQ(clusters.size(), 1u);
  const DBCALCluster& c = *clusters[0];
  EXPECT_EQ(c.nCells(), 4);
  EXPECT_NEAR(c.E(), 1.4, 1e-3);
  const double phi = c.phi() > M_PI ? c.phi() - 2 * M_PI : c.phi();
  EXPECT_NEAR(phi, -0.1 / 1.4 * 0.032724924, 0.002);  // E-weighted sector centres
  for (float error : {c.sigPhi(), c.sigTheta(), c.sigRho(), c.sigT()}) {
    EXPECT_TRUE(std::isfinite(error));
    EXPECT_GE(error, 0.0f);
  }
  const DBCALShower& shower = *bcal.Get<DBCALShower>()[0];
  EXPECT_GT(shower.x, 60.0f);
  EXPECT_NEAR(shower.y, 0.0f, 2.0f);
  EXPECT_TRUE(std::isfinite(shower.xErr) && std::isfinite(shower.yErr) &&
              std::isfinite(shower.zErr) && std::isfinite(shower.tErr));
}

TEST(BCALRegistration, TwentyOneFactoriesEachWithItsTypeAndTagInOrder) {
  hit_test::BasicLoop<hit_test::Source> bcal({BCAL_init}, {});
  const std::pair<const char*, const char*> expected[] = {
      {"DBCALDigiHit", ""},       {"DBCALTDCDigiHit", ""},
      {"DBCALHit", ""},           {"DBCALIncidentParticle", ""},
      {"DBCALTDCHit", ""},        {"DBCALSiPMHit", ""},
      {"DBCALSiPMSpectrum", ""},  {"DBCALSiPMSpectrum", "TRUTH"},
      {"DBCALGeometry", ""},      {"DBCALShower", "RQ"},
      {"DBCALShower", "KLOE"},    {"DBCALShower", "CURVATURE"},
      {"DBCALShower", ""},        {"DBCALCluster", ""},
      {"DBCALCluster", "SINGLE"}, {"DBCALTruthShower", ""},
      {"DBCALTruthCell", ""},     {"DBCALPoint", ""},
      {"DBCALUnifiedHit", ""},    {"DBCALClump", ""},
      {"DBCALShower", "MORVANE"},
  };
  const std::vector<mota::JFactory_base*> factories = bcal.loop->GetFactories();
  ASSERT_EQ(factories.size(), std::size(expected));
  for (size_t i = 0; i < factories.size(); ++i) {
    EXPECT_STREQ(factories[i]->GetDataClassName(), expected[i].first) << i;
    EXPECT_EQ(factories[i]->TagText(), expected[i].second) << i;
  }
}

TEST(BCALChain, EventWithoutBarrelHitsGivesNothing) {
  Calibration calib;
  Loop bcal;
  bcal.Event(1, 1);
  EXPECT_TRUE(bcal.Get<DBCALPoint>().empty());
  EXPECT_TRUE(bcal.Get<DBCALClump>().empty());
  for (const char* tag : {"", "RQ", "KLOE", "CURVATURE", "MORVANE"})
    EXPECT_TRUE(bcal.Get<DBCALShower>(tag).empty()) << tag;
  EXPECT_TRUE(bcal.Get<DBCALCluster>("SINGLE").empty());
}

}  // namespace
