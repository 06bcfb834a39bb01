// DParticleID: what the track factories ask of particle identification. One object exists per
// event loop (the factories take it with GetSingle); the identification library implements the
// matching and the energy loss, which read the detectors' hits and the tracks' trajectories.
//
// The ring and plane bit patterns and the particle-type choice depend on their arguments alone
// and are given here.
#ifndef TRACKING_FITTING_DPARTICLEID_H
#define TRACKING_FITTING_DPARTICLEID_H

#include <MOTA/JObject.h>
#include <MOTA/jerror.h>
#include <particleType.h>

#include <vector>

class DBCALShower;
class DCDCTrackHit;
class DFCALShower;
class DFDCPseudo;
class DReferenceTrajectory;
class DSCHit;
class DTOFPoint;
class DTrackTimeBased;

class DParticleID : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DParticleID)
  ~DParticleID() override = default;

  /// Bit (ring - 1) for every hit.
  unsigned int Get_CDCRingBitPattern(std::vector<const DCDCTrackHit*>& hits) const;
  /// Bit (layer - 1) for every pseudo-point.
  unsigned int Get_FDCPlaneBitPattern(std::vector<const DFDCPseudo*>& hits) const;
  /// The particle type of this charge whose mass lies within 0.01 GeV of `mass`; Unknown when
  /// none does.
  virtual Particle_t IDTrack(float charge, float mass) const;

  /// The best start-counter hit matched to the trajectory: on a match the start time becomes the
  /// hit's time less the flight time, the variance 0.09 ns^2, and the result is true. The
  /// incoming start time serves the out-of-time cut; an empty list gives false, outputs untouched.
  virtual bool MatchToSC(const DReferenceTrajectory* rt, const std::vector<const DSCHit*>& hits,
                         double& locStartTime, double& locTimeVariance,
                         bool locIsTimeBased) const = 0;
  /// The same for time-of-flight points (variance 0.01 ns^2).
  virtual bool MatchToTOF(const DReferenceTrajectory* rt,
                          const std::vector<const DTOFPoint*>& points, double& locStartTime,
                          double& locTimeVariance) const = 0;
  /// The same for barrel showers (variance 0.25 ns^2).
  virtual bool MatchToBCAL(const DReferenceTrajectory* rt,
                           const std::vector<const DBCALShower*>& showers, double& locStartTime,
                           double& locTimeVariance) const = 0;
  /// The same for forward showers (variance 0.25 ns^2).
  virtual bool MatchToFCAL(const DReferenceTrajectory* rt,
                           const std::vector<const DFCALShower*>& showers, double& locStartTime,
                           double& locTimeVariance) const = 0;
  /// Truncated-mean dE/dx (GeV/cm), summed path length (cm) and hits used, per chamber system.
  virtual jerror_t CalcDCdEdx(const DTrackTimeBased* track, double& dEdx_FDC, double& dx_FDC,
                              double& dEdx_CDC, double& dx_CDC, unsigned int& nHits_FDC,
                              unsigned int& nHits_CDC) const = 0;
};

#endif  // TRACKING_FITTING_DPARTICLEID_H
