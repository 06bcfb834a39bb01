// The events of the reaction-tree tests: gamma p -> pi+ pi- pi0 (p missing), pi0 -> gamma gamma,
// with a four-momentum fit. Every event is a pure function of its number:
// - thrown pi+, pi-, two photons, proton (final state) and the pi0 (decaying), a generated
//   reaction of weight 0.5 and a generated RF bunch at 2.004 * (n % 5) ns;
// - reconstructed pi+ (pion and kaon hypotheses, candidate 3), pi- (candidate 5), two photon
//   showers (BCAL and FCAL) and, in odd events, kUnusedTracks more tracks of two hypotheses and
//   one more shower: more than 100 unused hypotheses;
// - truth matching: pi+ to its track at 0.9, pi- at 0.01 (below the reaction's minimum 0.1),
//   the first photon to its shower at 0.5;
// - two combinations: the first fitted (own fitted hypotheses, chi-square 3.5 for 4 degrees of
//   freedom), the second whose fit failed (no fit results, measured objects throughout).
#ifndef TESTS_ANALYSIS_TREE_OMEGA3PIEVENTS_H
#define TESTS_ANALYSIS_TREE_OMEGA3PIEVENTS_H

#include "TreeTestKit.h"

namespace tree_test {

constexpr int kUnusedTracks = 60;
constexpr double kMinMatchFOM = 0.1;

/// The reaction steps and reaction, made once for the process.
struct Omega3PiReaction {
  explicit Omega3PiReaction(const std::string& file) : reaction("pipipi0") {
    production.Set_InitialParticleID(Gamma);
    production.Set_TargetParticleID(Proton);
    production.Add_FinalParticleID(PiPlus);
    production.Add_FinalParticleID(PiMinus);
    production.Add_FinalParticleID(Pi0);
    production.Add_FinalParticleID(Proton, true);
    decay.Set_InitialParticleID(Pi0);
    decay.Add_FinalParticleID(Gamma);
    decay.Add_FinalParticleID(Gamma);
    reaction.Add_ReactionStep(&production);
    reaction.Add_ReactionStep(&decay);
    reaction.Set_KinFitType(d_P4Fit);
    reaction.Enable_TTreeOutput(file);
    reaction.Set_MinThrownMatchFOMForROOT(kMinMatchFOM);
  }
  DReactionStep production;
  DReactionStep decay;
  DReaction reaction;
};

inline void SetKinematics(DKinematicData& data, Particle_t pid, double px, double py, double pz,
                          double z = 65.0, double t = 0.0) {
  data.setPID(pid);
  data.setMass(ParticleMass(pid));
  data.setMomentum(DVector3(px, py, pz));
  data.setPosition(DVector3(0.1, -0.2, z));
  data.setTime(t);
}

inline DChargedTrack* MakeTrack(EventContent& event, uint64_t candidate,
                                std::vector<Particle_t> types, double px) {
  auto* track = event.Make<DChargedTrack>();
  auto* fit = event.Make<DTrackTimeBased>();
  fit->ddEdx_CDC = 2.0e-6;
  fit->ddEdx_FDC = 3.0e-6;
  for (Particle_t type : types) {
    auto* hypothesis = event.Make<DChargedTrackHypothesis>();
    SetKinematics(*hypothesis, type, px, 0.1, 2.0);
    hypothesis->setCharge(ParticleCharge(type));
    hypothesis->candidateid = candidate;
    hypothesis->dNDF_Track = 12;
    hypothesis->dChiSq_Track = 9.5;
    hypothesis->dChiSq_Timing = 1.25;
    hypothesis->dNDF_Timing = 1;
    hypothesis->dFOM = type == PiPlus || type == PiMinus ? 0.6 : 0.2;
    hypothesis->AddAssociatedObject(track);
    hypothesis->AddAssociatedObject(fit);
    track->dChargedTrackHypotheses.push_back(hypothesis);
  }
  return track;
}

inline DNeutralParticle* MakeNeutral(EventContent& event, bool barrel, double energy) {
  auto* shower = event.Make<DNeutralShower>();
  shower->dEnergy = energy;
  if (barrel) {
    auto* bcal = event.Make<DBCALShower>();
    bcal->E = static_cast<float>(energy);
    shower->AddAssociatedObject(bcal);
  } else {
    auto* fcal = event.Make<DFCALShower>();
    fcal->setEnergy(energy);
    shower->AddAssociatedObject(fcal);
  }
  auto* particle = event.Make<DNeutralParticle>();
  particle->dNeutralShower = shower;
  particle->AddAssociatedObject(shower);
  auto* photon = event.Make<DNeutralParticleHypothesis>();
  SetKinematics(*photon, Gamma, 0.0, 0.0, energy);
  photon->dChiSq = 0.75f;
  photon->dNDF = 1;
  photon->AddAssociatedObject(shower);
  particle->dNeutralParticleHypotheses.push_back(photon);
  return particle;
}

inline DMCThrown* MakeThrown(EventContent& event, const char* tag, Particle_t type, int myid,
                             int parentid, double pz) {
  auto* thrown = event.Make<DMCThrown>(tag);
  SetKinematics(*thrown, type, 0.05 * myid, 0.0, pz, 65.0, 0.5);
  thrown->type = type;
  thrown->pdgtype = PDGtype(type);
  thrown->myid = myid;
  thrown->parentid = parentid;
  event.lists["DMCThrown"].push_back(thrown);
  return thrown;
}

/// A combination step over a blueprint step of `step`, its particles as given.
inline DParticleComboStep* MakeStep(
    EventContent& event, const DReactionStep* step,
    const std::vector<std::pair<const mota::JObject*, int>>& sources, const DKinematicData* initial,
    const std::vector<const DKinematicData*>& finals) {
  auto* blueprint = event.Keep<DParticleComboBlueprintStep>();
  blueprint->Set_ReactionStep(step);
  for (const auto& [source, decay_index] : sources)
    blueprint->Add_FinalParticle_SourceObject(source, decay_index);
  auto* combo_step = event.Keep<DParticleComboStep>();
  combo_step->Set_ParticleComboBlueprintStep(blueprint);
  combo_step->Set_InitialParticle(initial);
  for (const DKinematicData* particle : finals)
    combo_step->Add_FinalParticle(particle);
  combo_step->Set_SpacetimeVertex(TLorentzVector(0.1, -0.2, 65.5, 1.5));
  return combo_step;
}

/// The builder of the events described above.
inline Builder Omega3PiBuilder(const Omega3PiReaction& definition) {
  return [&definition](EventContent& event, uint64_t n) {
    // The loop's copy of the reaction, as a plugin's factory would make it.
    const DReaction* reaction =
        event.reactions.empty() ? &definition.reaction : event.reactions.front();
    // Generated content.
    MakeThrown(event, "FinalState", PiPlus, 1, 0, 2.0);
    MakeThrown(event, "FinalState", PiMinus, 2, 0, 2.5);
    DMCThrown* gamma = MakeThrown(event, "FinalState", Gamma, 4, 3, 1.0);
    MakeThrown(event, "FinalState", Gamma, 5, 3, 1.5);
    MakeThrown(event, "FinalState", Proton, 6, 0, 0.5);
    MakeThrown(event, "Decaying", Pi0, 3, 0, 2.5);
    auto* bunch = event.Make<DEventRFBunch>("Thrown");
    bunch->dTime = 2.004 * static_cast<double>(n % 5);
    auto* generated = event.Make<DMCReaction>();
    generated->weight = 0.5;
    SetKinematics(generated->beam, Gamma, 0.0, 0.0, 9.0, 65.0, bunch->dTime);

    // Reconstructed content.
    DChargedTrack* pip = MakeTrack(event, 3, {PiPlus, KPlus}, 0.3);
    DChargedTrack* pim = MakeTrack(event, 5, {PiMinus}, -0.3);
    DNeutralParticle* photon1 = MakeNeutral(event, true, 1.0);
    DNeutralParticle* photon2 = MakeNeutral(event, false, 1.5);
    if (n % 2 == 1) {
      for (int i = 0; i < kUnusedTracks; ++i)
        MakeTrack(event, 10 + static_cast<uint64_t>(i), {PiPlus, Proton}, 0.01 * i);
      MakeNeutral(event, false, 0.2);
    }
    auto* beam = event.Make<DBeamPhoton>();
    SetKinematics(*beam, Gamma, 0.0, 0.0, 8.9, 65.0, 0.1);
    auto* matches = event.Make<DDetectorMatches>();
    const DFCALShower* fcal = nullptr;
    photon2->dNeutralShower->GetSingleT(fcal);
    matches->Set_DistanceToNearestTrack(fcal, 1500.0);
    auto* rf = event.Make<DEventRFBunch>("Keep");
    rf->dTime = 4.008;

    auto* matching = event.Make<DMCThrownMatching>();
    const auto& thrown = event.lists["DMCThrown:FinalState"];
    matching->Add_Match(static_cast<DMCThrown*>(thrown[0]), pip, 0.9);
    matching->Add_Match(static_cast<DMCThrown*>(thrown[1]), pim, 0.01);
    matching->Add_Match(gamma, photon1, 0.5);

    // The fitted combination has its own objects, copies that keep the measured objects'
    // associations; the failed one the measured objects.
    auto fitted_copy = [&event](const DKinematicData* measured, double scale) {
      const DKinematicData* copy = nullptr;
      if (auto* charged = dynamic_cast<const DChargedTrackHypothesis*>(measured)) {
        auto* fitted = event.Keep<DChargedTrackHypothesis>(*charged);
        fitted->dChiSq_Timing = 0.5;
        copy = fitted;
      } else if (auto* neutral = dynamic_cast<const DNeutralParticleHypothesis*>(measured)) {
        auto* fitted = event.Keep<DNeutralParticleHypothesis>(*neutral);
        fitted->dChiSq = 0.25f;
        copy = fitted;
      } else {
        copy = event.Keep<DBeamPhoton>(*static_cast<const DBeamPhoton*>(measured));
      }
      auto* changed = const_cast<DKinematicData*>(copy);
      changed->setMomentum(measured->momentum() * scale);
      return copy;
    };
    auto* fit_results = event.Make<DKinFitResults>();
    fit_results->dChiSq = 3.5;
    fit_results->dNDF = 4;

    const DKinematicData* pip_h = pip->dChargedTrackHypotheses[0];
    const DKinematicData* pim_h = pim->dChargedTrackHypotheses[0];
    const DKinematicData* g1 = photon1->dNeutralParticleHypotheses[0];
    const DKinematicData* g2 = photon2->dNeutralParticleHypotheses[0];
    const std::vector<std::pair<const mota::JObject*, int>> production_sources = {
        {pip, -2}, {pim, -2}, {nullptr, 1}, {nullptr, -1}};
    const std::vector<std::pair<const mota::JObject*, int>> decay_sources = {
        {photon1->dNeutralShower, -2}, {photon2->dNeutralShower, -2}};
    const DReactionStep* step0 = definition.reaction.Get_ReactionStep(0);
    const DReactionStep* step1 = definition.reaction.Get_ReactionStep(1);

    // Measured steps, shared by both combinations.
    DParticleComboStep* measured0 =
        MakeStep(event, step0, production_sources, beam, {pip_h, pim_h, nullptr, nullptr});
    DParticleComboStep* measured1 = MakeStep(event, step1, decay_sources, nullptr, {g1, g2});
    auto* target = event.Keep<DKinematicData>();
    SetKinematics(*target, Proton, 0.0, 0.0, 0.0);
    measured0->Set_TargetParticle(target);

    auto* fitted_pi0 = event.Keep<DKinematicData>();
    SetKinematics(*fitted_pi0, Pi0, 0.0, 0.0, 2.4);
    auto* fitted_proton = event.Keep<DKinematicData>();
    SetKinematics(*fitted_proton, Proton, 0.0, 0.0, 0.45);
    DParticleComboStep* fitted0 =
        MakeStep(event, step0, production_sources, fitted_copy(beam, 1.01),
                 {fitted_copy(pip_h, 1.02), fitted_copy(pim_h, 1.02), fitted_pi0, fitted_proton});
    fitted0->Set_MeasuredParticleComboStep(measured0);
    fitted0->Set_TargetParticle(target);
    DParticleComboStep* fitted1 = MakeStep(event, step1, decay_sources, fitted_pi0,
                                           {fitted_copy(g1, 1.03), fitted_copy(g2, 1.03)});
    fitted1->Set_MeasuredParticleComboStep(measured1);

    auto* good = event.Make<DParticleCombo>("Keep");
    good->Set_Reaction(reaction);
    good->Set_KinFitResults(fit_results);
    good->Set_EventRFBunch(rf);
    good->Add_ParticleComboStep(fitted0);
    good->Add_ParticleComboStep(fitted1);
    auto* failed = event.Make<DParticleCombo>("Keep");
    failed->Set_Reaction(reaction);
    failed->Add_ParticleComboStep(measured0);
    failed->Add_ParticleComboStep(measured1);

    auto* results = event.Make<DAnalysisResults>();
    results->Set_Reaction(reaction);
    results->Add_PassedParticleCombo(good);
    results->Add_PassedParticleCombo(failed);
  };
}

}  // namespace tree_test

#endif  // TESTS_ANALYSIS_TREE_OMEGA3PIEVENTS_H
