// DKinFitter: the kinematic fit. Measured particles are moved, within their errors, until the
// constraints hold exactly; unknowns (vertices, times, the momentum of a missing particle) are
// fitted with them. One iterated least-squares solver with Lagrange multipliers does every fit
// (docs/kinematic-fit.md gives the equations).
//
// Use: Reset_NewEvent; make particles and constraints; Reset_NewFit; Set_Constraint for each
// constraint of the fit; Fit_Reaction; read the results. Particles, constraints and matrices come
// from pools that Reset_NewEvent makes available again; Reset_NewFit forgets only the set of
// constraints and the results of the previous fit.
//
// A caller may rely on:
// - the measured covariance is never inverted: particles with rank-deficient covariances (tracks)
//   or none at all (a beam photon) are fitted alike; a quantity without variance stays fixed and
//   has no pull;
// - Fit_Reaction returns true only for a fit that converged (at most 30 iterations); then the
//   constraints hold to 1e-6 of their standard deviations, and NDF = constraints - unknowns;
// - pulls are (fitted - measured) / sqrt(sigma^2_measured - sigma^2_fitted), given for every
//   measured quantity that the fit could move;
// - charged trajectories are helices in the axial field that Get_BFieldZ gives at their point
//   (uniform along them), straight lines without field; neutral ones are straight. Neutral
//   detected particles, the target and missing particles do not constrain a vertex; their output
//   position (and that of the beam) is the vertex. A photon made with its shower
//   (Make_DetectedShower) and placed at a vertex is measured by the shower's energy, position and
//   time, its direction pointing from the fitted vertex to the shower, and has E and position
//   pulls; any other neutral particle's momentum is not re-aimed at the fitted vertex;
// - steps are shortened where the full step would raise chi^2 + mu sum |f| / sigma; a fit that
//   still does not converge, or whose fitted covariance is not positive, fails and says why
//   (Get_FailureReason).
#ifndef VEXMOOR_DKINFITTER_H
#define VEXMOOR_DKINFITTER_H

#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitParticle.h>
#include <KINFITTER/DKinFitTypes.h>
#include <units.h>

#include <TLorentzVector.h>
#include <TMatrixD.h>
#include <TMatrixDSym.h>
#include <TVector3.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DKinFitter {
 public:
  /// Curvature constant k, GeV/c per (tesla cm): a track of charge q in a field Bz bends by
  /// dp/ds = k q (p/|p|) x B.
  static constexpr double kCurvaturePerTeslaCm = k_pt_per_tesla_cm;
  /// Speed of light, cm/ns.
  static constexpr double kSpeedOfLight = k_c;
  static constexpr unsigned int kMaxNumIterations = 30;
  static constexpr int kMaxNumHalvings = 10;

  DKinFitter();
  virtual ~DKinFitter();
  DKinFitter(const DKinFitter&) = delete;
  DKinFitter& operator=(const DKinFitter&) = delete;

  void Set_DebugLevel(int locDebugLevel) { dDebugLevel = locDebugLevel; }
  int Get_DebugLevel() const { return dDebugLevel; }

  /// Every pooled particle, constraint and matrix becomes available again.
  virtual void Reset_NewEvent();
  /// Forgets the constraints set for the last fit and its results.
  virtual void Reset_NewFit();

  // Particles. The covariance is copied; null or all zero means none.
  const DKinFitParticle* Make_DetectedParticle(int locPID, int locCharge, double locMass,
                                               const TLorentzVector& locSpacetimeVertex,
                                               const TVector3& locMomentum,
                                               const TMatrixDSym* locCovarianceMatrix);
  const DKinFitParticle* Make_BeamParticle(int locPID, int locCharge, double locMass,
                                           const TLorentzVector& locSpacetimeVertex,
                                           const TVector3& locMomentum,
                                           const TMatrixDSym* locCovarianceMatrix);
  const DKinFitParticle* Make_DetectedParticle(int locPID, int locCharge, double locMass,
                                               const TVector3& locPosition, double locTime,
                                               const TVector3& locMomentum,
                                               const TMatrixDSym* locCovarianceMatrix);
  const DKinFitParticle* Make_BeamParticle(int locPID, int locCharge, double locMass,
                                           const TVector3& locPosition, double locTime,
                                           const TVector3& locMomentum,
                                           const TMatrixDSym* locCovarianceMatrix);
  /// A photon measured by its shower: as Make_DetectedParticle with its momentum, position (the
  /// vertex it was taken from), time and 7x7 covariance there, and also with the shower's energy,
  /// position, time and their 5x5 covariance (E, x, y, z, t). In a fit that places it at a vertex
  /// it is measured by the shower, p = E (s - v) / |s - v| with v the fitted vertex, its time
  /// there t_s - |s - v| / c; in any other fit by its momentum as given. A shower whose values
  /// or covariance are not finite, or whose energy has no variance, is not used.
  const DKinFitParticle* Make_DetectedShower(int locPID, const TVector3& locPosition,
                                             double locTime, const TVector3& locMomentum,
                                             const TMatrixDSym* locCovarianceMatrix,
                                             double locShowerEnergy,
                                             const TVector3& locShowerPosition,
                                             double locShowerTime,
                                             const TMatrixDSym* locShowerCovarianceMatrix);
  const DKinFitParticle* Make_TargetParticle(int locPID, int locCharge, double locMass);
  const DKinFitParticle* Make_MissingParticle(int locPID, int locCharge, double locMass);
  /// Defined at its decay vertex: the sum of its decay products.
  const DKinFitParticle* Make_DecayingParticle(
      int locPID, int locCharge, double locMass,
      const std::deque<const DKinFitParticle*>& locDecayProducts);
  /// Defined at its production vertex: the initial state of its production step minus the other
  /// final particles of that step.
  const DKinFitParticle* Make_DecayingParticle_AtProductionVertex(
      int locPID, int locCharge, double locMass,
      const std::deque<const DKinFitParticle*>& locProductionInitialState,
      const std::deque<const DKinFitParticle*>& locProductionOtherFinalState);

  // Constraints; null when a particle is null or has no place in the constraint.
  DKinFitConstraint_P4* Make_P4Constraint(
      const std::deque<const DKinFitParticle*>& locInitialParticles,
      const std::deque<const DKinFitParticle*>& locFinalParticles);
  DKinFitConstraint_Mass* Make_MassConstraint(const DKinFitParticle* locDecayingParticle);
  /// Null also when a final particle is a beam or target particle.
  DKinFitConstraint_Vertex* Make_VertexConstraint(
      const std::deque<const DKinFitParticle*>& locInitialParticles,
      const std::deque<const DKinFitParticle*>& locFinalParticles, const TVector3& locVertexGuess);
  DKinFitConstraint_Spacetime* Make_SpacetimeConstraint(
      const std::deque<const DKinFitParticle*>& locInitialParticles,
      const std::deque<const DKinFitParticle*>& locFinalParticles,
      const TLorentzVector& locSpacetimeGuess);

  /// Adds a constraint made by this fitter to the next fit (once; a repeat is ignored).
  void Set_Constraint(const DKinFitConstraint* locConstraint);

  /// Runs the fit of the constraints set since Reset_NewFit; true when it converged.
  virtual bool Fit_Reaction();

  // Results of the last successful fit.
  double Get_ChiSq() const { return dChiSq; }
  unsigned int Get_NDF() const { return dNDF; }
  double Get_ConfidenceLevel() const { return dConfidenceLevel; }
  unsigned int Get_NumConstraints() const { return dNumConstraintEquations; }
  unsigned int Get_NumUnknowns() const { return dNumUnknowns; }
  unsigned int Get_NumIterations() const { return dNumIterations; }
  /// Why the last fit failed; empty after a success.
  const std::string& Get_FailureReason() const { return dFailureReason; }
  /// The covariance of the unknowns, from the pool (valid until Reset_NewEvent); null without.
  const TMatrixDSym* Get_VXi() const { return dVXi; }
  /// The fitted covariance of the measured quantities (7 per measured particle, in the order of
  /// the measured particles among Get_KinFitParticles; a photon measured by its shower holds
  /// (E, 0, 0, x, y, z, t) of the shower), from the pool.
  const TMatrixDSym* Get_VEta() const { return dVEta; }
  /// The outputs, in the order in which the fit met the inputs.
  void Get_KinFitParticles(std::deque<const DKinFitParticle*>& locParticles) const;
  /// The output made from an input (itself an output: itself); null when it was not in the fit.
  const DKinFitParticle* Get_OutputKinFitParticle(const DKinFitParticle* locInput) const;
  const DKinFitParticle* Get_InputKinFitParticle(const DKinFitParticle* locOutput) const;
  void Get_KinFitConstraints(std::deque<const DKinFitConstraint*>& locConstraints) const;
  /// Pulls keyed by output particle.
  void Get_Pulls(
      std::map<const DKinFitParticle*, std::map<DKinFitPullType, double>>& locPulls) const;

 protected:
  /// The axial field (tesla) at a point (cm), which bends the trajectories.
  virtual double Get_BFieldZ(double locX, double locY, double locZ) const;
  virtual bool Get_IsBFieldNearBeamline() const { return false; }
  /// The pulls of one output: values by DKinFitPullType, bit t of `present` set for each given.
  struct PullRecord {
    const DKinFitParticle* output = nullptr;
    double values[8] = {};
    unsigned int present = 0;
    void Fill(std::map<DKinFitPullType, double>& locPulls) const {
      for (int type = d_EPull; type <= d_TPull; type++) {
        if (present & (1u << type)) locPulls[static_cast<DKinFitPullType>(type)] = values[type];
      }
    }
  };
  const std::vector<PullRecord>& Get_PullRecords() const { return dPullRecords; }
  /// A 7x7 (or other size) matrix from the pool, zeroed.
  TMatrixDSym* Get_MatrixDSymResource(int locSize);

 private:
  /// Objects handed out until the next Reset: the pool keeps them all and reuses them in order.
  template <class T>
  struct Pool {
    std::deque<std::unique_ptr<T>> objects;
    size_t next = 0;
    T* Get() {
      if (next == objects.size()) objects.push_back(std::make_unique<T>());
      return objects[next++].get();
    }
  };
  struct FitParticle;
  struct FitVertex;

  DKinFitParticle* Get_ParticleResource();
  DKinFitParticle* Make_UnmeasuredParticle(DKinFitParticleType locType, int locPID, int locCharge,
                                           double locMass);
  template <class T>
  T* Get_ConstraintResource(Pool<T>& locPool);
  bool Fail(const char* locReason);
  void Clear_Results();

  // Set-up of one fit.
  bool Prepare_Fit();
  int Register_Particle(const DKinFitParticle* locParticle);
  bool Attach_Vertices();
  void Measure_Showers();
  /// A shower's direction from its vertex u, the distance L (cm) and its energy E (GeV).
  struct ShowerDirection {
    double u[3] = {};
    double length = 0.0;
    double energy = 0.0;
  };
  ShowerDirection Shower_Direction(const FitParticle& locParticle) const;
  void Set_InitialUnknowns();

  // The constraints and their derivatives at the current point.
  void Evaluate_Constraints();
  void Evaluate_VertexRows(int locVertex, int locParticleIndex, int& locRow);
  void Compute_Projections();

  // Current values.
  void Momentum(int locIndex, double* locMomentum) const;
  void Position(int locIndex, double* locPosition) const;
  double Time(int locIndex) const;
  void VertexPosition(int locVertex, double* locPosition) const;
  double VertexTime(int locVertex) const;

  // Four-momenta (px, py, pz, E) and their derivatives.
  void FourMomentum_AtProduction(int locIndex, double* locP4) const;
  void FourMomentum_AtDefinition(int locIndex, double* locP4) const;
  // rows[r * dNumCols + col] += sum_k coefficients[r * 4 + k] dP4_k/dq_col for r < locNumRows.
  void Add_P4Derivatives_AtProduction(int locIndex, const double* locCoefficients, int locNumRows,
                                      double* locRows) const;
  void Add_P4Derivatives_AtDefinition(int locIndex, const double* locCoefficients, int locNumRows,
                                      double* locRows) const;
  double Leaf_Sign(int locIndex, int locLeaf) const;

  // Solver.
  bool Iterate();
  double Set_Point(double locStep);
  double Penalty(double locChiSq, double locWeight) const;
  bool Compute_Covariances();
  void Make_Outputs();
  void Fill_Output(int locIndex);
  void Start_Output(const FitParticle& locParticle, DKinFitParticle* locOutput) const;
  void Fill_MeasuredOutput(const FitParticle& locParticle, DKinFitParticle* locOutput);
  void Fill_PropagatedOutput(int locIndex, int locVertex, double* locP4,
                             DKinFitParticle* locOutput);
  void Fill_PropagatedCovariance(const FitParticle& locParticle, DKinFitParticle* locOutput);
  void Fill_CovarianceWithVertex(const double* locRows, int locVertex,
                                 DKinFitParticle* locOutput) const;
  void Fill_FlightLength(int locIndex, const double* locP4, DKinFitParticle* locOutput);

  int dDebugLevel = 0;

  Pool<DKinFitParticle> dParticlePool;
  Pool<DKinFitConstraint_P4> dP4Pool;
  Pool<DKinFitConstraint_Mass> dMassPool;
  Pool<DKinFitConstraint_Vertex> dVertexPool;
  Pool<DKinFitConstraint_Spacetime> dSpacetimePool;
  Pool<TMatrixDSym> dMatrixPool;

  // The fit.
  std::vector<const DKinFitConstraint*> dConstraints;
  std::vector<FitParticle> dFitParticles;
  std::vector<FitVertex> dFitVertices;
  std::vector<const DKinFitConstraint_P4*> dP4Constraints;
  std::vector<const DKinFitConstraint_Mass*> dMassConstraints;
  std::vector<std::pair<int, double>> dTerms;  // (particle, sign) of decaying particles' sums
  int dNumEta = 0;                             // measured quantities n
  int dNumXi = 0;                              // unknowns u
  int dNumF = 0;                               // constraint equations c
  int dNumCols = 0;                            // n + u

  // Work matrices, sized once per fit (row-major arrays of ROOT matrices).
  /// A matrix of the fit's size: ROOT's TMatrixD, sized once per fit, read as a row-major array.
  /// A matrix without rows or columns has no array at all: a row is reached as data() + offset,
  /// which stays valid for an empty matrix, where operator[] would bind a reference to nothing.
  struct FitMatrix {
    TMatrixD matrix;
    void Size(int locRows, int locCols) {
      if (matrix.GetNrows() != locRows || matrix.GetNcols() != locCols) {
        matrix.ResizeTo(locRows, locCols);
      }
      matrix.Zero();
    }
    void Zero() { matrix.Zero(); }
    double* data() { return matrix.GetMatrixArray(); }
    const double* data() const { return matrix.GetMatrixArray(); }
    double& operator[](size_t locIndex) { return matrix.GetMatrixArray()[locIndex]; }
    double operator[](size_t locIndex) const { return matrix.GetMatrixArray()[locIndex]; }
  };
  // F (c x m), B = F_eta V (c x n), S (c x c), the blocks W (c x c), Q U (c x u) and U (u x u) of
  // the inverse of the bordered matrix (c + u square).
  FitMatrix dF, dB, dS, dW, dQU, dU, dBordered;
  std::vector<double> dY, dEta, dXi, dDeltaXi, dFValues, dR, dScale, dLambda, dWeights,
      dWeightsStart, dWeightsTarget, dXiStart, dTemp, dJacobian;
  std::vector<int> dNonZero;  // column indices of the non-zero elements of each row of J
  TMatrixDSym dCovariance;    // fitted covariance of (eta, xi), (n + u)^2
  const char* dProjectionsFailed = nullptr;

  // Results.
  double dChiSq = 0.0;
  unsigned int dNDF = 0;
  double dConfidenceLevel = 0.0;
  unsigned int dNumConstraintEquations = 0;
  unsigned int dNumUnknowns = 0;
  unsigned int dNumIterations = 0;
  std::string dFailureReason;
  TMatrixDSym* dVXi = nullptr;
  TMatrixDSym* dVEta = nullptr;
  std::vector<PullRecord> dPullRecords;
};

#endif  // VEXMOOR_DKINFITTER_H
