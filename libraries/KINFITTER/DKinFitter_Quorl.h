// DKinFitter_Quorl: the kinematic fit on the experiment's objects. Fit particles are made from
// kinematic data (tracks, hypotheses, beam photons) and the particle tables; results are keyed by
// those source objects; trajectories bend in the solenoid field map.
//
// A caller may rely on:
// - without a field map every trajectory is straight; with one, a charged trajectory is a helix in
//   the axial field that the map gives at the particle's point (the field near the beam line);
// - Make_DetectedParticle records the object as the particle's source until Reset_NewEvent; after a
//   successful Fit_Reaction the outputs are mapped to the same sources, and the pulls are keyed by
//   them, until Reset_NewFit;
// - constructing and destroying one has no effect outside the object.
#ifndef VEXMOOR_DKINFITTER_QUORL_H
#define VEXMOOR_DKINFITTER_QUORL_H

#include <KINFITTER/DKinFitter.h>

#include <DKinematicData.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class DKinFitter_Quorl : public DKinFitter {
 public:
  DKinFitter_Quorl() = default;

  /// Stores the field map (any class with GetField(x, y, z, Bx, By, Bz, method), cm and tesla, as
  /// the solenoid map); the fit then treats the field near the beam line as present.
  template <class FieldMap>
  void Set_BField(const FieldMap* locBField) {
    dBField = locBField;
    dFieldFunction = nullptr;
    if (locBField != nullptr) {
      dFieldFunction = [](const void* map, double x, double y, double z, double& Bx, double& By,
                          double& Bz) {
        static_cast<const FieldMap*>(map)->GetField(x, y, z, Bx, By, Bz, 0);
      };
    }
  }
  void Set_BField(std::nullptr_t) {
    dBField = nullptr;
    dFieldFunction = nullptr;
  }

  /// The shower behind a photon: its energy (GeV), position (cm), time (ns) and their 5x5
  /// covariance (E, x, y, z, t).
  struct Shower {
    double energy = 0.0;
    TVector3 position;
    double time = 0.0;
    const TMatrixDSym* covariance = nullptr;
  };
  /// Finds the shower of a detected photon; false when the object has none.
  using ShowerFinder = std::function<bool(const DKinematicData*, Shower&)>;
  /// With a finder, photons with a shower are made by Make_DetectedShower (DKinFitter).
  void Set_ShowerFinder(ShowerFinder locFinder) { dShowerFinder = std::move(locFinder); }

  void Reset_NewEvent() override;
  void Reset_NewFit() override;

  using DKinFitter::Make_BeamParticle;
  using DKinFitter::Make_DecayingParticle;
  using DKinFitter::Make_DecayingParticle_AtProductionVertex;
  using DKinFitter::Make_DetectedParticle;
  using DKinFitter::Make_MissingParticle;
  using DKinFitter::Make_TargetParticle;

  /// A detected particle: the PDG code, charge and mass of the object's type from the particle
  /// tables, its momentum, position, time and 7x7 error matrix; null for a null object. A photon
  /// whose shower the finder knows also carries the shower's measurement.
  const DKinFitParticle* Make_DetectedParticle(const DKinematicData* locKinematicData);
  /// The beam, likewise (a beam photon without errors is fixed).
  const DKinFitParticle* Make_BeamParticle(const DKinematicData* locKinematicData);
  const DKinFitParticle* Make_TargetParticle(Particle_t locPID);
  const DKinFitParticle* Make_MissingParticle(Particle_t locPID);
  const DKinFitParticle* Make_DecayingParticle(
      Particle_t locPID, const std::deque<const DKinFitParticle*>& locDecayProducts);
  const DKinFitParticle* Make_DecayingParticle_AtProductionVertex(
      Particle_t locPID, const std::deque<const DKinFitParticle*>& locProductionInitialState,
      const std::deque<const DKinFitParticle*>& locProductionOtherFinalState);

  bool Fit_Reaction() override;

  using DKinFitter::Get_Pulls;
  /// The pulls of the last fit keyed by source object.
  void Get_Pulls(
      std::map<const DKinematicData*, std::map<DKinFitPullType, double>>& locPulls) const;
  /// The source of an input or output particle; null when it has none.
  const DKinematicData* Get_Source(const DKinFitParticle* locKinFitParticle) const;

  /// Moves a fitted particle that took part in vertex fits (a decaying particle only when in
  /// exactly two) to its common vertex, the vertex at which it is constrained rather than defined:
  ///   p' = p + a (-d_y, d_x, 0),  x' = v,  t' = t_v (fitted) or t + tau,  d = v - x,
  /// with the 7x7 covariance J C J^T there, C the covariance of the particle and the vertex (VXi),
  /// and writes momentum, position, time, error matrix and the path length between the two points
  /// (positive along the motion) with its uncertainty into `locKinematicData`. False, and
  /// `locKinematicData` unchanged, for target and missing particles, without vertex fit, or when
  /// VXi does not hold the vertex.
  bool Propagate_TrackInfoToCommonVertex(DKinematicData* locKinematicData,
                                         const DKinFitParticle* locKinFitParticle,
                                         const TMatrixDSym* locVXi);

 protected:
  double Get_BFieldZ(double locX, double locY, double locZ) const override;
  bool Get_IsBFieldNearBeamline() const override { return dFieldFunction != nullptr; }

 private:
  using FieldFunction = void (*)(const void*, double, double, double, double&, double&, double&);
  const DKinFitParticle* Make_FromKinematicData(const DKinematicData* locKinematicData,
                                                bool locBeamFlag);

  ShowerFinder dShowerFinder;
  const void* dBField = nullptr;
  FieldFunction dFieldFunction = nullptr;
  // Few particles a fit: flat lists, which keep their storage from fit to fit.
  std::vector<std::pair<const DKinFitParticle*, const DKinematicData*>>
      dParticleMapping_InputToSource;
  std::vector<std::pair<const DKinFitParticle*, const DKinematicData*>>
      dParticleMapping_OutputToSource;
};

#endif  // VEXMOOR_DKINFITTER_QUORL_H
