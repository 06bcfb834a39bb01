// DHistogramAction_GenReconTrackComparison: once per event of simulated data, every generated
// particle of the listed types that the truth matching paired with a reconstructed charged track
// or neutral particle, compared with the reconstructed hypothesis of its type (or the track's
// best one when it has none of that type): reconstructed minus thrown momentum, angles, time and
// vertex, the matching figure of merit, the error-matrix pulls and the timing pulls per
// detector, by thrown type; plus the reconstructed minus thrown RF bunch time.
//
// Layout (DGenReconHistograms.h): <reaction or
// "Independent">/Hist_GenReconTrackComparison[_<unique>] holds "DeltaT_RFBeamBunch" and one
// directory per type of dFinalStatePIDs, named by ParticleType. It needs no reaction; placed in a
// reaction's action list it fills at the first combination of each event only. Perform_Action
// always returns true.
//
// "PVsTheta_LargeDeltaT" takes the particles reconstructed at least 1.002 ns late (a signed
// test), charged ones only when their track fit's figure of merit is above 0.01.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_GENRECONTRACKCOMPARISON_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_GENRECONTRACKCOMPARISON_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/truth/DGenReconHistograms.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>

class TH1I;

class DHistogramAction_GenReconTrackComparison : public DAnalysisAction, public DGenReconBinning {
 public:
  DHistogramAction_GenReconTrackComparison();
  DHistogramAction_GenReconTrackComparison(const DReaction* locReaction,
                                           std::string locActionUniqueString);
  explicit DHistogramAction_GenReconTrackComparison(std::string locActionUniqueString);
  ~DHistogramAction_GenReconTrackComparison() override = default;

  /// Books the histograms; reads the target centre of the current run. May run once per run.
  void Initialize(mota::JEventLoop* locEventLoop) override;

  unsigned int dNumMCMatchingFOMBins = 500;
  /// Thrown types that get histograms, in booking order.
  std::deque<Particle_t> dFinalStatePIDs;

 protected:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

 private:
  std::deque<DKinFitPullType> dPullTypes;
  double dTargetZCenter = 0.0;  ///< cm
  TH1I* dRFBeamBunchDeltaT_Hist = nullptr;
  /// One set per listed type; a thrown type without an entry is not histogrammed.
  std::map<Particle_t, DGenReconHists> dHistMap;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_GENRECONTRACKCOMPARISON_H
