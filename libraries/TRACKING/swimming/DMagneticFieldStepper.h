// DMagneticFieldStepper: one charged particle moved through the solenoid field map in steps of
// a fixed path length.
//
// It keeps the current position (cm) and momentum (GeV/c), the field there (tesla) and a local
// frame: zdir along the field, xdir along momentum x field (the side a positive particle bends
// to), ydir = zdir x xdir along the transverse momentum. The radius of curvature is
//   Rp = p / (|B| q k)     (cm; signed, negative for negative charge),   Ro = Rp sin(theta)
// with theta the angle between momentum and field; the curvature constant k is k_pt_per_tesla_cm,
// 0.00299792458 GeV/c per tesla per cm. `Step` is the precise Runge-Kutta step (grkuta_);
// `FastStep` an exact rotation in a given uniform field without any field lookup, which leaves the
// frame of the last `CalcDirs`. The swims return false on success and true on failure.
//
// A plain value made on the stack by its users; no allocation, no virtual call except the field
// map's. The field map is not owned. Callers may set the charge `q` directly.
#ifndef TRACKING_SWIMMING_DMAGNETICFIELDSTEPPER_H
#define TRACKING_SWIMMING_DMAGNETICFIELDSTEPPER_H

#include <DVector3.h>
#include <MOTA/jerror.h>

#include <cmath>

class DMagneticFieldMap;

class DMagneticFieldStepper {
 public:
  /// At the origin with momentum (0, 0, 1) GeV/c, step 0.5 cm.
  explicit DMagneticFieldStepper(const DMagneticFieldMap* bfield, double q = 1.0);
  DMagneticFieldStepper(const DMagneticFieldMap* bfield, double q, const DVector3& x,
                        const DVector3& p);

  /// Charge, position and momentum of a new start; recomputes the frame.
  jerror_t SetStartingParams(double q, const DVector3& x, const DVector3& p);
  jerror_t SetStartingParams(double q, const double x[3], const double p[3]);
  /// Restarts where the stepper stands with the momentum scaled by `scale` (> 0): the frame
  /// keeps its axes, the radii scale with p; the field of the last step is kept.
  void RestartWithMomentumScaled(double scale);
  jerror_t SetMagneticFieldMap(const DMagneticFieldMap* map);
  jerror_t SetStepSize(double step) {
    stepsize_ = step;
    last_stepsize_ = step;
    return NOERROR;
  }

  /// Field, frame and radii at the current position: the field from `Bvals` (three values,
  /// tesla) when given, else from the map. A zero field gives the lab axes and radii of 1e20.
  void CalcDirs(const double* Bvals = nullptr);
  /// One Runge-Kutta step of `stepsize` cm (0: the stepper's own); the new position and the
  /// field of the step's last evaluation go to `newpos` and `B` when given. Returns the length.
  double Step(DVector3* newpos = nullptr, DVector3* B = nullptr, double stepsize = 0.0);
  /// One exact rotation step in the uniform field B (tesla) of `stepsize` cm (0: the stepper's
  /// own): with A = (s/p)(0.5 kq) B and kq = k q, the momentum turns by the Cayley rotation
  ///   p' = (1 + A x)^-1 (1 - A x) p        (|p'| = |p|)
  /// and the position moves along the chord, d = s (p + p') / (2 |p|). Frame, field and radii
  /// are left as they were. Returns the length.
  double FastStep(double Bx, double By, double Bz, double stepsize = 0.0);
  double FastStep(const DVector3& B, double stepsize = 0.0) {
    return FastStep(B.X(), B.Y(), B.Z(), stepsize);
  }

  /// Steps outward until the transverse radius reaches R and interpolates the crossing; `pos`
  /// and `mom` start the swim and receive the crossing (the momentum of the last step).
  /// True after more than 2000 cm or when the crossing is not finite.
  bool SwimToRadius(DVector3& pos, DVector3& mom, double R, double* pathlen);
  /// Steps until the track crosses the plane norm . (x - origin) = 0, then projects onto it
  /// along the local helix (second order in the turning angle, bending to the side of the
  /// charge), or along the straight chord of the last step when the helix is degenerate, has no
  /// real crossing, or the track is nearly straight. True after more than 2000 cm.
  bool SwimToPlane(DVector3& pos, DVector3& mom, const DVector3& origin, const DVector3& norm,
                   double* pathlen);
  /// Steps backwards (momentum reversed, charge `q` as given) to the point nearest the z axis,
  /// then along the straight line to its closest approach. `mom` keeps its sense. True outside
  /// 0 <= z <= 625 cm, beyond 65 cm radius or below 0.001 GeV/c.
  bool SwimToPOCAtoBeamLine(double q, DVector3& pos, DVector3& mom);

  void GetDirs(DVector3& xdir, DVector3& ydir, DVector3& zdir) const;
  bool DistToPlane(DVector3&, const DVector3&, const DVector3&) const { return false; }
  bool DistToRadius(DVector3&, double) const { return false; }

  void SetCharge(double charge) { q = charge; }
  double GetCharge() const { return q; }
  void GetBField(DVector3& B) const { B.SetXYZ(B_[0], B_[1], B_[2]); }
  void GetMomentum(DVector3& mom) const { mom.SetXYZ(mom_[0], mom_[1], mom_[2]); }
  void GetPosition(DVector3& pos) const { pos.SetXYZ(pos_[0], pos_[1], pos_[2]); }
  void GetPosMom(DVector3& pos, DVector3& mom) const {
    GetPosition(pos);
    GetMomentum(mom);
  }
  double GetRo() const { return Ro_; }
  /// |p| (GeV/c) of the current momentum, worked out once for each momentum: the frame of a
  /// step knows it, and the swims ask for it at every step.
  double MomentumMagnitude() {
    if (p_mag_ < 0.0) p_mag_ = std::sqrt(mom_[0] * mom_[0] + mom_[1] * mom_[1] + mom_[2] * mom_[2]);
    return p_mag_;
  }
  double GetStepSize() const { return stepsize_; }

  // The same state as plain numbers, for the swimming loops.
  const double* Position() const { return pos_; }
  const double* Momentum() const { return mom_; }
  const double* Field() const { return B_; }
  const double* XDir() const { return xdir_; }
  const double* YDir() const { return ydir_; }
  const double* ZDir() const { return zdir_; }

  /// Charge of the particle, e.
  double q;

 private:
  const DMagneticFieldMap* bfield_;
  double stepsize_ = 0.5;
  double last_stepsize_ = 0.5;
  double pos_[3] = {0, 0, 0};
  double mom_[3] = {0, 0, 1};
  double p_mag_ = -1.0;  // |mom_| where known, else negative
  double start_pos_[3] = {0, 0, 0};
  double start_mom_[3] = {0, 0, 1};
  double B_[3] = {0, 0, 0};
  double Ro_ = 1e20;
  double Rp_ = 1e20;
  double sin_theta_ = 0.0;
  double xdir_[3] = {1, 0, 0};
  double ydir_[3] = {0, 1, 0};
  double zdir_[3] = {0, 0, 1};
};

#endif  // TRACKING_SWIMMING_DMAGNETICFIELDSTEPPER_H
