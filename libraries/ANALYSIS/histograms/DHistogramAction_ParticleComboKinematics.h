// DHistogramAction_ParticleComboKinematics: momentum, angles, vertex, vertex time and velocity of
// the beam photon and of every particle of every step of a reaction's combinations.
//
// Layout in the action's directory: "Beam_Photon" (only when the first step starts with a
// photon) with the eight kinematics histograms of DKinematicsHistograms.h titled
// "Beam #gamma" + axis part, then "DeltaTRF" (";#Deltat_{Beam - RF} (ns)") and
// "DeltaTRFVsBeamE" (";E (GeV);#Deltat_{Beam - RF} (ns)"); then one directory per step name and
// in it one per particle type, with "Momentum", "Theta", "Phi", "PVsTheta", "PhiVsTheta",
// "BetaVsP", "DeltaBetaVsP", "VertexZ", "VertexYVsX", "VertexT", titled label + ", " + step
// label + axis part ("BetaVsP" and "DeltaBetaVsP" without the step label).
//
// Two flavours, by the use-kinematic-fit flag:
// - measured: the measured beam photon and the detected final particles of each step;
// - fitted: the fitted beam and every particle that has fitted values, the initial particles of
//   decay steps and the decaying and missing final particles included.
// A caller may rely on:
// - within one event a beam photon (by its measured object) fills once, and a detected particle
//   once per (step, type, source object); particles without a source object (decaying, missing)
//   and the initial particles of decay steps fill for every combination;
// - a particle whose (step, type) has no histograms (a detected type that also starts a later
//   step, or a photon starting a later step when the first does not) is not filled;
// - the beam time difference is t_beam - (t_RF + (z_beam - z_target) / c), c = 29.9792458 cm/ns;
// - Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PARTICLECOMBOKINEMATICS_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PARTICLECOMBOKINEMATICS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

class DEventRFBunch;
class DHistogramMaker;
class DKinematicData;
class TH1I;
class TH2I;
namespace mota {
class JObject;
}

class DHistogramAction_ParticleComboKinematics : public DAnalysisAction, public DKinematicsBinning {
 public:
  DHistogramAction_ParticleComboKinematics(const DReaction* locReaction,
                                           bool locUseKinFitResultsFlag,
                                           std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumBetaBins = 400;
  unsigned int dNumDeltaBetaBins = 400;
  unsigned int dNumDeltaTRFBins = 500;
  double dMinBeta = -0.2;
  double dMaxBeta = 1.2;
  double dMinDeltaBeta = -1.0;
  double dMaxDeltaBeta = 1.0;
  double dMinDeltaTRF = -10.0;
  double dMaxDeltaTRF = 10.0;

 private:
  /// The ten histograms of one particle type in one step.
  struct ParticleHists {
    DKinematicsHists dKinematics;
    TH2I* dBetaVsP = nullptr;
    TH2I* dDeltaBetaVsP = nullptr;
  };

  void Fill_BeamHists(const DKinematicData* locKinematicData, const DEventRFBunch* locEventRFBunch);
  void Fill_Hists(mota::JEventLoop* locEventLoop, const DKinematicData* locKinematicData,
                  const DEventRFBunch* locEventRFBunch, size_t locStepIndex);

  bool RequestsFitWithoutFit() const;
  void BookParticle(const DHistogramMaker& locMaker, Particle_t locPID,
                    const std::string& locStepROOTName, ParticleHists& locHists);

  double dTargetZCenter = 0.0;  ///< cm
  DKinematicsHists dBeamParticleHists;
  TH1I* dBeamParticleHist_DeltaTRF = nullptr;
  TH2I* dBeamParticleHist_DeltaTRFVsBeamE = nullptr;
  std::deque<std::map<Particle_t, ParticleHists>> dHistDeque_Particles;  ///< by step index
  std::set<const mota::JObject*> dPreviouslyHistogrammedBeamParticles;
  std::set<std::pair<size_t, std::pair<Particle_t, const mota::JObject*>>>
      dPreviouslyHistogrammedParticles;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PARTICLECOMBOKINEMATICS_H
