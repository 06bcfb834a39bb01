#include "DReaction_factory_omega.h"

#include <ANALYSIS/actions/DCutActions.h>
#include <ANALYSIS/histograms/DHistogramActions_Reaction.h>

namespace {

// Selection. Confidence levels are probabilities of the chi-square of the fit or of the
// identification; 0.01 keeps 99% of well-measured signal.
constexpr double kMinProtonPIDConfidence = 0.01;
constexpr double kMinPionPIDConfidence = 0.01;
constexpr double kMinKinFitConfidence = 0.01;
/// Pulls are histogrammed for fits above this confidence level, where they should be N(0,1).
constexpr double kPullConfidenceCut = 0.05;

/// Window on the measured gamma gamma mass, GeV/c^2, applied while the combinations are built:
/// about six times the calorimeters' pi0 resolution on either side of the pi0 mass.
constexpr double kMinPi0Mass = 0.08;
constexpr double kMaxPi0Mass = 0.19;

/// Mass histograms, GeV/c^2: 2 MeV/c^2 bins.
struct MassRange {
  unsigned int bins;
  double min;
  double max;
};
constexpr MassRange kPi0Masses{100, 0.05, 0.25};
constexpr MassRange kOmegaMasses{200, 0.60, 1.00};

DAnalysisAction* MassHistogram(const DReaction* reaction, Particle_t parent, bool fitted,
                               const MassRange& range, const char* name) {
  return new DHistogramAction_InvariantMass(reaction, parent, fitted, range.bins, range.min,
                                            range.max, name);
}

}  // namespace

jerror_t DReaction_factory_omega::init() {
  auto* reaction = new DReaction(kReactionName);

  dProduction.Set_InitialParticleID(Gamma);
  dProduction.Set_TargetParticleID(Proton);
  dProduction.Add_FinalParticleID(omega);
  dProduction.Add_FinalParticleID(Proton);

  // The omega is 8.5 MeV wide, more than the resolution: its mass is measured, not imposed.
  dOmegaDecay.Set_InitialParticleID(omega);
  dOmegaDecay.Add_FinalParticleID(PiPlus);
  dOmegaDecay.Add_FinalParticleID(PiMinus);
  dOmegaDecay.Add_FinalParticleID(Pi0);
  dOmegaDecay.Set_ApplyKinFitMassConstraintOnInitialParticleFlag(false);

  // The pi0 is narrow: the fit constrains the two photons to its mass.
  dPi0Decay.Set_InitialParticleID(Pi0);
  dPi0Decay.Add_FinalParticleID(Gamma);
  dPi0Decay.Add_FinalParticleID(Gamma);

  reaction->Add_ReactionStep(&dProduction);
  reaction->Add_ReactionStep(&dOmegaDecay);
  reaction->Add_ReactionStep(&dPi0Decay);

  // Four-momentum conservation, the pi0 mass, and one common vertex for the charged tracks and
  // the photons.
  reaction->Set_KinFitType(d_P4AndVertexFit);
  reaction->Set_InvariantMassCut(Pi0, kMinPi0Mass, kMaxPi0Mass);

  // Before the fit: identification of the charged particles, then the measured masses.
  reaction->Add_AnalysisAction(
      new DCutAction_PIDFOM(reaction, Gamma, Proton, kMinProtonPIDConfidence));
  reaction->Add_AnalysisAction(
      new DCutAction_PIDFOM(reaction, omega, PiPlus, kMinPionPIDConfidence));
  reaction->Add_AnalysisAction(
      new DCutAction_PIDFOM(reaction, omega, PiMinus, kMinPionPIDConfidence));
  reaction->Add_AnalysisAction(MassHistogram(reaction, Pi0, false, kPi0Masses, "Pi0_PreKinFit"));
  reaction->Add_AnalysisAction(
      MassHistogram(reaction, omega, false, kOmegaMasses, "Omega_PreKinFit"));

  // The fit: its confidence level and pulls, then the cut on it.
  reaction->Add_AnalysisAction(new DHistogramAction_KinFitResults(reaction, kPullConfidenceCut));
  reaction->Add_AnalysisAction(new DCutAction_KinFitFOM(reaction, kMinKinFitConfidence));

  // After the fit's selection: the measured pi0 mass (the fitted one is the constraint) and the
  // measured and fitted omega mass.
  reaction->Add_AnalysisAction(
      MassHistogram(reaction, Pi0, false, kPi0Masses, "Pi0_PostKinFitCut"));
  reaction->Add_AnalysisAction(
      MassHistogram(reaction, omega, false, kOmegaMasses, "Omega_PostKinFitCut"));
  reaction->Add_AnalysisAction(MassHistogram(reaction, omega, true, kOmegaMasses, "Omega_KinFit"));

  // One tree entry per combination that passes every action.
  reaction->Enable_TTreeOutput(kTreeFileName);

  _data.push_back(reaction);
  return NOERROR;
}
