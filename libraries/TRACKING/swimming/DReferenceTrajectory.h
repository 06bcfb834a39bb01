// DReferenceTrajectory: one charged track swum through the solenoid field, held as an ordered
// array of swim steps (position, momentum, local frame, path length, flight time, running
// multiple-scattering sums and, with a covariance, its time row), with the queries that fitters,
// hit selectors and particle identification ask of it: distances to wires and points, crossings
// of planes and cylinders, closest approach to a line or a second track.
//
// Units: cm, GeV, GeV/c, ns, tesla; the speed of light is 29.9792 cm/ns, the curvature constant
// k_pt_per_tesla_cm = 0.00299792458 GeV/c per tesla per cm (units.h).
//
// The queries describe the track near the swim step nearest the target by its local helix in
// the step's frame (sdir along momentum x field, tdir along the transverse momentum, udir along
// the field), to second order in the turning angle phi (phi > 0 forward):
//   x(phi) = o + sense (Ro phi^2 / 2) sdir + Ro phi tdir + dz_dphi phi udir,
//   dz_dphi = Ro (udir . p) / (tdir . p),
// where sense is the sign of the charge (a positive track bends towards +sdir). A step without
// field, or of a neutral track, is a straight line, x(l) = o + l p/|p|, and there the angle of
// the last answer is the path length l from the step.
//
// Distance queries answer NaN when there is no answer and 1e6 when a point lies beyond the
// trajectory; they are const but remember their last answer, so one trajectory must not be
// queried from two threads at once. Factories pool these objects and call `Reset` to reuse one.
#ifndef TRACKING_SWIMMING_DREFERENCETRAJECTORY_H
#define TRACKING_SWIMMING_DREFERENCETRAJECTORY_H

#include <DCoordinateSystem.h>
#include <DMatrixDSym.h>
#include <DMatrixRC.h>
#include <DVector3.h>
#include <DetectorSystem.h>
#include <MOTA/jerror.h>
#include <TRACKING/swimming/DEnergyLoss.h>
#include <TRACKING/swimming/DMeasuredState.h>

#include <limits>

class DGeometry;
class DKinematicData;
class DMagneticFieldMap;
class DMagneticFieldStepper;
class DRootGeom;

class DReferenceTrajectory {
 public:
  enum direction_t { kForward = 0, kBackward = 1 };
  enum state_t { kPx = 0, kPy, kPz, kX, kY, kZ, kT };

  /// One swim step: the stepper's frame at `origin` (lab axes without field) and the track there.
  class swim_step_t : public DCoordinateSystem {
   public:
    swim_step_t() = default;
    ~swim_step_t() override = default;

    DVector3 mom;          ///< momentum, GeV/c
    double Ro = 0.0;       ///< |radius of curvature| of the projected helix, cm (1e20 no field)
    DVector3 B;            ///< field of the step taken from here (Swim) or at origin (FastSwim), T
    double s = 0.0;        ///< path length from the start, cm
    double t = 0.0;        ///< flight time from the start, ns
    double cov_t_t = 0.0;  ///< covariance (t, t) after the step taken from here
    double cov_px_t = 0.0;
    double cov_py_t = 0.0;
    double cov_pz_t = 0.0;
    double itheta02 = 0.0;    ///< sum of the squared scattering angles up to this step
    double itheta02s = 0.0;   ///< sum of s theta0^2
    double itheta02s2 = 0.0;  ///< sum of s^2 theta0^2
    double invX0 = 0.0;       ///< steps before this one / sum of the X0 of the scattering steps
    /// Covariance of the position here, cm^2, with the scattering of the material crossed so far
    /// (Swim with a covariance only).
    double cov_x_x = 0.0;
    double cov_x_y = 0.0;
    double cov_x_z = 0.0;
    double cov_y_y = 0.0;
    double cov_y_z = 0.0;
    double cov_z_z = 0.0;
    /// Covariance of the position here with the flight time here, cm ns (Swim with a covariance
    /// only).
    double cov_x_t = 0.0;
    double cov_y_t = 0.0;
    double cov_z_t = 0.0;
  };

  /// Scratch buffer of `InsertSteps`.
  struct StepStruct {
    swim_step_t swim_steps[256];
  };

  /// `swim_steps` (may be null) is an external array of `max_swim_steps`, never freed; without
  /// it the object allocates "TRK:MAX_SWIM_STEPS" steps. `step_size`: > 0 fixed, < 0 adaptive
  /// (0.1 MeV/c of energy loss per step, within the minimum and maximum step), 0 the stepper's.
  DReferenceTrajectory(const DMagneticFieldMap* bfield, double q = 1.0,
                       swim_step_t* swim_steps = nullptr, int max_swim_steps = 0,
                       double step_size = -1.0);
  DReferenceTrajectory(const DReferenceTrajectory& rt);
  DReferenceTrajectory& operator=(const DReferenceTrajectory& rt);
  virtual ~DReferenceTrajectory();

  static const char* static_className() { return "DReferenceTrajectory"; }
  virtual const char* className() const { return static_className(); }

  void Reset();
  /// Gives the memory of the own buffer's steps past the first max(keep, Nswim_steps) back to the
  /// system; swims make them again as they reach them. An external buffer is left as it is.
  void ReleaseSteps(int keep);
  /// The most steps that swims, copies and insertions have needed since the buffer was made or
  /// last released.
  int GetReachedSwimSteps() const { return reached_swim_steps; }

  /// Swims from pos, mom with charge q (|q| > 10: the stored charge) until smax cm, the edge of
  /// the tracking volume, the end of the array, ranging out, or (with a wire) passing the wire.
  /// With cov (7x7 in state_t order) the covariance is carried along the swim, transported on
  /// each step's helix and widened by the scattering and straggling of the material crossed; its
  /// time row and position block are stored at every step.
  void Swim(const DVector3& pos, const DVector3& mom, double q = -1000.0,
            const DMatrixDSym* cov = nullptr, double smax = 2000.0,
            const DCoordinateSystem* wire = nullptr);
  /// The light swim: one field value per step and the uniform-field step.
  void FastSwim(const DVector3& pos, const DVector3& mom, double q = -1000.0, double smax = 2000.0,
                double zmin = -100.0, double zmax = 1000.0);
  /// Swims towards a wire without recording steps; last_pos, last_mom receive the point nearest
  /// the wire. The charge is used as given.
  void FastSwim(const DVector3& pos, const DVector3& mom, DVector3& last_pos, DVector3& last_mom,
                double q, double smax = 2000.0, const DCoordinateSystem* wire = nullptr);
  /// Refines the trajectory over delta_s cm from start_step by a sub-swim of step_size cm:
  /// 0 done, -1 no start step, 1 the sub-swim made no step, 2 no room in the array.
  int InsertSteps(const swim_step_t* start_step, double delta_s, double step_size = 1.0);
  /// This object becomes a copy of rt with every position moved by shift.
  void CopyWithShift(const DReferenceTrajectory* rt, const DVector3& shift);
  void Dump(double zmin = -1000.0, double zmax = 1000.0) const;

  /// First local minimum of the distance to a finite wire (null when none).
  swim_step_t* FindClosestSwimStep(const DCoordinateSystem* wire, int* istep_ptr = nullptr) const;
  /// The step nearest the plane through origin with normal norm.
  swim_step_t* FindClosestSwimStep(const DVector3& origin, DVector3 norm,
                                   int* istep_ptr = nullptr) const;
  /// cov = J cov J^T for one straight step of ds in the field B (see docs/swimming.md).
  jerror_t PropagateCovariance(double ds, double q, double mass_sq, const DVector3& mom,
                               const DVector3& pos, const DVector3& B, DMatrixDSym& cov) const;
  /// The same on a fixed-size matrix.
  static void PropagateCovariance(double ds, double q, double mass_sq, const double* mom,
                                  const double* B, DMatrixRC<7, 7>& cov);

  /// Momentum loss rate (GeV/c per cm) of this trajectory's mass in the given material.
  double dPdx(double ptot, double KrhoZ_overA, double rhoZ_overA, double LogI) const {
    return BetheBlochDPdx(ptot, mass, KrhoZ_overA, rhoZ_overA, LogI);
  }

  // Distance of closest approach.
  double DistToRT(const DCoordinateSystem* wire, double* s = nullptr) const;
  double DistToRT(const DCoordinateSystem* wire, const swim_step_t* step,
                  double* s = nullptr) const;
  double DistToRTBruteForce(const DCoordinateSystem* wire, double* s = nullptr) const;
  double DistToRTBruteForce(const DCoordinateSystem* wire, const swim_step_t* step,
                            double* s = nullptr) const;
  double DistToRT(DVector3 hit, double* s = nullptr, DetectorSystem_t detector = SYS_NULL) const;
  double DistToRTwithTime(DVector3 hit, double* s = nullptr, double* t = nullptr,
                          DetectorSystem_t detector = SYS_NULL) const;
  /// The point form for a point given as three numbers.
  double DistToRT(double x, double y, double z) const { return DistToRT(DVector3(x, y, z)); }
  DVector3 GetLastDOCAPoint() const;
  void GetLastDOCAPoint(DVector3& pos, DVector3& mom) const;
  double GetLastDistAlongWire() const { return last_dist_along_wire; }
  const swim_step_t* GetLastSwimStep() const { return last_swim_step; }
  /// Length of the straight track through the point of closest approach inside a straw.
  double Straw_dx(const DCoordinateSystem* wire, double radius) const;
  /// Closest approach of two tracks by Brent's minimisation over +-ds of common path length.
  jerror_t BrentsAlgorithm(DVector3& pos1, DVector3& mom1, DVector3& pos2, DVector3& mom2,
                           double ds, double q2, double& doca) const;

  /// Covariance (cm^2) of the point where the track crosses the plane through origin with normal
  /// norm, from the covariance the last swim carried (Swim with a covariance), searched from the
  /// detector's step as `GetIntersectionWithPlane` does; with `path_variance`, also the variance
  /// of the path length to the crossing that the same errors make (cm^2). False when the swim
  /// carried none or no step is near the plane.
  bool GetPlaneCrossingCovariance(const DVector3& origin, const DVector3& norm,
                                  DMatrixRC<3, 3>& cov, DetectorSystem_t detector = SYS_NULL,
                                  double* path_variance = nullptr) const;
  /// Variance of the flight time from the start to the crossing of the plane through origin with
  /// normal norm, ns^2, from the covariance the last swim carried: the time's own at the step
  /// and the path the position's errors add or take, at the crossing's speed. False as for
  /// `GetPlaneCrossingCovariance`.
  bool GetPlaneCrossingTimeVariance(const DVector3& origin, const DVector3& norm,
                                    double& time_variance,
                                    DetectorSystem_t detector = SYS_NULL) const;
  /// The same for the flight time plus w . X, X the crossing point and w (ns/cm) a gradient:
  /// a time that also depends on where the track crosses, as a counter's light path to its
  /// readout does, with the correlation of the two through the crossing's errors.
  bool GetPlaneCrossingTimeVariance(const DVector3& origin, const DVector3& norm,
                                    const DVector3& position_weight, double& time_variance,
                                    DetectorSystem_t detector = SYS_NULL) const;
  bool SwumWithCovariance() const { return swum_with_covariance; }
  /// The track is measured out to transverse radius r and to z (cm): a covariance carried by
  /// the next swims takes the scattering of the material beyond both only, the fit's covariance
  /// holding that of the material before. Where the fit also smoothed |p| at that end (`p`,
  /// GeV/c, and its variance `p_variance`, (GeV/c)^2, both finite and positive), a swim with a
  /// covariance goes on from there with that momentum and its error (see `RemeasureMomentum`).
  /// `Reset` forgets them (scattering from the start).
  void SetMeasuredUpTo(double r, double z, double p = std::numeric_limits<double>::quiet_NaN(),
                       double p_variance = std::numeric_limits<double>::quiet_NaN()) {
    measured_to_r = r;
    measured_to_z = z;
    measured_p = p;
    measured_p_variance = p_variance;
  }
  /// The fit's smoothed state where its measurements end, on the plane z = state.state[5] that
  /// lies beyond all of them along the track: a swim with a covariance that reaches that plane
  /// goes on from this state and its covariance (see `TakeMeasuredState`), before the momentum
  /// and error of `SetMeasuredUpTo`, and carries the scattering of the material beyond it. The
  /// steps before it, and the flight time and its error up to it, stay those swum from the start.
  /// A state that is not `Usable` is none. `Reset` forgets it.
  void SetMeasuredState(const DMeasuredState& state) { measured_state = state; }

  // Crossings, lines and covariance.
  swim_step_t* FindPlaneCrossing(const DVector3& origin, DVector3 norm, int first_i = 0,
                                 int* istep_ptr = nullptr) const;
  /// The step nearest the first change of side of the plane through origin with normal norm
  /// (of any length) along the swim from step first_i; null where the swim stays on one side.
  /// Whatever the swim does beyond, it is the track's first crossing: a curling track's, or a
  /// long swim's that meets the plane again far downstream.
  swim_step_t* FindFirstPlaneCrossing(const DVector3& origin, const DVector3& norm,
                                      int first_i = 0) const;
  /// The crossing of the plane through origin with normal norm: its point, the momentum, the
  /// path (cm) and the flight time (ns) there. The search starts at the wall's step for SYS_TOF
  /// and at the calorimeter's for SYS_FCAL. For SYS_START the crossing is the track's first from
  /// its start, as the start counter sees it, and `GetPlaneCrossingCovariance` and
  /// `GetPlaneCrossingTimeVariance` take the same step; otherwise, where the swim ends on the other
  /// side of the plane, the one the walk from the end nearer the plane finds.
  jerror_t GetIntersectionWithPlane(const DVector3& origin, const DVector3& norm, DVector3& pos,
                                    double* s = nullptr, double* t = nullptr,
                                    DetectorSystem_t detector = SYS_NULL) const;
  jerror_t GetIntersectionWithPlane(const DVector3& origin, const DVector3& norm, DVector3& pos,
                                    DVector3& p_at_intersection, double* s = nullptr,
                                    double* t = nullptr,
                                    DetectorSystem_t detector = SYS_NULL) const;
  jerror_t GetIntersectionWithRadius(double R, DVector3& mypos, double* s = nullptr,
                                     double* t = nullptr,
                                     DVector3* p_at_intersection = nullptr) const;
  jerror_t FindPOCAtoLine(const DVector3& origin, const DVector3& dir, const DMatrixDSym* covline,
                          DKinematicData* track_kd, DVector3& commonpos, double& doca,
                          double& var_doca) const;
  jerror_t FindPOCAtoPoint(const DVector3& point, const DMatrixDSym* covpoint,
                           DKinematicData* track_kd, double& doca, double& var_doca) const;
  jerror_t IntersectTracks(const DReferenceTrajectory* rt2, DKinematicData* track1_kd,
                           DKinematicData* track2_kd, DVector3& pos, double& doca,
                           double& var_doca) const;

  // Accessors.
  const DMagneticFieldMap* GetBfield() const { return bfield; }
  double GetStepSize() const { return step_size; }
  void SetStepSize(double size) { step_size = size; }
  /// Material from the ROOT geometry (`FindMatLL`) before the geometry service's maps.
  void SetDRootGeom(const DRootGeom* root_geom) { RootGeom = root_geom; }
  const DRootGeom* GetDRootGeom() const { return RootGeom; }
  void SetDGeometry(const DGeometry* geometry) { geom = geometry; }
  const DGeometry* GetDGeometry() const { return geom; }
  void SetPLossDirection(direction_t direction) { ploss_direction = direction; }
  direction_t GetPLossDirection() const { return ploss_direction; }
  /// Whether the swim slows the track down in the material it crosses (it does by default). The
  /// material's scattering is summed along the steps either way.
  void SetEnergyLoss(bool slows_down) { loses_energy = slows_down; }
  bool GetEnergyLoss() const { return loses_energy; }
  /// Kept and copied; no step rule uses the distance to a material boundary, so the material
  /// maps are never asked for it.
  void SetCheckMaterialBoundaries(bool check) { check_material_boundaries = check; }
  bool GetCheckMaterialBoundaries() const { return check_material_boundaries; }
  void SetZminTrackingBoundary(double z) { zmin_track_boundary = z; }
  double GetZminTrackingBoundary() const { return zmin_track_boundary; }
  void SetZmaxTrackingBoundary(double z) { zmax_track_boundary = z; }
  double GetZmaxTrackingBoundary() const { return zmax_track_boundary; }
  void SetMass(double m) {
    mass = m;
    mass_sq = m * m;
  }
  double GetMass() const { return mass; }
  void SetDebugLevel(int level) { debug_level = level; }
  int GetDebugLevel() const { return debug_level; }
  bool GetHitCDCEndplate() const { return hit_cdc_endplate; }
  /// Whether the last swim ended because the track ranged out: its momentum fell to nothing in
  /// its last step, which lies where it stopped.
  bool GetRangedOut() const { return ranged_out; }
  double GetBoundaryStepFraction() const { return BOUNDARY_STEP_FRACTION; }
  double GetMinStepSize() const { return MIN_STEP_SIZE; }
  double GetMaxStepSize() const { return MAX_STEP_SIZE; }

  swim_step_t* swim_steps = nullptr;
  int Nswim_steps = 0;
  float q = 1.0f;  ///< stored charge
  int index_at_bcal = -1;
  int index_at_tof = -1;
  int index_at_fcal = -1;
  double Rmax_interior = 65.0;  ///< cm: a track turning inward beyond it ends the swim
  double Rmax_exterior = 88.0;  ///< cm: the swim ends beyond it in the barrel region

 protected:
  int debug_level = 0;
  int max_swim_steps = 0;
  bool own_swim_steps = false;
  int constructed_swim_steps = 0;  ///< of an own buffer, the steps made so far
  int reached_swim_steps = 0;
  int dist_to_rt_depth = 0;
  double step_size = -1.0;
  const DMagneticFieldMap* bfield = nullptr;
  const DRootGeom* RootGeom = nullptr;
  const DGeometry* geom = nullptr;
  direction_t ploss_direction = kForward;
  bool loses_energy = true;
  bool check_material_boundaries = true;
  double zmin_track_boundary = -100.0;
  double zmax_track_boundary = 670.0;
  mutable double last_phi = 0.0;
  mutable const swim_step_t* last_swim_step = nullptr;
  mutable double last_dist_along_wire = 0.0;
  mutable double last_dz_dphi = 0.0;
  double mass = 0.13957;
  double mass_sq = 0.0194797849;
  bool hit_cdc_endplate = false;
  bool swum_with_covariance = false;  ///< the last swim carried a covariance
  bool ranged_out = false;            ///< the last swim ended with the track at rest
  double measured_to_r = 0.0;         ///< cm; see SetMeasuredUpTo
  double measured_to_z = -1e9;        ///< cm
  /// GeV/c and (GeV/c)^2, |p| at the measured end and its variance; NaN where the fit smoothed
  /// none
  double measured_p = std::numeric_limits<double>::quiet_NaN();
  double measured_p_variance = std::numeric_limits<double>::quiet_NaN();
  DMeasuredState measured_state;  ///< see SetMeasuredState
  double BOUNDARY_STEP_FRACTION = 0.8;
  double MIN_STEP_SIZE = 0.1;
  double MAX_STEP_SIZE = 3.0;

 private:
  struct SwimLimits;
  /// The charge of a swim asked with q_in: the stored one for |q_in| > 10, else q_in, stored.
  double SwimCharge(double q_in);
  struct MaterialSums;
  /// The loop shared by both recording swims.
  void SwimLoop(DMagneticFieldStepper& stepper, const SwimLimits& limits, const DMatrixDSym* cov);
  /// Energy-loss rate at a slot, adding its multiple-scattering term to the sums; with
  /// `to_change`, also the distance along the momentum to the next change of material (cm).
  double MaterialAt(const swim_step_t& slot, double ptot, double p_sq, double one_over_beta_sq,
                    MaterialSums& sums, double* to_change = nullptr) const;
  /// Length of the next adaptive step (cm) for momentum p, loss rate dP_dx and a change of
  /// material to_change cm ahead (see the source).
  double AdaptiveStep(double p, double dP_dx, double to_change) const;
  /// Momentum lost over a step by the rate at its middle (see the source).
  double StepMomentumLoss(double pmag, double dP_dx, double ds, const MaterialSums& sums) const;
  /// dp'/dp of a step that loses dP from pmag: how it makes a momentum error grow (see the source).
  double StepMomentumGrowth(double pmag, double dP, double ds, const MaterialSums& sums) const;
  /// Fills the sums' step noise for a carried covariance (see the source for the formulas).
  static void AddMaterialStepNoise(MaterialSums& sums, double delta_s, double radlen,
                                   double rhoZ_overA, double p_sq, double one_over_beta_sq);
  /// This object's step of the index of rt's last answer (null when rt has none of its own).
  const swim_step_t* StepOfSameIndex(const DReferenceTrajectory& rt) const;
  void AllocateSteps(int count);
  /// Default-constructs the own buffer's steps up to `count` (at most its size).
  void ConstructSteps(int count);
  void FreeSteps();
  void CopyStepsFrom(const DReferenceTrajectory& rt);
  void TooManySteps(int line) const;
  /// cov = J cov J^T for one step of ds on the helix in the uniform field B.
  static void TransportCovarianceOnHelix(double ds, double q, double mass_sq, const double* mom,
                                         const double* B, DMatrixRC<7, 7>& cov);
  const swim_step_t* CarriedCrossingStep(const DVector3& origin, const DVector3& norm,
                                         DetectorSystem_t detector) const;
  /// Makes a covariance's time row that of the time quoted at the start, with momentum `mom`.
  static void QuoteTimeAtStart(const double* mom, double mass_sq, DMatrixRC<7, 7>& cov);
  /// Carries a step's energy loss, which makes an error of |p| grow by k = dp_after/dp_before,
  /// with the direction `mom` after it, into the momentum error.
  static void CarryEnergyLoss(double k, const double* mom, DMatrixRC<7, 7>& cov);
  /// Gives the carried |p|, along `mom`, the variance `p_variance`, every other element keeping
  /// its regression on |p|.
  static void RemeasureMomentum(double p_variance, const double* mom, DMatrixRC<7, 7>& cov);
  /// At the measured end: the stepper's |p| becomes the measured one, the carried covariance
  /// takes its variance.
  void TakeMeasuredEnd(DMagneticFieldStepper& stepper, DMatrixRC<7, 7>& cov) const;
  /// At the plane of the measured state: the stepper and the carried covariance take it, the path
  /// length s and flight time t (cm, ns) go back to the plane (see the source).
  void TakeMeasuredState(DMagneticFieldStepper& stepper, DMatrixRC<7, 7>& cov, double& s,
                         double& t) const;
  /// Replaces the position and momentum block of cov, carried with momentum `mom`, by the
  /// measured state's covariance; the time, taken to the plane, keeps its regression on the
  /// momentum (see the source).
  void TakeMeasuredCovariance(const double* mom, DMatrixRC<7, 7>& cov) const;
  /// Adds the scattering (projected angle variance theta02) and momentum straggling (sigma_p2,
  /// (GeV/c)^2) of a path of L cm ending at the track's position.
  static void AddMaterialNoise(double theta02, double sigma_p2, double L, const double* mom,
                               DMatrixRC<7, 7>& cov);
};

#endif  // TRACKING_SWIMMING_DREFERENCETRAJECTORY_H
