// One photon and one neutron hypothesis for every neutral shower: the particle that left the
// event vertex and deposited the shower, its momentum along the path from vertex to shower
// (a photon carries the shower energy, a neutron the speed of its flight time), its time at the
// vertex, and its covariance propagated from the shower, the vertex and the start time. A
// vertex that its fit placed is known to the fit's covariance; any other vertex only to lie in
// the target. The Calc_ParticleCovariance operations take the vertex anywhere in the target.
#ifndef PID_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_H
#define PID_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_H

#include <DMatrixDSym.h>
#include <DVector3.h>
#include <MOTA/JFactory.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <particleType.h>

#include <array>

class DEventRFBunch;
class DNeutralShower;
class DParticleID_PID1;
class DVertex;

class DNeutralParticleHypothesis_factory : public mota::JFactory<DNeutralParticleHypothesis> {
 public:
  /// Covariance of a vertex's x, y, z (cm^2), row-major.
  using VertexCovariance = std::array<double, 9>;

  /// A new hypothesis owned by the caller, or null when the shower lies at the vertex.
  DNeutralParticleHypothesis* Create_DNeutralParticleHypothesis(
      const DNeutralShower* locNeutralShower, Particle_t locPID,
      const DEventRFBunch* locEventRFBunch, const DVertex* locVertex) const;
  void Calc_ParticleCovariance_Photon(const DNeutralShower* locNeutralShower,
                                      const DVector3& locMomentum, const DVector3& locPathVector,
                                      DMatrixDSym& locParticleCovariance) const;
  void Calc_ParticleCovariance_Massive(const DNeutralShower* locNeutralShower, double locMass,
                                       double locDeltaT, double locStartTimeVariance,
                                       const DVector3& locMomentum, const DVector3& locPathVector,
                                       DMatrixDSym& locParticleCovariance) const;

  double dTargetLength = 30.0;  ///< cm
  double dTargetRadius = 1.5;   ///< cm
  DVector3 dTargetCenter{0.0, 0.0, 65.0};
  /// The timing chi-square of photons; without it a photon has NDF 0.
  const DParticleID_PID1* dParticleID = nullptr;

 private:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  VertexCovariance TargetSpread() const;
  VertexCovariance VertexCovarianceOf(const DVertex& vertex) const;
  static void PhotonCovariance(const DNeutralShower& shower, const VertexCovariance& vertex,
                               const DVector3& locMomentum, const DVector3& locPathVector,
                               DMatrixDSym& locParticleCovariance);
  static void MassiveCovariance(const DNeutralShower& shower, const VertexCovariance& vertex,
                                double locDeltaT, double locStartTimeVariance,
                                const DVector3& locMomentum, const DVector3& locPathVector,
                                DMatrixDSym& locParticleCovariance);
};

#endif  // PID_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_H
