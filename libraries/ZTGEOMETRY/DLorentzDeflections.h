// DLorentzDeflections: the shift along the wire of a forward-chamber hit caused by the Lorentz
// angle of the drifting electrons.
//
// The calibration table "FDC/lorentz_deflection_parms" gives nr_par1, nr_par2, nz_par1 and
// nz_par2 (each 0 when absent, so that a calibration without the table gives no deflection).
// With the solenoid field B = (Br, Bz) (tesla) of the point, the deflection per unit drift is
//   nr = nr_par1 Bz (1 + nr_par2 Br),   nz = (nz_par1 + nz_par2 Bz) Br,
// tabulated once on an (r, z) grid over the forward chambers and interpolated bilinearly, and a
// hit at drift distance dx (cm, signed) of a track at angle alpha (rad) to the z axis is moved
// along the wire by
//   dy = dx (nz sin(alpha) + nr cos(alpha))  (cm).
// Outside the table the shift is 0. Read-only after construction; shared by all threads.
#ifndef ZTGEOMETRY_DLORENTZDEFLECTIONS_H
#define ZTGEOMETRY_DLORENTZDEFLECTIONS_H

#include <ZTGEOMETRY/DFieldGrid2D.h>

namespace mota {
class JCalibration;
}
class DMagneticFieldMap;

class DLorentzDeflections {
 public:
  /// The grid of the table, cm: radius 0 to kRmax, z from kZmin to kZmax.
  static constexpr double kRmax = 60.0;
  static constexpr double kZmin = 160.0;
  static constexpr double kZmax = 380.0;
  static constexpr double kStep = 1.0;

  /// `calib` may be null (no deflection); `bfield` may be null (no field, no deflection).
  DLorentzDeflections(const DMagneticFieldMap* bfield, mota::JCalibration* calib);

  double GetLorentzCorrection(double x, double y, double z, double alpha, double dx) const;

  double GetNrPar1() const { return nr_par1_; }
  double GetNrPar2() const { return nr_par2_; }
  double GetNzPar1() const { return nz_par1_; }
  double GetNzPar2() const { return nz_par2_; }

 private:
  double nr_par1_ = 0, nr_par2_ = 0, nz_par1_ = 0, nz_par2_ = 0;
  DFieldGrid2D<2> table_;  // values nr, nz on (r, z)
};

#endif  // ZTGEOMETRY_DLORENTZDEFLECTIONS_H
