// DReaction: an analyst's description of one physics process to look for in every event: the
// chain of reaction steps (step 0 the production, every decay step after the step that lists its
// decaying particle), the kinematic fit, optional pre-selection cuts, invariant-mass windows of
// decaying particles, the analysis and combination pre-selection actions, and the settings of
// its output tree.
//
// A caller may rely on:
// - the reaction does not own its steps; whoever made them keeps them alive at least as long
//   as the reaction. Reactions holding the very same step objects in the same order have
//   identical steps (`Check_AreStepsIdentical`), whatever the steps' contents;
// - it owns its actions and deletes them when destroyed; so only reactions without actions may
//   be copied (a copy refers to the same steps and actions);
// - a final type counts as decaying when a later step starts with that type (by type, not by
//   count);
// - every query is const and replaces the content of a list it fills. Index queries never fail:
//   past the end they give null.
// Analysis plugins supply reactions through factories of DReaction with any tag but "Thrown".
#ifndef ANALYSIS_REACTION_DREACTION_H
#define ANALYSIS_REACTION_DREACTION_H

#include <ANALYSIS/reaction/DReactionStep.h>
#include <KINFITTER/DKinFitTypes.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>

class DAnalysisAction;

class DReaction : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DReaction)

  explicit DReaction(std::string locReactionName);
  DReaction(const DReaction&) = default;
  DReaction& operator=(const DReaction&) = default;
  /// Deletes the analysis actions, then the combination pre-selection actions; not the steps.
  ~DReaction() override;

  // Definition
  void Set_KinFitType(DKinFitType locKinFitType) { dKinFitType = locKinFitType; }
  /// Appends the step, neither copied nor checked.
  void Add_ReactionStep(const DReactionStep* locReactionStep) {
    dReactionSteps.push_back(locReactionStep);
  }
  void Clear_ReactionSteps() { dReactionSteps.clear(); }
  /// Takes the action over; actions run in the order added.
  void Add_AnalysisAction(DAnalysisAction* locAction) { dAnalysisActions.push_back(locAction); }
  void Add_ComboPreSelectionAction(DAnalysisAction* locAction) {
    dComboPreSelectionActions.push_back(locAction);
  }
  void Set_MinChargedPIDFOM(double locMinFOM) { dMinChargedPIDFOM = {true, locMinFOM}; }
  void Set_MinPhotonPIDFOM(double locMinFOM) { dMinPhotonPIDFOM = {true, locMinFOM}; }
  /// ns.
  void Set_MaxPhotonRFDeltaT(double locMaxDeltaT) { dMaxPhotonRFDeltaT = {true, locMaxDeltaT}; }
  /// GeV/c.
  void Set_MinProtonMomentum(double locMinMomentum) { dMinProtonMomentum = {true, locMinMomentum}; }
  void Set_MaxExtraGoodTracks(size_t locMaxTracks) { dMaxExtraGoodTracks = {true, locMaxTracks}; }
  void Set_MaxNumBeamPhotonsInBunch(size_t locMaxPhotons) {
    dMaxNumBeamPhotonsInBunch = {true, static_cast<int>(locMaxPhotons)};
  }
  /// GeV; keyed by the initial type of the decay step. A second window replaces the first.
  void Set_InvariantMassCut(Particle_t locStepInitialPID, double locMinInvariantMass,
                            double locMaxInvariantMass) {
    dInvariantMassCuts[locStepInitialPID] = {locMinInvariantMass, locMaxInvariantMass};
  }
  void Enable_TTreeOutput(std::string locTTreeOutputFileName) {
    dEnableTTreeOutputFlag = true;
    dTTreeOutputFileName = std::move(locTTreeOutputFileName);
  }
  void Set_MinThrownMatchFOMForROOT(double locMinFOM) { dMinThrownMatchFOMForROOT = locMinFOM; }
  void Set_EventStoreQuery(std::string locQuery, std::string locArgument) {
    dEventStoreQuery = {std::move(locQuery), std::move(locArgument)};
  }

  // Settings
  const std::string& Get_ReactionName() const { return dReactionName; }
  DKinFitType Get_KinFitType() const { return dKinFitType; }
  bool Get_EnableTTreeOutputFlag() const { return dEnableTTreeOutputFlag; }
  const std::string& Get_TTreeOutputFileName() const { return dTTreeOutputFileName; }
  double Get_MinThrownMatchFOMForROOT() const { return dMinThrownMatchFOMForROOT; }
  std::pair<bool, double> Get_MinChargedPIDFOM() const { return dMinChargedPIDFOM; }
  std::pair<bool, double> Get_MinPhotonPIDFOM() const { return dMinPhotonPIDFOM; }
  std::pair<bool, double> Get_MaxPhotonRFDeltaT() const { return dMaxPhotonRFDeltaT; }
  std::pair<bool, double> Get_MinProtonMomentum() const { return dMinProtonMomentum; }
  std::pair<bool, size_t> Get_MaxExtraGoodTracks() const { return dMaxExtraGoodTracks; }
  /// The stored signed value widened with its sign.
  std::pair<bool, size_t> Get_MaxNumBeamPhotonsInBunch() const {
    return {dMaxNumBeamPhotonsInBunch.first,
            static_cast<size_t>(static_cast<long long>(dMaxNumBeamPhotonsInBunch.second))};
  }
  /// False, bounds untouched, when the type has no window.
  bool Get_InvariantMassCut(Particle_t locStepInitialPID, double& locMinInvariantMass,
                            double& locMaxInvariantMass) const;
  std::pair<std::string, std::string> Get_EventStoreQuery() const { return dEventStoreQuery; }

  // Steps and actions
  size_t Get_NumReactionSteps() const { return dReactionSteps.size(); }
  const DReactionStep* Get_ReactionStep(size_t locStepIndex) const {
    return locStepIndex < dReactionSteps.size() ? dReactionSteps[locStepIndex] : nullptr;
  }
  /// The steps that start with `locInitialPID`, in step order.
  void Get_ReactionSteps(Particle_t locInitialPID,
                         std::deque<const DReactionStep*>& locReactionSteps) const;
  size_t Get_NumAnalysisActions() const { return dAnalysisActions.size(); }
  DAnalysisAction* Get_AnalysisAction(size_t locActionIndex) const {
    return locActionIndex < dAnalysisActions.size() ? dAnalysisActions[locActionIndex] : nullptr;
  }
  DAnalysisAction* Get_LastAnalysisAction() const {
    return dAnalysisActions.empty() ? nullptr : dAnalysisActions.back();
  }
  size_t Get_NumComboPreSelectionActions() const { return dComboPreSelectionActions.size(); }
  DAnalysisAction* Get_ComboPreSelectionAction(size_t locActionIndex) const {
    return locActionIndex < dComboPreSelectionActions.size()
               ? dComboPreSelectionActions[locActionIndex]
               : nullptr;
  }

  // Particle types
  /// The missing type of the first step that has one; false, `locPID` untouched, when none has.
  bool Get_MissingPID(Particle_t& locPID) const;
  /// Whether a step from `locSearchStartIndex` on starts with `locPID`.
  bool Check_IsDecayingParticle(Particle_t locPID, size_t locSearchStartIndex) const;
  /// Same number of steps and, position by position, the same step objects.
  bool Check_AreStepsIdentical(const DReaction* locReaction) const;
  /// Every final type that does not decay, the missing one included, in step order.
  void Get_FinalStatePIDs(std::deque<Particle_t>& locFinalStatePIDs,
                          bool locIncludeDuplicatesFlag = false) const;
  /// The detected (non-missing, non-decaying) final types. `locChargeFlag`: 0 all, 1 charged,
  /// 2 neutral, 3 positive, 4 negative, any other value all.
  void Get_DetectedFinalPIDs(std::deque<Particle_t>& locDetectedPIDs, int locChargeFlag = 0,
                             bool locIncludeDuplicatesFlag = false) const;
  /// As above, one list per step (duplicates judged within a step).
  void Get_DetectedFinalPIDs(std::deque<std::deque<Particle_t>>& locDetectedPIDs,
                             int locChargeFlag = 0, bool locIncludeDuplicatesFlag = false) const;

  // Labels
  /// Symbols of the detected final types, in step order, repeats included.
  std::string Get_DetectedParticlesROOTName() const;
  /// The initial label of the first step; empty without steps.
  std::string Get_InitialParticlesROOTName() const;
  /// Symbols of the final particles of step `locStepIndex` with each decaying particle replaced
  /// by its decay products, recursively. At step `locUpToStepIndex` only the types listed in
  /// `locUpThroughPIDs` are taken (each entry once). With `locKinFitResultsFlag` a decaying
  /// particle of fixed mass keeps its own symbol, unless `locExpandDecayingParticlesFlag`.
  std::string Get_DecayChainFinalParticlesROOTNames(size_t locStepIndex, int locUpToStepIndex,
                                                    std::deque<Particle_t> locUpThroughPIDs,
                                                    bool locKinFitResultsFlag,
                                                    bool locExpandDecayingParticlesFlag) const;
  /// The form above for the first step starting with `locInitialPID`; empty when none does.
  std::string Get_DecayChainFinalParticlesROOTNames(Particle_t locInitialPID, int locUpToStepIndex,
                                                    std::deque<Particle_t> locUpThroughPIDs,
                                                    bool locKinFitResultsFlag) const;
  std::string Get_DecayChainFinalParticlesROOTNames(Particle_t locInitialPID,
                                                    bool locKinFitResultsFlag) const;

 private:
  /// The types of `locStep` that are neither missing nor decaying and pass the charge selector.
  void Get_DetectedFinalPIDs_Step(size_t locStepIndex, int locChargeFlag,
                                  bool locIncludeDuplicatesFlag,
                                  std::deque<Particle_t>& locDetectedPIDs) const;

  std::string dReactionName;
  DKinFitType dKinFitType = d_NoFit;
  bool dEnableTTreeOutputFlag = false;
  std::string dTTreeOutputFileName;
  double dMinThrownMatchFOMForROOT = -1.0;
  std::deque<const DReactionStep*> dReactionSteps;
  std::deque<DAnalysisAction*> dAnalysisActions;

  // Optional cuts: (set, value); the value is stored either way.
  std::pair<bool, double> dMinChargedPIDFOM{false, 5.73303e-07};
  std::pair<bool, double> dMinPhotonPIDFOM{false, 5.73303e-07};
  std::pair<bool, double> dMaxPhotonRFDeltaT{false, 1.002};  // ns
  std::pair<bool, double> dMinProtonMomentum{true, 0.25};    // GeV/c
  std::pair<bool, size_t> dMaxExtraGoodTracks{false, 4};
  std::pair<bool, int> dMaxNumBeamPhotonsInBunch{false, 0};

  /// GeV, by the initial type of the decay step.
  std::map<Particle_t, std::pair<double, double>> dInvariantMassCuts;
  std::deque<DAnalysisAction*> dComboPreSelectionActions;
  std::pair<std::string, std::string> dEventStoreQuery{"all", ""};
};

#endif  // ANALYSIS_REACTION_DREACTION_H
