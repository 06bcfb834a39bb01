#include <KINFITTER/DKinFitTrajectory.h>
#include <KINFITTER/DKinFitter.h>

#include <DGaussJordan.h>
#include <DMatrixRC.h>

#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// A constraint holds when |f| <= kConstraintTolerance sigma_f, sigma_f^2 = (F V F^T)_ii.
constexpr double kConstraintTolerance = 1e-6;
/// ... and the chi-square changed by less than this in the last iteration.
constexpr double kChiSqTolerance = 1e-3;
/// A quantity the fit moved: sigma^2_measured - sigma^2_fitted > kMovedFraction sigma^2_measured.
constexpr double kMovedFraction = 1e-9;
/// Relative rounding allowed in fitted variances.
constexpr double kVarianceRounding = 1e-6;
constexpr const char* kIllConditioned =
    "the fitted covariance is not positive (ill-conditioned constraints)";

double Energy(const double* p, double mass) {
  return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + mass * mass);
}

}  // namespace

// One particle of the fit and where its quantities are.
struct DKinFitter::FitParticle {
  const DKinFitParticle* input = nullptr;
  DKinFitParticle* output = nullptr;
  int eta = -1;         // offset of (px, py, pz, x, y, z, t) among the measured quantities
  int missing_xi = -1;  // offset of the unknown momentum
  int vertex = -1;      // the fit vertex that holds it (a decaying particle's production vertex)
  int decay_vertex = -1;
  int defined_at = -1;      // decaying: the vertex at which its four-momentum is defined
  int constrained_at = -1;  // the vertex whose equations it enters
  bool constrains_time = false;
  bool moved_to_vertex = false;  // output position is the vertex (does not constrain it)
  bool shower = false;           // measured as (E, -, -, shower x, y, z, t), aimed from the vertex
  double a = 0.0;                // bending, GeV/c per cm
  int straight_axis = 2;
  int term_begin = 0;  // decaying: its terms in dTerms
  int term_end = 0;
  DMatrixRC<7, 7> V;
};

struct DKinFitter::FitVertex {
  DKinFitConstraint_Vertex* constraint = nullptr;
  int xi = -1;       // (x, y, z)
  int time_xi = -1;  // t, spacetime constraints
};

DKinFitter::DKinFitter() = default;
DKinFitter::~DKinFitter() = default;

double DKinFitter::Get_BFieldZ(double, double, double) const {
  return 0.0;
}

void DKinFitter::Reset_NewEvent() {
  Reset_NewFit();
  dParticlePool.next = 0;
  dP4Pool.next = 0;
  dMassPool.next = 0;
  dVertexPool.next = 0;
  dSpacetimePool.next = 0;
  dMatrixPool.next = 0;
}

void DKinFitter::Reset_NewFit() {
  dConstraints.clear();
  Clear_Results();
  dFitParticles.clear();
  dFitVertices.clear();
}

DKinFitParticle* DKinFitter::Get_ParticleResource() {
  DKinFitParticle* particle = dParticlePool.Get();
  particle->Reset();
  return particle;
}

template <class T>
T* DKinFitter::Get_ConstraintResource(Pool<T>& locPool) {
  T* constraint = locPool.Get();
  constraint->Reset();
  return constraint;
}

TMatrixDSym* DKinFitter::Get_MatrixDSymResource(int locSize) {
  TMatrixDSym* matrix = dMatrixPool.Get();
  if (matrix->GetNrows() != locSize) matrix->ResizeTo(locSize, locSize);
  matrix->Zero();
  return matrix;
}

void DKinFitParticle::Reset() {
  // Field by field: the lists keep their storage, nothing is allocated.
  dKinFitParticleType = d_DetectedParticle;
  dPID = 0;
  dCharge = 0;
  dMass = 0.0;
  dMomentum.SetXYZ(0.0, 0.0, 0.0);
  dSpacetimeVertex3.SetXYZ(0.0, 0.0, 0.0);
  dTime = 0.0;
  dEnergy = 0.0;
  dCovarianceMatrix = nullptr;
  dPathLength = 0.0;
  dPathLengthUncertainty = 0.0;
  dDecayingAtProductionFlag = false;
  dNumVertexFits = 0;
  dFromInitialState.clear();
  dFromFinalState.clear();
  dShowerCovarianceMatrix = nullptr;
  dShowerEnergy = 0.0;
  dShowerPosition.SetXYZ(0.0, 0.0, 0.0);
  dShowerTime = 0.0;
  dCommonVertexConstraint = nullptr;
  dBendingPerLength = 0.0;
  std::fill(std::begin(dCovarianceWithCommonVertex), std::end(dCovarianceWithCommonVertex), 0.0);
}

namespace {

bool HasVariance(const TMatrixDSym* matrix) {
  if (matrix == nullptr || matrix->GetNrows() != 7) return false;
  for (int i = 0; i < 7; i++) {
    for (int j = i; j < 7; j++) {
      if ((*matrix)(i, j) != 0.0) return true;
    }
  }
  return false;
}

}  // namespace

const DKinFitParticle* DKinFitter::Make_DetectedParticle(int locPID, int locCharge, double locMass,
                                                         const TLorentzVector& locSpacetimeVertex,
                                                         const TVector3& locMomentum,
                                                         const TMatrixDSym* locCovarianceMatrix) {
  return Make_DetectedParticle(locPID, locCharge, locMass, locSpacetimeVertex.Vect(),
                               locSpacetimeVertex.T(), locMomentum, locCovarianceMatrix);
}

const DKinFitParticle* DKinFitter::Make_DetectedParticle(int locPID, int locCharge, double locMass,
                                                         const TVector3& locPosition,
                                                         double locTime,
                                                         const TVector3& locMomentum,
                                                         const TMatrixDSym* locCovarianceMatrix) {
  DKinFitParticle* particle = Get_ParticleResource();
  particle->dKinFitParticleType = d_DetectedParticle;
  particle->dPID = locPID;
  particle->dCharge = locCharge;
  particle->dMass = locMass;
  particle->dMomentum = locMomentum;
  particle->dSpacetimeVertex3 = locPosition;
  particle->dTime = locTime;
  particle->dEnergy = std::sqrt(locMomentum.Mag2() + locMass * locMass);
  if (HasVariance(locCovarianceMatrix)) {
    TMatrixDSym* covariance = Get_MatrixDSymResource(7);
    *covariance = *locCovarianceMatrix;
    particle->dCovarianceMatrix = covariance;
  }
  return particle;
}

namespace {

/// A shower's 5x5 covariance that can weigh it: finite, with a positive variance of the energy.
bool IsShowerCovariance(const TMatrixDSym* matrix) {
  if (matrix == nullptr || matrix->GetNrows() != 5) return false;
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      if (!std::isfinite((*matrix)(i, j))) return false;
    }
  }
  return (*matrix)(0, 0) > 0.0;
}

}  // namespace

const DKinFitParticle* DKinFitter::Make_DetectedShower(
    int locPID, const TVector3& locPosition, double locTime, const TVector3& locMomentum,
    const TMatrixDSym* locCovarianceMatrix, double locShowerEnergy,
    const TVector3& locShowerPosition, double locShowerTime,
    const TMatrixDSym* locShowerCovarianceMatrix) {
  const DKinFitParticle* photon =
      Make_DetectedParticle(locPID, 0, 0.0, locPosition, locTime, locMomentum, locCovarianceMatrix);
  if (!IsShowerCovariance(locShowerCovarianceMatrix) || !std::isfinite(locShowerEnergy) ||
      !std::isfinite(locShowerTime) || !std::isfinite(locShowerPosition.Mag2()))
    return photon;
  DKinFitParticle* particle = dParticlePool.objects[dParticlePool.next - 1].get();
  TMatrixDSym* covariance = Get_MatrixDSymResource(5);
  *covariance = *locShowerCovarianceMatrix;
  particle->dShowerCovarianceMatrix = covariance;
  particle->dShowerEnergy = locShowerEnergy;
  particle->dShowerPosition = locShowerPosition;
  particle->dShowerTime = locShowerTime;
  return photon;
}

const DKinFitParticle* DKinFitter::Make_BeamParticle(int locPID, int locCharge, double locMass,
                                                     const TLorentzVector& locSpacetimeVertex,
                                                     const TVector3& locMomentum,
                                                     const TMatrixDSym* locCovarianceMatrix) {
  return Make_BeamParticle(locPID, locCharge, locMass, locSpacetimeVertex.Vect(),
                           locSpacetimeVertex.T(), locMomentum, locCovarianceMatrix);
}

const DKinFitParticle* DKinFitter::Make_BeamParticle(int locPID, int locCharge, double locMass,
                                                     const TVector3& locPosition, double locTime,
                                                     const TVector3& locMomentum,
                                                     const TMatrixDSym* locCovarianceMatrix) {
  const DKinFitParticle* beam = Make_DetectedParticle(locPID, locCharge, locMass, locPosition,
                                                      locTime, locMomentum, locCovarianceMatrix);
  dParticlePool.objects[dParticlePool.next - 1]->dKinFitParticleType = d_BeamParticle;
  return beam;
}

DKinFitParticle* DKinFitter::Make_UnmeasuredParticle(DKinFitParticleType locType, int locPID,
                                                     int locCharge, double locMass) {
  DKinFitParticle* particle = Get_ParticleResource();
  particle->dKinFitParticleType = locType;
  particle->dPID = locPID;
  particle->dCharge = locCharge;
  particle->dMass = locMass;
  particle->dEnergy = locMass;
  return particle;
}

const DKinFitParticle* DKinFitter::Make_TargetParticle(int locPID, int locCharge, double locMass) {
  return Make_UnmeasuredParticle(d_TargetParticle, locPID, locCharge, locMass);
}

const DKinFitParticle* DKinFitter::Make_MissingParticle(int locPID, int locCharge, double locMass) {
  return Make_UnmeasuredParticle(d_MissingParticle, locPID, locCharge, locMass);
}

const DKinFitParticle* DKinFitter::Make_DecayingParticle(
    int locPID, int locCharge, double locMass,
    const std::deque<const DKinFitParticle*>& locDecayProducts) {
  if (locDecayProducts.empty()) return nullptr;
  for (const DKinFitParticle* product : locDecayProducts) {
    if (product == nullptr) return nullptr;
  }
  DKinFitParticle* particle =
      Make_UnmeasuredParticle(d_DecayingParticle, locPID, locCharge, locMass);
  particle->dFromFinalState = locDecayProducts;
  return particle;
}

const DKinFitParticle* DKinFitter::Make_DecayingParticle_AtProductionVertex(
    int locPID, int locCharge, double locMass,
    const std::deque<const DKinFitParticle*>& locProductionInitialState,
    const std::deque<const DKinFitParticle*>& locProductionOtherFinalState) {
  if (locProductionInitialState.empty()) return nullptr;
  for (const auto* list : {&locProductionInitialState, &locProductionOtherFinalState}) {
    for (const DKinFitParticle* other : *list) {
      if (other == nullptr) return nullptr;
    }
  }
  DKinFitParticle* particle =
      Make_UnmeasuredParticle(d_DecayingParticle, locPID, locCharge, locMass);
  particle->dDecayingAtProductionFlag = true;
  particle->dFromInitialState = locProductionInitialState;
  particle->dFromFinalState = locProductionOtherFinalState;
  return particle;
}

namespace {

bool AllPresent(const std::deque<const DKinFitParticle*>& particles) {
  return std::none_of(particles.begin(), particles.end(),
                      [](const DKinFitParticle* particle) { return particle == nullptr; });
}

bool HasBeamOrTarget(const std::deque<const DKinFitParticle*>& particles) {
  return std::any_of(particles.begin(), particles.end(), [](const DKinFitParticle* particle) {
    return particle->Get_KinFitParticleType() == d_BeamParticle ||
           particle->Get_KinFitParticleType() == d_TargetParticle;
  });
}

}  // namespace

DKinFitConstraint_P4* DKinFitter::Make_P4Constraint(
    const std::deque<const DKinFitParticle*>& locInitialParticles,
    const std::deque<const DKinFitParticle*>& locFinalParticles) {
  if (locInitialParticles.empty() || locFinalParticles.empty()) return nullptr;
  if (!AllPresent(locInitialParticles) || !AllPresent(locFinalParticles)) return nullptr;
  if (HasBeamOrTarget(locFinalParticles)) return nullptr;
  auto* constraint = Get_ConstraintResource(dP4Pool);
  constraint->dInitialParticles = locInitialParticles;
  constraint->dFinalParticles = locFinalParticles;
  return constraint;
}

DKinFitConstraint_Mass* DKinFitter::Make_MassConstraint(
    const DKinFitParticle* locDecayingParticle) {
  if (locDecayingParticle == nullptr ||
      locDecayingParticle->Get_KinFitParticleType() != d_DecayingParticle) {
    return nullptr;
  }
  auto* constraint = Get_ConstraintResource(dMassPool);
  constraint->dDecayingParticle = locDecayingParticle;
  return constraint;
}

DKinFitConstraint_Vertex* DKinFitter::Make_VertexConstraint(
    const std::deque<const DKinFitParticle*>& locInitialParticles,
    const std::deque<const DKinFitParticle*>& locFinalParticles, const TVector3& locVertexGuess) {
  if (!AllPresent(locInitialParticles) || !AllPresent(locFinalParticles)) return nullptr;
  if (HasBeamOrTarget(locFinalParticles)) return nullptr;
  auto* constraint = Get_ConstraintResource(dVertexPool);
  constraint->dInitialParticles = locInitialParticles;
  constraint->dFinalParticles = locFinalParticles;
  constraint->dCommonVertex = locVertexGuess;
  constraint->dCommonTime = kNaN;
  return constraint;
}

DKinFitConstraint_Spacetime* DKinFitter::Make_SpacetimeConstraint(
    const std::deque<const DKinFitParticle*>& locInitialParticles,
    const std::deque<const DKinFitParticle*>& locFinalParticles,
    const TLorentzVector& locSpacetimeGuess) {
  if (!AllPresent(locInitialParticles) || !AllPresent(locFinalParticles)) return nullptr;
  if (HasBeamOrTarget(locFinalParticles)) return nullptr;
  auto* constraint = Get_ConstraintResource(dSpacetimePool);
  constraint->dInitialParticles = locInitialParticles;
  constraint->dFinalParticles = locFinalParticles;
  constraint->dCommonVertex = locSpacetimeGuess.Vect();
  constraint->dCommonTime = locSpacetimeGuess.T();
  return constraint;
}

void DKinFitter::Set_Constraint(const DKinFitConstraint* locConstraint) {
  if (locConstraint == nullptr) return;
  if (std::find(dConstraints.begin(), dConstraints.end(), locConstraint) != dConstraints.end())
    return;
  dConstraints.push_back(locConstraint);
}

void DKinFitter::Get_KinFitParticles(std::deque<const DKinFitParticle*>& locParticles) const {
  locParticles.clear();
  for (const FitParticle& particle : dFitParticles) {
    if (particle.output != nullptr) locParticles.push_back(particle.output);
  }
}

const DKinFitParticle* DKinFitter::Get_OutputKinFitParticle(const DKinFitParticle* locInput) const {
  for (const FitParticle& particle : dFitParticles) {
    if (particle.input == locInput || particle.output == locInput) return particle.output;
  }
  return nullptr;
}

const DKinFitParticle* DKinFitter::Get_InputKinFitParticle(const DKinFitParticle* locOutput) const {
  for (const FitParticle& particle : dFitParticles) {
    if (particle.output == locOutput && locOutput != nullptr) return particle.input;
  }
  return nullptr;
}

void DKinFitter::Get_KinFitConstraints(std::deque<const DKinFitConstraint*>& locConstraints) const {
  locConstraints.assign(dConstraints.begin(), dConstraints.end());
}

void DKinFitter::Get_Pulls(
    std::map<const DKinFitParticle*, std::map<DKinFitPullType, double>>& locPulls) const {
  locPulls.clear();
  for (const PullRecord& record : dPullRecords)
    record.Fill(locPulls[record.output]);
}

bool DKinFitter::Fail(const char* locReason) {
  dFailureReason = locReason;
  if (dDebugLevel > 0) std::cout << "DKinFitter: fit failed: " << locReason << std::endl;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Set-up

int DKinFitter::Register_Particle(const DKinFitParticle* locParticle) {
  for (size_t i = 0; i < dFitParticles.size(); i++) {
    if (dFitParticles[i].input == locParticle) return static_cast<int>(i);
  }
  FitParticle particle;
  particle.input = locParticle;
  dFitParticles.push_back(particle);
  return static_cast<int>(dFitParticles.size() - 1);
}

bool DKinFitter::Prepare_Fit() {
  dFitParticles.clear();
  dFitVertices.clear();
  dP4Constraints.clear();
  dMassConstraints.clear();
  dTerms.clear();
  if (dConstraints.empty()) return Fail("no constraints");

  for (const DKinFitConstraint* constraint : dConstraints) {
    if (auto* p4 = dynamic_cast<const DKinFitConstraint_P4*>(constraint)) {
      dP4Constraints.push_back(p4);
      for (const DKinFitParticle* particle : p4->Get_InitialParticles())
        Register_Particle(particle);
      for (const DKinFitParticle* particle : p4->Get_FinalParticles())
        Register_Particle(particle);
    } else if (auto* mass = dynamic_cast<const DKinFitConstraint_Mass*>(constraint)) {
      dMassConstraints.push_back(mass);
      Register_Particle(mass->Get_DecayingParticle());
    } else if (auto* vertex = dynamic_cast<const DKinFitConstraint_Vertex*>(constraint)) {
      FitVertex fit_vertex;
      // The fitter owns its constraints; the fit writes its results into them.
      fit_vertex.constraint = const_cast<DKinFitConstraint_Vertex*>(vertex);
      dFitVertices.push_back(fit_vertex);
      for (const DKinFitParticle* particle : vertex->Get_InitialParticles())
        Register_Particle(particle);
      for (const DKinFitParticle* particle : vertex->Get_FinalParticles())
        Register_Particle(particle);
    } else {
      return Fail("unknown constraint");
    }
  }
  // The particles that define decaying particles, recursively (the list grows while walked).
  for (size_t i = 0; i < dFitParticles.size(); i++) {
    const DKinFitParticle* input = dFitParticles[i].input;
    if (input->Get_KinFitParticleType() != d_DecayingParticle) continue;
    const bool at_production = input->Get_DecayingParticleAtProductionVertexFlag();
    const int begin = static_cast<int>(dTerms.size());
    // At its decay vertex: + products. At its production vertex: + initial state - other finals.
    for (const DKinFitParticle* other : input->Get_FromInitialState()) {
      dTerms.emplace_back(Register_Particle(other), at_production ? 1.0 : -1.0);
    }
    for (const DKinFitParticle* other : input->Get_FromFinalState()) {
      dTerms.emplace_back(Register_Particle(other), at_production ? -1.0 : 1.0);
    }
    dFitParticles[i].term_begin = begin;
    dFitParticles[i].term_end = static_cast<int>(dTerms.size());
    if (dFitParticles.size() > 1000) return Fail("decay chain refers to itself");
  }

  // Measured quantities and missing momenta.
  dNumEta = 0;
  for (FitParticle& particle : dFitParticles) {
    const DKinFitParticle* input = particle.input;
    const DKinFitParticleType type = input->Get_KinFitParticleType();
    if ((type == d_DetectedParticle || type == d_BeamParticle) && input->Get_CovarianceMatrix()) {
      particle.eta = dNumEta;
      dNumEta += 7;
      const TMatrixDSym& covariance = *input->Get_CovarianceMatrix();
      for (int i = 0; i < 7; i++) {
        for (int j = 0; j < 7; j++)
          particle.V(i, j) = covariance(i, j);
      }
    }
  }
  if (!Attach_Vertices()) return false;
  Measure_Showers();
  dNumXi = 0;
  for (FitVertex& vertex : dFitVertices) {
    vertex.xi = dNumXi;
    dNumXi += 3;
    if (vertex.constraint->Get_IsSpacetimeConstraint()) vertex.time_xi = dNumXi++;
    vertex.constraint->dVXiIndex = vertex.xi;
  }
  for (FitParticle& particle : dFitParticles) {
    if (particle.input->Get_KinFitParticleType() == d_MissingParticle) {
      particle.missing_xi = dNumXi;
      dNumXi += 3;
    }
  }
  dNumCols = dNumEta + dNumXi;

  dNumF = 4 * static_cast<int>(dP4Constraints.size()) + static_cast<int>(dMassConstraints.size());
  for (size_t w = 0; w < dFitVertices.size(); w++) {
    for (const FitParticle& particle : dFitParticles) {
      if (particle.constrained_at != static_cast<int>(w)) continue;
      dNumF += particle.constrains_time ? 3 : 2;
    }
  }
  if (dNumF < dNumXi) return Fail("more unknowns than constraint equations");
  return true;
}

bool DKinFitter::Attach_Vertices() {
  for (size_t w = 0; w < dFitVertices.size(); w++) {
    const DKinFitConstraint_Vertex* constraint = dFitVertices[w].constraint;
    for (int side = 0; side < 2; side++) {
      const auto& list =
          side == 0 ? constraint->Get_InitialParticles() : constraint->Get_FinalParticles();
      for (const DKinFitParticle* input : list) {
        FitParticle& particle = dFitParticles[Register_Particle(input)];
        int& slot = (input->Get_KinFitParticleType() == d_DecayingParticle && side == 0)
                        ? particle.decay_vertex
                        : particle.vertex;
        if (slot >= 0) return Fail("a particle is in two vertex constraints in the same role");
        slot = static_cast<int>(w);
      }
    }
  }
  for (FitParticle& particle : dFitParticles) {
    const DKinFitParticle* input = particle.input;
    const DKinFitParticleType type = input->Get_KinFitParticleType();
    if (type == d_DecayingParticle) {
      particle.defined_at = input->Get_DecayingParticleAtProductionVertexFlag()
                                ? particle.vertex
                                : particle.decay_vertex;
      const int other =
          particle.defined_at == particle.vertex ? particle.decay_vertex : particle.vertex;
      if (particle.defined_at >= 0 && other >= 0) {
        particle.constrained_at = other;
      } else if (particle.defined_at < 0 && other >= 0) {
        // Its defining vertex is not fitted: it sits at the one vertex it is in.
        particle.moved_to_vertex = true;
        particle.defined_at = other;
      }
    } else if (particle.vertex >= 0) {
      const bool measured_position =
          particle.eta >= 0 && particle.V(3, 3) + particle.V(4, 4) + particle.V(5, 5) > 0.0;
      const bool constrains =
          measured_position &&
          ((type == d_DetectedParticle && input->Get_Charge() != 0) || type == d_BeamParticle);
      if (constrains) particle.constrained_at = particle.vertex;
      particle.moved_to_vertex = !constrains || type == d_BeamParticle;
    }
    if (particle.constrained_at >= 0 &&
        dFitVertices[particle.constrained_at].constraint->Get_IsSpacetimeConstraint()) {
      particle.constrains_time =
          type == d_DecayingParticle
              ? dFitVertices[particle.defined_at].constraint->Get_IsSpacetimeConstraint()
              : particle.V(6, 6) > 0.0;
    }
  }
  return true;
}

namespace {

/// Where a shower's (E, x, y, z, t) sit among a measured particle's seven quantities.
constexpr int kShowerSlots[5] = {0, 3, 4, 5, 6};

}  // namespace

// A photon at a vertex is measured by its shower: its direction then follows the fitted vertex,
// which the momentum it was given at its input vertex would ignore.
void DKinFitter::Measure_Showers() {
  for (FitParticle& particle : dFitParticles) {
    const TMatrixDSym* shower = particle.input->Get_ShowerCovarianceMatrix();
    particle.shower = shower != nullptr && particle.eta >= 0 && particle.vertex >= 0 &&
                      particle.constrained_at < 0 && particle.input->Get_Charge() == 0 &&
                      particle.input->Get_Mass() == 0.0;
    if (!particle.shower) continue;
    particle.V = DMatrixRC<7, 7>();
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        particle.V(kShowerSlots[i], kShowerSlots[j]) = (*shower)(i, j);
    }
  }
}

DKinFitter::ShowerDirection DKinFitter::Shower_Direction(const FitParticle& locParticle) const {
  ShowerDirection direction;
  double v[3];
  VertexPosition(locParticle.vertex, v);
  double length_sq = 0.0;
  for (int k = 0; k < 3; k++) {
    direction.u[k] = dEta[locParticle.eta + 3 + k] - v[k];
    length_sq += direction.u[k] * direction.u[k];
  }
  direction.length = std::sqrt(length_sq);
  for (double& component : direction.u)
    component /= direction.length;
  direction.energy = dEta[locParticle.eta];
  return direction;
}

void DKinFitter::Set_InitialUnknowns() {
  dY.assign(dNumEta, 0.0);
  dXi.assign(dNumXi, 0.0);
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    const DKinFitParticle* input = particle.input;
    double* y = &dY[particle.eta];
    if (particle.shower) {
      y[0] = input->Get_ShowerEnergy();
      y[1] = y[2] = 0.0;
      for (int k = 0; k < 3; k++)
        y[3 + k] = input->Get_ShowerPosition()[k];
      y[6] = input->Get_ShowerTime();
      continue;
    }
    for (int k = 0; k < 3; k++) {
      y[k] = input->Get_Momentum()[k];
      y[3 + k] = input->Get_Position()[k];
    }
    y[6] = input->Get_Time();
  }
  dEta = dY;
  for (const FitVertex& vertex : dFitVertices) {
    for (int k = 0; k < 3; k++)
      dXi[vertex.xi + k] = vertex.constraint->Get_CommonVertex()[k];
    if (vertex.time_xi >= 0) {
      const double guess = vertex.constraint->Get_CommonTime();
      dXi[vertex.time_xi] = std::isfinite(guess) ? guess : 0.0;
    }
  }
  // Bending from the axial field where the trajectory is defined, held for the whole fit.
  const bool field = Get_IsBFieldNearBeamline();
  for (FitParticle& particle : dFitParticles) {
    particle.a = 0.0;
    const DKinFitParticle* input = particle.input;
    if (!field || input->Get_Charge() == 0) continue;
    const DKinFitParticleType type = input->Get_KinFitParticleType();
    if (type != d_DetectedParticle && type != d_BeamParticle && type != d_DecayingParticle)
      continue;
    const TVector3& where = (type == d_DecayingParticle && particle.defined_at >= 0)
                                ? dFitVertices[particle.defined_at].constraint->Get_CommonVertex()
                                : input->Get_Position();
    particle.a =
        -kCurvaturePerTeslaCm * input->Get_Charge() * Get_BFieldZ(where.X(), where.Y(), where.Z());
  }
  // Missing momenta from the balance of the first four-momentum constraint that holds them.
  for (FitParticle& missing : dFitParticles) {
    if (missing.missing_xi < 0) continue;
    const int m = static_cast<int>(&missing - dFitParticles.data());
    for (const DKinFitConstraint_P4* constraint : dP4Constraints) {
      double sign = 0.0;
      double balance[4] = {};
      for (int side = 0; side < 2; side++) {
        const double side_sign = side == 0 ? 1.0 : -1.0;
        const auto& list =
            side == 0 ? constraint->Get_InitialParticles() : constraint->Get_FinalParticles();
        for (const DKinFitParticle* input : list) {
          const int i = Register_Particle(input);
          sign += side_sign * Leaf_Sign(i, m);
          double p4[4];
          FourMomentum_AtProduction(i, p4);
          for (int k = 0; k < 4; k++)
            balance[k] += side_sign * p4[k];
        }
      }
      if (sign == 0.0) continue;
      for (int k = 0; k < 3; k++)
        dXi[missing.missing_xi + k] = -balance[k] / sign;
      break;
    }
  }
  for (FitParticle& particle : dFitParticles) {
    double p[4];
    if (particle.input->Get_KinFitParticleType() == d_DecayingParticle) {
      FourMomentum_AtDefinition(static_cast<int>(&particle - dFitParticles.data()), p);
    } else {
      Momentum(static_cast<int>(&particle - dFitParticles.data()), p);
    }
    particle.straight_axis = DKinFitTrajectory::Straight_Axis(p);
  }
}

double DKinFitter::Leaf_Sign(int locIndex, int locLeaf) const {
  if (locIndex == locLeaf) return 1.0;
  const FitParticle& particle = dFitParticles[locIndex];
  double sign = 0.0;
  for (int t = particle.term_begin; t < particle.term_end; t++) {
    sign += dTerms[t].second * Leaf_Sign(dTerms[t].first, locLeaf);
  }
  return sign;
}

// ---------------------------------------------------------------------------------------------
// Current values

void DKinFitter::Momentum(int locIndex, double* locMomentum) const {
  const FitParticle& particle = dFitParticles[locIndex];
  if (particle.shower) {
    const ShowerDirection direction = Shower_Direction(particle);
    for (int k = 0; k < 3; k++)
      locMomentum[k] = direction.energy * direction.u[k];
  } else if (particle.eta >= 0) {
    std::copy(&dEta[particle.eta], &dEta[particle.eta] + 3, locMomentum);
  } else if (particle.missing_xi >= 0) {
    std::copy(&dXi[particle.missing_xi], &dXi[particle.missing_xi] + 3, locMomentum);
  } else if (particle.input->Get_KinFitParticleType() == d_DecayingParticle) {
    double p4[4];
    FourMomentum_AtDefinition(locIndex, p4);
    std::copy(p4, p4 + 3, locMomentum);
  } else {
    for (int k = 0; k < 3; k++)
      locMomentum[k] = particle.input->Get_Momentum()[k];
  }
}

void DKinFitter::Position(int locIndex, double* locPosition) const {
  const FitParticle& particle = dFitParticles[locIndex];
  if (particle.shower) {
    VertexPosition(particle.vertex, locPosition);
  } else if (particle.eta >= 0) {
    std::copy(&dEta[particle.eta + 3], &dEta[particle.eta + 3] + 3, locPosition);
  } else if (particle.input->Get_KinFitParticleType() == d_DecayingParticle &&
             particle.defined_at >= 0) {
    VertexPosition(particle.defined_at, locPosition);
  } else {
    for (int k = 0; k < 3; k++)
      locPosition[k] = particle.input->Get_Position()[k];
  }
}

double DKinFitter::Time(int locIndex) const {
  const FitParticle& particle = dFitParticles[locIndex];
  if (particle.shower) {
    return dEta[particle.eta + 6] - Shower_Direction(particle).length / kSpeedOfLight;
  }
  if (particle.eta >= 0) return dEta[particle.eta + 6];
  if (particle.input->Get_KinFitParticleType() == d_DecayingParticle && particle.defined_at >= 0) {
    return VertexTime(particle.defined_at);
  }
  return particle.input->Get_Time();
}

void DKinFitter::VertexPosition(int locVertex, double* locPosition) const {
  const int xi = dFitVertices[locVertex].xi;
  std::copy(&dXi[xi], &dXi[xi] + 3, locPosition);
}

double DKinFitter::VertexTime(int locVertex) const {
  const FitVertex& vertex = dFitVertices[locVertex];
  return vertex.time_xi >= 0 ? dXi[vertex.time_xi] : vertex.constraint->Get_CommonTime();
}

// ---------------------------------------------------------------------------------------------
// Four-momenta
//
// Each particle enters four-momentum sums at its production vertex. A charged track's momentum
// there is p + a (-d_y, d_x, 0), d = v - x; a decaying particle's is the signed sum of its terms,
// carried from its decay vertex to its production vertex the same way when defined at the decay.

namespace {

bool ShiftsToProduction(int type, int vertex, int decay_vertex, int defined_at, double a) {
  return type == d_DecayingParticle && a != 0.0 && vertex >= 0 && decay_vertex >= 0 &&
         defined_at == decay_vertex;
}

}  // namespace

void DKinFitter::FourMomentum_AtDefinition(int locIndex, double* locP4) const {
  const FitParticle& particle = dFitParticles[locIndex];
  std::fill(locP4, locP4 + 4, 0.0);
  for (int t = particle.term_begin; t < particle.term_end; t++) {
    double term[4];
    FourMomentum_AtProduction(dTerms[t].first, term);
    for (int k = 0; k < 4; k++)
      locP4[k] += dTerms[t].second * term[k];
  }
}

void DKinFitter::FourMomentum_AtProduction(int locIndex, double* locP4) const {
  const FitParticle& particle = dFitParticles[locIndex];
  const DKinFitParticleType type = particle.input->Get_KinFitParticleType();
  const double a = particle.a;
  if (type == d_DecayingParticle) {
    FourMomentum_AtDefinition(locIndex, locP4);
    if (ShiftsToProduction(type, particle.vertex, particle.decay_vertex, particle.defined_at, a)) {
      double production[3], decay[3];
      VertexPosition(particle.vertex, production);
      VertexPosition(particle.decay_vertex, decay);
      locP4[0] -= a * (production[1] - decay[1]);
      locP4[1] += a * (production[0] - decay[0]);
    }
    return;
  }
  Momentum(locIndex, locP4);
  if (a != 0.0 && particle.vertex >= 0) {
    double x[3], v[3];
    Position(locIndex, x);
    VertexPosition(particle.vertex, v);
    locP4[0] -= a * (v[1] - x[1]);
    locP4[1] += a * (v[0] - x[0]);
  }
  locP4[3] = Energy(locP4, particle.input->Get_Mass());
}

void DKinFitter::Add_P4Derivatives_AtDefinition(int locIndex, const double* locCoefficients,
                                                int locNumRows, double* locRows) const {
  const FitParticle& particle = dFitParticles[locIndex];
  double scaled[16];
  for (int t = particle.term_begin; t < particle.term_end; t++) {
    for (int k = 0; k < 4 * locNumRows; k++)
      scaled[k] = dTerms[t].second * locCoefficients[k];
    Add_P4Derivatives_AtProduction(dTerms[t].first, scaled, locNumRows, locRows);
  }
}

void DKinFitter::Add_P4Derivatives_AtProduction(int locIndex, const double* locCoefficients,
                                                int locNumRows, double* locRows) const {
  const FitParticle& particle = dFitParticles[locIndex];
  const DKinFitParticleType type = particle.input->Get_KinFitParticleType();
  const double a = particle.a;
  const int m = dNumCols;
  if (type == d_DecayingParticle) {
    if (ShiftsToProduction(type, particle.vertex, particle.decay_vertex, particle.defined_at, a)) {
      const int production = dNumEta + dFitVertices[particle.vertex].xi;
      const int decay = dNumEta + dFitVertices[particle.decay_vertex].xi;
      for (int r = 0; r < locNumRows; r++) {
        const double* c = &locCoefficients[4 * r];
        double* row = &locRows[r * m];
        row[production + 0] += a * c[1];
        row[production + 1] -= a * c[0];
        row[decay + 0] -= a * c[1];
        row[decay + 1] += a * c[0];
      }
    }
    Add_P4Derivatives_AtDefinition(locIndex, locCoefficients, locNumRows, locRows);
    return;
  }
  double p4[4];
  FourMomentum_AtProduction(locIndex, p4);
  const double u[3] = {p4[0] / p4[3], p4[1] / p4[3], p4[2] / p4[3]};  // dE/dp
  if (particle.missing_xi >= 0) {
    const int col = dNumEta + particle.missing_xi;
    for (int r = 0; r < locNumRows; r++) {
      const double* c = &locCoefficients[4 * r];
      for (int k = 0; k < 3; k++)
        locRows[r * m + col + k] += c[k] + c[3] * u[k];
    }
    return;
  }
  if (particle.shower) {
    // p = E u, u = (s - v) / L: dp_i/dE = u_i, dp_i/ds_j = E (delta_ij - u_i u_j) / L = -dp_i/dv_j;
    // E4 = E (massless), so dE4/dE = 1 and E4 does not depend on s or v.
    const ShowerDirection direction = Shower_Direction(particle);
    const int v = dNumEta + dFitVertices[particle.vertex].xi;
    for (int r = 0; r < locNumRows; r++) {
      const double* c = &locCoefficients[4 * r];
      double* row = &locRows[r * m];
      double cu = 0.0;
      for (int k = 0; k < 3; k++)
        cu += c[k] * direction.u[k];
      row[particle.eta] += cu + c[3];
      for (int j = 0; j < 3; j++) {
        const double d = direction.energy * (c[j] - cu * direction.u[j]) / direction.length;
        row[particle.eta + 3 + j] += d;
        row[v + j] -= d;
      }
    }
    return;
  }
  const bool shifted = a != 0.0 && particle.vertex >= 0;
  for (int r = 0; r < locNumRows; r++) {
    const double* c = &locCoefficients[4 * r];
    double* row = &locRows[r * m];
    // dP4/dp' through p' = p + a (-d_y, d_x, 0), E = sqrt(p'^2 + m^2).
    const double dpx = c[0] + c[3] * u[0];
    const double dpy = c[1] + c[3] * u[1];
    if (particle.eta >= 0) {
      row[particle.eta + 0] += dpx;
      row[particle.eta + 1] += dpy;
      row[particle.eta + 2] += c[2] + c[3] * u[2];
      if (shifted) {
        row[particle.eta + 3] -= a * dpy;
        row[particle.eta + 4] += a * dpx;
      }
    }
    if (shifted) {
      const int v = dNumEta + dFitVertices[particle.vertex].xi;
      row[v + 0] += a * dpy;
      row[v + 1] -= a * dpx;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Constraints f(eta, xi) and their derivatives F = (df/deta, df/dxi)

void DKinFitter::Evaluate_Constraints() {
  dF.Zero();
  const int m = dNumCols;
  int row = 0;
  // Four-momentum:  f = sum_initial P4 - sum_final P4 = 0  (GeV; rows px, py, pz, E).
  static const double kPlus[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const double kMinus[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1};
  for (const DKinFitConstraint_P4* constraint : dP4Constraints) {
    double sum[4] = {};
    for (int side = 0; side < 2; side++) {
      const double sign = side == 0 ? 1.0 : -1.0;
      const auto& list =
          side == 0 ? constraint->Get_InitialParticles() : constraint->Get_FinalParticles();
      for (const DKinFitParticle* input : list) {
        const int i = Register_Particle(input);
        double p4[4];
        FourMomentum_AtProduction(i, p4);
        for (int k = 0; k < 4; k++)
          sum[k] += sign * p4[k];
        Add_P4Derivatives_AtProduction(i, side == 0 ? kPlus : kMinus, 4, dF.data() + row * m);
      }
    }
    std::copy(sum, sum + 4, &dFValues[row]);
    row += 4;
  }
  // Mass:  f = E^2 - |p|^2 - m^2 = 0  (GeV^2), P4 the sum that defines the decaying particle.
  for (const DKinFitConstraint_Mass* constraint : dMassConstraints) {
    const int i = Register_Particle(constraint->Get_DecayingParticle());
    double p4[4];
    FourMomentum_AtDefinition(i, p4);
    const double mass = constraint->Get_DecayingParticle()->Get_Mass();
    dFValues[row] = p4[3] * p4[3] - p4[0] * p4[0] - p4[1] * p4[1] - p4[2] * p4[2] - mass * mass;
    const double coefficients[4] = {-2.0 * p4[0], -2.0 * p4[1], -2.0 * p4[2], 2.0 * p4[3]};
    Add_P4Derivatives_AtDefinition(i, coefficients, 1, dF.data() + row * m);
    row++;
  }
  for (size_t w = 0; w < dFitVertices.size(); w++) {
    for (size_t i = 0; i < dFitParticles.size(); i++) {
      if (dFitParticles[i].constrained_at == static_cast<int>(w)) {
        Evaluate_VertexRows(static_cast<int>(w), static_cast<int>(i), row);
      }
    }
  }
}

// The trajectory of particle i, from its point x (a track's measured point, a decaying particle's
// defining vertex) with momentum p, passes through the vertex v (DKinFitTrajectory.h); with a
// common time, the time at v is the particle's time plus its flight:  t_v - t - tau = 0  (ns).
void DKinFitter::Evaluate_VertexRows(int locVertex, int locParticleIndex, int& locRow) {
  const FitParticle& particle = dFitParticles[locParticleIndex];
  const bool decaying = particle.input->Get_KinFitParticleType() == d_DecayingParticle;
  const int m = dNumCols;
  double p[4], x[3], v[3], d[3];
  Momentum(locParticleIndex, p);
  Position(locParticleIndex, x);
  VertexPosition(locVertex, v);
  for (int k = 0; k < 3; k++)
    d[k] = v[k] - x[k];
  const int vertex_col = dNumEta + dFitVertices[locVertex].xi;
  const int x_col = decaying ? dNumEta + dFitVertices[particle.defined_at].xi : particle.eta + 3;

  const DKinFitTrajectory::VertexRows rows =
      DKinFitTrajectory::Calc_VertexRows(particle.a, particle.straight_axis, p, d);
  double coefficients[12] = {};
  for (int q = 0; q < 2; q++) {
    double* F = dF.data() + (locRow + q) * m;
    dFValues[locRow + q] = rows.g[q];
    for (int k = 0; k < 3; k++) {
      F[vertex_col + k] += rows.dg_dd[q][k];
      F[x_col + k] -= rows.dg_dd[q][k];
      if (!decaying) F[particle.eta + k] += rows.dg_dp[q][k];
      coefficients[4 * q + k] = rows.dg_dp[q][k];
    }
  }
  if (decaying)
    Add_P4Derivatives_AtDefinition(locParticleIndex, coefficients, 2, dF.data() + locRow * m);
  locRow += 2;
  if (!particle.constrains_time) return;

  const DKinFitTrajectory::FlightTime flight = DKinFitTrajectory::Calc_FlightTime(
      particle.a, particle.input->Get_Mass(), p, d, kSpeedOfLight);
  double* F = dF.data() + locRow * m;
  dFValues[locRow] = VertexTime(locVertex) - Time(locParticleIndex) - flight.tau;
  F[dNumEta + dFitVertices[locVertex].time_xi] += 1.0;
  const int t_col =
      decaying ? dNumEta + dFitVertices[particle.defined_at].time_xi : particle.eta + 6;
  F[t_col] -= 1.0;
  double time_coefficients[4] = {};
  for (int k = 0; k < 3; k++) {
    F[vertex_col + k] -= flight.dtau_dd[k];
    F[x_col + k] += flight.dtau_dd[k];
    if (!decaying) F[particle.eta + k] -= flight.dtau_dp[k];
    time_coefficients[k] = -flight.dtau_dp[k];
  }
  if (decaying) Add_P4Derivatives_AtDefinition(locParticleIndex, time_coefficients, 1, F);
  locRow++;
}

// ---------------------------------------------------------------------------------------------
// Solver
//
// Linearised about the current point (eta_A, xi_A), with y the measured values and V their
// covariance (block diagonal, 7x7 per measured particle, possibly singular):
//   r  = f(eta_A, xi_A) + F_eta (y - eta_A)
//   S  = F_eta V F_eta^T                      (c x c; V itself is never inverted)
//   M  = ((S, F_xi), (F_xi^T, 0)),  M^-1 = ((W, Q U), (U Q^T, -U))
//   lambda = W r,   dxi = -(Q U)^T r
//   eta = y - V F_eta^T lambda,   xi = xi_A + dxi,   chi^2 = lambda^T F_eta V F_eta^T lambda
// Where S is invertible: Q = S^-1 F_xi, U = (F_xi^T S^-1 F_xi)^-1 (the covariance of the
// unknowns), W = S^-1 - Q U Q^T, so lambda = S^-1 (r + F_xi dxi) and dxi = -U F_xi^T S^-1 r.

void DKinFitter::Compute_Projections() {
  const int c = dNumF, n = dNumEta, u = dNumXi, m = dNumCols;
  // B = F_eta V, block by block.
  dB.Zero();
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    const int e = particle.eta;
    for (int r = 0; r < c; r++) {
      const double* F = dF.data() + r * m + e;
      double* B = dB.data() + r * n + e;
      for (int l = 0; l < 7; l++) {
        if (F[l] == 0.0) continue;
        for (int k = 0; k < 7; k++)
          B[k] += F[l] * particle.V(l, k);
      }
    }
  }
  // S = B F_eta^T.
  for (int r = 0; r < c; r++) {
    for (int s = r; s < c; s++) {
      double sum = 0.0;
      const double* B = dB.data() + r * n;
      const double* F = dF.data() + s * m;
      for (int col = 0; col < n; col++)
        sum += B[col] * F[col];
      dS[r * c + s] = sum;
      dS[s * c + r] = sum;
    }
  }
  // The bordered matrix M = ((S, F_xi), (F_xi^T, 0)), inverted at unit scale. Its inverse holds
  //   ((W, Q U), (U Q^T, -U)),  W = S^-1 - Q U Q^T,  Q = S^-1 F_xi,  U = (F_xi^T S^-1 F_xi)^-1,
  // and exists whenever the fit is well posed, also where S itself is singular (more constraint
  // equations than measured degrees of freedom, which the unknowns take up).
  const int k = c + u;
  dScale.resize(k);
  for (int r = 0; r < c; r++) {
    if (!(dS[r * c + r] > 0.0)) {
      dProjectionsFailed = "a constraint has no variance";
      return;
    }
    dScale[r] = 1.0 / std::sqrt(dS[r * c + r]);
  }
  for (int j = 0; j < u; j++) {
    double norm = 0.0;
    for (int r = 0; r < c; r++)
      norm += std::pow(dF[r * m + n + j] * dScale[r], 2);
    if (!(norm > 0.0)) {
      dProjectionsFailed = "the unknowns are not determined";
      return;
    }
    dScale[c + j] = 1.0 / std::sqrt(norm);
  }
  dBordered.Size(k, k);
  for (int r = 0; r < c; r++) {
    for (int s2 = 0; s2 < c; s2++)
      dBordered[r * k + s2] = dS[r * c + s2] * dScale[r] * dScale[s2];
    for (int j = 0; j < u; j++) {
      const double value = dF[r * m + n + j] * dScale[r] * dScale[c + j];
      dBordered[r * k + c + j] = value;
      dBordered[(c + j) * k + r] = value;
    }
  }
  dTemp.resize(static_cast<size_t>(k) * k);
  // Pivots below 1e-12 count as singular: the bordered matrix is taken at unit scale.
  if (!InvertWithPivoting(dBordered.data(), dTemp.data(), k, 1e-12)) {
    dProjectionsFailed = "the constraints do not fix the fit (singular bordered matrix)";
    return;
  }
  for (int r = 0; r < c; r++) {
    for (int s2 = 0; s2 < c; s2++)
      dW[r * c + s2] = dBordered[r * k + s2] * dScale[r] * dScale[s2];
    for (int j = 0; j < u; j++)
      dQU[r * u + j] = dBordered[r * k + c + j] * dScale[r] * dScale[c + j];
  }
  for (int i = 0; i < u; i++) {
    for (int j = 0; j < u; j++) {
      dU[i * u + j] = -dBordered[(c + i) * k + c + j] * dScale[c + i] * dScale[c + j];
    }
  }
  dProjectionsFailed = nullptr;
}

// Each step goes from the current point towards the solution of the linearised problem, as far
// as the exact penalty  phi = chi^2 + mu sum_r |f_r| / sigma_r  (mu above the largest 2 |lambda_r|
// sigma_r) decreases: the full step where the constraints are nearly linear, a fraction of it
// where they curve strongly and the full step would overshoot and cycle.
double DKinFitter::Set_Point(double locStep) {
  const int n = dNumEta, u = dNumXi;
  for (int col = 0; col < n; col++) {
    dWeights[col] = dWeightsStart[col] + locStep * (dWeightsTarget[col] - dWeightsStart[col]);
  }
  double chisq = 0.0;
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    const double* w = &dWeights[particle.eta];
    for (int k = 0; k < 7; k++) {
      double Vw = 0.0;
      for (int l = 0; l < 7; l++)
        Vw += particle.V(k, l) * w[l];
      dEta[particle.eta + k] = dY[particle.eta + k] - Vw;
      chisq += w[k] * Vw;
    }
  }
  for (int j = 0; j < u; j++)
    dXi[j] = dXiStart[j] + locStep * dDeltaXi[j];
  return chisq;
}

double DKinFitter::Penalty(double locChiSq, double locWeight) const {
  double sum = 0.0;
  for (int r = 0; r < dNumF; r++)
    sum += std::fabs(dFValues[r]) / std::sqrt(dS[r * dNumF + r]);
  return locChiSq + locWeight * sum;
}

bool DKinFitter::Iterate() {
  const int c = dNumF, n = dNumEta, u = dNumXi, m = dNumCols;
  double previous_chisq = std::numeric_limits<double>::infinity();
  double penalty_weight = 0.0;
  dChiSq = 0.0;
  std::fill(dWeights.begin(), dWeights.end(), 0.0);
  Evaluate_Constraints();
  for (unsigned int iteration = 0; iteration <= kMaxNumIterations; iteration++) {
    for (int r = 0; r < c; r++) {
      if (!std::isfinite(dFValues[r])) return Fail("a constraint is not a number");
    }
    if (iteration > 0) {
      bool holds = std::fabs(dChiSq - previous_chisq) < kChiSqTolerance;
      for (int r = 0; r < c && holds; r++) {
        holds = std::fabs(dFValues[r]) <= kConstraintTolerance * std::sqrt(dS[r * c + r]);
      }
      if (holds) {
        dNumIterations = iteration;
        return true;
      }
      if (iteration == kMaxNumIterations) break;
    }
    Compute_Projections();
    if (dProjectionsFailed != nullptr) return Fail(dProjectionsFailed);

    for (int r = 0; r < c; r++) {
      double sum = dFValues[r];
      const double* F = dF.data() + r * m;
      for (int col = 0; col < n; col++)
        sum += F[col] * (dY[col] - dEta[col]);
      dR[r] = sum;
    }
    // lambda = W r,  dxi = -(Q U)^T r.
    for (int j = 0; j < u; j++) {
      double sum = 0.0;
      for (int r = 0; r < c; r++)
        sum -= dQU[r * u + j] * dR[r];
      dDeltaXi[j] = sum;
    }
    for (int r = 0; r < c; r++) {
      double lambda = 0.0;
      for (int s = 0; s < c; s++)
        lambda += dW[r * c + s] * dR[s];
      dLambda[r] = lambda;
      penalty_weight = std::max(penalty_weight, 3.0 * std::fabs(lambda) * std::sqrt(dS[r * c + r]));
    }
    // The solution of the linearised problem: eta = y - V w, w = F_eta^T lambda; chi^2 = w^T V w.
    for (int col = 0; col < n; col++) {
      double sum = 0.0;
      for (int r = 0; r < c; r++)
        sum += dF[r * m + col] * dLambda[r];
      dWeightsTarget[col] = sum;
    }
    dWeightsStart = dWeights;
    dXiStart = dXi;
    const double start_penalty = Penalty(dChiSq, penalty_weight);
    double step = 1.0;
    double chisq = Set_Point(step);
    Evaluate_Constraints();
    for (int halving = 0; halving < kMaxNumHalvings; halving++) {
      const double penalty = Penalty(chisq, penalty_weight);
      if (std::isfinite(penalty) && penalty <= start_penalty * (1.0 + 1e-12) + 1e-12) break;
      step *= 0.5;
      chisq = Set_Point(step);
      Evaluate_Constraints();
    }
    if (!std::isfinite(chisq)) return Fail("the chi-square is not a number");
    previous_chisq = dChiSq;
    dChiSq = chisq;
    if (dDebugLevel > 10) {
      std::cout << "DKinFitter: iteration " << iteration << " chi^2 " << chisq << " step " << step
                << std::endl;
    }
  }
  return Fail("the fit did not converge");
}

// At the solution, with W, Q U and U the blocks of M^-1:
//   cov(eta)     = V - B^T W B                (B = F_eta V)
//   cov(eta, xi) = -B^T Q U
//   cov(xi)      = U
bool DKinFitter::Compute_Covariances() {
  Compute_Projections();
  if (dProjectionsFailed != nullptr) return Fail(dProjectionsFailed);
  const int c = dNumF, n = dNumEta, u = dNumXi, m = dNumCols;
  // T = W B.
  std::vector<double>& T = dTemp;
  T.assign(static_cast<size_t>(c) * (n + u), 0.0);
  for (int r = 0; r < c; r++) {
    for (int col = 0; col < n; col++) {
      double sum = 0.0;
      for (int s = 0; s < c; s++)
        sum += dW[r * c + s] * dB[s * n + col];
      T[r * n + col] = sum;
    }
  }
  const double* QU = dQU.data();
  if (dCovariance.GetNrows() != m) dCovariance.ResizeTo(m, m);
  double* C = dCovariance.GetMatrixArray();
  for (int a = 0; a < n; a++) {
    for (int b = a; b < n; b++) {
      double sum = 0.0;
      for (int r = 0; r < c; r++)
        sum += dB[r * n + a] * T[r * n + b];
      C[a * m + b] = -sum;
    }
  }
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    for (int k = 0; k < 7; k++) {
      for (int l = k; l < 7; l++)
        C[(particle.eta + k) * m + particle.eta + l] += particle.V(k, l);
    }
  }
  for (int a = 0; a < n; a++) {
    for (int j = 0; j < u; j++) {
      double sum = 0.0;
      for (int r = 0; r < c; r++)
        sum += dB[r * n + a] * QU[r * u + j];
      C[a * m + n + j] = -sum;
    }
  }
  for (int i = 0; i < u; i++) {
    for (int j = i; j < u; j++)
      C[(n + i) * m + n + j] = dU[i * u + j];
  }
  for (int a = 0; a < m; a++) {
    for (int b = a + 1; b < m; b++)
      C[b * m + a] = C[a * m + b];
  }
  // A fitted variance is neither negative nor above the measured one; rounding aside, a fit that
  // breaks this is too ill-conditioned to trust.
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    for (int k = 0; k < 7; k++) {
      const double measured = particle.V(k, k);
      const double fitted = C[(particle.eta + k) * m + particle.eta + k];
      if (fitted < -kVarianceRounding * measured || fitted > (1.0 + kVarianceRounding) * measured) {
        return Fail(kIllConditioned);
      }
    }
  }
  for (int j = 0; j < u; j++) {
    if (!(dU[j * u + j] > 0.0)) return Fail(kIllConditioned);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Outputs

void DKinFitter::Make_Outputs() {
  // Vertex-only constraints: the mean time of their tracks carried to the vertex.
  for (size_t w = 0; w < dFitVertices.size(); w++) {
    FitVertex& vertex = dFitVertices[w];
    double v[3];
    VertexPosition(static_cast<int>(w), v);
    vertex.constraint->dCommonVertex.SetXYZ(v[0], v[1], v[2]);
    if (vertex.time_xi >= 0) {
      vertex.constraint->dCommonTime = dXi[vertex.time_xi];
      continue;
    }
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < dFitParticles.size(); i++) {
      const FitParticle& particle = dFitParticles[i];
      if (particle.constrained_at != static_cast<int>(w) || particle.eta < 0) continue;
      double p[3], x[3], d[3];
      Momentum(static_cast<int>(i), p);
      Position(static_cast<int>(i), x);
      for (int k = 0; k < 3; k++)
        d[k] = v[k] - x[k];
      sum += Time(static_cast<int>(i)) +
             DKinFitTrajectory::Calc_FlightTime(particle.a, particle.input->Get_Mass(), p, d,
                                                kSpeedOfLight)
                 .tau;
      count++;
    }
    vertex.constraint->dCommonTime = count > 0 ? sum / count : kNaN;
  }
  for (size_t i = 0; i < dFitParticles.size(); i++)
    Fill_Output(static_cast<int>(i));

  // Pulls: (eta - y) / sqrt(V_kk - cov(eta)_kk), for the quantities the fit moved.
  const double* C = dCovariance.GetMatrixArray();
  const int m = dNumCols;
  for (const FitParticle& particle : dFitParticles) {
    if (particle.eta < 0) continue;
    PullRecord record;
    record.output = particle.output;
    for (int k = 0; k < 7; k++) {
      const double measured = particle.V(k, k);
      const double difference = measured - C[(particle.eta + k) * m + particle.eta + k];
      if (!(measured > 0.0) || !(difference > kMovedFraction * measured)) continue;
      const int type = particle.shower && k == 0 ? d_EPull : d_PxPull + k;
      record.values[type] = (dEta[particle.eta + k] - dY[particle.eta + k]) / std::sqrt(difference);
      record.present |= 1u << type;
    }
    if (record.present != 0) dPullRecords.push_back(record);
  }
  dVEta = Get_MatrixDSymResource(dNumEta);
  for (int a = 0; a < dNumEta; a++) {
    for (int b = 0; b < dNumEta; b++)
      (*dVEta)(a, b) = C[a * m + b];
  }
  if (dNumXi > 0) {
    dVXi = Get_MatrixDSymResource(dNumXi);
    for (int i = 0; i < dNumXi; i++) {
      for (int j = 0; j < dNumXi; j++)
        (*dVXi)(i, j) = dU[i * dNumXi + j];
    }
  }
}

// The output's (p, x, t) as functions of (eta, xi), with Jacobian J (7 x m); its covariance is
// J C J^T and its covariance with its common vertex J C[:, vertex].
void DKinFitter::Fill_Output(int locIndex) {
  FitParticle& particle = dFitParticles[locIndex];
  const DKinFitParticleType type = particle.input->Get_KinFitParticleType();
  DKinFitParticle* output = Get_ParticleResource();
  particle.output = output;
  Start_Output(particle, output);

  const int at = type == d_DecayingParticle                                ? particle.defined_at
                 : (particle.moved_to_vertex || type == d_MissingParticle) ? particle.vertex
                                                                           : -1;
  const int common = particle.constrained_at >= 0 ? particle.constrained_at : particle.vertex;
  const bool has_common = common >= 0 && type != d_TargetParticle && type != d_MissingParticle;
  if (particle.eta >= 0 && at < 0) {
    // Measured and left at its point: its quantities are its own block of (eta, xi), J = 1.
    Fill_MeasuredOutput(particle, output);
    const double* C = dCovariance.GetMatrixArray();
    if (has_common) Fill_CovarianceWithVertex(&C[particle.eta * dNumCols], common, output);
    return;
  }

  double p[4];
  Fill_PropagatedOutput(locIndex, at, p, output);
  Fill_PropagatedCovariance(particle, output);
  if (has_common) Fill_CovarianceWithVertex(dTemp.data(), common, output);
  if (type == d_DecayingParticle && particle.constrained_at >= 0)
    Fill_FlightLength(locIndex, p, output);
}

void DKinFitter::Start_Output(const FitParticle& locParticle, DKinFitParticle* locOutput) const {
  const DKinFitParticle* input = locParticle.input;
  locOutput->dKinFitParticleType = input->Get_KinFitParticleType();
  locOutput->dPID = input->dPID;
  locOutput->dCharge = input->dCharge;
  locOutput->dMass = input->dMass;
  locOutput->dDecayingAtProductionFlag = input->dDecayingAtProductionFlag;
  locOutput->dFromInitialState = input->dFromInitialState;
  locOutput->dFromFinalState = input->dFromFinalState;
  locOutput->dNumVertexFits =
      (locParticle.vertex >= 0 ? 1 : 0) + (locParticle.decay_vertex >= 0 ? 1 : 0);
  locOutput->dBendingPerLength = locParticle.a;
}

void DKinFitter::Fill_MeasuredOutput(const FitParticle& locParticle, DKinFitParticle* locOutput) {
  const int e = locParticle.eta;
  const int m = dNumCols;
  const double* C = dCovariance.GetMatrixArray();
  locOutput->dMomentum.SetXYZ(dEta[e], dEta[e + 1], dEta[e + 2]);
  locOutput->dEnergy = Energy(&dEta[e], locParticle.input->Get_Mass());
  locOutput->dSpacetimeVertex3.SetXYZ(dEta[e + 3], dEta[e + 4], dEta[e + 5]);
  locOutput->dTime = dEta[e + 6];
  TMatrixDSym* covariance = Get_MatrixDSymResource(7);
  double* cov = covariance->GetMatrixArray();
  for (int k = 0; k < 7; k++)
    std::copy(&C[(e + k) * m + e], &C[(e + k) * m + e] + 7, &cov[7 * k]);
  locOutput->dCovarianceMatrix = covariance;
}

// J (7 x m, in dJacobian) of the output's (p, x, t): a decaying particle's four-momentum at its
// definition, or the particle's own measured or unknown momentum; at a vertex, the vertex's
// position and, with a fitted time, its time.
void DKinFitter::Fill_PropagatedOutput(int locIndex, int locVertex, double* locP4,
                                       DKinFitParticle* locOutput) {
  const FitParticle& particle = dFitParticles[locIndex];
  const DKinFitParticleType type = particle.input->Get_KinFitParticleType();
  const int m = dNumCols;
  std::vector<double>& J = dJacobian;
  J.assign(static_cast<size_t>(7) * m, 0.0);
  double* p = locP4;
  double x[3];
  double t = Time(locIndex);
  Position(locIndex, x);
  if (type == d_DecayingParticle) {
    FourMomentum_AtDefinition(locIndex, p);
    static const double kUnit[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    Add_P4Derivatives_AtDefinition(locIndex, kUnit, 3, J.data());
  } else if (particle.shower) {
    Momentum(locIndex, p);
    p[3] = Energy(p, 0.0);
    const ShowerDirection direction = Shower_Direction(particle);
    const int v = dNumEta + dFitVertices[particle.vertex].xi;
    for (int k = 0; k < 3; k++) {
      J[k * m + particle.eta] = direction.u[k];
      for (int j = 0; j < 3; j++) {
        const double d = direction.energy *
                         ((k == j ? 1.0 : 0.0) - direction.u[k] * direction.u[j]) /
                         direction.length;
        J[k * m + particle.eta + 3 + j] = d;
        J[k * m + v + j] = -d;
      }
      // t = t_s - L / c.
      J[6 * m + particle.eta + 3 + k] = -direction.u[k] / kSpeedOfLight;
      J[6 * m + v + k] = direction.u[k] / kSpeedOfLight;
    }
    J[6 * m + particle.eta + 6] = 1.0;
  } else {
    Momentum(locIndex, p);
    p[3] = Energy(p, particle.input->Get_Mass());
    for (int k = 0; k < 3; k++) {
      if (particle.eta >= 0) J[k * m + particle.eta + k] = 1.0;
      if (particle.missing_xi >= 0) J[k * m + dNumEta + particle.missing_xi + k] = 1.0;
    }
    for (int k = 3; k < 7 && particle.eta >= 0; k++)
      J[k * m + particle.eta + k] = 1.0;
  }
  if (locVertex >= 0) {
    const FitVertex& vertex = dFitVertices[locVertex];
    VertexPosition(locVertex, x);
    for (int k = 0; k < 3; k++) {
      std::fill(&J[(3 + k) * m], &J[(3 + k) * m] + m, 0.0);
      J[(3 + k) * m + dNumEta + vertex.xi + k] = 1.0;
    }
    if (vertex.time_xi >= 0) {
      t = dXi[vertex.time_xi];
      std::fill(&J[6 * m], &J[6 * m] + m, 0.0);
      J[6 * m + dNumEta + vertex.time_xi] = 1.0;
    } else if (type != d_BeamParticle && type != d_DetectedParticle) {
      t = vertex.constraint->Get_CommonTime();
    }
  }
  locOutput->dMomentum.SetXYZ(p[0], p[1], p[2]);
  locOutput->dEnergy = p[3];
  locOutput->dSpacetimeVertex3.SetXYZ(x[0], x[1], x[2]);
  locOutput->dTime = t;
}

// JC = J C (in dTemp) and J C J^T over the non-zero elements of J; without any, the input's own
// covariance.
void DKinFitter::Fill_PropagatedCovariance(const FitParticle& locParticle,
                                           DKinFitParticle* locOutput) {
  const int m = dNumCols;
  const double* C = dCovariance.GetMatrixArray();
  const std::vector<double>& J = dJacobian;
  std::vector<double>& JC = dTemp;
  JC.assign(static_cast<size_t>(7) * m, 0.0);
  dNonZero.resize(static_cast<size_t>(7) * m);
  int count[7] = {};
  bool any = false;
  for (int k = 0; k < 7; k++) {
    for (int a = 0; a < m; a++) {
      const double j = J[k * m + a];
      if (j == 0.0) continue;
      any = true;
      dNonZero[k * m + count[k]++] = a;
      const double* row = &C[a * m];
      double* out = &JC[k * m];
      for (int b = 0; b < m; b++)
        out[b] += j * row[b];
    }
  }
  if (!any) {
    locOutput->dCovarianceMatrix = locParticle.input->dCovarianceMatrix;
    return;
  }
  TMatrixDSym* covariance = Get_MatrixDSymResource(7);
  double* cov = covariance->GetMatrixArray();
  for (int k = 0; k < 7; k++) {
    for (int l = k; l < 7; l++) {
      double sum = 0.0;
      for (int i = 0; i < count[l]; i++) {
        const int b = dNonZero[l * m + i];
        sum += JC[k * m + b] * J[l * m + b];
      }
      cov[7 * k + l] = sum;
      cov[7 * l + k] = sum;
    }
  }
  locOutput->dCovarianceMatrix = covariance;
}

// Row k of `locRows` (stride m) is the covariance of the output's quantity k with (eta, xi).
void DKinFitter::Fill_CovarianceWithVertex(const double* locRows, int locVertex,
                                           DKinFitParticle* locOutput) const {
  const FitVertex& vertex = dFitVertices[locVertex];
  locOutput->dCommonVertexConstraint = vertex.constraint;
  for (int k = 0; k < 7; k++) {
    const double* row = &locRows[k * dNumCols + dNumEta];
    for (int l = 0; l < 3; l++)
      locOutput->dCovarianceWithCommonVertex[4 * k + l] = row[vertex.xi + l];
    locOutput->dCovarianceWithCommonVertex[4 * k + 3] =
        vertex.time_xi >= 0 ? row[vertex.time_xi] : 0.0;
  }
}

// Flight of a decaying particle between its two vertices, production to decay, with the
// variance g C g^T of its gradient g over (eta, xi).
void DKinFitter::Fill_FlightLength(int locIndex, const double* locP4, DKinFitParticle* locOutput) {
  const FitParticle& particle = dFitParticles[locIndex];
  const int m = dNumCols;
  const double* C = dCovariance.GetMatrixArray();
  double from[3], to[3], d[3];
  VertexPosition(particle.defined_at, from);
  VertexPosition(particle.constrained_at, to);
  for (int k = 0; k < 3; k++)
    d[k] = to[k] - from[k];
  const DKinFitTrajectory::ArcLength arc = DKinFitTrajectory::Calc_ArcLength(particle.a, locP4, d);
  std::vector<double>& gradient = dJacobian;  // J is no longer needed
  std::fill(gradient.begin(), gradient.begin() + m, 0.0);
  const double coefficients[4] = {arc.ds_dp[0], arc.ds_dp[1], arc.ds_dp[2], 0.0};
  Add_P4Derivatives_AtDefinition(locIndex, coefficients, 1, gradient.data());
  for (int k = 0; k < 3; k++) {
    gradient[dNumEta + dFitVertices[particle.constrained_at].xi + k] += arc.ds_dd[k];
    gradient[dNumEta + dFitVertices[particle.defined_at].xi + k] -= arc.ds_dd[k];
  }
  double variance = 0.0;
  for (int a = 0; a < m; a++) {
    if (gradient[a] == 0.0) continue;
    for (int b = 0; b < m; b++)
      variance += gradient[a] * C[a * m + b] * gradient[b];
  }
  locOutput->dPathLength = particle.input->dDecayingAtProductionFlag ? arc.s : -arc.s;
  locOutput->dPathLengthUncertainty = std::sqrt(std::max(variance, 0.0));
}

void DKinFitter::Clear_Results() {
  dChiSq = 0.0;
  dNDF = 0;
  dConfidenceLevel = 0.0;
  dNumConstraintEquations = 0;
  dNumUnknowns = 0;
  dNumIterations = 0;
  dFailureReason.clear();
  dVXi = nullptr;
  dVEta = nullptr;
  dPullRecords.clear();
}

bool DKinFitter::Fit_Reaction() {
  Clear_Results();
  if (!Prepare_Fit()) return false;
  const int c = dNumF, n = dNumEta, u = dNumXi, m = dNumCols;
  dNumConstraintEquations = c;
  dNumUnknowns = u;
  // Work matrices for the whole fit.
  dF.Size(c, m);
  dFValues.assign(c, 0.0);
  dR.assign(c, 0.0);
  dB.Size(c, n);
  dS.Size(c, c);
  dW.Size(c, c);
  dQU.Size(c, u);
  dU.Size(u, u);
  dLambda.assign(c, 0.0);
  dDeltaXi.assign(u, 0.0);
  dWeights.assign(n, 0.0);
  dWeightsTarget.assign(n, 0.0);
  dTemp.reserve(static_cast<size_t>(c + 7) * (m + 1) + static_cast<size_t>(c) * c + m * m);
  dJacobian.reserve(static_cast<size_t>(7) * m);
  Set_InitialUnknowns();
  if (!Iterate()) return false;
  if (!Compute_Covariances()) return false;
  Make_Outputs();
  dNDF = static_cast<unsigned int>(c - u);
  dConfidenceLevel = dNDF > 0 ? TMath::Prob(dChiSq, static_cast<int>(dNDF)) : 1.0;
  if (dDebugLevel > 0) {
    std::cout << "DKinFitter: converged after " << dNumIterations << " iterations, chi^2 " << dChiSq
              << ", ndf " << dNDF << std::endl;
  }
  return true;
}
