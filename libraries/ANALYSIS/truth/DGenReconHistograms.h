// DGenReconHistograms: the reconstructed-versus-thrown histograms of one particle type, shared by
// the combination comparison (per reaction step) and the track comparison (per thrown type).
//
// An action derives from DGenReconBinning as well as from DAnalysisAction, so that its binning
// is public members that the code building it may change before Initialize. Each particle type
// gets one DGenReconHists, booked in its particle directory and filled from one
// DGenReconComparison (DGenReconComparison.h).
//
// Layout of one particle directory, in booking order; every title starts with the particle's
// ROOT label. The track comparison adds "MatchFOM" first and "PVsTheta_LargeDeltaT" last.
//   "DeltaPOverP", "DeltaTheta", "DeltaPhi", "DeltaT", "DeltaT_BCAL", "DeltaT_TOF" (charged),
//   "DeltaT_FCAL" (neutral), "DeltaVertexZ"; the nine two-dimensional differences against the
//   thrown p and theta; then the directory "Pulls": for each pull kind that the charge admits
//   N+"Pull", N+"PullVsP", N+"PullVsTheta", then the time pulls of the CDC and start counter
//   (charged), the BCAL, the TOF (charged) and the FCAL. Pull axes span -10 to 10 always.
//
// Which timing histograms a particle fills follows from its start- and outer-time detectors:
// the start counter and the CDC are tested independently (the CDC with the start-time pull when
// the CDC gave the start time, else with the time pull when it gave the outer time); the BCAL,
// TOF and FCAL form one chain on the outer-time detector. A histogram that was not booked for
// the type is skipped.
#ifndef ANALYSIS_TRUTH_DGENRECONHISTOGRAMS_H
#define ANALYSIS_TRUTH_DGENRECONHISTOGRAMS_H

#include <ANALYSIS/truth/DGenReconComparison.h>
#include <KINFITTER/DKinFitTypes.h>
#include <particleType.h>

#include <deque>
#include <map>

class DHistogramMaker;
class TH1I;
class TH2I;

/// Binning of the comparison histograms (relative, degrees, ns, cm, GeV/c), with the defaults of
/// both comparison actions.
struct DGenReconBinning {
  unsigned int dNumDeltaPOverPBins = 500;
  unsigned int dNumDeltaThetaBins = 240;
  unsigned int dNumDeltaPhiBins = 400;
  unsigned int dNumDeltaTBins = 500;
  unsigned int dNumDeltaVertexZBins = 300;
  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DThetaBins = 140;
  unsigned int dNumRFDeltaTBins = 202;
  unsigned int dNumPullBins = 500;
  unsigned int dNum2DPullBins = 250;
  double dMinDeltaPOverP = -0.4;
  double dMaxDeltaPOverP = 0.4;
  double dMinDeltaTheta = -1.0;
  double dMaxDeltaTheta = 1.0;
  double dMinDeltaPhi = -6.0;
  double dMaxDeltaPhi = 6.0;
  double dMinDeltaT = -5.0;
  double dMaxDeltaT = 5.0;
  double dMinDeltaVertexZ = -15.0;
  double dMaxDeltaVertexZ = 15.0;
  double dMinP = 0.0;
  double dMaxP = 10.0;
  double dMinTheta = 0.0;
  double dMaxTheta = 140.0;
  double dMinRFDeltaT = -10.1;
  double dMaxRFDeltaT = 10.1;
};

/// The eight pull kinds in the order of their values, the default list of both actions.
std::deque<DKinFitPullType> AllPullTypes();

/// Gets or creates "DeltaT_RFBeamBunch", the reconstructed minus thrown RF time, in the current
/// directory.
TH1I* BookRFBeamBunchDeltaT(const DHistogramMaker& locMaker, const DGenReconBinning& locBinning);

/// The histograms of one particle type; null where not booked. They belong to their directory.
struct DGenReconHists {
  struct PullHists {
    TH1I* dPull = nullptr;
    TH2I* dPullVsP = nullptr;
    TH2I* dPullVsTheta = nullptr;
  };

  TH1I* dMatchFOM = nullptr;
  TH1I* dDeltaPOverP = nullptr;
  TH1I* dDeltaTheta = nullptr;
  TH1I* dDeltaPhi = nullptr;
  TH1I* dDeltaT = nullptr;
  TH1I* dDeltaT_BCAL = nullptr;
  TH1I* dDeltaT_TOF = nullptr;
  TH1I* dDeltaT_FCAL = nullptr;
  TH1I* dDeltaVertexZ = nullptr;
  TH2I* dDeltaPOverPVsP = nullptr;
  TH2I* dDeltaPOverPVsTheta = nullptr;
  TH2I* dDeltaThetaVsP = nullptr;
  TH2I* dDeltaThetaVsTheta = nullptr;
  TH2I* dDeltaPhiVsP = nullptr;
  TH2I* dDeltaPhiVsTheta = nullptr;
  TH2I* dDeltaTVsTheta = nullptr;
  TH2I* dDeltaTVsP = nullptr;
  TH2I* dDeltaVertexZVsTheta = nullptr;
  TH2I* dPVsTheta_LargeDeltaT = nullptr;
  std::map<DKinFitPullType, PullHists> dPulls;
  TH1I* dTimePull_CDC = nullptr;
  TH1I* dTimePull_ST = nullptr;
  TH1I* dTimePull_BCAL = nullptr;
  TH1I* dTimePull_TOF = nullptr;
  TH1I* dTimePull_FCAL = nullptr;
  TH2I* dTimePullVsTheta_CDC = nullptr;
  TH2I* dTimePullVsTheta_BCAL = nullptr;
  TH2I* dTimePullVsTheta_ST = nullptr;
  TH2I* dTimePullVsP_CDC = nullptr;
  TH2I* dTimePullVsP_BCAL = nullptr;
  TH2I* dTimePullVsP_ST = nullptr;
  TH2I* dTimePullVsP_TOF = nullptr;
  TH2I* dTimePullVsP_FCAL = nullptr;

  /// Books the difference histograms of `locPID` in the current directory (the particle's).
  /// A non-zero `locNumMatchFOMBins` adds the track comparison's "MatchFOM" (that many bins over
  /// 0 to 1) and "PVsTheta_LargeDeltaT". Called under the ROOT write lock.
  void BookDifferences(const DHistogramMaker& locMaker, Particle_t locPID,
                       const DGenReconBinning& locBinning, unsigned int locNumMatchFOMBins = 0);
  /// Books the pull and time-pull histograms of `locPID` in the current directory (its
  /// "Pulls"). A pull kind at index i of `locPullTypes` takes the name and title parts of the
  /// kind of value i. Called under the ROOT write lock.
  void BookPulls(const DHistogramMaker& locMaker, Particle_t locPID,
                 const DGenReconBinning& locBinning,
                 const std::deque<DKinFitPullType>& locPullTypes);

  /// Every difference, timing and pull histogram of one matched particle; the pull kinds in the
  /// order of `locPullTypes`, skipping those that its charge does not admit. Called under the
  /// ROOT write lock.
  void Fill(const DGenReconComparison& locComparison,
            const std::deque<DKinFitPullType>& locPullTypes) const;
  /// The track comparison's two further histograms: the matching figure of merit, and
  /// (thrown theta, thrown p) of a particle reconstructed late.
  void FillMatchFOM(double locMatchFOM) const;
  void FillLargeDeltaT(const DGenReconComparison& locComparison) const;
};

#endif  // ANALYSIS_TRUTH_DGENRECONHISTOGRAMS_H
