#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/reaction/DReaction_factory_Thrown.h>
#include <MCTRUTH/DMCReaction.h>

jerror_t DReaction_factory_Thrown::init() {
  dReactionStepPool.Set_MaxSize(kMaxReactionStepPoolSize);
  return NOERROR;
}

jerror_t DReaction_factory_Thrown::brun(mota::JEventLoop* locEventLoop, int32_t) {
  std::vector<const DAnalysisUtilities*> locAnalysisUtilities;
  locEventLoop->Get(locAnalysisUtilities);
  dAnalysisUtilities = locAnalysisUtilities.empty() ? nullptr : locAnalysisUtilities.front();
  return NOERROR;
}

jerror_t DReaction_factory_Thrown::evnt(mota::JEventLoop* locEventLoop, int) {
  dReactionStepPool.Reset();
  DThrownSteps locThrownSteps;
  dAnalysisUtilities->Get_ThrownParticleSteps(locEventLoop, locThrownSteps);
  _data.push_back(Build_ThrownReaction(locEventLoop, locThrownSteps));
  return NOERROR;
}

jerror_t DReaction_factory_Thrown::fini() {
  dReactionStepPool.Clear();
  return NOERROR;
}

DReactionStep* DReaction_factory_Thrown::Get_ReactionStepResource() {
  return dReactionStepPool.Get([](DReactionStep& locStep) { locStep.Reset(); });
}

DReaction* DReaction_factory_Thrown::Build_ThrownReaction(mota::JEventLoop* locEventLoop,
                                                          const DThrownSteps& locThrownSteps) {
  std::vector<const DMCReaction*> locMCReactions;
  locEventLoop->Get(locMCReactions);

  auto* locReaction = new DReaction("Thrown");
  // Without a generated-reaction record the beam is a photon on a proton target.
  DReactionStep* locReactionStep = Get_ReactionStepResource();
  if (locMCReactions.empty()) {
    locReactionStep->Set_InitialParticleID(Gamma);
    locReactionStep->Set_TargetParticleID(Proton);
  } else {
    locReactionStep->Set_InitialParticleID(locMCReactions.front()->beam.PID());
    locReactionStep->Set_TargetParticleID(locMCReactions.front()->target.PID());
  }
  if (locThrownSteps.empty()) return locReaction;

  for (size_t i = 0; i < locThrownSteps.size(); ++i) {
    const DThrownStep& locThrownStep = locThrownSteps[i];
    if (i > 0) {
      locReactionStep = Get_ReactionStepResource();
      locReactionStep->Set_InitialParticleID(locThrownStep.first->PID());
      locReactionStep->Set_TargetParticleID(Unknown);
    }
    for (const DMCThrown* locProduct : locThrownStep.second)
      locReactionStep->Add_FinalParticleID(locProduct->PID());
    locReaction->Add_ReactionStep(locReactionStep);
  }
  return locReaction;
}
