// DParticleCombo_factory_PreKinFit: the candidate combinations of every reaction before the
// kinematic fit (tag "PreKinFit").
//
// Each combination blueprint becomes one combination per candidate beam photon: the blueprint's
// RF bunch, the photon, a target record at rest at the target centre, the "Combo" hypothesis of
// every detected particle and the event vertex. The construction cuts act in order (beam photon
// to RF time, number of beam photons in the bunch, PID figure of merit), then the reaction's
// combination pre-selection actions that need no fit; only the survivors come out.
//
// A caller may rely on:
// - a combination's steps follow its reaction's steps; decaying and missing final particles
//   have null entries; steps and target records belong to the factory's pools and are valid
//   until the next event; a non-beam step may be shared by several combinations of the event;
// - every combination has its blueprint as an associated object and no fit results;
// - a cut given as a parameter ("COMBO:MAX_PHOTON_RF_DELTAT", "COMBO:MIN_CHARGED_PID_FOM",
//   "COMBO:MIN_PHOTON_PID_FOM", "COMBO:MAX_NUM_BEAM_PHOTONS") is imposed on every reaction;
//   otherwise each reaction's own setting decides;
// - the construction histograms live under <reaction>/Hist_ComboConstruction of the open file
//   named by "OUTPUT_FILENAME" and are touched only under the application's "root" lock, never
//   while other factories are asked for data.
#ifndef ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_PREKINFIT_H
#define ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_PREKINFIT_H

#include <ANALYSIS/combos/DComboPools.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <DKinematicData.h>
#include <MOTA/JFactory.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class DAnalysisAction;
class DAnalysisUtilities;
class DBeamPhoton;
class DChargedTrack;
class DChargedTrackHypothesis;
class DCutAction_TrueCombo;
class DEventRFBunch;
class DMCThrownMatching;
class DNeutralParticleHypothesis;
class DNeutralShower;
class DReaction;
class DVertex;
class TDirectory;
class TH1D;
class TH1I;
class TH2D;

class DParticleCombo_factory_PreKinFit : public mota::JFactory<DParticleCombo> {
 public:
  DParticleCombo_factory_PreKinFit();
  ~DParticleCombo_factory_PreKinFit() override;

  const char* Tag() override { return "PreKinFit"; }

  size_t Get_ParticleComboStepPoolSize() const { return dPools.Get_NumSteps(); }
  size_t Get_KinematicDataPoolSize() const { return dPools.Get_NumKinematicData(); }

 private:
  /// Candidate beam photons in the order the event gives them (each once), so that no result
  /// depends on where objects lie in memory.
  using PhotonSet = std::vector<const DBeamPhoton*>;
  using ReactionBunch = std::pair<const DReaction*, const DEventRFBunch*>;

  /// The cuts in force for one reaction: the factory's where given, else the reaction's.
  struct EffectiveCuts {
    std::pair<bool, double> dMinChargedPIDFOM;
    std::pair<bool, double> dMinPhotonPIDFOM;
    std::pair<bool, double> dMaxPhotonRFDeltaT;
    std::pair<bool, size_t> dMaxNumBeamPhotonsInBunch;
    bool PIDCutOn() const { return dMinChargedPIDFOM.first || dMinPhotonPIDFOM.first; }
    /// Construction cut bins before the actions: RF, beam count and PID, each when on.
    size_t NumCutBins() const {
      return size_t{dMaxPhotonRFDeltaT.first} + size_t{dMaxNumBeamPhotonsInBunch.first} +
             size_t{PIDCutOn()};
    }
  };

  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override;

  // Pools
  void Reset_Pools();
  DParticleComboStep* Get_ParticleComboStepResource();
  DKinematicData* Get_KinematicDataResource();
  void Reset_KinematicData(DKinematicData* locKinematicData);
  DParticleComboStep* Clone_ParticleComboStep(const DParticleComboStep* locParticleComboStep);
  DKinematicData* Create_Target(Particle_t locPID);

  // Cuts
  EffectiveCuts Get_EffectiveCuts(const DReaction* locReaction) const;
  bool Cut_PIDFOM(const DReaction* locReaction,
                  const DChargedTrackHypothesis* locChargedTrackHypothesis) const;
  bool Cut_PIDFOM(const DReaction* locReaction,
                  const DNeutralParticleHypothesis* locNeutralParticleHypothesis) const;
  bool Cut_NumBeamPhotonsInBunch(const DReaction* locReaction,
                                 size_t locNumBeamPhotonsInBunch) const;

  // Construction
  const DKinematicData* Get_DetectedParticle(
      const DReaction* locReaction, const DEventRFBunch* locEventRFBunch,
      const DParticleComboBlueprintStep* locParticleComboBlueprintStep, size_t locParticleIndex);
  void Build_BeamPhotonCombos(DParticleCombo* locParticleCombo,
                              const DParticleComboBlueprint* locParticleComboBlueprint,
                              const DEventRFBunch* locEventRFBunch,
                              const PhotonSet& locInputCandidatePhotons,
                              std::vector<DParticleCombo*>& locBuiltParticleCombos);
  void Recycle_Data(const DParticleCombo* locParticleCombo,
                    const DParticleComboBlueprint* locParticleComboBlueprint,
                    bool locAllButFirstStepFlag);
  void Recycle_Data_BeamStep(const DParticleCombo* locParticleCombo,
                             const DParticleComboBlueprint* locParticleComboBlueprint,
                             const DEventRFBunch* locEventRFBunch);

  /// Records the figures of merit of the reaction's hypotheses of a needed type and keeps those
  /// that pass the PID cut, by bunch, type and track or shower.
  template <class Hypothesis, class Source, class Valid>
  void Select_Hypotheses(const DReaction* locReaction, int locChargeSelector,
                         const std::vector<const Hypothesis*>& locHypotheses,
                         const DMCThrownMatching* locThrownMatching, Valid& locValid,
                         std::map<Particle_t, std::vector<double>>& locFOMs,
                         std::map<Particle_t, std::vector<double>>& locTrueFOMs);

  // The event, in the order evnt takes it.
  /// The event's inputs, fetched before any combination is made.
  struct EventInputs {
    std::vector<const DParticleComboBlueprint*> dBlueprints;
    std::vector<const DChargedTrackHypothesis*> dChargedHypotheses;
    std::vector<const DNeutralParticleHypothesis*> dNeutralHypotheses;
    std::vector<const DEventRFBunch*> dEventRFBunches;
    std::vector<const DBeamPhoton*> dBeamPhotons;
    const DVertex* dVertex = nullptr;
    const DMCThrownMatching* dThrownMatching = nullptr;
  };
  /// What the blueprints of an event add up to: the cut counters of each reaction, the
  /// reactions whose true combination survived, and the event's target records.
  struct EventTally {
    std::map<const DReaction*, std::vector<size_t>> dCounters;
    std::set<const DReaction*> dTrueComboSurvivedReactions;
    std::map<Particle_t, DKinematicData*> dTargets;
  };
  EventInputs Fetch_EventInputs(mota::JEventLoop* locEventLoop) const;
  /// The candidate beam photons of each (reaction, RF bunch), and the beam-RF time differences
  /// histogrammed.
  std::map<ReactionBunch, PhotonSet> Select_CandidatePhotons(const EventInputs& locInputs);
  /// The valid hypotheses of each reaction, and their figures of merit histogrammed.
  void Select_ValidHypotheses(const EventInputs& locInputs);
  /// The combinations of one blueprint that survive the construction cuts and pre-selection.
  void Build_Combos(mota::JEventLoop* locEventLoop, const EventInputs& locInputs,
                    const DParticleComboBlueprint* locBlueprint,
                    const std::map<ReactionBunch, PhotonSet>& locCandidatePhotons,
                    EventTally& locTally);
  /// The blueprint's combination with its first beam photon, counting the construction cuts it
  /// passes from `locCutBinIndex` on; null (its data recycled) when a cut or a particle fails.
  DParticleCombo* Build_MeasuredCombo(const EventInputs& locInputs,
                                      const DParticleComboBlueprint* locBlueprint,
                                      const DEventRFBunch* locEventRFBunch,
                                      const PhotonSet& locPhotons, const EffectiveCuts& locCuts,
                                      std::vector<size_t>& locCounters, size_t& locCutBinIndex,
                                      EventTally& locTally);
  /// The beam-RF time difference of the first built combination that is the true one.
  void Fill_TrueBeamDeltaT(mota::JEventLoop* locEventLoop, const DReaction* locReaction,
                           const std::vector<DParticleCombo*>& locBuiltParticleCombos,
                           const DEventRFBunch* locEventRFBunch);
  /// Runs the reaction's pre-selection actions that need no fit; the survivors are kept and
  /// their steps shared, the others recycled.
  void Select_Survivors(mota::JEventLoop* locEventLoop, const DParticleComboBlueprint* locBlueprint,
                        const DEventRFBunch* locEventRFBunch, bool locBeamInComboFlag,
                        std::vector<DParticleCombo*>& locBuiltParticleCombos,
                        std::vector<size_t>& locCounters, size_t locCutBinIndex,
                        EventTally& locTally);

  // Histograms
  void Book_ConstructionHistograms(TDirectory* locFile, bool locSimulatedFlag);
  std::vector<std::string> Get_CutLabels(const DReaction* locReaction) const;
  void Book_CutHistograms(const DReaction* locReaction,
                          const std::vector<std::string>& locCutLabels, bool locSimulatedFlag);
  void Book_BeamHistograms(const DReaction* locReaction, bool locSimulatedFlag);
  void Book_PIDHistograms(const DReaction* locReaction, bool locSimulatedFlag);
  void Fill_EventHistograms(mota::JEventLoop* locEventLoop,
                            const std::map<const DReaction*, std::vector<size_t>>& locCounters,
                            const std::set<const DReaction*>& locTrueComboSurvivedReactions,
                            bool locThrownMatchingFlag);

  DComboPools dPools;
  std::map<const DParticleComboBlueprintStep*, const DParticleComboStep*> dComboBlueprintStepMap;
  std::map<std::pair<const DParticleComboBlueprintStep*, const DEventRFBunch*>,
           std::vector<const DParticleComboStep*>>
      dComboBlueprintBeamStepMap;  ///< each step once, in the order its combinations survived

  size_t MAX_DParticleComboStepPoolSize = 100;
  size_t MAX_DKinematicDataPoolSize = 10;
  std::pair<bool, double> dMinChargedPIDFOM{false, -1.0};
  std::pair<bool, double> dMinPhotonPIDFOM{false, -1.0};
  std::pair<bool, double> dMaxPhotonRFDeltaT{false, -1.0};  // ns
  std::pair<bool, size_t> dMaxNumBeamPhotonsInBunch{false, 0};
  int dDebugLevel = 0;
  double dTargetCenterZ = 0.0;  // cm
  double dMinThrownMatchFOM = 5.73303e-7;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  bool root_hists_created = false;

  std::vector<const DReaction*> dReactions;
  std::map<const DReaction*, bool> dMCReactionExactMatchFlags;
  std::map<const DReaction*, std::unique_ptr<DCutAction_TrueCombo>> dTrueComboCuts;
  std::map<const DReaction*, size_t> dNumGoodPreComboSelectionActions;

  std::map<const DReaction*,
           std::map<const DEventRFBunch*,
                    std::map<Particle_t,
                             std::map<const DChargedTrack*, const DChargedTrackHypothesis*>>>>
      dValidChargedHypotheses;
  std::map<const DReaction*,
           std::map<const DEventRFBunch*,
                    std::map<Particle_t,
                             std::map<const DNeutralShower*, const DNeutralParticleHypothesis*>>>>
      dValidNeutralHypotheses;

  std::map<const DReaction*, std::map<Particle_t, TH1I*>> dHistMap_PIDFOM_All;
  std::map<const DReaction*, std::map<Particle_t, TH1I*>> dHistMap_PIDFOM_True;
  std::map<const DReaction*, TH1I*> dHistMap_PhotonRFDeltaT_All;
  std::map<const DReaction*, TH1I*> dHistMap_PhotonRFDeltaT_True;
  std::map<const DReaction*, TH1D*> dHistMap_NumSurvivingBeamParticles;
  std::map<const DReaction*, TH2D*> dHistMap_NumBlueprintsSurvivedCut;
  std::map<const DReaction*, TH1D*> dHistMap_NumBlueprintsSurvivedCut1D;
  std::map<const DReaction*, TH1D*> dHistMap_NumEventsSurvivedCut_All;
  std::map<const DReaction*, TH1D*> dHistMap_NumEventsSurvivedCut_True;
};

#endif  // ANALYSIS_COMBOS_DPARTICLECOMBO_FACTORY_PREKINFIT_H
