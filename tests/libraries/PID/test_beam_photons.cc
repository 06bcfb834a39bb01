// Tagged beam photons from the microscope and hodoscope hits.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DBeamPhoton_factory.h>
#include <TAGGER/DTAGHGeometry_factory.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMGeometry_factory.h>
#include <TAGGER/DTAGMHit.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

jerror_t TaggerLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTAGMHit>());
  loop->AddFactory(new mota::JFactory<DTAGHHit>());
  loop->AddFactory(new mota::JFactory<DTAGMHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DTAGHHit>("TRUTH"));
  loop->AddFactory(new DBeamPhoton_factory());
  loop->AddFactory(new DBeamPhoton_factory_TRUTH());
  return NOERROR;
}

template <class Hit>
hit_test::Source::Maker Tagged(double E, double t, bool fadc) {
  return [E, t, fadc] {
    auto* hit = new Hit;
    hit->E = E;
    hit->t = t;
    hit->has_fADC = fadc;
    return hit;
  };
}

// Microscope photons first; hits without a flash ADC make no photon except among the truth hits.
TEST(BeamPhotons, OnePhotonPerReadTaggerHit) {
  hit_test::Loop loop({TaggerLoop});
  loop.source.Add("DTAGHHit", Tagged<DTAGHHit>(8.1, 3.0, true));
  loop.source.Add("DTAGMHit", Tagged<DTAGMHit>(8.6, 1.0, false));
  loop.source.Add("DTAGMHit", Tagged<DTAGMHit>(8.7, 2.0, true));
  loop.source.Add("DTAGMHit:TRUTH", Tagged<DTAGMHit>(8.6, 1.0, false));
  loop.Event();
  const auto photons = loop.Get<DBeamPhoton>();
  ASSERT_EQ(photons.size(), 2u);
  EXPECT_DOUBLE_EQ(photons[0]->momentum().Z(), 8.7);
  EXPECT_EQ(photons[0]->t0_detector(), SYS_TAGM);
  EXPECT_DOUBLE_EQ(photons[0]->t0_err(), 0.2);
  EXPECT_DOUBLE_EQ(photons[1]->time(), 3.0);
  EXPECT_EQ(photons[1]->t0_detector(), SYS_TAGH);
  EXPECT_DOUBLE_EQ(photons[1]->t0_err(), 0.35);
  EXPECT_EQ(photons[1]->momentum().Perp(), 0.0);
  const DTAGHHit* source = nullptr;
  photons[1]->GetSingle(source);
  EXPECT_NE(source, nullptr);

  const auto truth = loop.Get<DBeamPhoton>("TRUTH");
  ASSERT_EQ(truth.size(), 1u);
  EXPECT_EQ(truth[0]->t1_detector(), SYS_NULL);
}

jerror_t TaggerLoopWithGeometry(mota::JEventLoop* loop) {
  TaggerLoop(loop);
  loop->AddFactory(new DTAGMGeometry_factory(""));
  loop->AddFactory(new DTAGHGeometry_factory(""));
  return NOERROR;
}

// Each photon's energy is known to its channel's band, whose centre the channel reports: the
// variance along the beam is width^2 / 12, of the band the run's tables give; nothing else of
// the photon is measured.
TEST(BeamPhotons, EnergyVarianceIsThatOfTheChannelsBand) {
  constexpr double kEndpoint = 12.0;                            // GeV
  constexpr double kColumnBand = 0.001, kCounterBand = 0.0025;  // fractions of the endpoint
  hit_test::Calibration calibration;
  calibration.Write("PHOTON_BEAM/endpoint_energy", "%keyvalue\nPHOTON_BEAM_ENDPOINT_ENERGY 12.0\n");
  calibration.Rows("PHOTON_BEAM/microscope/scaled_energy_range", "column xlow xhigh", 102,
                   [&](size_t k) {
                     const double low = 0.70 + kColumnBand * k;
                     return std::vector<double>{k + 1.0, low, low + kColumnBand};
                   });
  calibration.Rows("PHOTON_BEAM/hodoscope/scaled_energy_range", "counter xlow xhigh", 274,
                   [&](size_t k) {
                     const double low = 0.25 + kCounterBand * k;
                     return std::vector<double>{k + 1.0, low, low + kCounterBand};
                   });
  hit_test::Loop loop({TaggerLoopWithGeometry});
  loop.source.Add("DTAGMHit", [] {
    auto* hit = Tagged<DTAGMHit>(8.46, 1.0, true)();
    static_cast<DTAGMHit*>(hit)->column = 6;
    return hit;
  });
  loop.source.Add("DTAGHHit", [] {
    auto* hit = Tagged<DTAGHHit>(4.0, 2.0, true)();
    static_cast<DTAGHHit*>(hit)->counter_id = 33;
    return hit;
  });
  loop.Event();
  const auto photons = loop.Get<DBeamPhoton>();
  ASSERT_EQ(photons.size(), 2u);
  for (const auto& [photon, band] :
       {std::pair{photons[0], kColumnBand}, std::pair{photons[1], kCounterBand}}) {
    const DMatrixDSym& covariance = photon->errorMatrix();
    ASSERT_EQ(covariance.GetNrows(), 7);
    const double width = band * kEndpoint;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 7; ++column) {
        const double variance = row == 2 && column == 2 ? width * width / 12.0 : 0.0;
        EXPECT_NEAR(covariance(row, column), variance, 1e-12) << row << column;
      }
    }
  }
}

}  // namespace
