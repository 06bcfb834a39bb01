#include "TruthTestKit.h"

#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JFactory.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH1.h>
#include <TKey.h>
#include <TMemFile.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace truth_test {

namespace {

constexpr double kBunchPeriod = 4.008;  // ns
constexpr double kTOFZ = 606.0;         // cm, upstream face of the wall's truth plane

/// The detectors that time a particle, rotating with `turn`: (start, outer).
std::pair<DetectorSystem_t, DetectorSystem_t> TimingDetectors(bool charged, int turn) {
  if (!charged) return {SYS_NULL, turn % 2 == 0 ? SYS_BCAL : SYS_FCAL};
  static const std::pair<DetectorSystem_t, DetectorSystem_t> kCharged[] = {
      {SYS_START, SYS_BCAL}, {SYS_CDC, SYS_TOF},  {SYS_START, SYS_FCAL},
      {SYS_NULL, SYS_CDC},   {SYS_CDC, SYS_BCAL}, {SYS_START, SYS_TOF}};
  return kCharged[turn % 6];
}

DVector3 Direction(double p, double theta_deg, double phi_deg) {
  DVector3 v;
  v.SetMagThetaPhi(p, theta_deg * M_PI / 180.0, phi_deg * M_PI / 180.0);
  return v;
}

}  // namespace

double TargetZ() {
  static const double z = [] {
    double target_z = 0.0;
    Application().GetDGeometry(1)->GetTargetZ(target_z);
    return target_z;
  }();
  return z;
}

std::vector<Event> MakeEvents(size_t count, uint64_t seed, double unmatched) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  auto flat = [&](double low, double high) { return low + (high - low) * uniform(rng); };
  const double target_z = TargetZ();

  static const Particle_t kTypes[] = {PiPlus, PiMinus, Pi0,    Proton, Gamma,
                                      Gamma,  KPlus,   KMinus, Neutron};
  std::vector<Event> events(count);
  for (size_t n = 0; n < count; ++n) {
    Event& event = events[n];
    event.number = static_cast<int>(n + 1);
    event.rf_thrown = kBunchPeriod * std::floor(flat(-2.0, 3.0));
    event.rf_reconstructed = event.rf_thrown + 0.3 * gauss(rng);
    event.beam_energy = flat(8.0, 9.0);
    event.beam_time = event.rf_thrown;
    event.beam_reconstructed_energy = event.beam_energy * (1.0 + 0.001 * gauss(rng));
    event.beam_reconstructed_time = event.beam_time + 0.1 * gauss(rng);

    const DVector3 vertex(0.5 * gauss(rng), 0.5 * gauss(rng), target_z + flat(-10.0, 10.0));
    const double vertex_time = event.rf_thrown + (vertex.Z() - target_z) / kC;
    for (size_t k = 0; k < std::size(kTypes); ++k) {
      Particle particle;
      particle.type = kTypes[k];
      particle.myid = static_cast<int>(k + 1);
      particle.parentid = (k == kGamma1 || k == kGamma2) ? kPi0 + 1 : 0;
      particle.decaying = k == kPi0;
      particle.p = Direction(flat(0.3, 3.0), flat(3.0, 120.0), flat(-180.0, 180.0));
      particle.x = vertex;
      particle.t = vertex_time;
      const bool charged = ParticleCharge(particle.type) != 0;
      const int turn = static_cast<int>(n + k);

      Measured& m = particle.measured;
      m.matched = uniform(rng) >= unmatched;
      for (int i = 0; i < 3; ++i) {
        m.sigma_p[i] = 0.004 * particle.p.Mag() + 0.001;
        m.sigma_x[i] = charged ? 0.3 : 1.0;
        m.p[i] = particle.p[i] + m.sigma_p[i] * gauss(rng);
        m.x[i] = particle.x[i] + m.sigma_x[i] * gauss(rng);
      }
      // Wide enough that a few particles are reconstructed over 1 ns late.
      m.sigma_t = 0.4;
      m.t = particle.t + m.sigma_t * gauss(rng);
      std::tie(m.t0_detector, m.t1_detector) = TimingDetectors(charged, turn);
      m.t0_err = 0.25;
      m.t0 = vertex_time + m.t0_err * gauss(rng);
      const double mass = ParticleMass(particle.type);
      const double energy = std::sqrt(particle.p.Mag2() + mass * mass);
      m.path_length = 400.0;
      m.t1 = m.t0 + m.path_length / (kC * particle.p.Mag() / energy);
      m.sigma_energy = 0.05 * std::sqrt(energy);
      m.shower_energy = energy + m.sigma_energy * gauss(rng);
      if (k == kPiPlus) m.other_hypothesis = Proton;

      particle.tof_hit = charged;
      if (charged) {
        const double s = (kTOFZ - vertex.Z()) / std::cos(particle.p.Theta());
        particle.tof_truth_p = particle.p;
        particle.tof_truth_E = energy;
        particle.tof_truth_x = vertex + s * particle.p.Unit();
        particle.tof_truth_t = vertex_time + s / (kC * particle.p.Mag() / energy);
        const double dz = 2.0;  // the point lies 2 cm behind the truth plane
        const double along = dz / std::cos(particle.p.Theta());
        particle.tof_point_x = particle.tof_truth_x + along * particle.p.Unit() +
                               DVector3(1.0 * gauss(rng), 1.0 * gauss(rng), 0.0);
        particle.tof_point_t =
            particle.tof_truth_t + along / (kC * particle.p.Mag() / energy) + 0.1 * gauss(rng);
        particle.tof_point_dE = flat(0.005, 0.015);
      }
      event.particles.push_back(particle);
    }
  }
  return events;
}

DApplication& Application() {
  static DApplication* app = [] {
    ROOT::EnableThreadSafety();
    static char name[] = "test_ANALYSIS_truth";
    static char* argv[] = {name, nullptr};
    return new DApplication(1, argv);
  }();
  return *app;
}

namespace {

TFile* output_file = nullptr;

/// Closes the histogram file when the tests end, before ROOT's own exit handlers run.
class CloseOutputFile : public ::testing::Environment {
 public:
  void TearDown() override {
    if (output_file == nullptr) return;
    output_file->Close();
    delete output_file;
    output_file = nullptr;
  }
};

const ::testing::Environment* const close_output_file =
    ::testing::AddGlobalTestEnvironment(new CloseOutputFile);

}  // namespace

TFile& OutputFile() {
  if (output_file == nullptr) {
    Application();
    output_file = new TMemFile("zt_root.root", "RECREATE");
  }
  return *output_file;
}

Reaction::Reaction(bool fitted)
    : production(std::make_unique<DReactionStep>()),
      decay(std::make_unique<DReactionStep>()),
      reaction(std::make_unique<DReaction>("omega_pi0")) {
  production->Set_InitialParticleID(Gamma);
  production->Set_TargetParticleID(Proton);
  for (Particle_t pid : {PiPlus, PiMinus, Pi0, Proton})
    production->Add_FinalParticleID(pid);
  decay->Set_InitialParticleID(Pi0);
  decay->Add_FinalParticleID(Gamma);
  decay->Add_FinalParticleID(Gamma);
  reaction->Add_ReactionStep(production.get());
  reaction->Add_ReactionStep(decay.get());
  if (fitted) reaction->Set_KinFitType(d_P4Fit);
}

Reaction::~Reaction() = default;

struct Loop::Owned {
  template <class T>
  mota::JFactory<T>* Add(mota::JEventLoop& loop, const char* tag = "", bool owner = true) {
    auto* factory = new mota::JFactory<T>(tag);
    if (!owner) factory->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
    loop.AddFactory(factory);
    return factory;
  }

  mota::JFactory<DMCThrown>* thrown = nullptr;
  mota::JFactory<DMCThrown>* final_state = nullptr;
  mota::JFactory<DMCThrown>* decaying = nullptr;
  mota::JFactory<DBeamPhoton>* beam_mcgen = nullptr;
  mota::JFactory<DBeamPhoton>* beam_truth = nullptr;
  mota::JFactory<DBeamPhoton>* beam = nullptr;
  mota::JFactory<DEventRFBunch>* rf_thrown = nullptr;
  mota::JFactory<DEventRFBunch>* rf = nullptr;
  mota::JFactory<DTrackTimeBased>* tracks_tb = nullptr;
  mota::JFactory<DChargedTrackHypothesis>* charged_hypotheses = nullptr;
  mota::JFactory<DChargedTrack>* charged = nullptr;
  mota::JFactory<DNeutralShower>* showers = nullptr;
  mota::JFactory<DNeutralParticleHypothesis>* neutral_hypotheses = nullptr;
  mota::JFactory<DNeutralParticle>* neutrals = nullptr;
  mota::JFactory<DTOFTruth>* tof_truth = nullptr;
  mota::JFactory<DTOFPoint>* tof_points = nullptr;
  mota::JFactory<DMCThrownMatching>* matching = nullptr;

  std::vector<std::unique_ptr<DParticleComboBlueprintStep>> blueprint_steps;
  std::vector<std::unique_ptr<DParticleComboStep>> combo_steps;
  std::vector<std::unique_ptr<DParticleCombo>> combos;
};

Loop::Loop() : loop(&Application()), owned_(std::make_unique<Owned>()) {
  OutputFile();
  Owned& o = *owned_;
  o.thrown = o.Add<DMCThrown>(loop);
  o.final_state = o.Add<DMCThrown>(loop, "FinalState", false);
  o.decaying = o.Add<DMCThrown>(loop, "Decaying", false);
  o.beam_mcgen = o.Add<DBeamPhoton>(loop, "MCGEN");
  o.beam_truth = o.Add<DBeamPhoton>(loop, "TRUTH");
  o.beam = o.Add<DBeamPhoton>(loop);
  o.rf_thrown = o.Add<DEventRFBunch>(loop, "Thrown");
  o.rf = o.Add<DEventRFBunch>(loop);
  o.tracks_tb = o.Add<DTrackTimeBased>(loop);
  o.charged_hypotheses = o.Add<DChargedTrackHypothesis>(loop);
  o.charged = o.Add<DChargedTrack>(loop);
  o.showers = o.Add<DNeutralShower>(loop);
  o.neutral_hypotheses = o.Add<DNeutralParticleHypothesis>(loop);
  o.neutrals = o.Add<DNeutralParticle>(loop);
  o.tof_truth = o.Add<DTOFTruth>(loop);
  o.tof_points = o.Add<DTOFPoint>(loop);
  o.matching = o.Add<DMCThrownMatching>(loop);
}

Loop::~Loop() = default;

namespace {

template <class Kinematics>
void SetMeasured(Kinematics& hypothesis, Particle_t pid, const Measured& m) {
  hypothesis.setPID(pid);
  hypothesis.setMass(ParticleMass(pid));
  hypothesis.setCharge(ParticleCharge(pid));
  hypothesis.setMomentum(m.p);
  hypothesis.setPosition(m.x);
  hypothesis.setTime(m.t);
  hypothesis.setT0(m.t0, m.t0_err, m.t0_detector);
  hypothesis.setT1(m.t1, 0.1, m.t1_detector);
  hypothesis.setPathLength(m.path_length, 1.0);
  DMatrixDSym covariance(7);
  for (int i = 0; i < 3; ++i) {
    covariance(i, i) = m.sigma_p[i] * m.sigma_p[i];
    covariance(i + 3, i + 3) = m.sigma_x[i] * m.sigma_x[i];
  }
  covariance(6, 6) = m.sigma_t * m.sigma_t;
  hypothesis.setErrorMatrix(covariance);
}

}  // namespace

void Loop::Load(const Event& event, const DReaction* reaction, size_t num_combos) {
  Owned& o = *owned_;
  loop.PrepareForEvent();
  loop.GetJEvent().SetRunNumber(1);
  loop.GetJEvent().SetEventNumber(static_cast<uint64_t>(event.number));
  o.combos.clear();
  o.combo_steps.clear();
  o.blueprint_steps.clear();

  std::vector<DBeamPhoton*> mcgen, truth, beams;
  for (auto* list : {&mcgen, &truth, &beams}) {
    auto* photon = new DBeamPhoton;
    const bool measured = list == &beams;
    photon->setPID(Gamma);
    photon->setMomentum(
        DVector3(0, 0, measured ? event.beam_reconstructed_energy : event.beam_energy));
    photon->setPosition(DVector3(0, 0, TargetZ()));
    photon->setTime(measured ? event.beam_reconstructed_time : event.beam_time);
    list->push_back(photon);
  }
  o.beam_mcgen->CopyTo(mcgen);
  o.beam_truth->CopyTo(truth);
  o.beam->CopyTo(beams);

  std::vector<DEventRFBunch*> rf_thrown{new DEventRFBunch}, rf{new DEventRFBunch};
  rf_thrown[0]->dTime = event.rf_thrown;
  rf[0]->dTime = event.rf_reconstructed;
  o.rf_thrown->CopyTo(rf_thrown);
  o.rf->CopyTo(rf);

  auto* matching = new DMCThrownMatching;
  std::vector<DMCThrown*> thrown, final_state, decaying;
  std::vector<DTrackTimeBased*> tracks_tb;
  std::vector<DChargedTrackHypothesis*> charged_hypotheses;
  std::vector<DChargedTrack*> charged;
  std::vector<DNeutralShower*> showers;
  std::vector<DNeutralParticleHypothesis*> neutral_hypotheses;
  std::vector<DNeutralParticle*> neutrals;
  std::vector<DTOFTruth*> tof_truth;
  std::vector<DTOFPoint*> tof_points;
  // The detected object (track or shower) and measured hypothesis of each particle.
  std::vector<const mota::JObject*> sources(event.particles.size(), nullptr);
  std::vector<const DKinematicData*> hypotheses(event.particles.size(), nullptr);

  for (size_t k = 0; k < event.particles.size(); ++k) {
    const Particle& particle = event.particles[k];
    auto* mc = new DMCThrown;
    mc->setPID(particle.type);
    mc->type = particle.type;
    mc->pdgtype = PDGtype(particle.type);
    mc->myid = particle.myid;
    mc->parentid = particle.parentid;
    mc->setMass(ParticleMass(particle.type));
    mc->setCharge(ParticleCharge(particle.type));
    mc->setMomentum(particle.p);
    mc->setPosition(particle.x);
    mc->setTime(particle.t);
    thrown.push_back(mc);
    (particle.decaying ? decaying : final_state).push_back(mc);
    if (particle.decaying) continue;

    const Measured& m = particle.measured;
    if (ParticleCharge(particle.type) != 0) {
      auto* track = new DChargedTrack;
      std::vector<Particle_t> pids{particle.type};
      if (m.other_hypothesis != Unknown) pids.push_back(m.other_hypothesis);
      for (size_t h = 0; h < pids.size(); ++h) {
        auto* tb = new DTrackTimeBased;
        tb->FOM = m.track_fom;
        auto* hypothesis = new DChargedTrackHypothesis;
        SetMeasured(*hypothesis, pids[h], m);
        hypothesis->candidateid = static_cast<mota::oid_t>(particle.myid);
        hypothesis->dFOM = h == 0 ? 0.9 : 0.1;
        hypothesis->AddAssociatedObject(tb);
        hypothesis->AddAssociatedObject(track);
        track->dChargedTrackHypotheses.push_back(hypothesis);
        tracks_tb.push_back(tb);
        charged_hypotheses.push_back(hypothesis);
      }
      charged.push_back(track);
      sources[k] = track;
      hypotheses[k] = track->dChargedTrackHypotheses.front();
      if (m.matched) matching->Add_Match(mc, track, 0.5);
    } else {
      auto* shower = new DNeutralShower;
      shower->dEnergy = m.shower_energy;
      shower->dCovarianceMatrix(0, 0) = m.sigma_energy * m.sigma_energy;
      shower->dDetectorSystem = m.t1_detector;
      auto* hypothesis = new DNeutralParticleHypothesis;
      SetMeasured(*hypothesis, particle.type, m);
      hypothesis->dFOM = 0.9f;
      hypothesis->AddAssociatedObject(shower);
      auto* neutral = new DNeutralParticle;
      neutral->dNeutralParticleHypotheses.push_back(hypothesis);
      neutral->dNeutralShower = shower;
      neutral->AddAssociatedObject(shower);
      showers.push_back(shower);
      neutral_hypotheses.push_back(hypothesis);
      neutrals.push_back(neutral);
      sources[k] = shower;
      hypotheses[k] = hypothesis;
      if (m.matched) matching->Add_Match(mc, neutral, 0.5);
    }

    if (particle.tof_hit) {
      auto* hit = new DTOFTruth;
      hit->track = particle.myid;
      hit->x = static_cast<float>(particle.tof_truth_x.X());
      hit->y = static_cast<float>(particle.tof_truth_x.Y());
      hit->z = static_cast<float>(particle.tof_truth_x.Z());
      hit->px = static_cast<float>(particle.tof_truth_p.X());
      hit->py = static_cast<float>(particle.tof_truth_p.Y());
      hit->pz = static_cast<float>(particle.tof_truth_p.Z());
      hit->t = static_cast<float>(particle.tof_truth_t);
      hit->E = static_cast<float>(particle.tof_truth_E);
      auto* point = new DTOFPoint;
      point->pos = particle.tof_point_x;
      point->t = static_cast<float>(particle.tof_point_t);
      point->dE = static_cast<float>(particle.tof_point_dE);
      matching->Add_Match(hit, point, 1.0);
      tof_truth.push_back(hit);
      tof_points.push_back(point);
    }
  }
  o.thrown->CopyTo(thrown);
  o.final_state->CopyTo(final_state);
  o.decaying->CopyTo(decaying);
  o.tracks_tb->CopyTo(tracks_tb);
  o.charged_hypotheses->CopyTo(charged_hypotheses);
  o.charged->CopyTo(charged);
  o.showers->CopyTo(showers);
  o.neutral_hypotheses->CopyTo(neutral_hypotheses);
  o.neutrals->CopyTo(neutrals);
  o.tof_truth->CopyTo(tof_truth);
  o.tof_points->CopyTo(tof_points);
  std::vector<DMCThrownMatching*> matchings{matching};
  o.matching->CopyTo(matchings);

  if (reaction == nullptr) return;
  // Both steps of the reaction, their final particles in the reaction's order.
  const std::vector<std::vector<size_t>> step_particles{{kPiPlus, kPiMinus, kPi0, kProton},
                                                        {kGamma1, kGamma2}};
  for (size_t c = 0; c < num_combos; ++c) {
    auto combo = std::make_unique<DParticleCombo>();
    combo->Set_Reaction(reaction);
    combo->Set_EventRFBunch(rf[0]);
    for (size_t s = 0; s < step_particles.size(); ++s) {
      auto blueprint = std::make_unique<DParticleComboBlueprintStep>();
      blueprint->Set_ReactionStep(reaction->Get_ReactionStep(s));
      blueprint->Set_InitialParticleDecayFromStepIndex(s == 0 ? -1 : 0);
      auto step = std::make_unique<DParticleComboStep>();
      step->Set_ParticleComboBlueprintStep(blueprint.get());
      step->Set_InitialParticle(s == 0 ? beams[0] : nullptr);
      for (size_t k : step_particles[s]) {
        const bool decays = event.particles[k].decaying;
        blueprint->Add_FinalParticle_SourceObject(sources[k], decays ? 1 : -2);
        step->Add_FinalParticle(hypotheses[k]);
      }
      combo->Add_ParticleComboStep(step.get());
      o.blueprint_steps.push_back(std::move(blueprint));
      o.combo_steps.push_back(std::move(step));
    }
    o.combos.push_back(std::move(combo));
  }
}

std::set<const DParticleCombo*> Loop::Combos() const {
  std::set<const DParticleCombo*> combos;
  for (const auto& combo : owned_->combos)
    combos.insert(combo.get());
  return combos;
}

namespace {

void Collect(TDirectory* directory, const std::string& prefix,
             std::vector<std::pair<std::string, const TH1*>>& out) {
  for (TObject* object : *directory->GetList()) {
    const std::string path = prefix + object->GetName();
    if (auto* sub = dynamic_cast<TDirectory*>(object)) {
      Collect(sub, path + "/", out);
    } else if (auto* hist = dynamic_cast<const TH1*>(object)) {
      out.emplace_back(path, hist);
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, const TH1*>> Histograms(TDirectory* directory) {
  std::vector<std::pair<std::string, const TH1*>> out;
  if (directory != nullptr) Collect(directory, "", out);
  return out;
}

}  // namespace truth_test
