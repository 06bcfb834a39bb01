// DKinFitChain: the topology of a reaction as the kinematic fit needs it, and the set-up of the fit
// of one candidate from it for each DKinFitType.
//
// A chain is a list of steps, step 0 the production (beam and target), each later step the decay
// of a final particle of an earlier step. A final particle is detected (its kinematic data),
// missing (its type only; at most one in the chain) or decaying (the index of the step in which it
// decays).
//
// Set_Up builds, for the fit type:
// - d_P4Fit and the P4 types: one four-momentum constraint, in the step that holds the missing
//   particle (else in step 0), and the mass of every decaying particle of fixed mass whose step
//   asks for it. A decaying particle is defined by its decay products, unless its decay chain holds
//   the missing particle; then by its production step;
// - d_VertexFit, d_SpacetimeFit and the P4 types with them: one vertex (spacetime) constraint for
//   step 0 with every step that decays at once, and one more for each step whose decaying particle
//   flies (IsDetachedVertex); the guess of a detached vertex is the point of closest approach of
//   its first two charged tracks, as straight lines, else the production guess.
// Without four-momentum constraint nothing measures a missing particle: a vertex fit leaves a
// missing particle of the production step out (it has no fit particle), and refuses a chain whose
// missing particle comes from a decay, whose decaying particle would have no momentum.
// Every fit particle made from an object records it as its source (DKinFitter_Quorl).
#ifndef VEXMOOR_DKINFIT_CHAIN_H
#define VEXMOOR_DKINFIT_CHAIN_H

#include <KINFITTER/DKinFitter_Quorl.h>

#include <DKinematicData.h>
#include <particleType.h>

#include <TLorentzVector.h>

#include <deque>
#include <vector>

struct DKinFitChainStep {
  static constexpr int kDetected = -2;
  static constexpr int kMissing = -1;

  /// Step 0: the beam; later steps: null (their initial particle decays in an earlier step).
  const DKinematicData* dInitialParticle = nullptr;
  Particle_t dTargetPID = Unknown;  ///< Unknown: no target
  /// Per final particle: the object (detected) or null, its type, and kDetected, kMissing or the
  /// index of the step in which it decays.
  std::vector<const DKinematicData*> dFinalParticles;
  std::vector<Particle_t> dFinalPIDs;
  std::vector<int> dDecayStepIndices;
  /// Whether the fit constrains the mass of this step's initial (decaying) particle.
  bool dApplyMassConstraintFlag = true;

  void Add_Detected(const DKinematicData* locParticle) {
    dFinalParticles.push_back(locParticle);
    dFinalPIDs.push_back(locParticle->PID());
    dDecayStepIndices.push_back(kDetected);
  }
  void Add_Missing(Particle_t locPID) {
    dFinalParticles.push_back(nullptr);
    dFinalPIDs.push_back(locPID);
    dDecayStepIndices.push_back(kMissing);
  }
  void Add_Decaying(Particle_t locPID, int locDecayStepIndex) {
    dFinalParticles.push_back(nullptr);
    dFinalPIDs.push_back(locPID);
    dDecayStepIndices.push_back(locDecayStepIndex);
  }
};

class DKinFitChain {
 public:
  explicit DKinFitChain(std::vector<DKinFitChainStep> locSteps) : dSteps(std::move(locSteps)) {}

  /// Makes the particles and constraints of the fit type in `locFitter` (after its Reset_NewFit)
  /// and sets the constraints; false, with nothing set, for a chain that is not well formed (a
  /// decay index that does not name a later step, two missing particles, a detected particle
  /// without object), for d_NoFit, and for a fit without four-momentum of a chain whose missing
  /// particle is the product of a decay.
  bool Set_Up(DKinFitter_Quorl& locFitter, DKinFitType locKinFitType,
              const TLorentzVector& locSpacetimeGuess);

  /// After Set_Up: the fit particle of a final particle (null for none), the decaying particle of a
  /// step (null for step 0), and the vertex constraint of a step (null without vertex fit).
  const DKinFitParticle* Get_FinalParticle(size_t locStep, size_t locIndex) const;
  const DKinFitParticle* Get_DecayingParticle(size_t locStep) const;
  const DKinFitConstraint_Vertex* Get_VertexConstraint(size_t locStep) const;

 private:
  bool Check() const;
  bool Holds_Missing(size_t locStep) const;
  TVector3 Guess_Vertex(size_t locStep, const TVector3& locProductionGuess) const;
  void Make_StepParticles(DKinFitter_Quorl& locFitter, bool locWithP4);
  void Make_DecayingParticles(DKinFitter_Quorl& locFitter);
  void Add_P4Constraints(DKinFitter_Quorl& locFitter,
                         std::vector<const DKinFitConstraint*>& locConstraints) const;
  void Add_VertexConstraints(DKinFitter_Quorl& locFitter, bool locWithTime,
                             const TLorentzVector& locSpacetimeGuess,
                             std::vector<const DKinFitConstraint*>& locConstraints);
  /// The type of the particle that decays in a step (step > 0).
  Particle_t Decaying_PID(size_t locStep) const;
  /// A step's initial particle, then its target when it has one.
  std::deque<const DKinFitParticle*> InitialState(size_t locStep) const;

  std::vector<DKinFitChainStep> dSteps;
  std::vector<std::vector<const DKinFitParticle*>> dFinal;
  std::vector<const DKinFitParticle*> dInitial;  // beam or decaying particle of each step
  std::vector<const DKinFitParticle*> dTarget;
  std::vector<int> dVertexOfStep;
  std::vector<const DKinFitConstraint_Vertex*> dVertices;
  std::vector<size_t> dParent;      // the step whose final particle decays in each step
  std::vector<size_t> dParentSlot;  // and that particle's index among its final particles
};

#endif  // VEXMOOR_DKINFIT_CHAIN_H
