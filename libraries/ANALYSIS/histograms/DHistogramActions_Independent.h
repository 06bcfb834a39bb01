// The reaction-independent histogram actions: detector, reconstruction, identification, matching,
// vertex, kinematics and object-count histograms, filled once per event.
//
// Each is a DAnalysisAction whose base name is the class name with "DHistogramAction_" replaced by
// "Hist_"; without a reaction its directory is "Independent/<action name>". Built without
// arguments it books nothing until Initialize. Run without a reaction it is called once per
// event; placed in a reaction's action list it is called per combination and fills only at the
// first combination of an event. Requests to the event loop come before the "root" lock is
// taken, and every booking and fill happens under it. Perform_Action never rejects.
//
// Where a track is taken for a particle, it is its charged track's hypothesis of best figure of
// merit; a neutral particle, its hypothesis of best figure of merit. A "good" track is one whose
// fit confidence level reaches dMinTrackingFOM (5.73303e-7, five sigma).
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_INDEPENDENT_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_INDEPENDENT_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <DVector3.h>
#include <DetectorSystem.h>
#include <KINFITTER/DKinFitTypes.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class DHistogramMaker;
class TH1I;
class TH2I;
namespace mota {
class JFactory_base;
}

/// Momentum, angles, vertex, time and velocity of the event's detected particles, by the type of
/// their best hypothesis: one directory per type of dFinalStatePIDs with the eight kinematics
/// histograms (title "<label>" + axis part) and "BetaVsP", "DeltaBetaVsP".
class DHistogramAction_DetectedParticleKinematics : public DAnalysisAction,
                                                    public DKinematicsBinning {
 public:
  explicit DHistogramAction_DetectedParticleKinematics(const DReaction* locReaction = nullptr,
                                                       std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumBetaBins = 400;
  unsigned int dNumDeltaBetaBins = 400;
  double dMinBeta = -0.2;
  double dMaxBeta = 1.2;
  double dMinDeltaBeta = -1.0;
  double dMaxDeltaBeta = 1.0;
  std::deque<Particle_t> dFinalStatePIDs;

 private:
  struct TypeHists {
    DKinematicsHists dKinematics;
    TH2I* dBetaVsP = nullptr;
    TH2I* dDeltaBetaVsP = nullptr;
  };
  std::map<Particle_t, TypeHists> dHistMap_Particles;
};

/// Numbers of reconstructed particles per event ("NumReconstructedParticles") and of those that
/// pass the pre-selection ("NumGoodReconstructedParticles", tag "PreSelect"): TH2I, x the
/// category ("# Total", "# q = +", "# q = -", "# q = 0", then one bin per type of
/// dFinalStatePIDs, by best hypothesis), y the count.
class DHistogramAction_TrackMultiplicity : public DAnalysisAction {
 public:
  explicit DHistogramAction_TrackMultiplicity(const DReaction* locReaction = nullptr,
                                              std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dMaxNumTracks = 10;

 private:
  std::deque<Particle_t> dFinalStatePIDs;
  TH2I* dHist_NumReconstructedParticles = nullptr;
  TH2I* dHist_NumGoodReconstructedParticles = nullptr;
};

/// Numbers of reconstructed objects per event: "NumHighLevelObjects" (tracks, showers, points,
/// hits of the summary level, beam photons and track matches per detector) and
/// "NumLowLevelObjects" (candidates, wire-based tracks and the detector hits, which a summary
/// file does not hold and which are therefore neither requested nor filled for one): TH2I, x the
/// object kind, y its count.
class DHistogramAction_NumReconstructedObjects : public DAnalysisAction {
 public:
  explicit DHistogramAction_NumReconstructedObjects(const DReaction* locReaction = nullptr,
                                                    std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dMaxNumObjects = 50;
  unsigned int dMaxNumLowLevelObjects = 1000;

 private:
  TH2I* dHist_NumHighLevelObjects = nullptr;
  TH2I* dHist_NumLowLevelObjects = nullptr;
};

/// Parameters of the track-to-detector matches, per track type of dTrackingPIDs and per
/// time-based ("TimeBased") or wire-based ("WireBased", not on summary files) tracks:
/// start-counter azimuth residual and energy against the track's polar angle, and the path of the
/// track in its matched BCAL and FCAL shower (against p, and alone) with the shower's energy.
class DHistogramAction_DetectorMatchParams : public DAnalysisAction {
 public:
  explicit DHistogramAction_DetectorMatchParams(const DReaction* locReaction = nullptr,
                                                std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DThetaBins = 280;
  unsigned int dNumDeltaPhiBins = 200;
  unsigned int dNumEnergyBins = 200;
  unsigned int dNumTrackDepthBins = 200;
  double dMinP = 0.0;  ///< GeV/c
  double dMaxP = 10.0;
  double dMinTheta = 0.0;  ///< degrees
  double dMaxTheta = 140.0;
  double dMinDeltaPhi = -20.0;  ///< degrees
  double dMaxDeltaPhi = 20.0;
  double dMaxSCEnergy = 10.0;        ///< MeV
  double dMaxShowerEnergy = 8.0;     ///< GeV
  double dMaxBCALTrackDepth = 30.0;  ///< cm
  double dMaxFCALTrackDepth = 50.0;  ///< cm

 private:
  /// (track type, time-based flag)
  using Key = std::pair<int, bool>;
  template <class Track>
  void FillMatches(mota::JEventLoop* locEventLoop, bool locIsTimeBased);

  std::vector<Particle_t> dTrackingPIDs;
  std::map<Key, TH1I*> dHistMap_BCALShowerEnergy;
  std::map<Key, TH1I*> dHistMap_BCALShowerTrackDepth;
  std::map<Key, TH2I*> dHistMap_BCALShowerTrackDepthVsP;
  std::map<Key, TH1I*> dHistMap_FCALShowerEnergy;
  std::map<Key, TH1I*> dHistMap_FCALShowerTrackDepth;
  std::map<Key, TH2I*> dHistMap_FCALShowerTrackDepthVsP;
  std::map<Key, TH2I*> dHistMap_SCEnergyVsTheta;
  std::map<Key, TH2I*> dHistMap_SCPhiVsTheta;
};

/// The event's neutral showers per calorimeter ("BCAL...", "FCAL..."): energy, distance to the
/// nearest track, and the shower time minus the flight time from the target centre at c minus
/// the event's RF time, alone and against the energy.
class DHistogramAction_Neutrals : public DAnalysisAction {
 public:
  explicit DHistogramAction_Neutrals(const DReaction* locReaction = nullptr,
                                     std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumEnergyBins = 200;
  unsigned int dNumTrackDOCABins = 200;
  unsigned int dNumDeltaTBins = 400;
  double dMaxEnergy = 8.0;      ///< GeV
  double dMaxTrackDOCA = 50.0;  ///< cm
  double dMinDeltaT = -20.0;    ///< ns
  double dMaxDeltaT = 20.0;

 private:
  struct CalorimeterHists {
    TH1I* dEnergy = nullptr;
    TH1I* dTrackDOCA = nullptr;
    TH1I* dDeltaT = nullptr;
    TH2I* dDeltaTVsE = nullptr;
  };
  CalorimeterHists dBCAL;  ///< dHist_BCALTrackDOCA and its companions
  CalorimeterHists dFCAL;
  DVector3 dTargetCenter;
};

/// Identification quantities per detector of the event's charged tracks, per charge sign:
/// dE/dx against p in the start counter, time of flight and chambers, beta against p in the
/// detector that timed the track, and E/p against p in the calorimeters.
class DHistogramAction_DetectorPID : public DAnalysisAction {
 public:
  explicit DHistogramAction_DetectorPID(const DReaction* locReaction = nullptr,
                                        std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DdEdxBins = 400;
  unsigned int dNum2DBetaBins = 400;
  unsigned int dNum2DEOverPBins = 300;
  double dMinP = 0.0;
  double dMaxP = 10.0;
  double dMaxdEdx = 25.0;  ///< MeV/cm (scintillators), keV/cm (chambers)
  double dMinBeta = -0.2;
  double dMaxBeta = 1.2;
  double dMaxEOverP = 4.0;

  /// The quantities, one per histogram name.
  enum class Quantity { dEdx, Beta, EOverP };

 private:
  /// Key: (detector, charge sign +1 or -1), value: histogram, per quantity.
  std::map<Quantity, std::map<std::pair<DetectorSystem_t, int>, TH2I*>> dHistMaps;
};

/// Has-hit and no-hit maps of the track-to-detector matching: for every good track with
/// p >= dMinTrackingP, in each of SC, TOF, BCAL and FCAL that recorded anything in the event,
/// its (theta, p) and (theta, phi) go to "PVsTheta_HasHit" and "PhiVsTheta_HasHit" when it is
/// matched to that detector, else to the "_NoHit" ones. Time-based tracks under "TimeBased",
/// wire-based ones under "WireBased" (not on summary files).
class DHistogramAction_DetectorMatching : public DAnalysisAction {
 public:
  explicit DHistogramAction_DetectorMatching(const DReaction* locReaction = nullptr,
                                             std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DThetaBins = 280;
  unsigned int dNum2DPhiBins = 360;
  double dMinP = 0.0;
  double dMaxP = 10.0;
  double dMinTheta = 0.0;
  double dMaxTheta = 140.0;
  double dMinTrackingFOM = 5.73303e-7;
  double dMinTrackingP = 0.1;  ///< GeV/c

 private:
  struct MatchHists {
    TH2I* dPVsTheta_HasHit = nullptr;
    TH2I* dPVsTheta_NoHit = nullptr;
    TH2I* dPhiVsTheta_HasHit = nullptr;
    TH2I* dPhiVsTheta_NoHit = nullptr;
  };
  void Fill_MatchingHists(mota::JEventLoop* locEventLoop, bool locIsTimeBased);
  template <class Track>
  void FillTracks(mota::JEventLoop* locEventLoop, bool locIsTimeBased,
                  const std::map<DetectorSystem_t, bool>& locDetectorHasHits);

  std::map<std::pair<bool, DetectorSystem_t>, MatchHists> dHistMap_Matching;
};

/// Reconstruction spectra: p against theta of track candidates, wire-based and time-based tracks
/// per charge sign (time-based also by fit confidence level, and wire-based by whether their
/// time-based refit is good), and the energies and positions of showers, points and hits.
class DHistogramAction_Reconstruction : public DAnalysisAction {
 public:
  explicit DHistogramAction_Reconstruction(const DReaction* locReaction = nullptr,
                                           std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DThetaBins = 280;
  unsigned int dNumEnergyBins = 200;
  unsigned int dNum2DPositionBins = 260;
  double dMinP = 0.0;
  double dMaxP = 10.0;
  double dMinTheta = 0.0;
  double dMaxTheta = 140.0;
  double dMaxShowerEnergy = 8.0;  ///< GeV
  double dMaxHitEnergy = 20.0;    ///< MeV
  double dMaxPosition = 130.0;    ///< cm, |x| and |y| in the forward detectors
  double dGoodTrackFOM = 5.73303e-7;
  double dHighTrackFOM = 0.98;

 private:
  using ChargeMap = std::map<int, TH2I*>;
  ChargeMap dHistMap_PVsTheta_Candidates;
  ChargeMap dHistMap_PVsTheta_WireBased;
  ChargeMap dHistMap_PVsTheta_TimeBased;
  ChargeMap dHistMap_PVsTheta_TimeBased_GoodTrackFOM;
  ChargeMap dHistMap_PVsTheta_TimeBased_LowTrackFOM;
  ChargeMap dHistMap_PVsTheta_TimeBased_HighTrackFOM;
  ChargeMap dHistMap_PVsTheta_GoodWireBased_GoodTimeBased;
  ChargeMap dHistMap_PVsTheta_GoodWireBased_BadTimeBased;
  TH1I* dHist_BCALShowerEnergy = nullptr;
  TH2I* dHist_BCALShowerPhiVsZ = nullptr;
  TH1I* dHist_FCALShowerEnergy = nullptr;
  TH2I* dHist_FCALShowerYVsX = nullptr;
  TH1I* dHist_TOFPointEnergy = nullptr;
  TH2I* dHist_TOFPointYVsX = nullptr;
  TH1I* dHist_SCHitSector = nullptr;
  TH2I* dHist_SCHitEnergyVsSector = nullptr;
};

/// Objects and memory per factory per event: "NumObjects" and "Memory" (TH2I, x one bin per
/// factory labelled "<class>:<tag>", y the count or kB), "TotalMemory" (TH1I, kB per event) and
/// "PoolSizes" (TH2I, the pre-fit combination factory's step and kinematic-data pools). Memory
/// is the number of objects times the data class size; only factories that made or received
/// their objects in this event are counted (none is made to produce for the count), and the
/// pooled objects add their pools' memory.
class DHistogramAction_ObjectMemory : public DAnalysisAction {
 public:
  explicit DHistogramAction_ObjectMemory(const DReaction* locReaction = nullptr,
                                         std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dMaxNumObjects = 100;
  unsigned int dMaxMemoryKB = 1000;
  unsigned int dMaxTotalMemoryKB = 10000;
  unsigned int dMaxPoolSize = 1000;

 private:
  /// The loop's factories and the x bin of each in "NumObjects" and "Memory".
  std::vector<std::pair<mota::JFactory_base*, int>> dFactoryBins;
  TH2I* dHist_NumObjects = nullptr;
  TH2I* dHist_Memory = nullptr;
  TH1I* dHist_TotalMemory = nullptr;
  TH2I* dHist_PoolSizes = nullptr;
};

/// The event vertex: its z (every event), y against x and time; the fit confidence level of the
/// vertex fit; each track's time minus the RF time carried to its vertex; and the vertex fit's
/// pulls per charged type of dFinalStatePIDs (directory "KinFitPulls/<type>").
class DHistogramAction_EventVertex : public DAnalysisAction {
 public:
  explicit DHistogramAction_EventVertex(const DReaction* locReaction = nullptr,
                                        std::string locActionUniqueString = "");
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumVertexZBins = 600;
  unsigned int dNumVertexXYBins = 200;
  unsigned int dNumTBins = 200;
  unsigned int dNumConfidenceLevelBins = 400;
  unsigned int dNumPullBins = 200;
  unsigned int dNumRFTrackDeltaTBins = 400;
  double dMinVertexZ = 0.0;  ///< cm
  double dMaxVertexZ = 200.0;
  double dMinVertexXY = -5.0;
  double dMaxVertexXY = 5.0;
  double dMinT = -20.0;  ///< ns
  double dMaxT = 20.0;
  double dMinPull = -4.0;
  double dMaxPull = 4.0;
  double dMinRFTrackDeltaT = -10.0;  ///< ns
  double dMaxRFTrackDeltaT = 10.0;

 private:
  std::deque<Particle_t> dFinalStatePIDs;
  std::map<Particle_t, std::map<DKinFitPullType, TH1I*>> dHistMap_KinFitPulls;
  TH1I* dEventVertexZ_AllEvents = nullptr;
  TH2I* dEventVertexYVsX = nullptr;
  TH1I* dEventVertexT = nullptr;
  TH1I* dHist_KinFitConfidenceLevel = nullptr;
  TH1I* dRFTrackDeltaT = nullptr;
  double dTargetZCenter = 0.0;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_INDEPENDENT_H
