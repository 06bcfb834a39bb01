// DHistogramAction_PID: for every particle type a reaction detects, the identification
// quantities of its candidates in each detector, once per event and RF bunch for each particle.
//
// Layout in the action's directory, one directory per detected type (ParticleType):
// - charged types: "SC", "TOF", "BCAL", "FCAL", "CDC", "FDC" with 2, 7, 7, 7, 4 and 4 histograms
//   (energy loss and its deviation, beta and its deviation, time to RF, timing pull and
//   confidence level, E/p against p and theta, chamber dE/dx pull and confidence level);
// - the photon: "BCAL" and "FCAL" with beta, time to RF, timing pull and confidence level
//   against the shower energy;
// - every type: "PIDConfidenceLevel", "PVsTheta_NaNPIDFOM", and on simulated data "Throwns" with
//   the confidence level split by the generated types of dThrownPIDs of the same charge.
// The tables in the source give every name, title and axis.
//
// A caller may rely on:
// - the measured hypotheses are histogrammed, never fitted values; the beam, decaying and missing
//   particles never;
// - a (RF bunch, type, source object) fills once per event, however many combinations hold it;
// - scintillator dE/dx (SC, TOF) is histogrammed in MeV/cm and its deviation from the most
//   probable loss per unit path (the expected loss over the path through the paddle, divided by
//   that path); chamber dE/dx in keV/cm;
// - a charged particle without a degree of freedom for its confidence level puts its (theta, p)
//   into "PVsTheta_NaNPIDFOM"; neutral particles never fill it (a neutral hypothesis without a
//   degree of freedom carries a placeholder confidence level, not NaN);
// - a histogram that Initialize did not book is never filled, nor created;
// - Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PID_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PID_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <DetectorSystem.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

class DChargedTrackHypothesis;
class DEventRFBunch;
class DHistogramMaker;
class DMCThrownMatching;
class DNeutralParticleHypothesis;
class DParticleID_PID1;
class TH1I;
class TH2I;
namespace mota {
class JObject;
}

class DHistogramAction_PID : public DAnalysisAction {
 public:
  DHistogramAction_PID(const DReaction* locReaction, std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DdEdxBins = 400;
  unsigned int dNum2DBetaBins = 400;
  unsigned int dNum2DBCALThetaBins = 260;
  unsigned int dNum2DFCALThetaBins = 120;
  unsigned int dNum2DThetaBins = 280;
  unsigned int dNum2DEOverPBins = 300;
  unsigned int dNum2DDeltaBetaBins = 400;
  unsigned int dNum2DDeltadEdxBins = 300;
  unsigned int dNum2DDeltaTBins = 400;
  unsigned int dNum2DPullBins = 200;
  unsigned int dNumFOMBins = 400;
  unsigned int dNum2DFOMBins = 200;

  double dMinP = 0.0;  ///< GeV/c (photons: GeV of shower energy)
  double dMaxP = 10.0;
  double dMaxBCALP = 3.0;
  double dMindEdX = 0.0;
  double dMaxdEdX = 25.0;
  double dMinBeta = -0.2;
  double dMaxBeta = 1.2;
  double dMinBCALTheta = 10.0;  ///< degrees
  double dMaxBCALTheta = 140.0;
  double dMinFCALTheta = 0.0;
  double dMaxFCALTheta = 12.0;
  double dMinTheta = 0.0;
  double dMaxTheta = 140.0;
  double dMinEOverP = 0.0;
  double dMaxEOverP = 4.0;
  double dMinDeltaBeta = -1.0;
  double dMaxDeltaBeta = 1.0;
  double dMinDeltadEdx = -30.0;
  double dMaxDeltadEdx = 30.0;
  double dMinDeltaT = -10.0;  ///< ns
  double dMaxDeltaT = 10.0;
  double dMinPull = -10.0;
  double dMaxPull = 10.0;

  /// Generated types whose confidence-level histograms each reconstructed type gets (those of
  /// the same charge, or Unknown).
  std::deque<Particle_t> dThrownPIDs;

 private:
  using DetectorHists = std::map<Particle_t, std::map<DetectorSystem_t, TH2I*>>;

  /// One booked 2-D histogram of a detector set: directory, name (the type's name appended when
  /// asked), title around the particle label, axes, and the map that keeps it.
  enum class Axis {
    Momentum,
    BCALMomentum,
    dEdx,
    DeltadEdx,
    Beta,
    DeltaBeta,
    DeltaT,
    Pull,
    FOM,
    EOverP,
    BCALTheta,
    FCALTheta
  };
  struct BookingRow {
    const char* dDirectory;
    DetectorSystem_t dSystem;
    const char* dName;
    bool dAppendTypeName;
    const char* dTitleStart;  ///< before the label
    const char* dTitleEnd;    ///< after the label
    Axis dX;
    Axis dY;
    DetectorHists DHistogramAction_PID::*dMap;
  };

  void Fill_ChargedHists(const DChargedTrackHypothesis* locChargedTrackHypothesis,
                         const DMCThrownMatching* locMCThrownMatching,
                         const DEventRFBunch* locEventRFBunch);
  void Fill_NeutralHists(const DNeutralParticleHypothesis* locNeutralParticleHypothesis,
                         const DMCThrownMatching* locMCThrownMatching,
                         const DEventRFBunch* locEventRFBunch);
  void BookDetectorSet(const DHistogramMaker& locMaker, const BookingRow* locRows,
                       size_t locNumRows, Particle_t locPID);
  /// (bins, low, high) of an axis from the current settings.
  void AxisOf(Axis locAxis, int& locNumBins, double& locLow, double& locHigh) const;
  void FillDriftChamber(const DChargedTrackHypothesis* locHypothesis, DetectorSystem_t locSystem,
                        double locdEdx, double locdx, unsigned int locNumHits, double locP);

  static const BookingRow kChargedSet[];
  static const BookingRow kPhotonSet[];

  const DParticleID_PID1* dParticleID = nullptr;
  DetectorHists dHistMap_EOverPVsP;
  DetectorHists dHistMap_EOverPVsTheta;
  DetectorHists dHistMap_dEdXVsP;
  DetectorHists dHistMap_DeltadEdXVsP;
  DetectorHists dHistMap_dEdXPullVsP;
  DetectorHists dHistMap_dEdXFOMVsP;
  DetectorHists dHistMap_BetaVsP;
  DetectorHists dHistMap_DeltaBetaVsP;
  DetectorHists dHistMap_DeltaTVsP;
  DetectorHists dHistMap_TimePullVsP;
  DetectorHists dHistMap_TimeFOMVsP;
  std::map<Particle_t, TH1I*> dHistMap_PIDFOM;
  std::map<Particle_t, TH2I*> dHistMap_PVsTheta_NaNPIDFOM;
  std::map<std::pair<Particle_t, Particle_t>, TH1I*> dHistMap_PIDFOMForTruePID;
  std::set<std::pair<const DEventRFBunch*, std::pair<Particle_t, const mota::JObject*>>>
      dPreviouslyHistogrammedParticles;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_PID_H
