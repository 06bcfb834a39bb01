// The four barrel shower algorithms on injected clusters, points and clumps: closed forms of the
// cluster conversion, the clump placement, the cell neighbourhoods of the cell-map clustering,
// the seed merging and point sharing of the second pass over the points, and the module layers
// that the detector description gives.
#include "BCALTestKit.h"

#include <BCAL/DBCALClump.h>
#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALModuleLayers.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShower.h>
#include <BCAL/DBCALUnifiedHit.h>

#include <TMath.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using bcal_test::Calibration;

/// One event loop with the barrel's factories whose clusters, points or clumps the test gives.
class ShowerLoop : public hit_test::BasicLoop<hit_test::Source> {
 public:
  ShowerLoop() : BasicLoop({BCAL_init}, {}) {}
  double TargetZ() {
    double z = 0;
    app->GetDGeometry(1)->GetTargetZ(z);
    return z;
  }
};

/// A point of energy E (GeV) at time t (ns) in a cell, z cm from the target centre, with both
/// ends read: upstream at t + 10 ns, downstream at t + 10 + end_split ns.
DBCALPoint* MakePoint(hit_test::Source& source, double target_z, int module, int layer, int sector,
                      float E, float t, float z, float end_split = 2.0f) {
  DBCALHit hit;
  hit.module = module;
  hit.layer = layer;
  hit.sector = sector;
  hit.E = E;
  hit.t = t;
  auto* point = new DBCALPoint(hit, z, static_cast<float>(target_z));
  point->m_E = E;
  point->m_t = t;
  point->m_z = z;
  point->m_sig_z = 1.0f;
  for (DBCALGeometry::End end : {DBCALGeometry::kUpstream, DBCALGeometry::kDownstream}) {
    auto* unified = source.Keep<DBCALUnifiedHit>();
    unified->module = module;
    unified->layer = layer;
    unified->sector = sector;
    unified->end = end;
    unified->E = E;
    unified->t = t + 10.0f + (end == DBCALGeometry::kDownstream ? end_split : 0.0f);
    point->AddAssociatedObject(unified);
  }
  return point;
}

/// A cluster at (rho, theta, phi) from the target centre with the given errors.
DBCALCluster* MakeCluster(double target_z, float E, float t, float rho, float theta, float phi,
                          float sig_rho = 0.1f, float sig_theta = 0.01f, float sig_phi = 0.01f,
                          float sig_r = 0.1f, float sig_z = 1.0f) {
  auto* cluster = new DBCALCluster(target_z);
  cluster->m_E = E;
  cluster->m_t = t;
  cluster->m_sig_t = 0.5f;
  cluster->m_rho = rho;
  cluster->m_theta = theta;
  cluster->m_phi = phi;
  cluster->m_sig_rho = sig_rho;
  cluster->m_sig_theta = sig_theta;
  cluster->m_sig_phi = sig_phi;
  cluster->m_sig_r = sig_r;
  cluster->m_sig_z = sig_z;
  return cluster;
}

TEST(BCALShowers, RQConvertsTheClusterCentroidTimeErrorsAndEnergy) {
  Calibration calib;
  ShowerLoop bcal;
  const double target_z = bcal.TargetZ();
  const float r_in = DBCALGeometry::BCALINNERRAD;
  bcal.source.Add("DBCALCluster",
                  [=] { return MakeCluster(target_z, 1.0f, 5.0f, r_in, M_PI / 2, 0.0f); });
  bcal.source.Add("DBCALCluster", [=] {
    return MakeCluster(target_z, 0.5f, 7.0f, 100.0f, 1.0f, 0.5f, 2.0f, 0.0f, 0.01f, 2.0f, 1.5f);
  });
  bcal.Event(1, 1);
  const auto showers = bcal.Get<DBCALShower>("RQ");
  ASSERT_EQ(showers.size(), 2u);

  // A photon's shower runs along its line from the inner radius by the profile
  // dE/dt ~ t^(a-1) e^(-t/2), t in radiation lengths (1.45 cm of lead and fibres), with its
  // maximum at ln(E / 11 MeV) + 1/2; the barrel's 21.87 cm hold X = 21.87 / (1.45 sin theta) of
  // the line and the fraction P(a, X / 2) of the shower, and E P(a, X / 2) = E_raw.
  auto contained = [](double E, double theta) {
    const double a = 0.5 * (std::log(E / 0.011) + 0.5) + 1.0;
    return E * TMath::Gamma(a, 0.5 * 21.87 / (1.45 * std::sin(theta)));
  };
  // At the inner radius, 90 degrees: no flight to add and no depth; 3.7 % of a 1 GeV shower
  // leaves the barrel.
  const DBCALShower& flat = *showers[0];
  EXPECT_NEAR(flat.x, r_in, 1e-4);
  EXPECT_NEAR(flat.y, 0.0, 1e-4);
  EXPECT_NEAR(flat.z, target_z, 1e-3);
  EXPECT_NEAR(flat.t, 5.0, 1e-5);
  EXPECT_NEAR(contained(flat.E, M_PI / 2), 1.0, 1e-5);
  EXPECT_GT(flat.E, 1.03f);
  EXPECT_FLOAT_EQ(flat.E_raw, 1.0f);
  EXPECT_FLOAT_EQ(flat.tErr, 0.5f);

  // The covariance is that of the barrel's own coordinates, independent of each other:
  // sigma_r^2 along the radius, (r sigma_phi)^2 across it and sigma_z^2 along the beam; the time
  // moves from the inner radius to the centroid at 30 cm/ns.
  const DBCALShower& tilted = *showers[1];
  const double r = 100.0 * std::sin(1.0);
  const double radial[3] = {std::cos(0.5), std::sin(0.5), 0.0};
  const double across[3] = {-std::sin(0.5), std::cos(0.5), 0.0};
  const double beam[3] = {0.0, 0.0, 1.0};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double expected = 4.0 * radial[i] * radial[j] +
                              std::pow(0.01 * r, 2) * across[i] * across[j] +
                              2.25 * beam[i] * beam[j];
      EXPECT_NEAR(tilted.xyzCovariance(i, j), expected, 1e-4) << i << j;
    }
  }
  EXPECT_NEAR(tilted.zErr, 1.5, 1e-6);
  EXPECT_NEAR(tilted.z, 100.0 * std::cos(1.0) + target_z, 1e-3);
  EXPECT_NEAR(tilted.t, 7.0 + (100.0 - r_in / std::sin(1.0)) / 30.0, 1e-5);
  EXPECT_NEAR(contained(tilted.E, 1.0), 0.5, 1e-5);
}

// A shower's time is the time at its stated place for whatever made it: a photon's cascade
// along its line from the target at the speed of light, or a hadron at 0.7 c on a steep line
// that leaves most of its energy in the outer layer as it slows. The points lie in one column of
// cells where the line crosses each layer's middle, timed by their ends; the shower must sit on
// the line, at the time the particle passed there. Carrying the inner layers' time out to the
// energy's centroid at the speed of light put the hadron's 0.2 ns early.
TEST(BCALShowers, RQShowersAreTimedWhereTheyArePlaced) {
  Calibration calib;
  ShowerLoop bcal;
  const double target_z = bcal.TargetZ();
  const double r_in = DBCALGeometry::BCALINNERRAD;
  constexpr double kC = 29.9792458;  // cm/ns
  struct Case {
    const char* what;
    double beta;
    double dz_dr;  // slope of the line in the r-z plane
    double z_in;   // cm from the target centre where it enters the inner radius
    double energies[4];
  };
  const double photon_z_in = r_in / std::tan(1.0);
  for (const Case& c : {Case{"photon", 1.0, 1.0 / std::tan(1.0), photon_z_in, {0.1, 0.4, 0.3, 0.2}},
                        Case{"hadron", 0.7, 3.0, 180.0, {0.05, 0.1, 0.15, 0.3}}}) {
    const double t_in = 12.0;
    const double path_per_r = std::sqrt(1.0 + c.dz_dr * c.dz_dr);
    bcal.source.Clear();
    for (int layer = 1; layer <= 4; ++layer) {
      const double r = DBCALGeometry::r(DBCALGeometry::cellId(7, layer, 2));
      const double z = c.z_in + c.dz_dr * (r - r_in);
      const double t = t_in + (r - r_in) * path_per_r / (c.beta * kC);
      const double z_local = z + target_z - DBCALGeometry::GLOBAL_CENTER;
      const float E = static_cast<float>(c.energies[layer - 1]);
      bcal.source.Add("DBCALPoint", [=] {
        DBCALUnifiedHit up;
        up.module = 7;
        up.layer = layer;
        up.sector = 2;
        up.end = DBCALGeometry::kUpstream;
        up.E = E;
        up.has_TDC_hit = layer < 4;
        DBCALUnifiedHit down = up;
        down.end = DBCALGeometry::kDownstream;
        const double half_fibre = DBCALGeometry::BCALFIBERLENGTH / 2.0;
        up.t = static_cast<float>(t + (half_fibre + z_local) / DBCALGeometry::C_EFFECTIVE);
        down.t = static_cast<float>(t + (half_fibre - z_local) / DBCALGeometry::C_EFFECTIVE);
        return new DBCALPoint(up, down, target_z, 1e30);
      });
    }
    bcal.Event(1, 1);
    const auto showers = bcal.Get<DBCALShower>("RQ");
    ASSERT_EQ(showers.size(), 1u) << c.what;
    const DBCALShower& shower = *showers[0];
    const double r = std::hypot(shower.x, shower.y);
    const double z = shower.z - target_z;
    EXPECT_NEAR(z, c.z_in + c.dz_dr * (r - r_in), 0.01) << c.what << ": off the line";
    EXPECT_NEAR(shower.t, t_in + (r - r_in) * path_per_r / (c.beta * kC), 0.003) << c.what;
  }
}

TEST(BCALShowers, ClumpsArePlacedAt65cmWithFixedErrors) {
  Calibration calib;
  ShowerLoop bcal;
  hit_test::Source& source = bcal.source;
  const DBCALHit* hits[3] = {source.Keep<DBCALHit>(), source.Keep<DBCALHit>(),
                             source.Keep<DBCALHit>()};
  const float phis[2] = {0.0f, static_cast<float>(M_PI / 2)};
  const float positions[2] = {0.0f, 100.0f};
  for (int k = 0; k < 2; ++k) {
    source.Add("DBCALClump", [=] {
      auto* clump = new DBCALClump({hits[0], hits[1]}, {hits[2]});
      clump->ClumpE = {0.8f};
      clump->ClumpMT = {3.0f};
      clump->ClumpPos = {positions[k]};
      clump->ClumpPhi = {phis[k]};
      return clump;
    });
  }
  bcal.Event(1, 1);
  const auto showers = bcal.Get<DBCALShower>("MORVANE");
  ASSERT_EQ(showers.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const DBCALShower& s = *showers[k];
    EXPECT_EQ(s.id, static_cast<mota::oid_t>(k));
    EXPECT_NEAR(s.x, 65.0 * std::cos(phis[k]), 1e-4);
    EXPECT_NEAR(s.y, 65.0 * std::sin(phis[k]), 1e-4);
    EXPECT_FLOAT_EQ(s.z, 17.0f + positions[k]);
    EXPECT_FLOAT_EQ(s.E, 0.8f);
    EXPECT_FLOAT_EQ(s.E_raw, 0.8f);
    EXPECT_FLOAT_EQ(s.t, 3.0f);
    EXPECT_EQ(s.N_cell, 3);
    EXPECT_DOUBLE_EQ(s.xyzCovariance(0, 0), 0.25);
    EXPECT_DOUBLE_EQ(s.xyzCovariance(2, 2), 6.25);
    EXPECT_DOUBLE_EQ(s.xyzCovariance(0, 2), 0.0);
    std::vector<const DBCALHit*> origin;
    s.Get(origin);
    EXPECT_EQ(origin.size(), 3u);
  }
}

TEST(BCALShowers, KLOECellsChainWithTheirNeighboursOnly) {
  // Cells 4 ns apart chain only as neighbours (too far apart in time to merge); cells whose
  // ends are 35 ns apart, or below 0.03 GeV in all, make no shower.
  struct Cell {
    int module, layer, sector;
    float E, t, end_split;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    std::vector<int> shower_cells;
  };
  const Case cases[] = {
      {"adjacent sectors", {{1, 1, 1, 0.5f, 0, 2}, {1, 1, 2, 0.3f, 4, 2}}, {2}},
      {"sectors two apart", {{1, 1, 1, 0.5f, 0, 2}, {1, 1, 3, 0.3f, 4, 2}}, {1, 1}},
      {"across module 48 to 1", {{48, 1, 4, 0.5f, 0, 2}, {1, 1, 1, 0.3f, 4, 2}}, {2}},
      {"layer 1 to layer 3", {{5, 1, 2, 0.5f, 0, 2}, {5, 3, 2, 0.3f, 4, 2}}, {1, 1}},
      // A chain whose end times spread by 12 ns (> 5) breaks by the signs of the deviations:
      // the two early cells stay together, the late one goes alone.
      {"end times spread",
       {{1, 1, 1, 0.3f, 0, 2}, {1, 1, 2, 0.3f, 3, 2}, {1, 1, 3, 0.3f, 16, 2}},
       {2, 1}},
      {"below the threshold", {{7, 2, 2, 0.029f, 0, 2}}, {}},
      {"at the threshold", {{7, 2, 2, 0.03f, 0, 2}}, {1}},
      {"ends 35 ns apart", {{7, 2, 2, 0.5f, 0, 35}}, {}},
  };
  Calibration calib;
  ShowerLoop bcal;
  const double target_z = bcal.TargetZ();
  uint64_t event = 0;
  for (const Case& c : cases) {
    bcal.source.Clear();
    for (const Cell& cell : c.cells) {
      hit_test::Source* source = &bcal.source;
      bcal.source.Add("DBCALPoint", [=] {
        return MakePoint(*source, target_z, cell.module, cell.layer, cell.sector, cell.E, cell.t,
                         50.0f, cell.end_split);
      });
    }
    bcal.Event(1, ++event);
    const auto showers = bcal.Get<DBCALShower>("KLOE");
    ASSERT_EQ(showers.size(), c.shower_cells.size()) << c.name;
    for (size_t k = 0; k < showers.size(); ++k) {
      EXPECT_EQ(showers[k]->N_cell, c.shower_cells[k]) << c.name;
      EXPECT_EQ(showers[k]->id, static_cast<mota::oid_t>(k)) << c.name;
      EXPECT_NEAR(showers[k]->z, 50.0 + target_z, 1e-3) << c.name;
    }
  }
}

TEST(BCALShowers, CurvatureMergesCloseSeedsAndGivesEachPointOnce) {
  Calibration calib;
  ShowerLoop bcal;
  const double target_z = bcal.TargetZ();
  const float r_in = DBCALGeometry::BCALINNERRAD;
  hit_test::Source* source = &bcal.source;
  // Seeds at 90 degrees, where the tables expect the points at z = 0 from the target.
  auto seeds = [&](float second_phi) {
    bcal.source.Clear();
    bcal.source.Add("DBCALCluster",
                    [=] { return MakeCluster(target_z, 1.0f, 5.0f, r_in, M_PI / 2, 0.0f); });
    bcal.source.Add("DBCALCluster",
                    [=] { return MakeCluster(target_z, 0.5f, 5.0f, r_in, M_PI / 2, second_phi); });
  };
  auto point = [&](float phi, float E) {
    bcal.source.Add("DBCALPoint", [=] {
      DBCALPoint* p = MakePoint(*source, target_z, 1, 1, 3, E, 5.0f, 0.0f);
      p->m_phi = phi;
      return p;
    });
  };

  // 0.1 rad apart: one direction.
  seeds(0.1f);
  point(0.05f, 0.4f);
  bcal.Event(1, 1);
  auto showers = bcal.Get<DBCALShower>("CURVATURE");
  ASSERT_EQ(showers.size(), 1u);
  EXPECT_EQ(showers[0]->N_cell, 1);

  // 0.3 rad apart: two directions; the point between them goes to the first only.
  seeds(0.3f);
  point(0.0f, 0.4f);
  point(0.15f, 0.2f);
  point(0.3f, 0.3f);
  bcal.Event(1, 2);
  showers = bcal.Get<DBCALShower>("CURVATURE");
  ASSERT_EQ(showers.size(), 2u);
  EXPECT_EQ(showers[0]->N_cell, 2);
  EXPECT_NEAR(showers[0]->E_raw, 0.6, 1e-6);
  EXPECT_EQ(showers[1]->N_cell, 1);
  EXPECT_NEAR(showers[1]->E_raw, 0.3, 1e-6);
  std::vector<const DBCALPoint*> first;
  std::vector<const DBCALPoint*> second;
  showers[0]->Get(first);
  showers[1]->Get(second);
  for (const DBCALPoint* p : second) {
    for (const DBCALPoint* q : first)
      EXPECT_NE(p, q);
  }
}

}  // namespace

namespace {

// The shipped description's module (BarrelEMcalModule.xml): inside the envelope's face at
// 64.2485 cm an aluminium plate from 64.2486 to 65.0423 cm, ten SiPM layers of fibres to
// 87.3435 cm (six of 2.0676 cm, then four of 2.474 cm), the outer plate to 90.5185 cm, and fibres
// of 390 cm about the barrel's centre at z = 212 cm.
TEST(BCALModuleLayers, TheDescriptionsModuleHasItsPlatesAroundTheFibres) {
  ShowerLoop loop;
  DBCALModuleLayers module;
  std::string missing;
  ASSERT_TRUE(DBCALModuleLayers::Read(*loop.app->GetDGeometry(1), module, missing)) << missing;
  EXPECT_DOUBLE_EQ(module.module_inner, 64.2485);
  EXPECT_DOUBLE_EQ(module.module_outer, 90.5185);
  ASSERT_EQ(module.layers.size(), 12u);
  const DBCALModuleLayers::Layer& inner = module.layers.front();
  const DBCALModuleLayers::Layer& outer = module.layers.back();
  EXPECT_EQ(inner.material, "Aluminum");
  EXPECT_FALSE(inner.fibres);
  EXPECT_DOUBLE_EQ(inner.r_inner, 64.2486);
  EXPECT_DOUBLE_EQ(inner.r_outer, 65.0423);
  EXPECT_EQ(outer.material, "Aluminum");
  EXPECT_DOUBLE_EQ(outer.r_inner, 87.3435);
  const std::vector<DBCALModuleLayers::Layer> fibres = module.FibreLayers();
  ASSERT_EQ(fibres.size(), 10u);
  const double edges[11] = {65.0423, 67.1099, 69.1774, 71.245,  73.3125, 75.3801,
                            77.4477, 79.9216, 82.3956, 84.8695, 87.3435};
  for (size_t k = 0; k < fibres.size(); ++k) {
    EXPECT_EQ(fibres[k].material, "leadScint") << k;
    EXPECT_DOUBLE_EQ(fibres[k].r_inner, edges[k]) << k;
    EXPECT_DOUBLE_EQ(fibres[k].r_outer, edges[k + 1]) << k;
  }
  EXPECT_DOUBLE_EQ(module.FibreInner(), 65.0423);
  EXPECT_DOUBLE_EQ(module.FibreOuter(), 87.3435);
  EXPECT_NEAR(module.fibre_z_min, 17.0, 1e-9);
  EXPECT_NEAR(module.fibre_z_max, 407.0, 1e-9);
}

}  // namespace
