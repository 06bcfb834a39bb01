// DKinFitParticle: one particle of a kinematic fit, before the fit (an input) or after it (an
// output, carrying the fitted values).
//
// A particle is made by the fitter (DKinFitter::Make_...), belongs to the fitter's pool and is
// valid until the fitter's next Reset_NewEvent. Inputs are never changed by a fit; each successful
// fit makes one output per input.
//
// A caller may rely on:
// - momentum in GeV/c, position in cm, time in ns; the covariance is 7x7 in the order px, py, pz,
//   x, y, z, t, or null for a particle without one (target, a beam without errors, a missing or
//   decaying particle before the fit);
// - a decaying particle's four-momentum is the one conservation gives in the step that defines it:
//   the sum of its decay products (defined at its decay vertex), or the initial state of its
//   production step minus the other final particles (defined at its production vertex,
//   Get_DecayingParticleAtProductionVertexFlag true);
// - after a fit with two vertices, a decaying particle's path length is its signed flight length
//   from the production to the decay vertex (cm), with its uncertainty; 0 otherwise.
#ifndef VEXMOOR_DKINFIT_PARTICLE_H
#define VEXMOOR_DKINFIT_PARTICLE_H

#include <KINFITTER/DKinFitTypes.h>

#include <TLorentzVector.h>
#include <TMatrixDSym.h>
#include <TVector3.h>

#include <deque>

class DKinFitConstraint_Vertex;

class DKinFitParticle {
 public:
  DKinFitParticleType Get_KinFitParticleType() const { return dKinFitParticleType; }
  /// PDG code (0 when unknown).
  int Get_PID() const { return dPID; }
  int Get_Charge() const { return dCharge; }
  double Get_Mass() const { return dMass; }

  const TVector3& Get_Momentum() const { return dMomentum; }
  const TVector3& Get_Position() const { return dSpacetimeVertex3; }
  double Get_Time() const { return dTime; }
  /// sqrt(p^2 + m^2), GeV; for a decaying particle the energy sum that defines it.
  double Get_Energy() const { return dEnergy; }
  TLorentzVector Get_P4() const { return TLorentzVector(dMomentum, dEnergy); }
  TLorentzVector Get_SpacetimeVertex() const { return TLorentzVector(dSpacetimeVertex3, dTime); }
  /// 7x7 covariance of (px, py, pz, x, y, z, t), or null.
  const TMatrixDSym* Get_CovarianceMatrix() const { return dCovarianceMatrix; }

  double Get_PathLength() const { return dPathLength; }
  double Get_PathLengthUncertainty() const { return dPathLengthUncertainty; }

  bool Get_DecayingParticleAtProductionVertexFlag() const { return dDecayingAtProductionFlag; }
  /// The number of vertex constraints of the last fit that hold this particle.
  unsigned int Get_NumVertexFits() const { return dNumVertexFits; }
  /// Decaying particles: the particles that define the four-momentum (see the class comment).
  const std::deque<const DKinFitParticle*>& Get_FromInitialState() const {
    return dFromInitialState;
  }
  const std::deque<const DKinFitParticle*>& Get_FromFinalState() const { return dFromFinalState; }

  /// Inputs: a photon seen as a shower (Make_DetectedShower): the shower's energy (GeV), position
  /// (cm), time (ns) and their 5x5 covariance (E, x, y, z, t); null covariance for any other
  /// particle. In a fit that places the photon at a vertex these are what the fit measures, the
  /// momentum pointing from the fitted vertex to the shower.
  const TMatrixDSym* Get_ShowerCovarianceMatrix() const { return dShowerCovarianceMatrix; }
  double Get_ShowerEnergy() const { return dShowerEnergy; }
  const TVector3& Get_ShowerPosition() const { return dShowerPosition; }
  double Get_ShowerTime() const { return dShowerTime; }

  /// Outputs: the vertex at which the particle is constrained rather than defined (a track's
  /// common vertex; a decaying particle's other vertex), null when none.
  const DKinFitConstraint_Vertex* Get_CommonVertexConstraint() const {
    return dCommonVertexConstraint;
  }
  /// Outputs: a, the bending of its trajectory used by the fit, GeV/c per cm: -0.00299792458 q Bz.
  double Get_BendingPerLength() const { return dBendingPerLength; }
  /// Outputs: the 7x4 covariance of (px, py, pz, x, y, z, t) with the common vertex (x, y, z, t)
  /// of Get_CommonVertexConstraint, row-major; zero without one.
  const double* Get_CovarianceWithCommonVertex() const { return dCovarianceWithCommonVertex; }

 private:
  friend class DKinFitter;
  void Reset();

  DKinFitParticleType dKinFitParticleType = d_DetectedParticle;
  int dPID = 0;
  int dCharge = 0;
  double dMass = 0.0;
  TVector3 dMomentum;
  TVector3 dSpacetimeVertex3;
  double dTime = 0.0;
  double dEnergy = 0.0;
  const TMatrixDSym* dCovarianceMatrix = nullptr;
  double dPathLength = 0.0;
  double dPathLengthUncertainty = 0.0;
  bool dDecayingAtProductionFlag = false;
  unsigned int dNumVertexFits = 0;
  std::deque<const DKinFitParticle*> dFromInitialState;
  std::deque<const DKinFitParticle*> dFromFinalState;
  const TMatrixDSym* dShowerCovarianceMatrix = nullptr;
  double dShowerEnergy = 0.0;
  TVector3 dShowerPosition;
  double dShowerTime = 0.0;
  const DKinFitConstraint_Vertex* dCommonVertexConstraint = nullptr;
  double dBendingPerLength = 0.0;
  double dCovarianceWithCommonVertex[28] = {};
};

#endif  // VEXMOOR_DKINFIT_PARTICLE_H
