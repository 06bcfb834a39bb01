#include <TRACKING/swimming/DMagneticFieldStepper.h>

#include <TRACKING/swimming/grkuta.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TError.h>

#include <cmath>

namespace {

constexpr double kCurvature = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
constexpr double kNoFieldRadius = 1e20;           // cm
constexpr double kMaxSwimPath = 2000.0;           // cm
constexpr double kBeamLineMaxZ = 625.0;           // cm
constexpr double kBeamLineMaxR = 65.0;            // cm
constexpr double kStraightPitch = 1e8;            // cm per radian: beyond it the track is straight

inline double Dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
/// Scales to unit length unless the vector is exactly zero.
inline void Normalise(double* v) {
  const double mag2 = Dot(v, v);
  if (mag2 == 0.0) return;
  const double f = 1.0 / std::sqrt(mag2);
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}
inline void Copy(const double* from, double* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}
inline void Load(const DVector3& v, double* to) {
  to[0] = v.X();
  to[1] = v.Y();
  to[2] = v.Z();
}
inline void Store(const double* from, DVector3& v) {
  v.SetXYZ(from[0], from[1], from[2]);
}

/// ROOT's orthogonal vector of p (TVector3::Orthogonal), used when p lies along the field.
void Orthogonal(const double* p, double* out) {
  const double ax = std::fabs(p[0]), ay = std::fabs(p[1]), az = std::fabs(p[2]);
  if (ax < ay) {
    if (ax < az) {
      out[0] = 0.0, out[1] = p[2], out[2] = -p[1];
    } else {
      out[0] = p[1], out[1] = -p[0], out[2] = 0.0;
    }
  } else if (az > ay) {
    out[0] = -p[2], out[1] = 0.0, out[2] = p[0];
  } else {
    out[0] = p[1], out[1] = -p[0], out[2] = 0.0;
  }
}

}  // namespace

DMagneticFieldStepper::DMagneticFieldStepper(const DMagneticFieldMap* bfield, double charge)
    : q(charge), bfield_(bfield) {
  CalcDirs();
}

DMagneticFieldStepper::DMagneticFieldStepper(const DMagneticFieldMap* bfield, double charge,
                                             const DVector3& x, const DVector3& p)
    : q(charge), bfield_(bfield) {
  Load(x, pos_);
  Load(p, mom_);
  Copy(pos_, start_pos_);
  Copy(mom_, start_mom_);
  CalcDirs();
}

jerror_t DMagneticFieldStepper::SetStartingParams(double charge, const DVector3& x,
                                                  const DVector3& p) {
  double xyz[3], pxyz[3];
  Load(x, xyz);
  Load(p, pxyz);
  return SetStartingParams(charge, xyz, pxyz);
}

jerror_t DMagneticFieldStepper::SetStartingParams(double charge, const double x[3],
                                                  const double p[3]) {
  q = charge;
  Copy(x, pos_);
  Copy(p, mom_);
  Copy(x, start_pos_);
  Copy(p, start_mom_);
  last_stepsize_ = stepsize_;
  CalcDirs();
  return NOERROR;
}

void DMagneticFieldStepper::RestartWithMomentumScaled(double scale) {
  for (int i = 0; i < 3; i++)
    mom_[i] *= scale;
  p_mag_ = -1.0;
  Copy(pos_, start_pos_);
  Copy(mom_, start_mom_);
  last_stepsize_ = stepsize_;
  // The axes and angles stay; the radii follow p. A zero field keeps its radii of 1e20.
  if (Dot(B_, B_) != 0.0) {
    Rp_ *= scale;
    Ro_ *= scale;
  }
}

jerror_t DMagneticFieldStepper::SetMagneticFieldMap(const DMagneticFieldMap* map) {
  bfield_ = map;
  return NOERROR;
}

void DMagneticFieldStepper::CalcDirs(const double* Bvals) {
  if (Bvals) {
    Copy(Bvals, B_);
  } else {
    bfield_->GetField(pos_[0], pos_[1], pos_[2], B_[0], B_[1], B_[2], 0);
  }
  const double B2 = Dot(B_, B_);
  if (B2 == 0.0) {
    p_mag_ = -1.0;
    xdir_[0] = 1, xdir_[1] = 0, xdir_[2] = 0;
    ydir_[0] = 0, ydir_[1] = 1, ydir_[2] = 0;
    zdir_[0] = 0, zdir_[1] = 0, zdir_[2] = 1;
    sin_theta_ = 0.0;
    Ro_ = Rp_ = kNoFieldRadius;
    return;
  }
  const double inv_B = 1.0 / std::sqrt(B2);
  const double p = std::sqrt(Dot(mom_, mom_));
  p_mag_ = p;
  const double f = inv_B / p;  // 1 / (|B| p)
  Cross(mom_, B_, xdir_);
  const double x2 = Dot(xdir_, xdir_);
  const double x_mag = std::sqrt(x2);
  sin_theta_ = x_mag * f;
  for (int i = 0; i < 3; i++)
    zdir_[i] = B_[i] * inv_B;
  if (x2 < 1e-6) {
    Orthogonal(mom_, xdir_);
    Normalise(xdir_);
    Cross(B_, xdir_, ydir_);
    Normalise(ydir_);
  } else {
    // xdir is normal to B, so B x xdir has the length |B|.
    const double inv_x = 1.0 / x_mag;
    for (int i = 0; i < 3; i++)
      xdir_[i] *= inv_x;
    Cross(zdir_, xdir_, ydir_);
  }
  Rp_ = p * inv_B / (q * kCurvature);
  Ro_ = Rp_ * sin_theta_;
}

double DMagneticFieldStepper::Step(DVector3* newpos, DVector3* Bout, double stepsize) {
  double step = stepsize == 0.0 ? stepsize_ : stepsize;
  const double p = MomentumMagnitude();
  double vout[10];
  if (p == 0.0) {
    // A particle at rest does not move; it keeps the field of its place, and its direction
    // cannot be stretched to a momentum.
    Copy(pos_, vout);
    bfield_->GetField(pos_[0], pos_[1], pos_[2], vout[7], vout[8], vout[9], 0);
    Warning("SetMag", "zero vector can't be stretched");
  } else {
    const double inv_p = 1.0 / p;
    double vect[7] = {pos_[0],         pos_[1],         pos_[2], mom_[0] * inv_p,
                      mom_[1] * inv_p, mom_[2] * inv_p, p};
    double charge = q;
    grkuta_(&charge, &step, vect, vout, bfield_);
    Copy(vout, pos_);
    double dir[3] = {vout[3], vout[4], vout[5]};
    const double dir_mag = std::sqrt(Dot(dir, dir));
    if (dir_mag > 0.0) {
      const double f = vout[6] / dir_mag;
      mom_[0] = dir[0] * f, mom_[1] = dir[1] * f, mom_[2] = dir[2] * f;
    } else {
      mom_[0] = mom_[1] = mom_[2] = 0.0;
      Warning("SetMag", "zero vector can't be stretched");
    }
  }
  CalcDirs(vout + 7);
  if (Bout) Bout->SetXYZ(vout[7], vout[8], vout[9]);
  if (newpos) Store(pos_, *newpos);
  return step;
}

double DMagneticFieldStepper::FastStep(double Bx, double By, double Bz, double stepsize) {
  const double s = stepsize == 0.0 ? stepsize_ : stepsize;
  const double p = MomentumMagnitude();
  const double kq = kCurvature * q;
  const double a = (s / p) * 0.5 * kq;
  const double Ax = a * Bx, Ay = a * By, Az = a * Bz;
  const double scale = (s / p) / (1.0 + Ax * Ax + Ay * Ay + Az * Az);
  const double px = mom_[0], py = mom_[1], pz = mom_[2];
  const double dx = scale * ((1 + Ax * Ax) * px + (Ax * Ay + Az) * py + (Ax * Az - Ay) * pz);
  const double dy = scale * ((Ax * Ay - Az) * px + (1 + Ay * Ay) * py + (Ay * Az + Ax) * pz);
  const double dz = scale * ((Ax * Az + Ay) * px + (Ay * Az - Ax) * py + (1 + Az * Az) * pz);
  pos_[0] += dx;
  pos_[1] += dy;
  pos_[2] += dz;
  mom_[0] += kq * (dy * Bz - dz * By);
  mom_[1] += kq * (dz * Bx - dx * Bz);
  mom_[2] += kq * (dx * By - dy * Bx);
  p_mag_ = -1.0;
  return s;
}

bool DMagneticFieldStepper::SwimToRadius(DVector3& pos, DVector3& mom, double R, double* pathlen) {
  SetStartingParams(q, pos, mom);
  double s = 0.0;
  double last[3];
  do {
    Copy(pos_, last);
    s += Step(&pos);
    if (s > kMaxSwimPath) return true;
  } while (std::hypot(pos_[0], pos_[1]) < R);

  // |x1 + alpha dx| = R in the transverse plane.
  const double dx = pos_[0] - last[0], dy = pos_[1] - last[1];
  const double qa = dx * dx + dy * dy;
  const double qb = 2.0 * (dx * last[0] + dy * last[1]);
  const double qc = last[0] * last[0] + last[1] * last[1] - R * R;
  const double root = std::sqrt(qb * qb - 4.0 * qa * qc);
  const double alpha1 = (-qb + root) / (2.0 * qa);
  const double alpha2 = (-qb - root) / (2.0 * qa);
  const double alpha = (alpha1 >= 0.0 && alpha1 <= 1.0) ? alpha1 : alpha2;
  if (!std::isfinite(alpha)) return true;

  const double delta[3] = {pos_[0] - last[0], pos_[1] - last[1], pos_[2] - last[2]};
  double miss1 = 0.0, miss2 = 0.0;
  for (int i = 0; i < 3; i++) {
    miss1 += std::pow(last[i] + alpha1 * delta[i] - pos_[i], 2);
    miss2 += std::pow(last[i] + alpha2 * delta[i] - pos_[i], 2);
  }
  const double chosen = miss2 > miss1 ? alpha1 : alpha2;
  pos.SetXYZ(last[0] + chosen * delta[0], last[1] + chosen * delta[1], last[2] + chosen * delta[2]);
  GetMomentum(mom);
  if (pathlen) *pathlen = s - std::sqrt(Dot(delta, delta)) * (1.0 - chosen);
  return false;
}

bool DMagneticFieldStepper::SwimToPlane(DVector3& pos, DVector3& mom, const DVector3& origin,
                                        const DVector3& norm, double* pathlen) {
  SetStartingParams(q, pos, mom);
  double o[3], n[3];
  Load(origin, o);
  Load(norm, n);
  const auto side = [&](const double* x) {
    return n[0] * (x[0] - o[0]) + n[1] * (x[1] - o[1]) + n[2] * (x[2] - o[2]);
  };
  const double start_k = side(pos_);
  double s = 0.0;
  double last[3];
  while (true) {
    Copy(pos_, last);
    s += Step();
    if (s > kMaxSwimPath) {
      GetPosition(pos);
      return true;
    }
    const double k = side(pos_);
    const bool same_side = start_k == 0.0 ? k > 0.0 : k / start_k > 0.0;
    if (!same_side) break;
  }

  // Local helix from the stepped point, phi the turning angle (forward along the track when
  // Ro phi > 0):  x(phi) = pos + (Ro phi^2 / 2) xdir + Ro phi ydir + dz_dphi phi zdir.
  const double dz_dphi = Ro_ * Dot(zdir_, mom_) / Dot(ydir_, mom_);
  if (std::isfinite(dz_dphi) && std::fabs(dz_dphi) < kStraightPitch) {
    const double qa = 0.5 * Ro_ * Dot(xdir_, n);
    const double qb = Ro_ * Dot(ydir_, n) + dz_dphi * Dot(zdir_, n);
    const double qc = side(pos_);
    const double disc = qb * qb - 4.0 * qa * qc;
    if (qa != 0.0 && std::isfinite(qa) && disc >= 0.0) {
      const double phi1 = (-qb + std::sqrt(disc)) / (2.0 * qa);
      const double phi2 = (-qb - std::sqrt(disc)) / (2.0 * qa);
      const double phi = std::fabs(phi1) < std::fabs(phi2) ? phi1 : phi2;
      const double along_x = 0.5 * Ro_ * phi * phi, along_y = Ro_ * phi, along_z = dz_dphi * phi;
      double x[3];
      for (int i = 0; i < 3; i++) {
        x[i] = pos_[i] + along_x * xdir_[i] + along_y * ydir_[i] + along_z * zdir_[i];
      }
      // The momentum turns by -phi about the field: towards +xdir for a positive charge.
      const double c = std::cos(phi), sn = std::sin(-phi);
      double cross[3];
      Cross(zdir_, mom_, cross);
      const double par = Dot(zdir_, mom_);
      double p[3];
      for (int i = 0; i < 3; i++) {
        p[i] = mom_[i] * c + cross[i] * sn + zdir_[i] * par * (1.0 - c);
      }
      const double length = std::sqrt(along_x * along_x + along_y * along_y + along_z * along_z);
      s += (Ro_ * phi >= 0.0) ? length : -length;
      Store(x, pos);
      Store(p, mom);
      if (pathlen) *pathlen = s;
      return false;
    }
  }

  // Straight chord of the last step, which brackets the crossing.
  const double chord[3] = {pos_[0] - last[0], pos_[1] - last[1], pos_[2] - last[2]};
  const double alpha = -side(last) / Dot(n, chord);
  pos.SetXYZ(last[0] + alpha * chord[0], last[1] + alpha * chord[1], last[2] + alpha * chord[2]);
  s -= std::sqrt(Dot(chord, chord)) * (1.0 - alpha);
  GetMomentum(mom);
  if (pathlen) *pathlen = s;
  return false;
}

bool DMagneticFieldStepper::SwimToPOCAtoBeamLine(double charge, DVector3& pos, DVector3& mom) {
  const double x[3] = {pos.X(), pos.Y(), pos.Z()};
  const double back[3] = {-mom.X(), -mom.Y(), -mom.Z()};
  SetStartingParams(charge, x, back);
  const auto outside_z = [this] { return pos_[2] < 0.0 || pos_[2] > kBeamLineMaxZ; };
  if (charge != 0.0) {
    if (outside_z()) return true;
    double rho2_old = 1000.0;
    while (true) {
      if (std::hypot(pos_[0], pos_[1]) > kBeamLineMaxR) return true;
      Step();
      const double rho2 = pos_[0] * pos_[0] + pos_[1] * pos_[1];
      if (!(rho2 < rho2_old)) break;
      if (outside_z()) return true;
      rho2_old = rho2;
    }
  }
  const double p = std::sqrt(Dot(mom_, mom_));
  if (p < 0.001) return true;
  const double u[3] = {mom_[0] / p, mom_[1] / p, mom_[2] / p};
  const double lambda = (pos_[2] * u[2] - Dot(u, pos_)) / (1.0 - u[2] * u[2]);
  pos.SetXYZ(pos_[0] + lambda * u[0], pos_[1] + lambda * u[1], pos_[2] + lambda * u[2]);
  mom.SetXYZ(-mom_[0], -mom_[1], -mom_[2]);
  return false;
}

void DMagneticFieldStepper::GetDirs(DVector3& xdir, DVector3& ydir, DVector3& zdir) const {
  Store(xdir_, xdir);
  Store(ydir_, ydir);
  Store(zdir_, zdir);
}
