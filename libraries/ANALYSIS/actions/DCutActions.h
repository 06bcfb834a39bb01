// The cut actions on a combination's measured or fitted quantities: identification confidence
// levels, tracking quality, detector matches, masses, vertex positions and distances, the
// kinematic fit, the RF bunch, transverse momentum, beam energy, energy loss, E/p and timing.
// The truth cuts are in DCutAction_TrueCombo.h, the hit-pattern cut in
// DCutAction_TrackHitPattern.h and the one-vertex fit in DCutAction_OneVertexKinFit.h.
//
// Each is a DAnalysisAction whose name is the class name with "DCutAction_" replaced by "Cut_"
// (followed by "_" and the unique string when one is given); `Perform_Action` is true when the
// combination passes. What a cut reads, unless it says otherwise:
// - "detected particles": the final particles of every step whose decay index is -2 (neither
//   missing nor decaying), the measured ones, or the fitted ones where the cut takes a
//   kinematic-fit flag and it is set (a combination without fit results then reads the
//   measured ones);
// - a window [min, max] is inclusive at both ends;
// - a particle type `Unknown` where a type selects steps or particles selects all of them.
// None books a histogram.
#ifndef ANALYSIS_DCUTACTIONS_H
#define ANALYSIS_DCUTACTIONS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <DetectorSystem.h>
#include <particleType.h>

#include <string>

class DAnalysisUtilities;

/// Base of the cuts that compute with the loop's analysis utilities, which `Initialize` fetches.
class DCutAction_WithUtilities : public DAnalysisAction {
 public:
  using DAnalysisAction::DAnalysisAction;
  void Initialize(mota::JEventLoop* locEventLoop) override;

 protected:
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
};

/// Every detected particle of type `locPID` in the steps whose initial type is
/// `locStepInitialPID` has an identification confidence level (dFOM) of at least the minimum.
/// A particle without degrees of freedom (dNDF 0) has no confidence level: it fails only when
/// `locCutNDFZeroFlag` is set.
class DCutAction_PIDFOM : public DAnalysisAction {
 public:
  DCutAction_PIDFOM(const DReaction* locReaction, Particle_t locStepInitialPID, Particle_t locPID,
                    double locMinimumConfidenceLevel, bool locCutNDFZeroFlag = false,
                    std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_PIDFOM", false, std::move(locActionUniqueString)),
        dStepInitialPID(locStepInitialPID),
        dParticleID(locPID),
        dMinimumConfidenceLevel(locMinimumConfidenceLevel),
        dCutNDFZeroFlag(locCutNDFZeroFlag) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  Particle_t dStepInitialPID;
  Particle_t dParticleID;
  double dMinimumConfidenceLevel;
  bool dCutNDFZeroFlag;
};

/// Every detected charged particle is matched to at least one outer detector (start counter,
/// time of flight, barrel or forward calorimeter).
class DCutAction_AllTracksHaveDetectorMatch : public DAnalysisAction {
 public:
  explicit DCutAction_AllTracksHaveDetectorMatch(const DReaction* locReaction,
                                                 std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_AllTracksHaveDetectorMatch", false,
                        std::move(locActionUniqueString)) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;
};

/// The confidence level of the identification chi-squares and degrees of freedom of all
/// detected particles together, P(chi^2 sum, NDF sum), is at least the minimum. Without any
/// degree of freedom the combination fails only when `locCutNDFZeroFlag` is set.
class DCutAction_CombinedPIDFOM : public DAnalysisAction {
 public:
  DCutAction_CombinedPIDFOM(const DReaction* locReaction, double locMinimumConfidenceLevel,
                            bool locCutNDFZeroFlag = false, std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_CombinedPIDFOM", false, std::move(locActionUniqueString)),
        dMinimumConfidenceLevel(locMinimumConfidenceLevel),
        dCutNDFZeroFlag(locCutNDFZeroFlag) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumConfidenceLevel;
  bool dCutNDFZeroFlag;
};

/// Every detected particle has an identification confidence level of at least the minimum; a
/// particle without degrees of freedom fails only when `locCutNDFZeroFlag` is set.
class DCutAction_EachPIDFOM : public DAnalysisAction {
 public:
  DCutAction_EachPIDFOM(const DReaction* locReaction, double locMinimumConfidenceLevel,
                        bool locCutNDFZeroFlag = false, std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_EachPIDFOM", false, std::move(locActionUniqueString)),
        dMinimumConfidenceLevel(locMinimumConfidenceLevel),
        dCutNDFZeroFlag(locCutNDFZeroFlag) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumConfidenceLevel;
  bool dCutNDFZeroFlag;
};

/// The confidence level of the track fits of all detected charged particles together,
/// P(chi^2 sum, NDF sum), is at least the minimum; a combination without charged particles
/// passes.
class DCutAction_CombinedTrackingFOM : public DAnalysisAction {
 public:
  DCutAction_CombinedTrackingFOM(const DReaction* locReaction, double locMinimumConfidenceLevel,
                                 std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_CombinedTrackingFOM", false,
                        std::move(locActionUniqueString)),
        dMinimumConfidenceLevel(locMinimumConfidenceLevel) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumConfidenceLevel;
};

/// The missing mass of the whole reaction (beam plus target minus every detected particle,
/// DAnalysisUtilities::Calc_MissingP4), GeV, lies in [min, max].
class DCutAction_MissingMass : public DCutAction_WithUtilities {
 public:
  DCutAction_MissingMass(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                         double locMinimumMissingMass, double locMaximumMissingMass,
                         std::string locActionUniqueString = "")
      : DCutAction_WithUtilities(locReaction, "Cut_MissingMass", locUseKinFitResultsFlag,
                                 std::move(locActionUniqueString)),
        dMinimumMissingMass(locMinimumMissingMass),
        dMaximumMissingMass(locMaximumMissingMass) {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumMissingMass;
  double dMaximumMissingMass;
};

/// The same with the missing mass squared, GeV^2 (negative values allowed).
class DCutAction_MissingMassSquared : public DCutAction_WithUtilities {
 public:
  DCutAction_MissingMassSquared(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                                double locMinimumMissingMassSq, double locMaximumMissingMassSq,
                                std::string locActionUniqueString = "")
      : DCutAction_WithUtilities(locReaction, "Cut_MissingMassSquared", locUseKinFitResultsFlag,
                                 std::move(locActionUniqueString)),
        dMinimumMissingMassSq(locMinimumMissingMassSq),
        dMaximumMissingMassSq(locMaximumMissingMassSq) {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumMissingMassSq;
  double dMaximumMissingMassSq;
};

/// The invariant mass of the final state (decays expanded, Calc_FinalStateP4) of every step
/// whose initial type is `locInitialPID` lies in [min, max], GeV. A combination without such a
/// step passes.
class DCutAction_InvariantMass : public DCutAction_WithUtilities {
 public:
  DCutAction_InvariantMass(const DReaction* locReaction, Particle_t locInitialPID,
                           bool locUseKinFitResultsFlag, double locMinimumInvariantMass,
                           double locMaximumInvariantMass, std::string locActionUniqueString = "")
      : DCutAction_WithUtilities(locReaction, "Cut_InvariantMass", locUseKinFitResultsFlag,
                                 std::move(locActionUniqueString)),
        dInitialPID(locInitialPID),
        dMinimumInvariantMass(locMinimumInvariantMass),
        dMaximumInvariantMass(locMaximumInvariantMass) {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  Particle_t dInitialPID;
  double dMinimumInvariantMass;
  double dMaximumInvariantMass;
};

/// Every detected charged particle's (measured) position z lies in [min, max], cm.
class DCutAction_AllVertexZ : public DAnalysisAction {
 public:
  DCutAction_AllVertexZ(const DReaction* locReaction, double locMinVertexZ, double locMaxVertexZ,
                        std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_AllVertexZ", false, std::move(locActionUniqueString)),
        dMinVertexZ(locMinVertexZ),
        dMaxVertexZ(locMaxVertexZ) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinVertexZ;
  double dMaxVertexZ;
};

/// In every step whose initial type is `locInitialPID`, no two detected charged particles are
/// farther apart than the maximum (distance of closest approach of their straight lines, cm).
class DCutAction_MaxTrackDOCA : public DCutAction_WithUtilities {
 public:
  DCutAction_MaxTrackDOCA(const DReaction* locReaction, Particle_t locInitialPID,
                          double locMaxTrackDOCA, std::string locActionUniqueString = "")
      : DCutAction_WithUtilities(locReaction, "Cut_MaxTrackDOCA", false,
                                 std::move(locActionUniqueString)),
        dInitialPID(locInitialPID),
        dMaxTrackDOCA(locMaxTrackDOCA) {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  Particle_t dInitialPID;
  double dMaxTrackDOCA;
};

/// The combination has fit results whose confidence level is at least the minimum: a
/// combination without a fit (its fit failed) fails.
class DCutAction_KinFitFOM : public DAnalysisAction {
 public:
  DCutAction_KinFitFOM(const DReaction* locReaction, double locMinimumConfidenceLevel,
                       std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_KinFitFOM", true, std::move(locActionUniqueString)),
        dMinimumConfidenceLevel(locMinimumConfidenceLevel) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinimumConfidenceLevel;
};

/// The combination's RF bunch has a time: a time source other than SYS_NULL and a finite time.
/// With `locCutIfBadRFBunchFlag` it must also be good: chosen by at least two particles' votes,
/// so that no single particle decided it.
class DCutAction_GoodEventRFBunch : public DAnalysisAction {
 public:
  DCutAction_GoodEventRFBunch(const DReaction* locReaction, bool locCutIfBadRFBunchFlag,
                              std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_GoodEventRFBunch", false,
                        std::move(locActionUniqueString)),
        dCutIfBadRFBunchFlag(locCutIfBadRFBunchFlag) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  bool dCutIfBadRFBunchFlag;
  /// Votes that make a bunch good.
  static constexpr unsigned int kMinGoodVotes = 2;
};

/// The transverse momentum of the production step's final state (decays expanded, measured
/// particles), GeV/c, is at most the maximum; a reaction with a missing particle sums to zero
/// and passes.
class DCutAction_TransverseMomentum : public DCutAction_WithUtilities {
 public:
  DCutAction_TransverseMomentum(const DReaction* locReaction, double locMaxTransverseMomentum,
                                std::string locActionUniqueString = "")
      : DCutAction_WithUtilities(locReaction, "Cut_TransverseMomentum", false,
                                 std::move(locActionUniqueString)),
        dMaxTransverseMomentum(locMaxTransverseMomentum) {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMaxTransverseMomentum;
};

/// Positive pions and protons below the overlap region (momentum under
/// dOverlapRegionMinP, GeV/c) are told apart by their central-chamber energy loss: a proton
/// needs dE/dx above `locdEdxCut`, a pi+ at most that (keV/cm). In the overlap region a proton
/// fails when `locCutProtonsInOverlapRegionFlag` is set; pions there pass. A track without
/// central-chamber dE/dx passes.
class DCutAction_ProtonPiPlusdEdx : public DAnalysisAction {
 public:
  DCutAction_ProtonPiPlusdEdx(const DReaction* locReaction, double locdEdxCut,
                              bool locCutProtonsInOverlapRegionFlag = false,
                              std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_ProtonPiPlusdEdx", false,
                        std::move(locActionUniqueString)),
        ddEdxCut(locdEdxCut),
        dCutProtonsInOverlapRegionFlag(locCutProtonsInOverlapRegionFlag) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double ddEdxCut;  ///< keV/cm
  bool dCutProtonsInOverlapRegionFlag;
  double dOverlapRegionMinP = 1.0;  ///< GeV/c
};

/// The beam particle's energy (the fitted one with the flag set) lies in [min, max], GeV.
class DCutAction_BeamEnergy : public DAnalysisAction {
 public:
  DCutAction_BeamEnergy(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                        double locMinBeamEnergy, double locMaxBeamEnergy,
                        std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_BeamEnergy", locUseKinFitResultsFlag,
                        std::move(locActionUniqueString)),
        dMinBeamEnergy(locMinBeamEnergy),
        dMaxBeamEnergy(locMaxBeamEnergy) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinBeamEnergy;
  double dMaxBeamEnergy;
};

/// For each detected charged particle matched to a forward-calorimeter shower: E/p (shower
/// energy over the track's momentum) at least the cut for electrons and positrons, below it
/// for every other type. Particles without such a match pass.
class DCutAction_TrackFCALShowerEOverP : public DAnalysisAction {
 public:
  DCutAction_TrackFCALShowerEOverP(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                                   double locShowerEOverPCut,
                                   std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_TrackFCALShowerEOverP", locUseKinFitResultsFlag,
                        std::move(locActionUniqueString)),
        dShowerEOverPCut(locShowerEOverPCut) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dShowerEOverPCut;
};

/// Every detected particle of type `locPID` whose time was measured by `locSystem` (SYS_NULL:
/// any system) has |t - t0| at most the cut, ns: its time at the vertex (fitted with the flag
/// set) against its start time carried from the RF bunch. A particle without a start or an end
/// time passes.
class DCutAction_PIDDeltaT : public DAnalysisAction {
 public:
  DCutAction_PIDDeltaT(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                       double locDeltaTCut, Particle_t locPID = Unknown,
                       DetectorSystem_t locSystem = SYS_NULL,
                       std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_PIDDeltaT", locUseKinFitResultsFlag,
                        std::move(locActionUniqueString)),
        dDeltaTCut(locDeltaTCut),
        dPID(locPID),
        dSystem(locSystem) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dDeltaTCut;
  Particle_t dPID;
  DetectorSystem_t dSystem;
};

#endif  // ANALYSIS_DCUTACTIONS_H
