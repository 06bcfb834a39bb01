#include <ANALYSIS/ANALYSIS_init.h>
#include <ANALYSIS/actions/DAnalysisResults_factory.h>
#include <ANALYSIS/actions/DAnalysisResults_factory_PreKinFit.h>
#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/actions/DCutAction_OneVertexKinFit.h>
#include <ANALYSIS/actions/DCutAction_TrackHitPattern.h>
#include <ANALYSIS/actions/DCutAction_TrueCombo.h>
#include <ANALYSIS/actions/DCutActions.h>
#include <ANALYSIS/combos/DParticleComboBlueprint_factory.h>
#include <ANALYSIS/combos/DParticleCombo_factory.h>
#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>
#include <ANALYSIS/histograms/DHistogramAction_InvariantMass.h>
#include <ANALYSIS/histograms/DHistogramAction_KinFitResults.h>
#include <ANALYSIS/histograms/DHistogramAction_MissingMass.h>
#include <ANALYSIS/histograms/DHistogramAction_PID.h>
#include <ANALYSIS/histograms/DHistogramAction_ParticleComboKinematics.h>
#include <ANALYSIS/histograms/DHistogramAction_TrackVertexComparison.h>
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <ANALYSIS/hypotheses/DBeamPhoton_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_Combo.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DDetectorMatches_factory_Combo.h>
#include <ANALYSIS/hypotheses/DEventRFBunch_factory_Combo.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching_factory.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_Combo.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <ANALYSIS/kinfit/DKinFitResults_factory.h>
#include <ANALYSIS/reaction/DParticleCombo_factory_Thrown.h>
#include <ANALYSIS/reaction/DReaction_factory_Thrown.h>
#include <ANALYSIS/tree/DEventWriterROOT_factory.h>
#include <ANALYSIS/truth/DHistogramAction_GenReconTrackComparison.h>
#include <ANALYSIS/truth/DHistogramAction_ParticleComboGenReconComparison.h>
#include <ANALYSIS/truth/DHistogramAction_ReconnedThrownKinematics.h>
#include <ANALYSIS/truth/DHistogramAction_TOFHitStudy.h>
#include <ANALYSIS/truth/DHistogramAction_ThrownParticleKinematics.h>
#include <ANALYSIS/truth/DHistogramAction_TruePID.h>
#include <MOTA/JEventLoop.h>

#include <TROOT.h>

#include <memory>

namespace {

template <class Factory>
void Add(mota::JEventLoop* loop) {
  std::unique_ptr<Factory> factory = std::make_unique<Factory>();
  loop->AddFactory(factory.release());
}

/// The factories, in registration order: a request reaches the first factory of its data type
/// and tag, and the loop ends them (fini) in this order.
constexpr void (*kFactories[])(mota::JEventLoop*) = {
    Add<DReaction_factory_Thrown>,
    Add<DParticleCombo_factory_Thrown>,
    Add<DAnalysisUtilities_factory>,
    Add<DParticleComboBlueprint_factory>,
    Add<DEventRFBunch_factory_Combo>,
    Add<DTrackTimeBased_factory_Combo>,
    Add<DDetectorMatches_factory_Combo>,
    Add<DChargedTrackHypothesis_factory_Combo>,
    Add<DNeutralParticleHypothesis_factory_Combo>,
    Add<DParticleCombo_factory_PreKinFit>,
    Add<DKinFitResults_factory>,
    Add<DBeamPhoton_factory_KinFit>,
    Add<DChargedTrackHypothesis_factory_KinFit>,
    Add<DNeutralParticleHypothesis_factory_KinFit>,
    Add<DParticleCombo_factory>,
    Add<DMCThrownMatching_factory>,
    Add<DAnalysisResults_factory_PreKinFit>,
    Add<DAnalysisResults_factory>,
    Add<DEventWriterROOT_factory>,
};

/// Builds one action with neutral settings and destroys it: it books nothing, and what its
/// constructor checks (the action name, the output file name) is checked once per loop here.
template <class Action, class... Settings>
void BuildAndDiscard(Settings... settings) {
  const Action action{settings...};
}

/// The analysis actions that a reaction may carry, each with neutral settings (no reaction,
/// zero numbers, false flags, type Unknown, no detector, an empty unique string).
void BuildAndDiscardActions() {
  const DReaction* const none = nullptr;
  BuildAndDiscard<DHistogramAction_ThrownParticleKinematics>();
  BuildAndDiscard<DHistogramAction_DetectedParticleKinematics>();
  BuildAndDiscard<DHistogramAction_ReconnedThrownKinematics>();
  BuildAndDiscard<DHistogramAction_GenReconTrackComparison>();
  BuildAndDiscard<DHistogramAction_TrackMultiplicity>();
  BuildAndDiscard<DHistogramAction_TOFHitStudy>();
  BuildAndDiscard<DHistogramAction_NumReconstructedObjects>();
  BuildAndDiscard<DHistogramAction_DetectorMatchParams>();
  BuildAndDiscard<DHistogramAction_Neutrals>();
  BuildAndDiscard<DHistogramAction_DetectorPID>();
  BuildAndDiscard<DHistogramAction_DetectorMatching>();
  BuildAndDiscard<DHistogramAction_Reconstruction>();
  BuildAndDiscard<DHistogramAction_ObjectMemory>();
  BuildAndDiscard<DHistogramAction_PID>(none, "");
  BuildAndDiscard<DHistogramAction_TrackVertexComparison>(none, "");
  BuildAndDiscard<DHistogramAction_ParticleComboKinematics>(none, false, "");
  BuildAndDiscard<DHistogramAction_TruePID>(none, "");
  BuildAndDiscard<DHistogramAction_InvariantMass>(none, Unknown, false, 0u, 0.0, 0.0, "");
  BuildAndDiscard<DHistogramAction_MissingMass>(none, false, 0u, 0.0, 0.0, "");
  BuildAndDiscard<DHistogramAction_MissingMassSquared>(none, false, 0u, 0.0, 0.0, "");
  BuildAndDiscard<DHistogramAction_KinFitResults>(none, 0.0, "");
  BuildAndDiscard<DHistogramAction_ParticleComboGenReconComparison>(none, false, "");
  BuildAndDiscard<DHistogramAction_MissingTransverseMomentum>(none, false, 0u, 0.0, 0.0, "");

  BuildAndDiscard<DCutAction_ThrownTopology>(none, true, "");
  BuildAndDiscard<DCutAction_PIDFOM>(none, Unknown, Unknown, 0.0, false, "");
  BuildAndDiscard<DCutAction_AllTracksHaveDetectorMatch>(none, "");
  BuildAndDiscard<DCutAction_CombinedPIDFOM>(none, 0.0, false, "");
  BuildAndDiscard<DCutAction_EachPIDFOM>(none, 0.0, false, "");
  BuildAndDiscard<DCutAction_CombinedTrackingFOM>(none, 0.0, "");
  BuildAndDiscard<DCutAction_MissingMass>(none, false, 0.0, 0.0, "");
  BuildAndDiscard<DCutAction_MissingMassSquared>(none, false, 0.0, 0.0, "");
  BuildAndDiscard<DCutAction_InvariantMass>(none, Unknown, false, 0.0, 0.0, "");
  BuildAndDiscard<DCutAction_AllVertexZ>(none, 0.0, 0.0, "");
  BuildAndDiscard<DCutAction_MaxTrackDOCA>(none, Unknown, 0.0, "");
  BuildAndDiscard<DCutAction_KinFitFOM>(none, 0.0, "");
  BuildAndDiscard<DCutAction_TruePID>(none, Unknown, Unknown, 0.0, "");
  BuildAndDiscard<DCutAction_AllTruePID>(none, 0.0, "");
  BuildAndDiscard<DCutAction_GoodEventRFBunch>(none, false, "");
  BuildAndDiscard<DCutAction_TransverseMomentum>(none, 0.0, "");
  BuildAndDiscard<DCutAction_TrueBeamParticle>(none, "");
  BuildAndDiscard<DCutAction_TrueCombo>(none, 0.0, false, "");
  BuildAndDiscard<DCutAction_BDTSignalCombo>(none, 0.0, false, false, "");
  BuildAndDiscard<DCutAction_TrackHitPattern>(none, 2u, 4u, "");
  BuildAndDiscard<DCutAction_ProtonPiPlusdEdx>(none, 0.0, false, "");
  BuildAndDiscard<DCutAction_BeamEnergy>(none, false, 0.0, 0.0, "");
  BuildAndDiscard<DCutAction_TrackFCALShowerEOverP>(none, false, 0.0, "");
  BuildAndDiscard<DCutAction_PIDDeltaT>(none, false, 0.0, Unknown, SYS_NULL, "");
  BuildAndDiscard<DCutAction_OneVertexKinFit>(none, -1.0, "");
}

}  // namespace

jerror_t ANALYSIS_init(mota::JEventLoop* loop) {
  // The actions share their histograms between threads: from here on ROOT keeps a current
  // directory per thread, and every booking names its directory under the "root" lock.
  ROOT::EnableThreadSafety();
  for (auto add : kFactories)
    add(loop);
  BuildAndDiscardActions();
  return NOERROR;
}
