// The cut actions on simulation truth: whether the generated event has the reaction's topology,
// whether particles have their generated identity, whether the beam is the generated photon,
// and whether a combination is the generated one. Each needs a simulated event: on real data
// (no generated particle, no truth matching) every one of them fails. Naming as in
// DCutActions.h.
//
// Truth matching: a detected particle's generated particle is the one DMCThrownMatching pairs
// with its measured hypothesis, with a match figure of merit of at least the cut's minimum.
#ifndef ANALYSIS_DCUTACTION_TRUECOMBO_H
#define ANALYSIS_DCUTACTION_TRUECOMBO_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <particleType.h>

#include <memory>
#include <string>

class DAnalysisUtilities;
class DMCThrown;

/// The generated decay chain matches the reaction (DAnalysisUtilities::Check_ThrownsMatchReaction;
/// with `locExclusiveMatchFlag` the numbers of steps must be equal too). The answer depends on
/// the event alone.
class DCutAction_ThrownTopology : public DAnalysisAction {
 public:
  DCutAction_ThrownTopology(const DReaction* locReaction, bool locExclusiveMatchFlag,
                            std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_ThrownTopology", false, std::move(locActionUniqueString)),
        dExclusiveMatchFlag(locExclusiveMatchFlag) {}
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  bool dExclusiveMatchFlag;

 private:
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
};

/// Every detected particle of type `locTruePID` in the steps whose initial type is
/// `locInitialPID` is matched to a generated particle of that same type.
class DCutAction_TruePID : public DAnalysisAction {
 public:
  DCutAction_TruePID(const DReaction* locReaction, Particle_t locTruePID, Particle_t locInitialPID,
                     double locMinThrownMatchFOM, std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_TruePID", false, std::move(locActionUniqueString)),
        dTruePID(locTruePID),
        dInitialPID(locInitialPID),
        dMinThrownMatchFOM(locMinThrownMatchFOM) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  Particle_t dTruePID;
  Particle_t dInitialPID;
  double dMinThrownMatchFOM;
};

/// Every detected particle is matched to a generated particle of its own type.
class DCutAction_AllTruePID : public DAnalysisAction {
 public:
  DCutAction_AllTruePID(const DReaction* locReaction, double locMinThrownMatchFOM,
                        std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_AllTruePID", false, std::move(locActionUniqueString)),
        dMinThrownMatchFOM(locMinThrownMatchFOM) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinThrownMatchFOM;
};

/// The combination's (measured) beam photon is the reconstructed photon matched to the
/// generated one (DBeamPhoton "MCGEN"): of the event's beam photons (empty tag) within
/// kMaxBeamDeltaT of the generated photon's time, the one closest to it in energy (the first
/// on ties). A copy of that photon with the same energy and time counts as the photon.
class DCutAction_TrueBeamParticle : public DAnalysisAction {
 public:
  explicit DCutAction_TrueBeamParticle(const DReaction* locReaction,
                                       std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_TrueBeamParticle", false,
                        std::move(locActionUniqueString)) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  /// Half the 4.008 ns beam-bunch spacing: a photon further off belongs to another bunch, ns.
  static constexpr double kMaxBeamDeltaT = 2.004;
};

/// The combination is the generated one: the beam is the true beam photon
/// (DCutAction_TrueBeamParticle), the generated topology matches the reaction
/// (DCutAction_ThrownTopology with the exclusive flag), and the detected particles are matched
/// to distinct generated particles of their own types that sit where the combination puts
/// them: the generated particles of one combination step are products of one generated step,
/// whose parent has the step's initial type (the production step for step 0), distinct
/// combination steps use distinct generated steps, and a step that decays from another uses a
/// generated step whose parent is a product of that step's generated step. `Initialize` makes
/// and initialises the two sub-cuts; it must run before the cut is used.
class DCutAction_TrueCombo : public DAnalysisAction {
 public:
  DCutAction_TrueCombo(const DReaction* locReaction, double locMinThrownMatchFOM,
                       bool locExclusiveMatchFlag, std::string locActionUniqueString = "");
  ~DCutAction_TrueCombo() override;
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinThrownMatchFOM;
  bool dExclusiveMatchFlag;

 private:
  std::unique_ptr<DCutAction_TrueBeamParticle> dCutAction_TrueBeamParticle;
  std::unique_ptr<DCutAction_ThrownTopology> dCutAction_ThrownTopology;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
};

/// A signal combination for training a classifier: as DCutAction_TrueCombo. With
/// `locIncludeDecayingToReactionFlag` set, the generated particles may also come from decays
/// that the reaction does not list (an intermediate state decaying to the reaction's final
/// state counts as signal): the topology and the placement in generated steps are then not
/// required, only the true beam and distinct true identities of the detected particles.
class DCutAction_BDTSignalCombo : public DAnalysisAction {
 public:
  DCutAction_BDTSignalCombo(const DReaction* locReaction, double locMinThrownMatchFOM,
                            bool locExclusiveMatchFlag, bool locIncludeDecayingToReactionFlag,
                            std::string locActionUniqueString = "");
  ~DCutAction_BDTSignalCombo() override;
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinThrownMatchFOM;
  bool dExclusiveMatchFlag;
  bool dIncludeDecayingToReactionFlag;

 private:
  std::unique_ptr<DCutAction_TrueCombo> dCutAction_TrueCombo;
  std::unique_ptr<DCutAction_TrueBeamParticle> dCutAction_TrueBeamParticle;
};

#endif  // ANALYSIS_DCUTACTION_TRUECOMBO_H
