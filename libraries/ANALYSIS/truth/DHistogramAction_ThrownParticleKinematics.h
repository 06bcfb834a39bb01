// DHistogramAction_ThrownParticleKinematics: once per event of simulated data, the generated
// particles: energy and time of the generated ("MCGEN") and of the tagger-truth ("TRUTH") beam
// photons, and momentum, angles, production vertex and time of every decaying or final-state
// thrown particle of a type in dFinalStatePIDs.
//
// Layout: <reaction or "Independent">/Hist_ThrownParticleKinematics[_<unique>] holds
// "MCGENBeamParticle_Photon" and "TRUTHBeamParticles_Photon" (each "Momentum" and "Time"), then
// one directory per listed type with the eight kinematics histograms (DKinematicsHistograms.h),
// titled "Thrown " + the type's ROOT label. The binning and the type list are public and read by
// Initialize. An event without decaying or final-state thrown particles fills nothing, beam
// photons included; in a reaction's action list only the first combination of an event fills.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_THROWNPARTICLEKINEMATICS_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_THROWNPARTICLEKINEMATICS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>

class TH1I;

class DHistogramAction_ThrownParticleKinematics : public DAnalysisAction,
                                                  public DKinematicsBinning {
 public:
  DHistogramAction_ThrownParticleKinematics();
  DHistogramAction_ThrownParticleKinematics(const DReaction* locReaction,
                                            std::string locActionUniqueString);
  explicit DHistogramAction_ThrownParticleKinematics(std::string locActionUniqueString);
  ~DHistogramAction_ThrownParticleKinematics() override = default;

  void Initialize(mota::JEventLoop* locEventLoop) override;

  std::deque<Particle_t> dFinalStatePIDs;

 private:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  TH1I* dMCGENBeamParticle_P = nullptr;
  TH1I* dMCGENBeamParticle_Time = nullptr;
  TH1I* dAllBeamParticle_P = nullptr;
  TH1I* dAllBeamParticle_Time = nullptr;
  /// The kinematics of each listed type; its keys decide which thrown particles are filled.
  std::map<Particle_t, DKinematicsHists> dHistMap;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_THROWNPARTICLEKINEMATICS_H
