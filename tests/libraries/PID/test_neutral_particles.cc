// Neutral particles gather a shower's hypotheses; a particle's best hypothesis by figure of merit.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle_factory.h>
#include <PID/DNeutralShower.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(BestHypothesis, StrictlyGreaterFigureOfMeritWins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> foms;
    int best;
  };
  const Case cases[] = {{{0.2, 0.7, 0.7}, 1}, {{nan, nan}, 0}, {{nan, 0.1}, 1}, {{}, -1}};
  for (const Case& c : cases) {
    std::vector<DChargedTrackHypothesis> hypotheses(c.foms.size());
    DChargedTrack track;
    for (size_t i = 0; i < c.foms.size(); ++i) {
      hypotheses[i].dFOM = c.foms[i];
      track.dChargedTrackHypotheses.push_back(&hypotheses[i]);
    }
    const DChargedTrackHypothesis* expected = c.best < 0 ? nullptr : &hypotheses[c.best];
    EXPECT_EQ(track.Get_BestFOM(), expected) << c.foms.size();
  }
}

// The most probable track fit wins; fits without degrees of freedom are passed over, and a track
// of such fits only gives its first hypothesis.
TEST(BestHypothesis, MostProbableTrackFitAndCharges) {
  struct Fit {
    double chisq;
    unsigned int ndf;
    Particle_t type;
  };
  struct Case {
    std::vector<Fit> fits;
    int best;
  };
  const Case cases[] = {
      {{{5.0, 5, PiPlus}, {1.0, 5, KPlus}, {20.0, 10, Proton}}, 1},
      {{{0.0, 0, PiPlus}, {0.0, 0, Proton}}, 0},
      {{{0.0, 0, PiPlus}, {30.0, 5, Proton}}, 1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    std::vector<DChargedTrackHypothesis> hypotheses(c.fits.size());
    DChargedTrack track;
    for (size_t i = 0; i < c.fits.size(); ++i) {
      hypotheses[i].dChiSq_Track = c.fits[i].chisq;
      hypotheses[i].dNDF_Track = c.fits[i].ndf;
      hypotheses[i].setPID(c.fits[i].type);
      track.dChargedTrackHypotheses.push_back(&hypotheses[i]);
    }
    const DChargedTrackHypothesis* expected = c.best < 0 ? nullptr : &hypotheses[c.best];
    EXPECT_EQ(track.Get_BestTrackingFOM(), expected) << c.fits.size();
    EXPECT_EQ(track.Contains_Charge(+1), !c.fits.empty());
    EXPECT_FALSE(track.Contains_Charge(-1));
  }
}

jerror_t ParticleLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DNeutralParticleHypothesis>());
  loop->AddFactory(new mota::JFactory<DNeutralShower>("PreSelect"));
  loop->AddFactory(new DNeutralParticle_factory());
  loop->AddFactory(new DNeutralParticle_factory_PreSelect());
  return NOERROR;
}

// Each shower's photon and neutron form one particle; the pre-selection keeps the particles of
// pre-selected showers.
TEST(NeutralParticles, OneParticlePerShower) {
  hit_test::Loop loop({ParticleLoop});
  const DNeutralShower* first = loop.source.Keep<DNeutralShower>();
  const DNeutralShower* second = loop.source.Keep<DNeutralShower>();
  for (const DNeutralShower* shower : {second, first, second, first})
    loop.source.Add("DNeutralParticleHypothesis", [shower] {
      auto* hypothesis = new DNeutralParticleHypothesis;
      hypothesis->dNeutralShowerID = shower->id;
      hypothesis->setPID(Gamma);
      hypothesis->AddAssociatedObject(shower);
      return hypothesis;
    });
  loop.source.Supply("DNeutralShower:PreSelect");
  loop.Event();
  const auto particles = loop.Get<DNeutralParticle>();
  ASSERT_EQ(particles.size(), 2u);
  for (const DNeutralParticle* particle : particles) {
    ASSERT_EQ(particle->dNeutralParticleHypotheses.size(), 2u);
    EXPECT_TRUE(particle->dNeutralShower == first || particle->dNeutralShower == second);
    EXPECT_EQ(particle->Get_Hypothesis(Gamma), particle->dNeutralParticleHypotheses[0]);
    EXPECT_EQ(particle->Get_Hypothesis(Neutron), nullptr);
  }
  EXPECT_LT(particles[0]->dNeutralShower->id, particles[1]->dNeutralShower->id);
  EXPECT_TRUE(loop.Get<DNeutralParticle>("PreSelect").empty());
}

}  // namespace
