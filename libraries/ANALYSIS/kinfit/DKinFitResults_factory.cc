#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/kinfit/DKinFitResults_factory.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <cmath>
#include <string>

namespace {

/// Where the target centre lies without a description of it, cm.
constexpr double kDefaultTargetZ = 65.0;

/// The fit type without four-momentum conservation, which a missing particle of unknown type
/// leaves without a mass: d_NoFit for a four-momentum fit alone.
DKinFitType WithoutP4(DKinFitType locKinFitType) {
  switch (locKinFitType) {
    case d_P4Fit:
      return d_NoFit;
    case d_P4AndVertexFit:
      return d_VertexFit;
    case d_P4AndSpacetimeFit:
      return d_SpacetimeFit;
    default:
      return locKinFitType;
  }
}

bool HasP4(DKinFitType locKinFitType) {
  return locKinFitType == d_P4Fit || locKinFitType == d_P4AndVertexFit ||
         locKinFitType == d_P4AndSpacetimeFit;
}

/// The step and slot of the missing particle; false when there is none.
bool FindMissing(const std::vector<DKinFitChainStep>& locSteps, size_t& locStep, size_t& locSlot) {
  for (locStep = 0; locStep < locSteps.size(); locStep++) {
    const std::vector<int>& decays = locSteps[locStep].dDecayStepIndices;
    for (locSlot = 0; locSlot < decays.size(); locSlot++) {
      if (decays[locSlot] == DKinFitChainStep::kMissing) return true;
    }
  }
  return false;
}

/// Without four-momentum conservation nothing fixes the momentum of a missing particle: it
/// leaves the fit. A missing particle of the production step only; false (no fit) when it
/// sits in a decay, whose decaying particle would then have no known momentum to fly with.
bool DropMissing(std::vector<DKinFitChainStep>& locSteps) {
  size_t step = 0, slot = 0;
  if (!FindMissing(locSteps, step, slot)) return true;
  if (step != 0) return false;
  DKinFitChainStep& production = locSteps[0];
  production.dFinalParticles.erase(production.dFinalParticles.begin() + slot);
  production.dFinalPIDs.erase(production.dFinalPIDs.begin() + slot);
  production.dDecayStepIndices.erase(production.dDecayStepIndices.begin() + slot);
  return true;
}

bool SameSteps(const std::vector<DKinFitChainStep>& a, const std::vector<DKinFitChainStep>& b) {
  if (a.size() != b.size()) return false;
  for (size_t s = 0; s < a.size(); s++) {
    if (a[s].dInitialParticle != b[s].dInitialParticle || a[s].dTargetPID != b[s].dTargetPID ||
        a[s].dFinalParticles != b[s].dFinalParticles || a[s].dFinalPIDs != b[s].dFinalPIDs ||
        a[s].dDecayStepIndices != b[s].dDecayStepIndices ||
        a[s].dApplyMassConstraintFlag != b[s].dApplyMassConstraintFlag)
      return false;
  }
  return true;
}

/// The ROOT label of a fit particle; a missing one in parentheses.
std::string Label(const DKinFitParticle* locParticle) {
  const std::string name = ParticleName_ROOT(PDGtoPType(locParticle->Get_PID()));
  return locParticle->Get_KinFitParticleType() == d_MissingParticle ? "(" + name + ")" : name;
}

std::string Labels(const std::deque<const DKinFitParticle*>& locParticles) {
  std::string labels;
  for (const DKinFitParticle* particle : locParticles)
    labels += Label(particle);
  return labels;
}

/// "#it{p}^{4}: #gammap#rightarrow#pi^{+}#pi^{-}p", "#it{m}_{#pi^{0}}", "#it{x}^{3}:
/// #pi^{+}#pi^{-}"
/// ("#it{x}^{4}" with the time).
std::string ConstraintLabel(const DKinFitConstraint* locConstraint) {
  if (const auto* p4 = dynamic_cast<const DKinFitConstraint_P4*>(locConstraint))
    return "#it{p}^{4}: " + Labels(p4->Get_InitialParticles()) + "#rightarrow" +
           Labels(p4->Get_FinalParticles());
  if (const auto* mass = dynamic_cast<const DKinFitConstraint_Mass*>(locConstraint))
    return "#it{m}_{" + Label(mass->Get_DecayingParticle()) + "}";
  if (const auto* vertex = dynamic_cast<const DKinFitConstraint_Vertex*>(locConstraint))
    return std::string(vertex->Get_IsSpacetimeConstraint() ? "#it{x}^{4}: " : "#it{x}^{3}: ") +
           Labels(vertex->Get_FinalParticles());
  return "";
}

/// The shower that a neutral hypothesis was made from.
bool FindShower(const DKinematicData* locParticle, DKinFitter_Quorl::Shower& locShower) {
  const auto* hypothesis = dynamic_cast<const DNeutralParticleHypothesis*>(locParticle);
  if (hypothesis == nullptr) return false;
  const DNeutralShower* shower = nullptr;
  hypothesis->GetSingle(shower);
  if (shower == nullptr) return false;
  locShower.energy = shower->dEnergy;
  locShower.position = shower->dSpacetimeVertex.Vect();
  locShower.time = shower->dSpacetimeVertex.T();
  locShower.covariance = &shower->dCovarianceMatrix;
  return true;
}

}  // namespace

jerror_t DKinFitResults_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  dKinFitter.Set_BField(nullptr);
  dKinFitter.Set_ShowerFinder(FindShower);
  auto* application = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (application == nullptr) return NOERROR;
  const auto run = static_cast<unsigned int>(runnumber);
  double target_z = kDefaultTargetZ;
  if (const DGeometry* geometry = application->GetDGeometry(run)) geometry->GetTargetZ(target_z);
  // The field near the beam line decides whether charged particles bend in the fit.
  if (const DMagneticFieldMap* field = application->GetBfield(run)) {
    double Bx = 0.0, By = 0.0, Bz = 0.0;
    field->GetField(0.0, 0.0, target_z, Bx, By, Bz, 0);
    if (std::sqrt(Bx * Bx + By * By + Bz * Bz) > 0.0) dKinFitter.Set_BField(field);
  }
  return NOERROR;
}

jerror_t DKinFitResults_factory::evnt(mota::JEventLoop* loop, int) {
  dFits.clear();
  dKinFitter.Reset_NewEvent();
  std::vector<const DAnalysisResults*> analysis_results;
  loop->Get(analysis_results, "PreKinFit");
  std::deque<const DParticleCombo*> combos;
  for (const DAnalysisResults* results : analysis_results) {
    const DReaction* reaction = results->Get_Reaction();
    if (reaction == nullptr || reaction->Get_KinFitType() == d_NoFit) continue;
    results->Get_PassedParticleCombos(combos);
    for (const DParticleCombo* combo : combos)
      Fit_ParticleCombo(combo, reaction->Get_KinFitType());
  }
  for (const Fit& fit : dFits) {
    if (fit.results != nullptr) _data.push_back(fit.results);
  }
  return NOERROR;
}

bool DKinFitResults_factory::Build_Chain(const DParticleCombo* locParticleCombo,
                                         std::vector<DKinFitChainStep>& locSteps) {
  const size_t num_steps = locParticleCombo->Get_NumParticleComboSteps();
  locSteps.assign(num_steps, DKinFitChainStep());
  for (size_t s = 0; s < num_steps; s++) {
    const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(s);
    DKinFitChainStep& chain_step = locSteps[s];
    if (s == 0) {
      chain_step.dInitialParticle = step->Get_InitialParticle();
      if (chain_step.dInitialParticle == nullptr) return false;
    }
    chain_step.dTargetPID = step->Get_TargetParticleID();
    chain_step.dApplyMassConstraintFlag =
        locParticleCombo->Get_ApplyKinFitMassConstraintOnInitialParticleFlag(s);
    for (size_t k = 0; k < step->Get_NumFinalParticles(); k++) {
      const int decay = step->Get_DecayStepIndex(k);
      const Particle_t pid = step->Get_FinalParticleID(k);
      if (decay == DKinFitChainStep::kDetected) {
        const DKinematicData* particle = step->Get_FinalParticle(k);
        if (particle == nullptr) return false;
        chain_step.Add_Detected(particle);
      } else if (decay == DKinFitChainStep::kMissing) {
        chain_step.Add_Missing(pid);
      } else if (decay >= 0) {
        chain_step.Add_Decaying(pid, decay);
      } else {
        return false;
      }
    }
  }
  return num_steps > 0;
}

void DKinFitResults_factory::Fit_ParticleCombo(const DParticleCombo* locParticleCombo,
                                               DKinFitType locKinFitType) {
  std::vector<DKinFitChainStep> steps;
  if (!Build_Chain(locParticleCombo, steps)) return;
  size_t missing_step = 0, missing_slot = 0;
  if (FindMissing(steps, missing_step, missing_slot) &&
      steps[missing_step].dFinalPIDs[missing_slot] == Unknown)
    locKinFitType = WithoutP4(locKinFitType);
  if (locKinFitType == d_NoFit) return;
  if (!HasP4(locKinFitType) && !DropMissing(steps)) return;
  for (Fit& fit : dFits) {
    if (fit.type != locKinFitType || !SameSteps(fit.steps, steps)) continue;
    fit.combos.push_back(locParticleCombo);
    if (fit.results != nullptr) fit.results->Add_ParticleCombo(locParticleCombo);
    return;
  }
  Fit fit;
  fit.type = locKinFitType;
  fit.steps = steps;
  fit.combos.push_back(locParticleCombo);
  fit.results = Run_Fit(locParticleCombo, locKinFitType, std::move(steps), fit);
  dFits.push_back(std::move(fit));
}

DKinFitResults* DKinFitResults_factory::Run_Fit(const DParticleCombo* locParticleCombo,
                                                DKinFitType locKinFitType,
                                                std::vector<DKinFitChainStep> locSteps,
                                                Fit& locFit) {
  dKinFitter.Reset_NewFit();
  DKinFitChain chain(std::move(locSteps));
  const TLorentzVector guess = locParticleCombo->Get_ParticleComboStep(0)->Get_SpacetimeVertex();
  if (!chain.Set_Up(dKinFitter, locKinFitType, guess) || !dKinFitter.Fit_Reaction()) return nullptr;
  Label_Constraints();

  auto* results = new DKinFitResults;
  results->Set_FromFitter(dKinFitter, locKinFitType);
  results->Add_ParticleCombo(locParticleCombo);
  DParticleCombo::Particles decay_products;
  for (size_t s = 1; s < locParticleCombo->Get_NumParticleComboSteps(); s++) {
    const DKinFitParticle* input = chain.Get_DecayingParticle(s);
    const DKinFitParticle* decaying =
        input != nullptr ? dKinFitter.Get_OutputKinFitParticle(input) : nullptr;
    if (decaying == nullptr) continue;
    locParticleCombo->Get_DecayChainParticles_Measured(static_cast<int>(s), decay_products);
    const Particle_t pid = locParticleCombo->Get_ParticleComboStep(s)->Get_InitialParticleID();
    results->Add_DecayingParticle({pid, decay_products}, decaying);
  }
  std::deque<const DKinFitParticle*> outputs;
  dKinFitter.Get_KinFitParticles(outputs);
  for (const DKinFitParticle* output : outputs) {
    if (const DKinematicData* source = dKinFitter.Get_Source(output))
      locFit.particles.emplace_back(source, output);
  }
  return results;
}

// The fitter hands its pooled constraints out read-only; their labels are this factory's to
// write.
void DKinFitResults_factory::Label_Constraints() {
  std::deque<const DKinFitConstraint*> constraints;
  dKinFitter.Get_KinFitConstraints(constraints);
  for (const DKinFitConstraint* constraint : constraints)
    const_cast<DKinFitConstraint*>(constraint)->Set_ConstraintString(ConstraintLabel(constraint));
}

const DKinFitResults_factory::Fit* DKinFitResults_factory::Find_Fit(
    const DKinFitResults* locKinFitResults) const {
  for (const Fit& fit : dFits) {
    if (fit.results == locKinFitResults && fit.results != nullptr) return &fit;
  }
  return nullptr;
}

const DKinFitParticle* DKinFitResults_factory::Get_FitParticle(
    const DKinFitResults* locKinFitResults, const DKinematicData* locSource) const {
  const Fit* fit = Find_Fit(locKinFitResults);
  if (fit == nullptr) return nullptr;
  for (const auto& [source, particle] : fit->particles) {
    if (source == locSource) return particle;
  }
  return nullptr;
}

std::deque<const DParticleCombo*> DKinFitResults_factory::Get_ParticleCombos(
    const DKinFitResults* locKinFitResults) const {
  const Fit* fit = Find_Fit(locKinFitResults);
  return fit == nullptr ? std::deque<const DParticleCombo*>() : fit->combos;
}

bool DKinFitResults_factory::Propagate_TrackInfoToCommonVertex(
    DKinematicData* locKinematicData, const DKinFitParticle* locKinFitParticle,
    const TMatrixDSym* locVXi) {
  return dKinFitter.Propagate_TrackInfoToCommonVertex(locKinematicData, locKinFitParticle, locVXi);
}
