// Tagged beam photons from the microscope and hodoscope hits.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DBeamPhoton_factory.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <gtest/gtest.h>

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

}  // namespace
