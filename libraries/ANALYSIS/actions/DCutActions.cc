#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DCutActions.h>
#include <ANALYSIS/actions/DetectedParticles.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <DKinematicData.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitResults.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <TMath.h>

#include <cmath>

namespace {

/// keV per GeV: dE/dx is kept in GeV/cm.
constexpr double kKeVPerGeV = 1.0e6;

bool InWindow(double value, double low, double high) {
  return value >= low && value <= high;
}

/// The identification confidence level and degrees of freedom of a hypothesis; false for any
/// other object.
bool PIDConfidence(const DKinematicData* particle, double& fom, unsigned int& ndf, double& chisq) {
  if (const auto* charged = dynamic_cast<const DChargedTrackHypothesis*>(particle)) {
    fom = charged->dFOM;
    ndf = charged->dNDF;
    chisq = charged->dChiSq;
    return true;
  }
  if (const auto* neutral = dynamic_cast<const DNeutralParticleHypothesis*>(particle)) {
    fom = neutral->dFOM;
    ndf = neutral->dNDF;
    chisq = neutral->dChiSq;
    return true;
  }
  return false;
}

/// A particle passes a confidence-level cut: without degrees of freedom only when the
/// zero-NDF cut is off.
bool PassesConfidence(const DKinematicData* particle, double minimum, bool cut_ndf_zero) {
  double fom = 0.0;
  unsigned int ndf = 0;
  double chisq = 0.0;
  if (!PIDConfidence(particle, fom, ndf, chisq)) return !cut_ndf_zero;
  if (ndf == 0) return !cut_ndf_zero;
  return fom >= minimum;
}

bool StepSelected(Particle_t wanted, const DParticleComboStep* step) {
  return wanted == Unknown || step->Get_InitialParticleID() == wanted;
}

}  // namespace

void DCutAction_WithUtilities::Initialize(mota::JEventLoop* locEventLoop) {
  locEventLoop->GetSingle(dAnalysisUtilities);
}

bool DCutAction_PIDFOM::Perform_Action(mota::JEventLoop*, const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false)) {
    if (!StepSelected(dStepInitialPID, particle.step)) continue;
    if (dParticleID != Unknown && particle.type != dParticleID) continue;
    if (!PassesConfidence(particle.measured, dMinimumConfidenceLevel, dCutNDFZeroFlag))
      return false;
  }
  return true;
}

bool DCutAction_AllTracksHaveDetectorMatch::Perform_Action(mota::JEventLoop*,
                                                           const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1)) {
    const auto* hypothesis = dynamic_cast<const DChargedTrackHypothesis*>(particle.measured);
    if (!hypothesis) return false;
    if (!hypothesis->Get_SCHitMatchParams() && !hypothesis->Get_TOFHitMatchParams() &&
        !hypothesis->Get_BCALShowerMatchParams() && !hypothesis->Get_FCALShowerMatchParams())
      return false;
  }
  return true;
}

// CL = P(sum chi^2, sum NDF) over the detected particles' identification.
bool DCutAction_CombinedPIDFOM::Perform_Action(mota::JEventLoop*,
                                               const DParticleCombo* locParticleCombo) {
  double sum_chisq = 0.0;
  unsigned int sum_ndf = 0;
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false)) {
    double fom = 0.0;
    unsigned int ndf = 0;
    double chisq = 0.0;
    if (!PIDConfidence(particle.measured, fom, ndf, chisq)) continue;
    sum_chisq += chisq;
    sum_ndf += ndf;
  }
  if (sum_ndf == 0) return !dCutNDFZeroFlag;
  return TMath::Prob(sum_chisq, static_cast<int>(sum_ndf)) >= dMinimumConfidenceLevel;
}

bool DCutAction_EachPIDFOM::Perform_Action(mota::JEventLoop*,
                                           const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false)) {
    if (!PassesConfidence(particle.measured, dMinimumConfidenceLevel, dCutNDFZeroFlag))
      return false;
  }
  return true;
}

// CL = P(sum chi^2, sum NDF) over the detected charged particles' track fits.
bool DCutAction_CombinedTrackingFOM::Perform_Action(mota::JEventLoop*,
                                                    const DParticleCombo* locParticleCombo) {
  double sum_chisq = 0.0;
  unsigned int sum_ndf = 0;
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1)) {
    const auto* hypothesis = dynamic_cast<const DChargedTrackHypothesis*>(particle.measured);
    if (!hypothesis) continue;
    sum_chisq += hypothesis->dChiSq_Track;
    sum_ndf += hypothesis->dNDF_Track;
  }
  if (sum_ndf == 0) return true;
  return TMath::Prob(sum_chisq, static_cast<int>(sum_ndf)) >= dMinimumConfidenceLevel;
}

bool DCutAction_MissingMass::Perform_Action(mota::JEventLoop*,
                                            const DParticleCombo* locParticleCombo) {
  const TLorentzVector missing =
      dAnalysisUtilities->Calc_MissingP4(locParticleCombo, dUseKinFitResultsFlag);
  return InWindow(missing.M(), dMinimumMissingMass, dMaximumMissingMass);
}

bool DCutAction_MissingMassSquared::Perform_Action(mota::JEventLoop*,
                                                   const DParticleCombo* locParticleCombo) {
  const TLorentzVector missing =
      dAnalysisUtilities->Calc_MissingP4(locParticleCombo, dUseKinFitResultsFlag);
  return InWindow(missing.M2(), dMinimumMissingMassSq, dMaximumMissingMassSq);
}

bool DCutAction_InvariantMass::Perform_Action(mota::JEventLoop*,
                                              const DParticleCombo* locParticleCombo) {
  for (size_t s = 0; s < locParticleCombo->Get_NumParticleComboSteps(); ++s) {
    const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(s);
    if (!step || step->Get_InitialParticleID() != dInitialPID) continue;
    const TLorentzVector final_state =
        dAnalysisUtilities->Calc_FinalStateP4(locParticleCombo, s, dUseKinFitResultsFlag);
    if (!InWindow(final_state.M(), dMinimumInvariantMass, dMaximumInvariantMass)) return false;
  }
  return true;
}

bool DCutAction_AllVertexZ::Perform_Action(mota::JEventLoop*,
                                           const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1)) {
    if (!particle.measured || !InWindow(particle.measured->z(), dMinVertexZ, dMaxVertexZ))
      return false;
  }
  return true;
}

bool DCutAction_MaxTrackDOCA::Perform_Action(mota::JEventLoop*,
                                             const DParticleCombo* locParticleCombo) {
  const auto charged = DetectedParticlesOf(locParticleCombo, false, 1);
  for (size_t i = 0; i < charged.size(); ++i) {
    if (!StepSelected(dInitialPID, charged[i].step) || !charged[i].measured) continue;
    for (size_t j = i + 1; j < charged.size(); ++j) {
      if (charged[j].step_index != charged[i].step_index || !charged[j].measured) continue;
      if (!(dAnalysisUtilities->Calc_DOCA(charged[i].measured, charged[j].measured) <=
            dMaxTrackDOCA))
        return false;
    }
  }
  return true;
}

bool DCutAction_KinFitFOM::Perform_Action(mota::JEventLoop*,
                                          const DParticleCombo* locParticleCombo) {
  const DKinFitResults* results = locParticleCombo->Get_KinFitResults();
  return results && results->Get_ConfidenceLevel() >= dMinimumConfidenceLevel;
}

bool DCutAction_GoodEventRFBunch::Perform_Action(mota::JEventLoop*,
                                                 const DParticleCombo* locParticleCombo) {
  const DEventRFBunch* bunch = locParticleCombo->Get_EventRFBunch();
  if (!bunch || bunch->dTimeSource == SYS_NULL || !std::isfinite(bunch->dTime)) return false;
  return !dCutIfBadRFBunchFlag || bunch->dNumParticleVotes >= kMinGoodVotes;
}

bool DCutAction_TransverseMomentum::Perform_Action(mota::JEventLoop*,
                                                   const DParticleCombo* locParticleCombo) {
  const TLorentzVector final_state =
      dAnalysisUtilities->Calc_FinalStateP4(locParticleCombo, 0, false);
  return final_state.Perp() <= dMaxTransverseMomentum;
}

bool DCutAction_ProtonPiPlusdEdx::Perform_Action(mota::JEventLoop*,
                                                 const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1)) {
    if (particle.type != Proton && particle.type != PiPlus) continue;
    if (!particle.measured) continue;
    const double p = particle.measured->momentum().Mag();
    if (p >= dOverlapRegionMinP) {
      if (particle.type == Proton && dCutProtonsInOverlapRegionFlag) return false;
      continue;
    }
    const DTrackTimeBased* track = nullptr;
    particle.measured->GetSingle(track);
    if (!track || track->dNumHitsUsedFordEdx_CDC == 0) continue;
    const double dedx = track->ddEdx_CDC * kKeVPerGeV;
    if (particle.type == Proton && !(dedx > ddEdxCut)) return false;
    if (particle.type == PiPlus && !(dedx <= ddEdxCut)) return false;
  }
  return true;
}

bool DCutAction_BeamEnergy::Perform_Action(mota::JEventLoop*,
                                           const DParticleCombo* locParticleCombo) {
  const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(0);
  if (!step) return false;
  const bool fitted = dUseKinFitResultsFlag && locParticleCombo->Get_KinFitResults();
  const DKinematicData* beam =
      fitted ? step->Get_InitialParticle() : step->Get_InitialParticle_Measured();
  if (!beam) beam = step->Get_InitialParticle_Measured();
  return beam && InWindow(beam->energy(), dMinBeamEnergy, dMaxBeamEnergy);
}

bool DCutAction_TrackFCALShowerEOverP::Perform_Action(mota::JEventLoop*,
                                                      const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle :
       DetectedParticlesOf(locParticleCombo, dUseKinFitResultsFlag, 1)) {
    const auto* hypothesis = dynamic_cast<const DChargedTrackHypothesis*>(particle.measured);
    if (!hypothesis) continue;
    const DFCALShowerMatchParams* match = hypothesis->Get_FCALShowerMatchParams();
    if (!match || !match->dFCALShower) continue;
    const double e_over_p = match->dFCALShower->getEnergy() / particle.judged->momentum().Mag();
    const bool is_electron = particle.type == Electron || particle.type == Positron;
    if (is_electron != (e_over_p >= dShowerEOverPCut)) return false;
  }
  return true;
}

bool DCutAction_PIDDeltaT::Perform_Action(mota::JEventLoop*,
                                          const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle :
       DetectedParticlesOf(locParticleCombo, dUseKinFitResultsFlag)) {
    if (dPID != Unknown && particle.type != dPID) continue;
    const DKinematicData* measured = particle.measured;
    if (!measured) continue;
    if (measured->t0_detector() == SYS_NULL || measured->t1_detector() == SYS_NULL) continue;
    if (dSystem != SYS_NULL && measured->t1_detector() != dSystem) continue;
    if (!(std::fabs(particle.judged->time() - measured->t0()) <= dDeltaTCut)) return false;
  }
  return true;
}
