// Fixtures of the combination tests: reactions defined in the test, and an event loop whose
// source hands out the tracks, showers, vertex and beam photons a test describes. Each track and
// shower is named by its position ("t0", "s2"), which is its position in the event's list.
#ifndef TESTS_ANALYSIS_COMBOS_COMBOTESTKIT_H
#define TESTS_ANALYSIS_COMBOS_COMBOTESTKIT_H

#include "../../ZTGEOMETRY/HitTestKit.h"

#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/combos/DParticleComboBlueprint_factory.h>
#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching_factory.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DParticleCombo_factory_Thrown.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReaction_factory_Thrown.h>
#include <DLorentzVector.h>
#include <DMatrixDSym.h>
#include <DVector3.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JFactory.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <PID/DVertex.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace combo_test {

/// The event vertex of every test event, cm and ns.
const DLorentzVector kVertex(0.0, 0.0, 65.0, 0.0);

/// Reactions made once, at the factory's first event, by the test's definition.
class Reactions : public mota::JFactory<DReaction> {
 public:
  using Define = std::function<void(Reactions&)>;
  explicit Reactions(Define define, const char* tag = "")
      : mota::JFactory<DReaction>(tag), define_(std::move(define)) {
    SetFactoryFlag(PERSISTANT);
  }
  /// A step that lives as long as the factory; `missing` is the position of the missing type.
  const DReactionStep* Step(Particle_t initial, Particle_t target,
                            const std::deque<Particle_t>& finals, int missing = -1) {
    steps_.emplace_back();
    DReactionStep& step = steps_.back();
    step.Set_InitialParticleID(initial);
    step.Set_TargetParticleID(target);
    for (size_t i = 0; i < finals.size(); ++i)
      step.Add_FinalParticleID(finals[i], static_cast<int>(i) == missing);
    return &step;
  }
  DReaction* Add(const std::string& name, const std::vector<const DReactionStep*>& steps) {
    auto* reaction = new DReaction(name);
    for (const DReactionStep* step : steps)
      reaction->Add_ReactionStep(step);
    _data.push_back(reaction);
    return reaction;
  }

 private:
  jerror_t evnt(mota::JEventLoop*, int) override {
    if (_data.empty()) define_(*this);
    return NOERROR;
  }
  Define define_;
  std::deque<DReactionStep> steps_;
};

/// A diagonal covariance of (px, py, pz, x, y, z, t): 10 MeV/c, 1 mm and 0.1 ns.
inline DMatrixDSym Covariance() {
  DMatrixDSym covariance(7);
  const double sigmas[7] = {0.01, 0.01, 0.01, 0.1, 0.1, 0.1, 0.1};
  for (int i = 0; i < 7; ++i)
    covariance(i, i) = sigmas[i] * sigmas[i];
  return covariance;
}

/// One hypothesis of a track: type, momentum (GeV/c) and identification figure of merit.
struct Hypothesis {
  Particle_t pid;
  DVector3 momentum;
  double fom = 0.5;
  unsigned ndf = 1;
};

/// An event loop with the blueprint factory, over a source of the described event.
class BlueprintLoop {
 public:
  explicit BlueprintLoop(std::vector<std::string> args = {}) : loop({}, std::move(args)) {
    mota::JEventLoop* l = loop.loop.get();
    l->AddFactory(new mota::JFactory<DVertex>());
    l->AddFactory(new mota::JFactory<DDetectorMatches>());
    l->AddFactory(new mota::JFactory<DChargedTrack>("PreSelect"));
    l->AddFactory(new mota::JFactory<DNeutralShower>("PreSelect"));
    l->AddFactory(new mota::JFactory<DBeamPhoton>());
    Clear();
  }

  /// Forgets the described tracks, showers and beam photons: the next event has only the vertex
  /// and the detector matches.
  void Clear() {
    loop.source.Clear();
    num_tracks_ = 0;
    for (const char* key : {"DChargedTrack:PreSelect", "DChargedTrack", "DNeutralShower:PreSelect",
                            "DBeamPhoton", "DMCThrown", "DNeutralParticle", "DMCReaction",
                            "DEventRFBunch:Thrown", "DBeamPhoton:MCGEN"})
      loop.source.Supply(key);
    loop.source.Add("DVertex", [this] {
      auto* vertex = new DVertex;
      vertex->dSpacetimeVertex = event_vertex;
      return vertex;
    });
    loop.source.Add("DDetectorMatches", [] { return new DDetectorMatches; });
  }

  /// Adds a reaction factory (before the first event).
  void AddReactions(Reactions::Define define, const char* tag = "") {
    loop.loop->AddFactory(new Reactions(std::move(define), tag));
  }
  void AddFactory(mota::JFactory_base* factory) { loop.loop->AddFactory(factory); }

  /// A track with these hypotheses in every event, pre-selected and not.
  void Track(const std::vector<Hypothesis>& hypotheses) {
    ++num_tracks_;
    std::vector<const DChargedTrackHypothesis*> kept;
    for (const Hypothesis& h : hypotheses) {
      auto* hypothesis = loop.source.Keep<DChargedTrackHypothesis>();
      hypothesis->setPID(h.pid);
      hypothesis->setMass(ParticleMass(h.pid));
      hypothesis->setCharge(ParticleCharge(h.pid));
      hypothesis->setMomentum(h.momentum);
      hypothesis->setPosition(kVertex.Vect());
      hypothesis->dFOM = h.fom;
      hypothesis->dNDF = h.ndf;
      hypothesis->setErrorMatrix(Covariance());
      hypothesis->candidateid = num_tracks_;
      kept.push_back(hypothesis);
    }
    for (const char* key : {"DChargedTrack:PreSelect", "DChargedTrack"}) {
      loop.source.Add(key, [kept] {
        auto* track = new DChargedTrack;
        track->dChargedTrackHypotheses = kept;
        return track;
      });
    }
  }
  /// A shower at `position` (cm) and time `t` (ns) with energy `energy` (GeV) in every event.
  void Shower(const DVector3& position, double t, double energy) {
    loop.source.Add("DNeutralShower:PreSelect", [=] {
      auto* shower = new DNeutralShower;
      shower->dSpacetimeVertex = DLorentzVector(position, t);
      shower->dEnergy = energy;
      return shower;
    });
  }
  /// A photon shower 500 cm from the vertex along the direction of `momentum`, on time.
  void Photon(const DVector3& momentum) {
    DVector3 offset = momentum;
    offset.SetMag(500.0);
    Shower(kVertex.Vect() + offset, 500.0 / 29.9792458, momentum.Mag());
  }
  /// `n` photon showers in distinct directions.
  void Photons(int n) {
    for (int i = 0; i < n; ++i)
      Photon(DVector3(0.1 * (i + 1), 0.05 * i, 1.0));
  }
  /// A beam photon of energy `energy` (GeV) along z at time `t` (ns) in every event.
  void Beam(double energy, double t) {
    loop.source.Add("DBeamPhoton", [=] {
      auto* beam = new DBeamPhoton;
      beam->setPID(Gamma);
      beam->setMomentum(DVector3(0.0, 0.0, energy));
      beam->setPosition(kVertex.Vect());
      beam->setTime(t);
      return beam;
    });
  }

  void Event() { loop.Event(1, ++event_); }

  std::vector<const DParticleComboBlueprint*> Blueprints() {
    return loop.Get<DParticleComboBlueprint>();
  }

  /// Each step of a blueprint as its particles' names, steps joined by " | ": a track "t<i>",
  /// a shower "s<i>", a missing particle "m", a decaying one "d<step>".
  std::string Describe(const DParticleComboBlueprint* blueprint) {
    std::map<const mota::JObject*, std::string> names;
    const auto tracks = loop.Get<DChargedTrack>("PreSelect");
    const auto showers = loop.Get<DNeutralShower>("PreSelect");
    for (size_t i = 0; i < tracks.size(); ++i)
      names[tracks[i]] = "t" + std::to_string(i);
    for (size_t i = 0; i < showers.size(); ++i)
      names[showers[i]] = "s" + std::to_string(i);
    std::string text;
    for (size_t s = 0; s < blueprint->Get_NumParticleComboBlueprintSteps(); ++s) {
      const DParticleComboBlueprintStep* step = blueprint->Get_ParticleComboBlueprintStep(s);
      if (s > 0) text += " | ";
      for (size_t p = 0; p < step->Get_NumFinalParticleSourceObjects(); ++p) {
        if (p > 0) text += " ";
        const int decay = step->Get_DecayStepIndex(p);
        if (decay == -2)
          text += names[step->Get_FinalParticle_SourceObject(p)];
        else if (decay == -1)
          text += "m";
        else
          text += "d" + std::to_string(decay);
      }
    }
    return text;
  }
  std::vector<std::string> DescribeAll() {
    std::vector<std::string> all;
    for (const DParticleComboBlueprint* blueprint : Blueprints())
      all.push_back(Describe(blueprint));
    return all;
  }

  hit_test::Loop loop;
  /// The reconstructed event vertex; tracks and showers come from kVertex.
  DLorentzVector event_vertex = kVertex;

 private:
  uint64_t event_ = 0;
  mota::oid_t num_tracks_ = 0;
};

/// The blueprint factory of a loop.
inline jerror_t AddBlueprintFactory(BlueprintLoop& loop) {
  loop.AddFactory(new DParticleComboBlueprint_factory());
  return NOERROR;
}

/// "Combo" RF bunches: blueprints with equal bunches share one, so the event has one bunch at
/// the time `*time` (ns), associated with every blueprint and its reaction.
class ComboBunches : public mota::JFactory<DEventRFBunch> {
 public:
  explicit ComboBunches(const double* time) : mota::JFactory<DEventRFBunch>("Combo"), time_(time) {
    use_factory = 1;
  }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DParticleComboBlueprint*> blueprints;
    loop->Get(blueprints);
    if (blueprints.empty()) return NOERROR;
    auto* bunch = new DEventRFBunch;
    bunch->dTime = *time_;
    for (const DParticleComboBlueprint* blueprint : blueprints) {
      bunch->AddAssociatedObject(blueprint);
      bunch->AddAssociatedObject(blueprint->Get_Reaction());
    }
    _data.push_back(bunch);
    return NOERROR;
  }
  const double* time_;
};

/// "Combo" charged hypotheses: a copy of each hypothesis of each pre-selected track per "Combo"
/// bunch, associated with the bunch and the track.
class ComboChargedHypotheses : public mota::JFactory<DChargedTrackHypothesis> {
 public:
  ComboChargedHypotheses() : mota::JFactory<DChargedTrackHypothesis>("Combo") { use_factory = 1; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DEventRFBunch*> bunches;
    std::vector<const DChargedTrack*> tracks;
    loop->Get(bunches, "Combo");
    loop->Get(tracks, "PreSelect");
    for (const DEventRFBunch* bunch : bunches)
      for (const DChargedTrack* track : tracks)
        for (const DChargedTrackHypothesis* measured : track->dChargedTrackHypotheses) {
          auto* hypothesis = new DChargedTrackHypothesis;
          static_cast<DKinematicData&>(*hypothesis) = *measured;
          hypothesis->dFOM = measured->dFOM;
          hypothesis->dNDF = measured->dNDF;
          hypothesis->AddAssociatedObject(bunch);
          hypothesis->AddAssociatedObject(track);
          _data.push_back(hypothesis);
        }
    return NOERROR;
  }
};

/// "Combo" photon hypotheses: one per pre-selected shower per "Combo" bunch, with the shower's
/// energy along its direction from the vertex and the figure of merit `*fom`.
class ComboPhotonHypotheses : public mota::JFactory<DNeutralParticleHypothesis> {
 public:
  explicit ComboPhotonHypotheses(const double* fom)
      : mota::JFactory<DNeutralParticleHypothesis>("Combo"), fom_(fom) {
    use_factory = 1;
  }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DEventRFBunch*> bunches;
    std::vector<const DNeutralShower*> showers;
    loop->Get(bunches, "Combo");
    loop->Get(showers, "PreSelect");
    for (const DEventRFBunch* bunch : bunches)
      for (const DNeutralShower* shower : showers) {
        auto* hypothesis = new DNeutralParticleHypothesis;
        DVector3 momentum = shower->dSpacetimeVertex.Vect() - kVertex.Vect();
        momentum.SetMag(shower->dEnergy);
        hypothesis->setPID(Gamma);
        hypothesis->setMomentum(momentum);
        hypothesis->setPosition(kVertex.Vect());
        hypothesis->setTime(kVertex.T());
        hypothesis->setErrorMatrix(Covariance());
        hypothesis->dFOM = static_cast<float>(*fom_);
        hypothesis->dNDF = 1;
        hypothesis->AddAssociatedObject(bunch);
        hypothesis->AddAssociatedObject(shower);
        _data.push_back(hypothesis);
      }
    return NOERROR;
  }
  const double* fom_;
};

/// The bunch time of every "Combo" RF bunch, ns.
constexpr double kRFTime = 10.0;

/// The blueprint factory, the "Combo" inputs and the pre-fit combination factory.
/// With `simulated`, the generated reaction and combination and the truth matching of the
/// described generated particles.
struct PreFit {
  explicit PreFit(Reactions::Define define, std::vector<std::string> args = {},
                  bool simulated = false)
      : loop(args) {
    loop.AddReactions(std::move(define));
    combo_test::AddBlueprintFactory(loop);
    loop.AddFactory(new mota::JFactory<DMCThrown>());
    if (simulated) {
      loop.AddFactory(new mota::JFactory<DChargedTrack>());
      loop.AddFactory(new mota::JFactory<DNeutralParticle>());
      loop.AddFactory(new mota::JFactory<DMCReaction>());
      loop.AddFactory(new mota::JFactory<DEventRFBunch>("Thrown"));
      loop.AddFactory(new mota::JFactory<DBeamPhoton>("MCGEN"));
      loop.AddFactory(new DMCThrownMatching_factory());
      loop.AddFactory(new DReaction_factory_Thrown());
      loop.AddFactory(new DParticleCombo_factory_Thrown());
    } else {
      loop.AddFactory(new mota::JFactory<DMCThrownMatching>());
      loop.AddFactory(new mota::JFactory<DParticleCombo>("Thrown"));
    }
    loop.AddFactory(new DAnalysisUtilities_factory());
    loop.AddFactory(new combo_test::ComboBunches(&rf_time));
    loop.AddFactory(new combo_test::ComboChargedHypotheses());
    loop.AddFactory(new combo_test::ComboPhotonHypotheses(&photon_fom));
    factory = new DParticleCombo_factory_PreKinFit();
    loop.AddFactory(factory);
  }
  std::vector<const DParticleCombo*> Run() {
    loop.Event();
    return loop.loop.Get<DParticleCombo>("PreKinFit");
  }
  /// Beam photons at the RF time plus each offset (ns).
  void Beams(const std::vector<double>& offsets) {
    for (double offset : offsets)
      loop.Beam(9.0, kRFTime + offset);
  }

  double rf_time = kRFTime;
  double photon_fom = 0.5;
  BlueprintLoop loop;
  DParticleCombo_factory_PreKinFit* factory;
};

}  // namespace combo_test

#endif  // TESTS_ANALYSIS_COMBOS_COMBOTESTKIT_H
