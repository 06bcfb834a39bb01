#include <MOTA/JEventLoop.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis_factory.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DVertex.h>
#include <TMath.h>
#include <TMatrixD.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <units.h>

#include <cmath>

namespace {

using VertexCovariance = DNeutralParticleHypothesis_factory::VertexCovariance;

/// Largest speed a massive neutral is given, in units of c.
constexpr double kMaxBeta = 0.9999;

/// The shower's (E, x, y, z, t) covariance and the vertex's (x, y, z).
void FillShowerAndVertex(const DNeutralShower& shower, const VertexCovariance& vertex,
                         DMatrixDSym& covariance) {
  covariance.Zero();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      covariance(i, j) = shower.dCovarianceMatrix(i, j);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      covariance(5 + i, 5 + j) = vertex[3 * i + j];
}

}  // namespace

jerror_t DNeutralParticleHypothesis_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  dTargetLength = 30.0;
  dTargetRadius = 1.5;
  double target_z = 65.0;
  const DParticleID* service = nullptr;
  loop->GetSingle(service);
  dParticleID = dynamic_cast<const DParticleID_PID1*>(service);
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication())) {
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber))) {
      geometry->GetTargetZ(target_z);
      geometry->GetTargetLength(dTargetLength);
    }
  }
  dTargetCenter.SetXYZ(0.0, 0.0, target_z);
  return NOERROR;
}

jerror_t DNeutralParticleHypothesis_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DNeutralShower*> showers;
  loop->Get(showers);
  const DEventRFBunch* bunch = nullptr;
  loop->GetSingle(bunch);
  const DVertex* vertex = nullptr;
  loop->GetSingle(vertex);
  for (const DNeutralShower* shower : showers) {
    for (Particle_t type : {Gamma, Neutron}) {
      if (auto* hypothesis = Create_DNeutralParticleHypothesis(shower, type, bunch, vertex))
        _data.push_back(hypothesis);
    }
  }
  return NOERROR;
}

DNeutralParticleHypothesis* DNeutralParticleHypothesis_factory::Create_DNeutralParticleHypothesis(
    const DNeutralShower* locNeutralShower, Particle_t locPID, const DEventRFBunch* locEventRFBunch,
    const DVertex* locVertex) const {
  const DVector3 vertex = locVertex->dSpacetimeVertex.Vect();
  const double start_time = locVertex->dSpacetimeVertex.T();
  const DVector3 hit = locNeutralShower->dSpacetimeVertex.Vect();
  const double hit_time = locNeutralShower->dSpacetimeVertex.T();
  const double mass = ParticleMass(locPID);
  const DVector3 path = hit - vertex;
  const double path_length = path.Mag();
  if (!(path_length > 0.0)) return nullptr;

  DVector3 momentum;
  double time_at_vertex = 0.0;
  DMatrixDSym covariance(7);
  if (locPID == Gamma) {
    momentum = path * (locNeutralShower->dEnergy / path_length);
    time_at_vertex = hit_time - path_length / k_c;
    PhotonCovariance(*locNeutralShower, VertexCovarianceOf(*locVertex), momentum, path, covariance);
  } else {
    const double delta_t = hit_time - start_time;
    double beta = path_length / (k_c * delta_t);
    if (beta >= 1.0) beta = kMaxBeta;
    if (beta < 0.0 || std::isnan(beta)) beta = 0.0;
    const double gamma = 1.0 / std::sqrt(1.0 - beta * beta);
    momentum = path * (beta * gamma * mass / path_length);
    // The vertex time already is the bunch time carried from the target centre to the vertex.
    time_at_vertex = start_time;
    MassiveCovariance(*locNeutralShower, VertexCovarianceOf(*locVertex), delta_t,
                      locEventRFBunch->dTimeVariance, momentum, path, covariance);
  }

  auto* hypothesis = new DNeutralParticleHypothesis;
  hypothesis->AddAssociatedObject(locNeutralShower);
  hypothesis->setPID(locPID);
  hypothesis->setMass(mass);
  hypothesis->setCharge(0.0);
  hypothesis->setMomentum(momentum);
  hypothesis->setPosition(vertex);
  hypothesis->setTime(time_at_vertex);
  hypothesis->setT0(start_time, std::sqrt(locEventRFBunch->dTimeVariance),
                    locEventRFBunch->dTimeSource);
  hypothesis->setT1(hit_time, std::sqrt(locNeutralShower->dCovarianceMatrix(4, 4)),
                    locNeutralShower->dDetectorSystem);
  hypothesis->setPathLength(path_length, 0.0);
  hypothesis->setErrorMatrix(covariance);
  hypothesis->dNeutralShowerID = locNeutralShower->id;

  if (locPID == Gamma) {
    unsigned int ndf = 0;
    double pull = 0.0;
    const double chisq = dParticleID ? dParticleID->Calc_TimingChiSq(hypothesis, ndf, pull) : 0.0;
    hypothesis->dChiSq = static_cast<float>(chisq);
    hypothesis->dNDF = ndf;
    hypothesis->dFOM =
        ndf > 0 ? static_cast<float>(TMath::Prob(chisq, static_cast<int>(ndf))) : 0.0f;
  } else {
    hypothesis->dChiSq = 0.0f;
    hypothesis->dNDF = 0;
    hypothesis->dFOM = -1.0f;
  }
  return hypothesis;
}

// p = E dx/|dx| with dx = s - v: dp_i/dE = u_i, dp_i/ds_j = E (delta_ij/|dx| - dx_i dx_j/|dx|^3),
// the vertex columns their negatives; t = t_s - |dx|/c.
void DNeutralParticleHypothesis_factory::Calc_ParticleCovariance_Photon(
    const DNeutralShower* locNeutralShower, const DVector3& locMomentum,
    const DVector3& locPathVector, DMatrixDSym& locParticleCovariance) const {
  PhotonCovariance(*locNeutralShower, TargetSpread(), locMomentum, locPathVector,
                   locParticleCovariance);
}

void DNeutralParticleHypothesis_factory::Calc_ParticleCovariance_Massive(
    const DNeutralShower* locNeutralShower, double /*locMass*/, double locDeltaT,
    double locStartTimeVariance, const DVector3& locMomentum, const DVector3& locPathVector,
    DMatrixDSym& locParticleCovariance) const {
  MassiveCovariance(*locNeutralShower, TargetSpread(), locDeltaT, locStartTimeVariance, locMomentum,
                    locPathVector, locParticleCovariance);
}

// A vertex anywhere in the target: 0.25 r^2 / 12 across, L^2 / 12 along, cm^2.
VertexCovariance DNeutralParticleHypothesis_factory::TargetSpread() const {
  VertexCovariance spread{};
  spread[0] = spread[4] = 0.25 * dTargetRadius * dTargetRadius / 12.0;
  spread[8] = dTargetLength * dTargetLength / 12.0;
  return spread;
}

// The fitted vertex is known to its fit's covariance; any other vertex only to lie in the target.
VertexCovariance DNeutralParticleHypothesis_factory::VertexCovarianceOf(
    const DVertex& vertex) const {
  return vertex.HasPositionCovariance() ? vertex.dPositionCovariance : TargetSpread();
}

void DNeutralParticleHypothesis_factory::PhotonCovariance(const DNeutralShower& shower,
                                                          const VertexCovariance& vertex,
                                                          const DVector3& locMomentum,
                                                          const DVector3& locPathVector,
                                                          DMatrixDSym& locParticleCovariance) {
  DMatrixDSym inputs(8);
  FillShowerAndVertex(shower, vertex, inputs);

  const DVector3 delta = -1.0 * locPathVector;  // vertex minus shower
  const double length = delta.Mag();
  const double energy = shower.dEnergy;
  const double p[3] = {locMomentum.X(), locMomentum.Y(), locMomentum.Z()};
  const double d[3] = {delta.X(), delta.Y(), delta.Z()};
  TMatrixD jacobian(7, 8);
  for (int i = 0; i < 3; ++i) {
    jacobian(i, 0) = energy > 0.0 ? p[i] / energy : 0.0;
    for (int j = 0; j < 3; ++j) {
      // E (delta_ij / |dx| - dx_i dx_j / |dx|^3), written without dividing by dx_i so that a
      // coordinate shared by shower and vertex keeps its finite derivative.
      const double derivative =
          energy * ((i == j ? 1.0 / length : 0.0) - d[i] * d[j] / (length * length * length));
      jacobian(i, 1 + j) = derivative;
      jacobian(i, 5 + j) = -derivative;
    }
    jacobian(3 + i, 5 + i) = 1.0;
    jacobian(6, 1 + i) = d[i] / (length * k_c);
    jacobian(6, 5 + i) = -d[i] / (length * k_c);
  }
  jacobian(6, 4) = 1.0;
  locParticleCovariance.ResizeTo(7, 7);
  locParticleCovariance = inputs.Similarity(jacobian);
}

// p = m (s - v) / sqrt(D), D = c^2 dt^2 - |dx|^2, dt = t_s - t_start (beta gamma m along the
// path): dp_i/ds_j = m delta_ij / sqrt(D) - p_i dx_j / D and dp_i/dt_s = -c^2 dt p_i / D; the
// vertex and start-time columns are their negatives; the time is the start time.
void DNeutralParticleHypothesis_factory::MassiveCovariance(
    const DNeutralShower& shower, const VertexCovariance& vertex, double locDeltaT,
    double locStartTimeVariance, const DVector3& locMomentum, const DVector3& locPathVector,
    DMatrixDSym& locParticleCovariance) {
  DMatrixDSym inputs(9);
  DMatrixDSym shower_and_vertex(8);
  FillShowerAndVertex(shower, vertex, shower_and_vertex);
  inputs.SetSub(0, shower_and_vertex);
  inputs(8, 8) = locStartTimeVariance;

  const DVector3 delta = -1.0 * locPathVector;
  constexpr double kCSq = k_c * k_c;
  const double D = kCSq * locDeltaT * locDeltaT - delta.Mag2();
  const double p[3] = {locMomentum.X(), locMomentum.Y(), locMomentum.Z()};
  const double d[3] = {delta.X(), delta.Y(), delta.Z()};
  const double p_mag = locMomentum.Mag();
  const double path_length = delta.Mag();
  TMatrixD jacobian(7, 9);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // -p_i dx_j / D, and on the diagonal -p_i (1/dx_i + dx_i/D) = -(|p|/|dx|) - p_i dx_i / D:
      // p_i / dx_i = -|p| / |dx| (p points along -dx), finite where dx_i = 0.
      double derivative = -p[i] * d[j] / D;
      if (i == j) derivative += path_length > 0.0 ? p_mag / path_length : 0.0;
      jacobian(i, 1 + j) = derivative;
      jacobian(i, 5 + j) = -derivative;
    }
    jacobian(i, 4) = -kCSq * locDeltaT * p[i] / D;
    jacobian(i, 8) = -jacobian(i, 4);
    jacobian(3 + i, 5 + i) = 1.0;
  }
  jacobian(6, 8) = 1.0;
  locParticleCovariance.ResizeTo(7, 7);
  locParticleCovariance = inputs.Similarity(jacobian);
}
