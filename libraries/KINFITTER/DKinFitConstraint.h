// The constraints of a kinematic fit. Each is made by the fitter (DKinFitter::Make_...), belongs to
// its pool and is valid until the fitter's next Reset_NewEvent; Reset_NewFit leaves it intact, so
// a constraint may be made before the fit it is set on.
//
// - DKinFitConstraint_P4: the four-momentum of the initial particles equals that of the final
//   ones (4 equations).
// - DKinFitConstraint_Mass: the invariant mass of a decaying particle is its nominal mass (1).
// - DKinFitConstraint_Vertex: the trajectories of its particles meet at one point, an unknown of
//   the fit (3 unknowns; 2 equations per particle that constrains it).
// - DKinFitConstraint_Spacetime: as the vertex, with a common time (1 more unknown; 1 more
//   equation per particle whose time is measured).
// After a successful fit a vertex constraint holds the fitted vertex (and time).
#ifndef VEXMOOR_DKINFIT_CONSTRAINT_H
#define VEXMOOR_DKINFIT_CONSTRAINT_H

#include <TVector3.h>

#include <deque>
#include <string>

class DKinFitParticle;

class DKinFitConstraint {
 public:
  virtual ~DKinFitConstraint() = default;
  /// A label for histogram titles (ROOT text), set by whoever builds the fit; may be empty.
  const std::string& Get_ConstraintString() const { return dConstraintString; }
  void Set_ConstraintString(const std::string& locString) { dConstraintString = locString; }

 protected:
  std::string dConstraintString;
};

class DKinFitConstraint_P4 : public DKinFitConstraint {
 public:
  void Reset() {
    dConstraintString.clear();
    dInitialParticles.clear();
    dFinalParticles.clear();
  }
  const std::deque<const DKinFitParticle*>& Get_InitialParticles() const {
    return dInitialParticles;
  }
  const std::deque<const DKinFitParticle*>& Get_FinalParticles() const { return dFinalParticles; }

 private:
  friend class DKinFitter;
  std::deque<const DKinFitParticle*> dInitialParticles;
  std::deque<const DKinFitParticle*> dFinalParticles;
};

class DKinFitConstraint_Mass : public DKinFitConstraint {
 public:
  void Reset() {
    dConstraintString.clear();
    dDecayingParticle = nullptr;
  }
  const DKinFitParticle* Get_DecayingParticle() const { return dDecayingParticle; }

 private:
  friend class DKinFitter;
  const DKinFitParticle* dDecayingParticle = nullptr;
};

class DKinFitConstraint_Vertex : public DKinFitConstraint {
 public:
  /// Back to a new constraint (the pool's reuse; the lists keep their storage).
  void Reset() {
    dConstraintString.clear();
    dInitialParticles.clear();
    dFinalParticles.clear();
    dCommonVertex.SetXYZ(0.0, 0.0, 0.0);
    dCommonTime = 0.0;
    dVXiIndex = -1;
  }
  const std::deque<const DKinFitParticle*>& Get_InitialParticles() const {
    return dInitialParticles;
  }
  const std::deque<const DKinFitParticle*>& Get_FinalParticles() const { return dFinalParticles; }
  /// The guess before the fit, the fitted vertex after a successful one (cm).
  const TVector3& Get_CommonVertex() const { return dCommonVertex; }
  /// The guess or fitted time of a spacetime constraint; for a vertex constraint after a fit, the
  /// mean time of its tracks carried to the vertex (NaN without tracks), ns.
  double Get_CommonTime() const { return dCommonTime; }
  bool Get_IsSpacetimeConstraint() const { return dSpacetimeFlag; }
  /// Offset of (x, y, z[, t]) among the unknowns of the last fit (rows of its VXi); -1 when the
  /// constraint was not part of it.
  int Get_VXiIndex() const { return dVXiIndex; }

 protected:
  friend class DKinFitter;
  std::deque<const DKinFitParticle*> dInitialParticles;
  std::deque<const DKinFitParticle*> dFinalParticles;
  TVector3 dCommonVertex;
  double dCommonTime = 0.0;
  bool dSpacetimeFlag = false;
  int dVXiIndex = -1;
};

class DKinFitConstraint_Spacetime : public DKinFitConstraint_Vertex {
 public:
  DKinFitConstraint_Spacetime() { dSpacetimeFlag = true; }
};

#endif  // VEXMOOR_DKINFIT_CONSTRAINT_H
