// DHistogramAction_ReconnedThrownKinematics: once per event of simulated data, the generated
// particles that were reconstructed, that is, that the truth matching pairs with a reconstructed
// hypothesis (of the thrown type when the track or shower has one, else its best): the thrown
// kinematics of the listed types as DHistogramAction_ThrownParticleKinematics shows them, the
// hypothesis's measured beta against the thrown momentum per charge sign, and the energy of
// every reconstructed beam photon.
//
// Layout: <reaction or "Independent">/Hist_ReconnedThrownKinematics[_<unique>] holds
// "Beam_Photon/Momentum", "PID/BetaVsP_Q+" and "PID/BetaVsP_Q-", then one directory per listed
// type. The beta histograms take every matched particle of charge +1 or -1, listed or not. The
// figure of merit of a match is not judged: any match counts. An event without decaying or
// final-state thrown particles fills nothing; in a reaction's action list only the first
// combination of an event fills.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_RECONNEDTHROWNKINEMATICS_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_RECONNEDTHROWNKINEMATICS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>

class TH1I;
class TH2I;

class DHistogramAction_ReconnedThrownKinematics : public DAnalysisAction,
                                                  public DKinematicsBinning {
 public:
  DHistogramAction_ReconnedThrownKinematics();
  DHistogramAction_ReconnedThrownKinematics(const DReaction* locReaction,
                                            std::string locActionUniqueString);
  explicit DHistogramAction_ReconnedThrownKinematics(std::string locActionUniqueString);
  ~DHistogramAction_ReconnedThrownKinematics() override = default;

  void Initialize(mota::JEventLoop* locEventLoop) override;

  /// Kept for analyses that select on it; this action counts every match.
  double dMinThrownMatchFOM = 5.73303e-7;
  unsigned int dNumBetaBins = 400;
  double dMinBeta = -0.2;
  double dMaxBeta = 1.2;
  std::deque<Particle_t> dFinalStatePIDs;

 private:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  TH1I* dBeamParticle_P = nullptr;
  /// Beta against momentum, keyed by charge +1 and -1.
  std::map<int, TH2I*> dHistMap_QBetaVsP;
  std::map<Particle_t, DKinematicsHists> dHistMap;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_RECONNEDTHROWNKINEMATICS_H
