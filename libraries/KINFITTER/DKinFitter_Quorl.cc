#include <KINFITTER/DKinFitTrajectory.h>
#include <KINFITTER/DKinFitter_Quorl.h>

#include <cmath>

namespace {

/// Quantities q = (p, x, t, v, t_v) of a particle and its common vertex.
constexpr int kQ = 11;

/// Covariance of q: the particle's own (7 x 7), its covariance with the vertex (7 x 4, row by
/// row) and the vertex's block of VXi from `index` (3 x 3, or 4 x 4 with time).
void Fill_QCovariance(const TMatrixDSym& covariance, const double* cross, const TMatrixDSym& VXi,
                      int index, bool spacetime, double (&C)[kQ][kQ]) {
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      C[i][j] = covariance(i, j);
    for (int l = 0; l < 4; l++) {
      C[i][7 + l] = cross[4 * i + l];
      C[7 + l][i] = cross[4 * i + l];
    }
  }
  for (int l = 0; l < (spacetime ? 4 : 3); l++) {
    for (int k = 0; k < (spacetime ? 4 : 3); k++)
      C[7 + l][7 + k] = VXi(index + l, index + k);
  }
}

/// Jacobian of (p', x', t') at the vertex over q: p' = (px - a dy, py + a dx, pz) with d = v - x,
/// x' = v, and t' the vertex's time or t + tau(p, d).
void Fill_PropagationJacobian(double a, bool spacetime, const DKinFitTrajectory::FlightTime& flight,
                              double (&J)[7][kQ]) {
  J[0][0] = 1.0;
  J[0][4] = a;
  J[0][8] = -a;
  J[1][1] = 1.0;
  J[1][3] = -a;
  J[1][7] = a;
  J[2][2] = 1.0;
  for (int k = 0; k < 3; k++)
    J[3 + k][7 + k] = 1.0;
  if (spacetime) {
    J[6][10] = 1.0;
    return;
  }
  J[6][6] = 1.0;
  for (int k = 0; k < 3; k++) {
    J[6][k] = flight.dtau_dp[k];
    J[6][3 + k] = -flight.dtau_dd[k];
    J[6][7 + k] = flight.dtau_dd[k];
  }
}

/// J C J^T over the non-zero elements of J.
void Fill_Sandwich(const double (&J)[7][kQ], const double (&C)[kQ][kQ], TMatrixDSym& out) {
  for (int i = 0; i < 7; i++) {
    for (int j = i; j < 7; j++) {
      double sum = 0.0;
      for (int a1 = 0; a1 < kQ; a1++) {
        if (J[i][a1] == 0.0) continue;
        for (int b1 = 0; b1 < kQ; b1++)
          sum += J[i][a1] * C[a1][b1] * J[j][b1];
      }
      out(i, j) = sum;
      out(j, i) = sum;
    }
  }
}

/// g C g^T.
double QuadraticForm(const double (&g)[kQ], const double (&C)[kQ][kQ]) {
  double sum = 0.0;
  for (int a1 = 0; a1 < kQ; a1++) {
    for (int b1 = 0; b1 < kQ; b1++)
      sum += g[a1] * C[a1][b1] * g[b1];
  }
  return sum;
}

}  // namespace

double DKinFitter_Quorl::Get_BFieldZ(double locX, double locY, double locZ) const {
  double Bx = 0.0, By = 0.0, Bz = 0.0;
  if (dFieldFunction != nullptr) dFieldFunction(dBField, locX, locY, locZ, Bx, By, Bz);
  return Bz;
}

void DKinFitter_Quorl::Reset_NewEvent() {
  DKinFitter::Reset_NewEvent();
  dParticleMapping_InputToSource.clear();
}

void DKinFitter_Quorl::Reset_NewFit() {
  DKinFitter::Reset_NewFit();
  dParticleMapping_OutputToSource.clear();
}

const DKinFitParticle* DKinFitter_Quorl::Make_FromKinematicData(
    const DKinematicData* locKinematicData, bool locBeamFlag) {
  if (locKinematicData == nullptr) return nullptr;
  const Particle_t pid = locKinematicData->PID();
  const int pdg = PDGtype(pid), charge = ParticleCharge(pid);
  const double mass = ParticleMass(pid);
  Shower shower;
  if (!locBeamFlag && pid == Gamma && dShowerFinder && dShowerFinder(locKinematicData, shower)) {
    const DKinFitParticle* photon = DKinFitter::Make_DetectedShower(
        pdg, locKinematicData->position(), locKinematicData->time(), locKinematicData->momentum(),
        &locKinematicData->errorMatrix(), shower.energy, shower.position, shower.time,
        shower.covariance);
    if (photon != nullptr) dParticleMapping_InputToSource.emplace_back(photon, locKinematicData);
    return photon;
  }
  const DKinFitParticle* particle =
      locBeamFlag ? DKinFitter::Make_BeamParticle(
                        pdg, charge, mass, locKinematicData->position(), locKinematicData->time(),
                        locKinematicData->momentum(), &locKinematicData->errorMatrix())
                  : DKinFitter::Make_DetectedParticle(
                        pdg, charge, mass, locKinematicData->position(), locKinematicData->time(),
                        locKinematicData->momentum(), &locKinematicData->errorMatrix());
  if (particle != nullptr) dParticleMapping_InputToSource.emplace_back(particle, locKinematicData);
  return particle;
}

const DKinFitParticle* DKinFitter_Quorl::Make_DetectedParticle(
    const DKinematicData* locKinematicData) {
  return Make_FromKinematicData(locKinematicData, false);
}

const DKinFitParticle* DKinFitter_Quorl::Make_BeamParticle(const DKinematicData* locKinematicData) {
  return Make_FromKinematicData(locKinematicData, true);
}

const DKinFitParticle* DKinFitter_Quorl::Make_TargetParticle(Particle_t locPID) {
  return DKinFitter::Make_TargetParticle(PDGtype(locPID), ParticleCharge(locPID),
                                         ParticleMass(locPID));
}

const DKinFitParticle* DKinFitter_Quorl::Make_MissingParticle(Particle_t locPID) {
  return DKinFitter::Make_MissingParticle(PDGtype(locPID), ParticleCharge(locPID),
                                          ParticleMass(locPID));
}

const DKinFitParticle* DKinFitter_Quorl::Make_DecayingParticle(
    Particle_t locPID, const std::deque<const DKinFitParticle*>& locDecayProducts) {
  return DKinFitter::Make_DecayingParticle(PDGtype(locPID), ParticleCharge(locPID),
                                           ParticleMass(locPID), locDecayProducts);
}

const DKinFitParticle* DKinFitter_Quorl::Make_DecayingParticle_AtProductionVertex(
    Particle_t locPID, const std::deque<const DKinFitParticle*>& locProductionInitialState,
    const std::deque<const DKinFitParticle*>& locProductionOtherFinalState) {
  return DKinFitter::Make_DecayingParticle_AtProductionVertex(
      PDGtype(locPID), ParticleCharge(locPID), ParticleMass(locPID), locProductionInitialState,
      locProductionOtherFinalState);
}

namespace {

const DKinematicData* FindSource(
    const std::vector<std::pair<const DKinFitParticle*, const DKinematicData*>>& locMapping,
    const DKinFitParticle* locParticle) {
  for (const auto& [particle, source] : locMapping) {
    if (particle == locParticle) return source;
  }
  return nullptr;
}

}  // namespace

bool DKinFitter_Quorl::Fit_Reaction() {
  dParticleMapping_OutputToSource.clear();
  if (!DKinFitter::Fit_Reaction()) return false;
  std::deque<const DKinFitParticle*> outputs;
  Get_KinFitParticles(outputs);
  for (const DKinFitParticle* output : outputs) {
    const DKinematicData* source =
        FindSource(dParticleMapping_InputToSource, Get_InputKinFitParticle(output));
    if (source != nullptr) dParticleMapping_OutputToSource.emplace_back(output, source);
  }
  return true;
}

void DKinFitter_Quorl::Get_Pulls(
    std::map<const DKinematicData*, std::map<DKinFitPullType, double>>& locPulls) const {
  locPulls.clear();
  for (const PullRecord& record : Get_PullRecords()) {
    const DKinematicData* source = FindSource(dParticleMapping_OutputToSource, record.output);
    if (source != nullptr) record.Fill(locPulls[source]);
  }
}

const DKinematicData* DKinFitter_Quorl::Get_Source(const DKinFitParticle* locKinFitParticle) const {
  const DKinematicData* source = FindSource(dParticleMapping_OutputToSource, locKinFitParticle);
  return source != nullptr ? source : FindSource(dParticleMapping_InputToSource, locKinFitParticle);
}

bool DKinFitter_Quorl::Propagate_TrackInfoToCommonVertex(DKinematicData* locKinematicData,
                                                         const DKinFitParticle* locKinFitParticle,
                                                         const TMatrixDSym* locVXi) {
  if (locKinematicData == nullptr || locKinFitParticle == nullptr || locVXi == nullptr)
    return false;
  const DKinFitParticleType type = locKinFitParticle->Get_KinFitParticleType();
  if (type == d_TargetParticle || type == d_MissingParticle) return false;
  const unsigned int num_vertex_fits = locKinFitParticle->Get_NumVertexFits();
  if (num_vertex_fits == 0 || (type == d_DecayingParticle && num_vertex_fits != 2)) return false;
  const DKinFitConstraint_Vertex* vertex = locKinFitParticle->Get_CommonVertexConstraint();
  const TMatrixDSym* covariance = locKinFitParticle->Get_CovarianceMatrix();
  if (vertex == nullptr || covariance == nullptr) return false;
  const bool spacetime = vertex->Get_IsSpacetimeConstraint();
  const int index = vertex->Get_VXiIndex();
  if (index < 0 || index + (spacetime ? 4 : 3) > locVXi->GetNrows()) return false;

  const double a = locKinFitParticle->Get_BendingPerLength();
  const double mass = locKinFitParticle->Get_Mass();
  double p[3], x[3], v[3], d[3];
  for (int k = 0; k < 3; k++) {
    p[k] = locKinFitParticle->Get_Momentum()[k];
    x[k] = locKinFitParticle->Get_Position()[k];
    v[k] = vertex->Get_CommonVertex()[k];
    d[k] = v[k] - x[k];
  }
  const DKinFitTrajectory::ArcLength arc = DKinFitTrajectory::Calc_ArcLength(a, p, d);
  const DKinFitTrajectory::FlightTime flight =
      DKinFitTrajectory::Calc_FlightTime(a, mass, p, d, kSpeedOfLight);

  double C[kQ][kQ] = {};
  Fill_QCovariance(*covariance, locKinFitParticle->Get_CovarianceWithCommonVertex(), *locVXi, index,
                   spacetime, C);
  double J[7][kQ] = {};
  Fill_PropagationJacobian(a, spacetime, flight, J);
  const double time =
      spacetime ? vertex->Get_CommonTime() : locKinFitParticle->Get_Time() + flight.tau;
  double s_gradient[kQ] = {};
  for (int k = 0; k < 3; k++) {
    s_gradient[k] = arc.ds_dp[k];
    s_gradient[3 + k] = -arc.ds_dd[k];
    s_gradient[7 + k] = arc.ds_dd[k];
  }

  TMatrixDSym* propagated = Get_MatrixDSymResource(7);
  Fill_Sandwich(J, C, *propagated);
  const double s_variance = QuadraticForm(s_gradient, C);

  // Along the motion: a track from the vertex to its point, a decaying particle from its
  // production to its decay vertex.
  double path = -arc.s;
  double path_error = std::sqrt(std::max(s_variance, 0.0));
  if (type == d_DecayingParticle) {
    path = locKinFitParticle->Get_PathLength();
    path_error = locKinFitParticle->Get_PathLengthUncertainty();
  }
  locKinematicData->setMomentum(TVector3(p[0] - a * d[1], p[1] + a * d[0], p[2]));
  locKinematicData->setPosition(TVector3(v[0], v[1], v[2]));
  locKinematicData->setTime(time);
  locKinematicData->setErrorMatrix(*propagated);
  locKinematicData->setPathLength(path, path_error);
  return true;
}
