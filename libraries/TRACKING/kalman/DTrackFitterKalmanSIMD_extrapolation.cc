// Closest approach to a wire (Brent's minimisation in both parametrisations), extrapolation of
// central and forward states to the beam line, and the change from forward to central
// parameters.
#include <DBrentMinimiser.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <cmath>

using namespace kalman;

namespace {

/// The material maps overlap: the fine maps of the target and the central chamber come first,
/// and a point belongs to the first map that holds it. The search starts at the map the last
/// lookup answered from, which serves the fit's steps outwards; a swim back to the beam line
/// enters the maps those steps have left, where a later, coarser map would answer for the
/// target (the hall's 5 x 10 cm cells average its hydrogen with the vacuum around it). Each of
/// its lookups starts at the first map.
constexpr unsigned int kFirstMaterialMap = 0;

constexpr int kBrentIterations = 20;
constexpr double kBrentTolerance = 1e-4;  // relative, of the abscissa
/// Moves at most, and the z mismatch allowed, when a closest approach beyond the chamber's ends
/// is brought back to its end.
constexpr int kEndCorrections = 20;
constexpr double kEndTolerance = 1e-4;  // cm
/// Window of the extrapolations to the beam line.
constexpr double kMinZ = -100.0, kMaxZ = 370.0, kMaxR2 = 4225.0;
/// Beam line as a wire.
const KalmanVector2 kBeamOrigin(0.0, 0.0);
const KalmanVector2 kBeamDir(0.0, 0.0);

/// Brent's minimisation of f over the bracket [a, b] starting at x = bx, where move(u) moves the
/// trajectory to abscissa u and evaluates f there (false: the state left its range).
/// Returns 1 converged, 0 not converged after the iterations, -1 out of range; x is the best.
template <class Move>
int BrentMinimise(double a, double b, double bx, double fbx, Move move, double& x) {
  const DBrentMinimiser brent(kBrentIterations, kBrentTolerance);
  const DBrentMinimiser::Result result = brent.Minimise(a, bx, b, fbx, move);
  x = result.x;
  switch (result.status) {
    case DBrentMinimiser::kConverged:
      return 1;
    case DBrentMinimiser::kMaxIterations:
      return 0;
    case DBrentMinimiser::kAborted:
      break;
  }
  return -1;
}

}  // namespace

// Central form. The evaluation at abscissa u lies at path offset 2 bx - u from the start, so the
// search covers the last two steps when ds1 = ds2; ds_out is the offset of the final point.
jerror_t DTrackFitterKalmanSIMD::BrentsAlgorithm(double ds1, double ds2, double dedx,
                                                 KalmanVector2& pos, double z0wire,
                                                 const KalmanVector2& origin,
                                                 const KalmanVector2& dir, DMatrix5x1& Sc,
                                                 double& ds_out) {
  const double bx = -ds1;
  const double cx = -ds1 - ds2;
  ds_out = 0.0;
  auto bail = [&]() {
    if (std::fabs(Sc(state_q_over_pt)) > kMaxQOverP) {
      if (DEBUG_LEVEL > 2) {
        KALMAN_DEBUG << "Bailing: PT = " << 1.0 / std::fabs(Sc(state_q_over_pt)) << std::endl;
      }
      return true;
    }
    return false;
  };
  auto doca2 = [&]() { return (pos - (origin + (Sc(state_z) - z0wire) * dir)).Mod2(); };

  Step(pos, bx, Sc, dedx);
  if (bail()) return VALUE_OUT_OF_RANGE;
  double u_prev = bx;
  auto move = [&](double u, double& fu) {
    if (bail()) return false;
    Step(pos, u_prev - u, Sc, dedx);
    u_prev = u;
    fu = doca2();
    return true;
  };
  double x = bx;
  const int status = BrentMinimise(std::min(0.0, cx), std::max(0.0, cx), bx, doca2(), move, x);
  if (status < 0) return VALUE_OUT_OF_RANGE;
  ds_out = cx - x;
  if (status == 0) return NOERROR;

  // A closest approach beyond the chamber's ends is brought back to the end: the path moves by
  // the z mismatch divided by sin(lambda).
  double z_target = 0.0;
  if (Sc(state_z) <= cdc_origin[2]) {
    z_target = cdc_origin[2];
  } else if (Sc(state_z) >= endplate_z) {
    z_target = endplate_z;
  } else {
    return NOERROR;
  }
  for (int i = 0; i < kEndCorrections && std::fabs(Sc(state_z) - z_target) > kEndTolerance; i++) {
    if (bail()) return VALUE_OUT_OF_RANGE;
    const double sinl = std::sin(std::atan(Sc(state_tanl)));
    const double x_new = u_prev - (z_target - Sc(state_z)) / sinl;
    Step(pos, u_prev - x_new, Sc, dedx);
    u_prev = x_new;
  }
  ds_out = cx - u_prev;
  return NOERROR;
}

// Forward form: the abscissa is the z offset from the starting plane z.
jerror_t DTrackFitterKalmanSIMD::BrentsAlgorithm(double z, double dz, double dedx, double z0wire,
                                                 const KalmanVector2& origin,
                                                 const KalmanVector2& dir, DMatrix5x1& S,
                                                 double& dz_out) {
  const double bx = -dz;
  const double cx = -2.0 * dz;
  dz_out = 0.0;
  auto bail = [&]() {
    if (std::fabs(S(state_q_over_p)) > kMaxQOverP) {
      if (DEBUG_LEVEL > 2) {
        KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
      }
      return true;
    }
    return false;
  };
  auto doca2_at = [&](double my_z) {
    const KalmanVector2 wire = origin + (my_z - z0wire) * dir;
    return (KalmanVector2(S(state_x), S(state_y)) - wire).Mod2();
  };

  Step(z, z + bx, dedx, S);
  if (bail()) return VALUE_OUT_OF_RANGE;
  double z_prev = z + bx;
  auto move = [&](double u, double& fu) {
    if (bail()) return false;
    Step(z_prev, z + u, dedx, S);
    z_prev = z + u;
    fu = doca2_at(z_prev);
    return true;
  };
  double x = bx;
  const int status =
      BrentMinimise(std::min(0.0, cx), std::max(0.0, cx), bx, doca2_at(z_prev), move, x);
  if (status < 0) return VALUE_OUT_OF_RANGE;
  dz_out = x;
  if (status == 0 || z_prev < endplate_z) return NOERROR;

  if (bail()) return VALUE_OUT_OF_RANGE;
  if (!std::isfinite(S(state_x)) || !std::isfinite(S(state_y))) {
    KALMAN_DEBUG << std::endl;
    return VALUE_OUT_OF_RANGE;
  }
  Step(z_prev, endplate_z, dedx, S);
  dz_out = endplate_z - z;
  return NOERROR;
}

jerror_t DTrackFitterKalmanSIMD::ExtrapolateToVertex(KalmanVector2& xy, DMatrix5x1& Sc) {
  return ExtrapolateCentralToBeamLine(xy, Sc, nullptr);
}

jerror_t DTrackFitterKalmanSIMD::ExtrapolateToVertex(KalmanVector2& xy, DMatrix5x1& Sc,
                                                     DMatrix5x5& Cc) {
  return ExtrapolateCentralToBeamLine(xy, Sc, &Cc);
}

// Steps of at most 0.5 MeV energy change (between 1 mm and mStepSizeS) in the direction in
// which the distance from the beam line falls, until it grows again; then the closest approach
// within the last two steps, by a straight line where the track hardly turns, else by Brent's
// search. With a covariance, the state is stepped with it and the process noise added, and a
// failure to reach the closest approach is an error.
// The working values of one swim of a central state to the beam line: its squared distance
// from the beam line after the last step and the one before, the step and the one before, the
// energy loss rate, the material of the current step, and the transport and noise of a step.
struct DTrackFitterKalmanSIMD::CentralBeamLineSwim {
  double r2 = 0.0, r2_old = 0.0, ds = 0.0, ds_old = 0.0, dedx = 0.0;
  double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0, chi2c = 0, chi2a = 0, chi2a_corr = 0;
  DMatrix5x5 Jc, Q;
};

jerror_t DTrackFitterKalmanSIMD::ExtrapolateCentralToBeamLine(KalmanVector2& xy, DMatrix5x1& Sc,
                                                              DMatrix5x5* Cc) {
  CentralBeamLineSwim swim;
  swim.Jc = I5x5;
  if (ChooseCentralSwimDirection(xy, Sc, Cc, swim) != NOERROR) return UNRECOVERABLE_ERROR;
  if (Cc) {
    if (central_traj.empty()) {
      if (DEBUG_LEVEL > 1) KALMAN_DEBUG << "Central trajectory size==0!" << std::endl;
      return UNRECOVERABLE_ERROR;
    }
    Sc(state_D) = 0.0;
  }
  while (Sc(state_z) > kMinZ && Sc(state_z) < kMaxZ && swim.r2 < kMaxR2) {
    const swim_step_t step = CentralSwimStep(xy, Sc, Cc, swim);
    if (step == kSwimFailed) return UNRECOVERABLE_ERROR;
    if (step != kSwimOn) return NOERROR;
  }
  return NOERROR;
}

bool DTrackFitterKalmanSIMD::CentralSwimBailsOut(const DMatrix5x1& S) const {
  if (std::fabs(S(state_q_over_pt)) > kMaxQOverP) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Bailing: PT = " << 1.0 / std::fabs(S(state_q_over_pt)) << std::endl;
    }
    return true;
  }
  return false;
}

// A trial step backwards without energy loss: the swim goes the way that comes nearer the beam
// line.
jerror_t DTrackFitterKalmanSIMD::ChooseCentralSwimDirection(const KalmanVector2& xy,
                                                            const DMatrix5x1& Sc,
                                                            const DMatrix5x5* Cc,
                                                            CentralBeamLineSwim& swim) {
  swim.r2 = xy.Mod2();
  DMatrix5x1 S0 = Sc;
  KalmanVector2 xy0 = xy;
  Step(xy0, -mStepSizeS, S0, 0.0);
  if (Cc && CentralSwimBailsOut(S0)) return UNRECOVERABLE_ERROR;
  const double r2_trial = xy0.Mod2();
  swim.ds = r2_trial > swim.r2 ? mStepSizeS : -mStepSizeS;
  swim.ds_old = swim.ds;
  swim.r2_old = swim.r2;
  swim.r2 = r2_trial;
  return NOERROR;
}

// One step with the material's energy loss, and its noise when the covariance is swum too, of
// the length that loses 0.5 MeV, within 0.1 cm and mStepSizeS; a step that leaves the state
// farther from the beam line brackets the closest approach. A material error ends the swim
// where it stands.
DTrackFitterKalmanSIMD::swim_step_t DTrackFitterKalmanSIMD::CentralSwimStep(
    KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5* Cc, CentralBeamLineSwim& swim) {
  if (Cc && CentralSwimBailsOut(Sc)) return kSwimFailed;
  swim.K_rho_Z_over_A = swim.rho_Z_over_A = swim.LnI = 0.0;
  swim.chi2c = swim.chi2a = swim.chi2a_corr = 0.0;
  if (MaterialOnTheWayIn(DVector3(xy.X(), xy.Y(), Sc(state_z)), nullptr, swim.K_rho_Z_over_A,
                         swim.rho_Z_over_A, swim.LnI, swim.chi2c, swim.chi2a, swim.chi2a_corr,
                         nullptr) != NOERROR) {
    KALMAN_DEBUG << "Material error in ExtrapolateToVertex! " << std::endl;
    return kSwimStopped;
  }
  const double q_over_p = Sc(state_q_over_pt) * std::cos(std::atan(Sc(state_tanl)));
  if (CORRECT_FOR_ELOSS) {
    swim.dedx = GetdEdx(q_over_p, swim.K_rho_Z_over_A, swim.rho_Z_over_A, swim.LnI);
  }
  double& ds = swim.ds;
  const double sign = ds > 0 ? 1.0 : -1.0;
  if (std::fabs(swim.dedx) > 3e-8) ds = 5e-4 * sign / std::fabs(swim.dedx);
  if (std::fabs(ds) > mStepSizeS) ds = sign * mStepSizeS;
  if (std::fabs(ds) < 0.1) ds = sign * 0.1;

  if (Cc) {
    GetProcessNoiseCentral(ds, swim.chi2c, swim.chi2a, swim.chi2a_corr, Sc, swim.Q);
    if (CORRECT_FOR_ELOSS) {
      const double one_over_beta2 = 1.0 + mass2 * q_over_p * q_over_p;
      const double varE = GetEnergyVariance(ds, one_over_beta2, swim.K_rho_Z_over_A);
      swim.Q(state_q_over_pt, state_q_over_pt) +=
          varE * Sc(state_q_over_pt) * Sc(state_q_over_pt) * one_over_beta2 * q_over_p * q_over_p;
    }
    StepStateAndCovariance(xy, ds, swim.dedx, Sc, swim.Jc, *Cc);
    *Cc = swim.Q.AddSym(*Cc);
  } else {
    Step(xy, ds, Sc, swim.dedx);
  }

  swim.r2 = xy.Mod2();
  if (swim.r2 > swim.r2_old) return CloseInOnBeamLine(xy, Sc, Cc, swim);
  swim.r2_old = swim.r2;
  swim.ds_old = ds;
  return kSwimOn;
}

// The closest approach lies within the last two steps: on a nearly straight track it is the
// point of the line nearest the beam line, otherwise Brent's search finds it.
DTrackFitterKalmanSIMD::swim_step_t DTrackFitterKalmanSIMD::CloseInOnBeamLine(
    KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5* Cc, CentralBeamLineSwim& swim) {
  const double ds = swim.ds, ds_old = swim.ds_old, dedx = swim.dedx;
  const KalmanVector2 xy_end = xy;
  const DMatrix5x1 S_end = Sc;
  const double cosl = std::cos(std::atan(Sc(state_tanl)));
  double my_ds = 0.0;
  if (std::fabs((ds + ds_old) * cosl * Sc(state_q_over_pt) * Bz * k_pt_per_tesla_cm) < 0.01) {
    my_ds = -(xy.X() * std::cos(Sc(state_phi)) + xy.Y() * std::sin(Sc(state_phi))) / cosl;
    Step(xy, my_ds, Sc, dedx);
    if (Cc && CentralSwimBailsOut(Sc)) return kSwimFailed;
  } else if (BrentsAlgorithm(ds, ds_old, dedx, xy, 0.0, kBeamOrigin, kBeamDir, Sc, my_ds) !=
                 NOERROR &&
             Cc) {
    return kSwimFailed;
  }
  if (Cc) {
    // The covariance over the partial step from the end of the last step to the closest
    // approach: its Jacobian, and its share of the scattering when it goes beyond that
    // step (backwards the noise of the whole step is already in Cc, a slight overestimate).
    DMatrix5x5 J;
    StepJacobian(xy_end, my_ds, S_end, dedx, J);
    *Cc = Sandwich<kCentralShape>(*Cc, J);
    if (my_ds * ds > 0.0) {
      GetProcessNoiseCentral(my_ds, swim.chi2c, swim.chi2a, swim.chi2a_corr, S_end, swim.Q);
      *Cc = swim.Q.AddSym(*Cc);
    }
  }
  return kSwimAtBeamLine;
}

jerror_t DTrackFitterKalmanSIMD::ExtrapolateToVertex(DMatrix5x1& S) {
  double z = z_;
  double newz = z;
  double r2_old = S(state_x) * S(state_x) + S(state_y) * S(state_y);
  double r2 = r2_old;
  double dz_old = 0.0;
  double dEdx = 0.0;
  while (z > kMinZ && r2 < kMaxR2 && z < kMaxZ && r2 > 3e-8) {
    if (std::fabs(S(state_q_over_p)) > kMaxQOverP) {
      if (DEBUG_LEVEL > 2) {
        KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
      }
      return UNRECOVERABLE_ERROR;
    }
    double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0, chi2c = 0, chi2a = 0, chi2a_corr = 0;
    if (MaterialOnTheWayIn(DVector3(S(state_x), S(state_y), z), nullptr, K_rho_Z_over_A,
                           rho_Z_over_A, LnI, chi2c, chi2a, chi2a_corr, nullptr) != NOERROR) {
      KALMAN_DEBUG << "Material error in ExtrapolateToVertex! " << std::endl;
      break;
    }
    if (CORRECT_FOR_ELOSS) dEdx = GetdEdx(S(state_q_over_p), K_rho_Z_over_A, rho_Z_over_A, LnI);
    const double ds =
        std::fabs(dEdx) > 3e-8 ? std::min(mStepSizeS, 5e-4 / std::fabs(dEdx)) : mStepSizeS;
    const double tx = S(state_tx), ty = S(state_ty);
    const double dz = -std::max(ds, 0.1) / std::sqrt(1.0 + tx * tx + ty * ty);
    newz = z + dz;
    Step(z, newz, dEdx, S);
    r2 = S(state_x) * S(state_x) + S(state_y) * S(state_y);
    if (r2 > r2_old) {
      double dz_best = 0.0;
      if (BrentsAlgorithm(newz, 0.5 * (dz + dz_old), dEdx, 0.0, kBeamOrigin, kBeamDir, S,
                          dz_best) != NOERROR) {
        return UNRECOVERABLE_ERROR;
      }
      x_ = S(state_x);
      y_ = S(state_y);
      z_ = newz + dz_best;
      return NOERROR;
    }
    dz_old = dz;
    z = newz;
    r2_old = r2;
  }
  x_ = S(state_x);
  y_ = S(state_y);
  z_ = newz;
  return NOERROR;
}

// A slow forward track may have turned through more than half a circle between the beam line
// and its first measurement: seen from there, the distance from the beam line first grows,
// upstream, to the helix's outermost point before it falls to the closest approach. The
// covariance swim searches the closest approach near its start first, as the state swim does. When
// that finds none (the start lies at or beyond the first forward plane), or finds it only by
// running downstream into the forward planes, or takes the very start for it while the distance
// grows upstream, it swims upstream through the helix's outermost point instead and keeps that
// result when it reaches a closest approach behind it.
jerror_t DTrackFitterKalmanSIMD::ExtrapolateToVertex(DMatrix5x1& S, DMatrix5x5& C) {
  const DMatrix5x1 S_start = S;
  const DMatrix5x5 C_start = C;
  const double z_start = z_;
  bool found = false;
  const jerror_t local = SwimToBeamLine(S, C, false, found);
  if (found || local != NOERROR) return local;
  const DMatrix5x1 S_local = S;
  const DMatrix5x5 C_local = C;
  const double x_local = x_, y_local = y_, z_local = z_;
  S = S_start;
  C = C_start;
  z_ = z_start;
  const jerror_t through = SwimToBeamLine(S, C, true, found);
  if (found && through == NOERROR) return NOERROR;
  S = S_local;
  C = C_local;
  x_ = x_local;
  y_ = y_local;
  z_ = z_local;
  return local;
}

// The working values of one swim of a forward state to the beam line: where it stands, its
// squared distance from the beam line before and after the last step, the step and the one
// before, the direction (-1 upstream), whether it has come nearer the beam line and whether the
// last step was cut at a material boundary, the state before the last step, the energy loss
// rate and the material there, and the step's transport and noise.
struct DTrackFitterKalmanSIMD::BeamLineSwim {
  double z = 0.0, r2_old = 0.0, r2 = 0.0;
  double dz = 0.0, dz_old = 0.0, direction = -1.0;
  bool approached = false;
  bool stepped_to_boundary = false;
  DMatrix5x1 S1;
  double dEdx = 0.0;
  double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0, chi2c = 0, chi2a = 0, chi2a_corr = 0;
  DMatrix5x5 J, Q;
};

jerror_t DTrackFitterKalmanSIMD::SwimToBeamLine(DMatrix5x1& S, DMatrix5x5& C,
                                                bool through_outermost, bool& found) {
  found = false;
  BeamLineSwim swim;
  if (BeginBeamLineSwim(S, swim) != NOERROR) return UNRECOVERABLE_ERROR;
  // Through the outermost point the swim runs upstream only, and past the forward planes too.
  const double ztest =
      through_outermost ? kMaxZ : (my_fdchits.empty() ? endplate_z : my_fdchits[0]->z - 1.0);
  if (swim.z < ztest && !through_outermost) {
    const swim_step_t probe = ChooseSwimDirection(S, C, swim);
    if (probe == kSwimFailed) return UNRECOVERABLE_ERROR;
    if (probe == kSwimAtBeamLine) {
      found = true;
      return NOERROR;
    }
  }
  swim.r2 = swim.r2_old;
  while (swim.z > kMinZ && swim.r2 < kMaxR2 && swim.z < ztest && swim.r2 > 3e-8) {
    const swim_step_t step = SwimStepToBeamLine(S, C, through_outermost, swim);
    if (step == kSwimFailed) return UNRECOVERABLE_ERROR;
    if (step == kSwimAtBeamLine) {
      found = swim.approached;
      return NOERROR;
    }
    if (step == kSwimStopped) break;
  }
  x_ = S(state_x);
  y_ = S(state_y);
  z_ = swim.z;
  // Upstream the swim ended at the edge of the region swum; downstream it ran into the forward
  // planes without meeting the beam line.
  found = !through_outermost && swim.direction < 0.0 && swim.approached;
  return NOERROR;
}

bool DTrackFitterKalmanSIMD::SwimBailsOut(const DMatrix5x1& S) const {
  if (std::fabs(S(state_q_over_p)) > kMaxQOverP) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
    }
    return true;
  }
  return false;
}

jerror_t DTrackFitterKalmanSIMD::MaterialOnTheWayIn(const DVector3& pos, const DVector3* dir,
                                                    double& K_rho_Z_over_A, double& rho_Z_over_A,
                                                    double& LnI, double& chi2c_factor,
                                                    double& chi2a_factor, double& chi2a_corr,
                                                    double* s_to_boundary) {
  last_material_map = kFirstMaterialMap;
  return MaterialAt(pos, dir, K_rho_Z_over_A, rho_Z_over_A, LnI, chi2c_factor, chi2a_factor,
                    chi2a_corr, s_to_boundary);
}

// The material where the swim starts, at z_, gives its first step, upstream, and energy loss.
jerror_t DTrackFitterKalmanSIMD::BeginBeamLineSwim(const DMatrix5x1& S, BeamLineSwim& swim) {
  swim.S1 = S;
  swim.z = z_;
  swim.r2_old = S(state_x) * S(state_x) + S(state_y) * S(state_y);
  if (MaterialOnTheWayIn(DVector3(S(state_x), S(state_y), swim.z), nullptr, swim.K_rho_Z_over_A,
                         swim.rho_Z_over_A, swim.LnI, swim.chi2c, swim.chi2a, swim.chi2a_corr,
                         nullptr) != NOERROR) {
    if (DEBUG_LEVEL > 1) {
      KALMAN_DEBUG << "Material error in ExtrapolateToVertex at (x,y,z)=(" << S(state_x) << ","
                   << S(state_y) << "," << swim.z << ")" << std::endl;
    }
    return UNRECOVERABLE_ERROR;
  }
  swim.dz = -mStepSizeS / std::sqrt(1.0 + S(state_tx) * S(state_tx) + S(state_ty) * S(state_ty));
  if (std::fabs(swim.dz) > mStepSizeZ) swim.dz = -mStepSizeZ;
  if (std::fabs(swim.dz) < 0.1) swim.dz = -0.1;
  swim.dEdx = CORRECT_FOR_ELOSS
                  ? GetdEdx(S(state_q_over_p), swim.K_rho_Z_over_A, swim.rho_Z_over_A, swim.LnI)
                  : 0.0;
  return NOERROR;
}

// A step each way tells where the beam line lies: when both move away from it the state stands
// at its closest approach already, found by Brent's search between them; otherwise the swim
// goes the way that came nearer. It starts from where it stands, in steps sized by the matter
// on the way: the trial steps take the matter of the start for their whole length, and a
// start just downstream of the target's hydrogen, or in a wall, would carry it 2 cm.
DTrackFitterKalmanSIMD::swim_step_t DTrackFitterKalmanSIMD::ChooseSwimDirection(
    DMatrix5x1& S, DMatrix5x5& C, BeamLineSwim& swim) {
  const double z = swim.z, dz = swim.dz, dEdx = swim.dEdx;
  DMatrix5x1 S2 = S;
  swim.S1 = S;
  Step(z, z - dz, dEdx, swim.S1);
  Step(z, z + dz, dEdx, S2);
  if (SwimBailsOut(swim.S1) || SwimBailsOut(S2)) return kSwimFailed;
  const double r2plus = swim.S1(state_x) * swim.S1(state_x) + swim.S1(state_y) * swim.S1(state_y);
  const double r2minus = S2(state_x) * S2(state_x) + S2(state_y) * S2(state_y);
  if (r2minus > swim.r2_old && r2plus > swim.r2_old) {
    double dz2 = 0.0;
    if (BrentsAlgorithm(z + dz, dz, dEdx, 0.0, kBeamOrigin, kBeamDir, S2, dz2) != NOERROR) {
      if (DEBUG_LEVEL > 2) {
        KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S2(state_q_over_p)) << std::endl;
      }
      return kSwimFailed;
    }
    z_ = z + dz + dz2;
    StepJacobian(z, z_, S, dEdx, swim.J);
    C = Sandwich<kForwardShape>(C, swim.J);
    Step(z, z_, dEdx, S);
    x_ = S(state_x);
    y_ = S(state_y);
    return kSwimAtBeamLine;
  }
  swim.S1 = S;
  if (r2minus > swim.r2_old && swim.r2_old > r2plus) {
    swim.direction = 1.0;
    swim.approached = true;
  } else if (r2plus > swim.r2_old && swim.r2_old > r2minus) {
    swim.approached = true;
  }
  return kSwimOn;
}

// One step of the swim with the material's noise and energy loss, as long as the step leaves
// the state no farther from the beam line; the step that does brackets the closest approach,
// which Brent's search then finds. A material error ends the swim where it stands, or fails it
// when the steps are to stop at the material's boundaries.
DTrackFitterKalmanSIMD::swim_step_t DTrackFitterKalmanSIMD::SwimStepToBeamLine(
    DMatrix5x1& S, DMatrix5x5& C, bool through_outermost, BeamLineSwim& swim) {
  if (SwimBailsOut(S)) return kSwimFailed;
  const double z = swim.z;
  const double ds_dz = std::sqrt(1.0 + S(state_tx) * S(state_tx) + S(state_ty) * S(state_ty));
  double s_to_boundary = 1e6;
  const bool boundary_check = ENABLE_BOUNDARY_CHECK && fit_type == kTimeBased;
  // The boundaries that end the steps lie the way the swim goes, upstream against the flight
  // unless it turned downstream. As on the fit's steps, the step after one cut at a boundary
  // takes the material kPastBoundary beyond its start, which lies on the boundary, where the
  // lookup may still give the material the swim leaves.
  const double past = boundary_check && swim.stepped_to_boundary ? kPastBoundary : 0.0;
  const double ahead = swim.direction * past / ds_dz;
  const DVector3 pos(S(state_x) + ahead * S(state_tx), S(state_y) + ahead * S(state_ty), z + ahead);
  if (boundary_check) {
    const DVector3 dir(swim.direction * S(state_tx), swim.direction * S(state_ty), swim.direction);
    if (MaterialOnTheWayIn(pos, &dir, swim.K_rho_Z_over_A, swim.rho_Z_over_A, swim.LnI, swim.chi2c,
                           swim.chi2a, swim.chi2a_corr, &s_to_boundary) != NOERROR) {
      KALMAN_DEBUG << "Material error in ExtrapolateToVertex! " << std::endl;
      return kSwimFailed;
    }
  } else if (MaterialOnTheWayIn(pos, nullptr, swim.K_rho_Z_over_A, swim.rho_Z_over_A, swim.LnI,
                                swim.chi2c, swim.chi2a, swim.chi2a_corr, nullptr) != NOERROR) {
    KALMAN_DEBUG << "Material error in ExtrapolateToVertex! " << std::endl;
    return kSwimStopped;
  }
  if (CORRECT_FOR_ELOSS) {
    swim.dEdx = GetdEdx(S(state_q_over_p), swim.K_rho_Z_over_A, swim.rho_Z_over_A, swim.LnI);
  }
  const double dEdx = swim.dEdx;
  const double ds =
      StepLengthInMaterial(mStepSizeS, dEdx, past + s_to_boundary, swim.stepped_to_boundary);
  const double dz = swim.direction * ds / ds_dz;
  swim.dz = dz;

  GetProcessNoise(dz > 0.0 ? ds : -ds, swim.chi2c, swim.chi2a, swim.chi2a_corr, S, swim.Q);
  if (CORRECT_FOR_ELOSS) {
    const double q_over_p = S(state_q_over_p);
    const double q_over_p_sq = q_over_p * q_over_p;
    const double one_over_beta2 = 1.0 + mass2 * q_over_p_sq;
    swim.Q(state_q_over_p, state_q_over_p) =
        GetEnergyVariance(ds, one_over_beta2, swim.K_rho_Z_over_A) * q_over_p_sq * q_over_p_sq *
        one_over_beta2;
  }
  const double newz = z + dz;
  StepJacobian(z, newz, S, dEdx, swim.J);
  C = PredictedCovariance<kForwardShape>(swim.Q, C, swim.J);
  Step(z, newz, dEdx, S);

  swim.r2 = S(state_x) * S(state_x) + S(state_y) * S(state_y);
  if (swim.r2 > swim.r2_old && (swim.approached || !through_outermost)) {
    swim.S1 = S;
    double dz_best = 0.0;
    if (BrentsAlgorithm(newz, 0.5 * (dz + swim.dz_old), dEdx, 0.0, kBeamOrigin, kBeamDir, S,
                        dz_best) != NOERROR) {
      return kSwimFailed;
    }
    z_ = newz + dz_best;
    StepJacobian(newz, z_, swim.S1, dEdx, swim.J);
    C = Sandwich<kForwardShape>(C, swim.J);
    x_ = S(state_x);
    y_ = S(state_y);
    return kSwimAtBeamLine;
  }
  if (swim.r2 <= swim.r2_old) swim.approached = true;
  swim.S1 = S;
  swim.dz_old = dz;
  swim.z = newz;
  swim.r2_old = swim.r2;
  return kSwimOn;
}

// Forward (x, y, tx, ty, q/p) at z to central (q/pt, phi, tanl, D, z): tanl = 1/sqrt(tx^2 +
// ty^2), phi = atan2(ty, tx), D the signed distance of (x, y) from the beam line.
jerror_t DTrackFitterKalmanSIMD::ConvertStateVectorAndCovariance(double z, const DMatrix5x1& S,
                                                                 DMatrix5x1& Sc,
                                                                 const DMatrix5x5& C,
                                                                 DMatrix5x5& Cc) {
  const double x = S(state_x), y = S(state_y), tx = S(state_tx), ty = S(state_ty);
  const double q_over_p = S(state_q_over_p);
  x_ = x;
  y_ = y;
  tx_ = tx;
  ty_ = ty;
  q_over_p_ = q_over_p;
  const double tsquare = tx * tx + ty * ty;
  const double tanl = 1.0 / std::sqrt(tsquare);
  const double cosl = std::cos(std::atan(tanl));
  const double tanl2 = tanl * tanl;
  const double tanl3 = tanl2 * tanl;

  Sc(state_q_over_pt) = q_over_p / cosl;
  Sc(state_phi) = std::atan2(ty, tx);
  Sc(state_tanl) = tanl;
  Sc(state_z) = z;
  double D = std::sqrt(x * x + y * y);
  const double cosphi = std::cos(Sc(state_phi));
  const double sinphi = std::sin(Sc(state_phi));
  if ((x > 0.0 && sinphi > 0.0) || (y < 0.0 && cosphi > 0.0) || (y > 0.0 && cosphi < 0.0) ||
      (x < 0.0 && sinphi < 0.0)) {
    D = -D;
  }
  Sc(state_D) = D;

  DMatrix5x5 J;
  const double sqrt_one_plus_tsquare = std::sqrt(1.0 + tsquare);
  J(state_q_over_pt, state_tx) = -tx * q_over_p * tanl3 / sqrt_one_plus_tsquare;
  J(state_q_over_pt, state_ty) = -ty * q_over_p * tanl3 / sqrt_one_plus_tsquare;
  J(state_q_over_pt, state_q_over_p) = 1.0 / cosl;
  J(state_phi, state_tx) = -ty * tanl2;
  J(state_phi, state_ty) = tx * tanl2;
  // The covariance is that of the closest approach: z through the position along the track
  // (the z row below), and so the azimuth, which turns by -k Bz (q/pt) per cm of transverse
  // path on the way there from (x, y).
  const double turn = k_pt_per_tesla_cm * bfield->GetBz(x, y, z) * Sc(state_q_over_pt);
  J(state_phi, state_x) = turn * cosphi;
  J(state_phi, state_y) = turn * sinphi;
  J(state_tanl, state_tx) = -tx * tanl3;
  J(state_tanl, state_ty) = -ty * tanl3;
  if (D != 0.0) {
    J(state_D, state_x) = x / D;
    J(state_D, state_y) = y / D;
  } else {
    // On the beam line D = -x sin(phi) + y cos(phi) to first order.
    J(state_D, state_x) = -sinphi;
    J(state_D, state_y) = cosphi;
  }
  const double diff = tx * tx - ty * ty;
  J(state_z, state_x) = -tx / tsquare;
  J(state_z, state_y) = -ty / tsquare;
  J(state_z, state_tx) = (x * diff + 2.0 * tx * ty * y) / (tsquare * tsquare);
  J(state_z, state_ty) = (2.0 * tx * ty * x - diff * y) / (tsquare * tsquare);
  // So is the momentum: in matter it changes along the track, by d(q/pt)/dz = D(q/p) / cos(lambda)
  // at fixed slopes, and the q/pt row takes that rate times the z row. Where the closest approach
  // is poorly known (a forward track's z at small angles, centimetres in the target's hydrogen)
  // this is the leading error of the momentum at the vertex.
  const double dqpt_dz = MomentumRateAlongZ(x, y, z, S) / cosl;
  for (int k = 0; k < 5; ++k)
    J(state_q_over_pt, k) += dqpt_dz * J(state_z, k);
  Cc = C.SandwichMultiply(J);
  return NOERROR;
}

// d(q/p)/dz = -(q/p)^3 E (dE/ds) sqrt(1 + tx^2 + ty^2), dE/ds < 0 the mean loss (GeV/cm) of the
// matter at (x, y, z), as the forward step's equations of motion have it; zero without energy
// loss, beyond the steps' momentum bound, or where the matter is not known. The search's map
// index is left as it was, so that nothing after depends on this lookup.
double DTrackFitterKalmanSIMD::MomentumRateAlongZ(double x, double y, double z,
                                                  const DMatrix5x1& S) {
  const double q_over_p = S(state_q_over_p);
  if (!CORRECT_FOR_ELOSS || std::fabs(q_over_p) > kMaxQOverP) return 0.0;
  double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0, chi2c = 0, chi2a = 0, chi2a_corr = 0;
  const unsigned int map_index = last_material_map;
  const jerror_t found = MaterialOnTheWayIn(DVector3(x, y, z), nullptr, K_rho_Z_over_A,
                                            rho_Z_over_A, LnI, chi2c, chi2a, chi2a_corr, nullptr);
  last_material_map = map_index;
  if (found != NOERROR) return 0.0;
  const double dEdx = GetdEdx(q_over_p, K_rho_Z_over_A, rho_Z_over_A, LnI);
  const double E = std::sqrt(1.0 / (q_over_p * q_over_p) + mass2);
  const double ds_dz = std::sqrt(1.0 + S(state_tx) * S(state_tx) + S(state_ty) * S(state_ty));
  return -q_over_p * q_over_p * q_over_p * E * dEdx * ds_dz;
}
