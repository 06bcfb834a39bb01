// Neutral showers: the calorimeter showers no track matched, their errors, order and
// pre-selection.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <BCAL/DBCALResolution.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALResolution.h>
#include <FCAL/DFCALShower.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralShower_factory.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

jerror_t ShowerLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new mota::JFactory<DBCALShower>());
  loop->AddFactory(new mota::JFactory<DFCALShower>());
  loop->AddFactory(new DNeutralShower_factory());
  loop->AddFactory(new DNeutralShower_factory_PreSelect());
  return NOERROR;
}

DBCALShower* Barrel(float E, int cells) {
  auto* shower = new DBCALShower;
  shower->E = E;
  shower->x = 60.0f;
  shower->z = 150.0f;
  shower->t = 5.0f;
  shower->xErr = 1.5f;
  shower->tErr = 0.2f;
  shower->N_cell = cells;
  return shower;
}

DFCALShower* Forward(double E) {
  auto* shower = new DFCALShower;
  shower->setEnergy(E);
  shower->setPosition(DVector3(10.0, -20.0, 625.0));
  shower->setPosError(0.5, 0.6, 2.0);
  shower->setTime(20.0);
  return shower;
}

// A shower matched to a track never becomes neutral; the others come out ordered by the energy
// below a multiple of 10 MeV, each carrying its calorimeter shower, and pre-selected by
// threshold (a shower at a threshold passes).
TEST(NeutralShowers, UnmatchedShowersBecomeNeutral) {
  hit_test::Loop loop({ShowerLoop});
  const std::vector<float> barrel_energies{0.5f, 1.234f, 0.19f, 0.5f};
  const std::vector<int> barrel_cells{3, 4, 5, 1};
  for (size_t i = 0; i < barrel_energies.size(); ++i) {
    const float E = barrel_energies[i];
    const int cells = barrel_cells[i];
    loop.source.Add("DBCALShower", [E, cells] { return Barrel(E, cells); });
  }
  for (double E : {2.231, 0.4, 3.0})
    loop.source.Add("DFCALShower", [E] { return Forward(E); });
  mota::JEventLoop* event_loop = loop.loop.get();
  loop.source.Add("DDetectorMatches", [event_loop] {
    auto* matches = new DDetectorMatches;
    std::vector<const DBCALShower*> barrel;
    std::vector<const DFCALShower*> forward;
    event_loop->Get(barrel);
    event_loop->Get(forward);
    DKinematicData* no_track = nullptr;
    matches->Add_Match(no_track, barrel[0], DBCALShowerMatchParams{});
    matches->Add_Match(no_track, forward[2], DFCALShowerMatchParams{});
    return matches;
  });
  loop.Event();

  const auto neutrals = loop.Get<DNeutralShower>();
  ASSERT_EQ(neutrals.size(), 5u);
  for (size_t i = 1; i < neutrals.size(); ++i) {
    const auto below = [](double E) { return E - static_cast<int>(100.0 * E) / 100.0; };
    EXPECT_LE(below(neutrals[i - 1]->dEnergy), below(neutrals[i]->dEnergy));
  }
  int barrel = 0;
  for (const DNeutralShower* neutral : neutrals) {
    if (neutral->dDetectorSystem == SYS_BCAL) {
      const DBCALShower* source = nullptr;
      neutral->GetSingle(source);
      ASSERT_NE(source, nullptr);
      EXPECT_NE(source->N_cell, 3) << "the matched shower";
      EXPECT_FLOAT_EQ(neutral->dCovarianceMatrix(4, 4), 0.04f);
      EXPECT_NEAR(neutral->dCovarianceMatrix(0, 0), std::pow(bcal::EnergyError(source->E), 2),
                  1e-12);
      ++barrel;
    } else {
      EXPECT_NE(neutral->dEnergy, 3.0) << "the matched shower";
      EXPECT_NEAR(neutral->dCovarianceMatrix(0, 0),
                  std::pow(fcal::EnergyError(neutral->dEnergy), 2), 1e-12);
      EXPECT_NEAR(neutral->dCovarianceMatrix(4, 4), std::pow(fcal::TimeError(neutral->dEnergy), 2),
                  1e-12);
      EXPECT_GT(neutral->dCovarianceMatrix(4, 4), 0.0);
      EXPECT_NEAR(neutral->dCovarianceMatrix(2, 2), 0.36, 1e-12);
    }
  }
  EXPECT_EQ(barrel, 3);

  // Default thresholds: forward 0.4 GeV passes; barrel 0.19 GeV and barrel of one cell fail.
  const auto selected = loop.Get<DNeutralShower>("PreSelect");
  ASSERT_EQ(selected.size(), 3u);
  for (const DNeutralShower* shower : selected)
    EXPECT_NE(std::find(neutrals.begin(), neutrals.end(), shower), neutrals.end());
}

// The energy and time errors are the calorimeters' own, finite for any energy: a shower of no or
// negative energy must not pin or void a fit with a zero or infinite error.
TEST(NeutralShowers, ErrorsOfTheCalorimeters) {
  for (double E : {4.0, 0.3, 0.0, -0.5}) {
    SCOPED_TRACE(E);
    const double barrel = bcal::EnergyError(E);
    const double forward = fcal::EnergyError(E);
    EXPECT_TRUE(std::isfinite(barrel) && barrel > 0.0);
    EXPECT_TRUE(std::isfinite(forward) && forward > 0.0);
  }
  // sigma_E / E = a / sqrt(E) (+) b at 4 GeV.
  EXPECT_NEAR(bcal::EnergyError(4.0), 4.0 * std::hypot(0.054 / 2.0, 0.023), 1e-12);
  EXPECT_NEAR(fcal::EnergyError(4.0), 4.0 * std::hypot(0.062 / 2.0, 0.047), 1e-12);
}

}  // namespace
