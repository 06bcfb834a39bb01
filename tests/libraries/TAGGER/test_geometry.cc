// Energy bands of the hodoscope counters and microscope columns: photon energies to channels,
// the run's and the tag's tables, a table of the wrong length, and the registration.
#include "TaggerTestKit.h"

#include <TAGGER/DTAGHGeometry.h>
#include <TAGGER/DTAGHGeometry_factory.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMGeometry.h>
#include <TAGGER/DTAGMGeometry_factory.h>
#include <TAGGER/DTAGMHit.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TaggerGeometry, PhotonEnergiesFindTheirCounterAndColumn) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  tagger.Event(1);
  const auto hodoscope = tagger.Get<DTAGHGeometry>();
  const auto microscope = tagger.Get<DTAGMGeometry>();
  ASSERT_EQ(hodoscope.size(), 1u);
  ASSERT_EQ(microscope.size(), 1u);
  const DTAGHGeometry& tagh = *hodoscope[0];
  const DTAGMGeometry& tagm = *microscope[0];
  EXPECT_NEAR(tagh.getElow(10), 12 * 0.98, 1e-12);
  EXPECT_NEAR(tagh.getEhigh(10), 12 * 0.982, 1e-12);
  EXPECT_EQ(tagh.getElow(0), 0);
  EXPECT_EQ(tagh.getEhigh(275), 0);
  EXPECT_NEAR(tagm.getElow(102), 12 * 0.398, 1e-12);
  EXPECT_EQ(tagm.getElow(103), 0);

  struct Case {
    double E;
    bool found;
    unsigned counter;
  };
  for (const Case& c : {Case{12 * 0.981, true, 10}, Case{12 * 0.999, true, 1},
                        Case{12.5, false, 275}, Case{NAN, false, 275}}) {
    unsigned counter = 0;
    EXPECT_EQ(tagh.E_to_counter(c.E, counter), c.found) << c.E;
    EXPECT_EQ(counter, c.counter) << c.E;
  }
  unsigned column = 0;
  EXPECT_TRUE(tagm.E_to_column(12 * 0.4505, column));
  EXPECT_EQ(column, 50u);
  EXPECT_FALSE(tagm.E_to_column(12 * 0.6, column));
  EXPECT_EQ(column, 103u);
}

TEST(TaggerGeometry, TheTagReadsItsOwnEndpointAndTheGeometryFollowsTheRun) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  for (int run : {1, 2, 1}) {
    tagger.Event(run);
    const double endpoint = run == 1 ? 12 : 11;
    EXPECT_NEAR(tagger.Get<DTAGHGeometry>()[0]->getElow(1), endpoint * 0.998, 1e-12) << run;
    EXPECT_NEAR(tagger.Get<DTAGMGeometry>()[0]->getElow(1), endpoint * 0.499, 1e-12) << run;
    EXPECT_NEAR(tagger.Get<DTAGHGeometry>("mc")[0]->getElow(1), 9 * 0.998, 1e-12) << run;
    EXPECT_EQ(tagger.Get<DTAGHGeometry>().size(), 1u);
  }
  auto* mc = dynamic_cast<DTAGMGeometry_factory*>(tagger.loop->GetFactory("DTAGMGeometry", "mc"));
  ASSERT_NE(mc, nullptr);
  EXPECT_STREQ(mc->Tag(), "mc");
  EXPECT_EQ(mc->factory_tag, "mc");
  EXPECT_NE(tagger.loop->GetFactory("DTAGMGeometry", ""), mc);
  EXPECT_NE(tagger.loop->GetFactory("DTAGHHit", "TRUTH"), nullptr);
  EXPECT_NE(tagger.loop->GetFactory("DTAGMHit", "TRUTH"), tagger.loop->GetFactory("DTAGMHit"));
}

TEST(TaggerGeometry, ARangeTableOfTheWrongLengthLeavesEveryBandEmpty) {
  tagger_test::Calibration calib;
  calib.Rows("PHOTON_BEAM/hodoscope/scaled_energy_range@runs=5", "counter xlow xhigh", 273,
             [](size_t i) {
               return std::vector<double>{i + 1.0, 0.1, 0.2};
             });
  calib.Rows("PHOTON_BEAM/microscope/scaled_energy_range@runs=5", "column xlow xhigh", 101,
             [](size_t i) {
               return std::vector<double>{i + 1.0, 0.1, 0.2};
             });
  calib.Write("PHOTON_BEAM/endpoint_energy@runs=6", "%keyvalue\nSOMETHING_ELSE 1\n");
  tagger_test::Loop tagger({TAGGER_init});
  tagger.Event(5);
  ::testing::internal::CaptureStderr();
  const DTAGHGeometry& tagh = *tagger.Get<DTAGHGeometry>()[0];
  const DTAGMGeometry& tagm = *tagger.Get<DTAGMGeometry>()[0];
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors,
              ::testing::HasSubstr("Error in DTAGHGeometry constructor: failed to read photon beam "
                                   "scaled_energy_range table from calibdb at "
                                   "/PHOTON_BEAM/hodoscope/scaled_energy_range:5"));
  EXPECT_THAT(errors,
              ::testing::HasSubstr("Error in DTAGMGeometry constructor: failed to read photon beam "
                                   "scaled_energy_range table from calibdb at "
                                   "/PHOTON_BEAM/microscope/scaled_energy_range:5"));
  for (unsigned n = 1; n <= 274; ++n)
    ASSERT_EQ(tagh.getEhigh(n), 0) << n;
  unsigned column = 0;
  EXPECT_TRUE(tagm.E_to_column(0, column));  // every band is [0, 0]
  EXPECT_EQ(column, 1u);

  tagger.Event(6);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tagger.Get<DTAGHGeometry>()[0]->m_endpoint_energy_GeV, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Error in DTAGHGeometry constructor: failed to read photon "
                                   "beam endpoint energy from calibdb at "
                                   "/PHOTON_BEAM/endpoint_energy:6"));
}

}  // namespace
