// DHistogramAction_KinFitResults: the confidence level of every fitted combination of a reaction
// and, at or above a cut on it, the pulls of the beam photon, of every detected final particle of
// every step and of the RF bunch time.
//
// Layout in the action's directory, booked when the reaction has a fit:
//   "ConfidenceLevel" (TH1I, 0 to 1), titled fit text + " Kinematic Fit;Confidence Level;# Combos";
//     the first fill retitles it from its fit result: "Kinematic Fit Constraints: " + the
//     constraint labels, and the x axis "Confidence Level (<n> Constraints, <m> Unknowns: <ndf>-C
//     Fit)";
//   "Beam" (photon beam only): the beam's pulls;
//   one directory per step with detected types, named by the step, and in it one per type:
//     that type's pulls ("Pull_E", "Pull_Px", ... as the fit type and the charge admit);
//   "RF" (photon beam with a spacetime fit): "Pull_RF_T".
// Pulls taken: momentum ones always (E for a neutral non-beam particle in a vertex fit),
// position ones with a vertex or spacetime fit, time ones with a spacetime fit.
//
// A caller may rely on: every combination with a fit result fills, also when several share one;
// Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_KINFITRESULTS_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_KINFITRESULTS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <KINFITTER/DKinFitTypes.h>
#include <particleType.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class DAnalysisUtilities;
class DHistogramMaker;
class TH1I;

class DHistogramAction_KinFitResults : public DAnalysisAction {
 public:
  DHistogramAction_KinFitResults(const DReaction* locReaction, double locPullHistConfidenceLevelCut,
                                 std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumConfidenceLevelBins = 400;
  unsigned int dNumPullBins = 200;
  double dMinPull = -4.0;
  double dMaxPull = 4.0;

 private:
  using PullHists = std::map<DKinFitPullType, TH1I*>;

  void Create_ParticlePulls(const DHistogramMaker& locMaker, bool locIsBeamFlag,
                            const std::string& locStepROOTName, Particle_t locPID,
                            PullHists& locParticlePulls, const std::string& locKinFitTypeString);
  bool HasPhotonBeam() const;
  bool HasRFPull() const;

  double dPullHistConfidenceLevelCut;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  TH1I* dHist_ConfidenceLevel = nullptr;
  std::map<std::pair<uint64_t, Particle_t>, PullHists> dHistMap_Pulls;
  TH1I* dHist_RFTimePull = nullptr;
  PullHists dHistMap_BeamPulls;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_KINFITRESULTS_H
