// The four-parameter straight-line Kalman filter of the straight-line candidates: reference
// trajectories, the forward (two cathode coordinates) and central (drift distance) updates, the
// passes of a fit, and the candidate of the best pass.
#include <TRACKING/finding/DTrackCandidate_factory_StraightLine.h>
#include <TRACKING/finding/DTrackFinder.h>

#include <TH2F.h>
#include <TMath.h>

#include <cmath>
#include <mutex>

namespace {

constexpr double kForwardStep = 1.1;  ///< cm in z
constexpr double EPS = 0.001;         ///< cm: forward hits closer in z share a point
constexpr unsigned int MAX_STEPS = 1000;
constexpr double kForwardVariance = 0.0009;  ///< cm^2, each cathode coordinate
constexpr double kWireVariance = 0.058305;   ///< cm^2, central, without drift times
constexpr double kDriftVariance = 0.001225;  ///< cm^2, central, with drift times
constexpr double kWireOnlyDistance = 0.39;   ///< cm, the distance assumed without drift times
constexpr double d_EPS = 1e-8;               ///< cm
constexpr double kStartChi2 = 1e16;
constexpr double kConvergence = 0.1;
constexpr int kMaxPasses = 20;
constexpr double kMomentum = 10.0;        ///< GeV/c
constexpr double kStartTimeError = 10.0;  ///< ns

std::mutex gHvresFillMutex;

/// The identity with `step` at (x, tx) and (y, ty): the transport of a line over dz = step.
DMatrix4x4 Transport(double step) {
  DMatrix4x4 J;
  for (int i = 0; i < 4; ++i)
    J(i, i) = 1.0;
  J(0, 2) = step;
  J(1, 3) = step;
  return J;
}

bool DiagonalPositive(const DMatrix4x4& C) {
  return C(0, 0) > 0.0 && C(1, 1) > 0.0 && C(2, 2) > 0.0 && C(3, 3) > 0.0;
}

}  // namespace

jerror_t DTrackCandidate_factory_StraightLine::SetReferenceTrajectory(
    double t0, double z, DMatrix4x1& S, std::deque<trajectory_t>& trajectory,
    std::vector<const DFDCPseudo*>& pseudos) {
  const double tx = S[state_tx], ty = S[state_ty];
  const double dsdz = std::sqrt(1.0 + tx * tx + ty * ty);
  trajectory.emplace_front(z, t0, S, Transport(1.0), 0, 0);
  double t = t0;
  double my_z = z;
  double plane_z = z;
  auto step = [&](double dz) {
    S[state_x] += dz * tx;
    S[state_y] += dz * ty;
    t += dz * dsdz / kSpeedOfLight;
    my_z += dz;
    trajectory.emplace_front(my_z, t, S, Transport(-dz), 0, 0);
  };
  for (size_t i = 0; i < pseudos.size(); ++i) {
    const double zhit = pseudos[i]->wire->origin.Z();
    if (std::fabs(zhit - plane_z) < EPS) {
      trajectory.front().numhits += 1;
      continue;
    }
    bool last = false;
    while (!last) {
      double dz = kForwardStep;
      if (my_z + kForwardStep > zhit) {
        dz = zhit - my_z;
        last = true;
      }
      step(dz);
      if (last) my_z = zhit;
    }
    trajectory.front().id = static_cast<unsigned int>(i + 1);
    trajectory.front().numhits = 1;
    plane_z = zhit;
  }
  step(kForwardStep);
  return NOERROR;
}

jerror_t DTrackCandidate_factory_StraightLine::SetReferenceTrajectory(
    double t0, double z, DMatrix4x1& S, std::deque<trajectory_t>& trajectory,
    const DCDCTrackHit* last_cdc, double dzsign) {
  const double tx = S[state_tx], ty = S[state_ty];
  // 1 cm of path a step.
  const double dz = dzsign / std::sqrt(1.0 + tx * tx + ty * ty);
  const DMatrix4x4 J = Transport(-dz);
  const double x_wire = last_cdc->wire->origin.X();
  const double y_wire = last_cdc->wire->origin.Y();
  const double r2_wire = x_wire * x_wire + y_wire * y_wire;
  double t = t0;
  double my_z = z;
  for (unsigned int n = 0; n < MAX_STEPS; ++n) {
    S[state_x] += dz * tx;
    S[state_y] += dz * ty;
    t += 1.0 / kSpeedOfLight;
    my_z += dz;
    trajectory.emplace_front(my_z, t, S, J, 0, 0);
    const bool past =
        COSMICS ? S[state_y] < y_wire : S[state_x] * S[state_x] + S[state_y] * S[state_y] > r2_wire;
    if (past) break;
  }
  return trajectory.size() < 2 ? UNRECOVERABLE_ERROR : NOERROR;
}

template <class Update>
jerror_t DTrackCandidate_factory_StraightLine::Propagate(DMatrix4x1& S, DMatrix4x4& C,
                                                         std::deque<trajectory_t>& trajectory,
                                                         Update update) {
  DMatrix4x1 S0 = trajectory[0].S;
  DMatrix4x4 J = trajectory[0].J;
  for (size_t k = 1; k < trajectory.size(); ++k) {
    if (!DiagonalPositive(C)) return UNRECOVERABLE_ERROR;
    S = trajectory[k].S + J * (S - S0);
    C = J * C * J.Transpose();
    S0 = trajectory[k].S;
    J = trajectory[k].J;
    const jerror_t status = update(k);
    if (status != NOERROR) return status;
  }
  return NOERROR;
}

jerror_t DTrackCandidate_factory_StraightLine::KalmanFilter(DMatrix4x1& S, DMatrix4x4& C,
                                                            std::vector<const DFDCPseudo*>& hits,
                                                            std::vector<int>& used_hits,
                                                            std::deque<trajectory_t>& trajectory,
                                                            std::vector<update_t>& pulls,
                                                            double& chi2, unsigned int& ndof) {
  std::fill(used_hits.begin(), used_hits.end(), 0);
  chi2 = 0.0;
  ndof = 0;
  DMatrix2x2 V(kForwardVariance, 0.0, 0.0, kForwardVariance);
  if (trajectory.size() >= 2) {
    const jerror_t status = Propagate(S, C, trajectory, [&](size_t k) -> jerror_t {
      const trajectory_t& point = trajectory[k];
      if (point.id == 0) return NOERROR;
      const double x = S[state_x], y = S[state_y], tx = S[state_tx], ty = S[state_ty];
      if (std::isnan(x) || std::isnan(y)) return UNRECOVERABLE_ERROR;
      const DVector3& udir = hits[point.id - 1]->wire->udir;
      const double cospsi = udir.Y();
      const double sinpsi = udir.X();
      // Predictions in the wire plane, from the state before any update at this point.
      const double upred_wire_plane = x * cospsi - y * sinpsi;
      const double vpred_wire_plane = x * sinpsi + y * cospsi;
      const double tu = tx * cospsi - ty * sinpsi;
      const double tv = tx * sinpsi + ty * cospsi;
      const double alpha = std::atan(tu);
      const double cosalpha = std::cos(alpha), sinalpha = std::sin(alpha);
      const double temp2 = tv * sinalpha * cosalpha;
      const double dvdx = sinpsi - cospsi * temp2;
      const double dvdy = cospsi + sinpsi * temp2;
      const double c2 = cosalpha * cosalpha - sinalpha * sinalpha;
      const double A = tu * sinpsi + tv * cospsi * c2;
      const double B = tu * cospsi - tv * sinpsi * c2;
      for (int m = static_cast<int>(point.numhits) - 1; m >= 0; --m) {
        const size_t index = point.id - 1 + static_cast<size_t>(m);
        const DFDCPseudo* hit = hits[index];
        const double uwire = hit->wire->u;
        const double doca = (upred_wire_plane - uwire) * cosalpha;
        const double vpred = vpred_wire_plane - doca * tv * sinalpha;
        const double sinphiu = std::sin(hit->phi_u), cosphiu = std::cos(hit->phi_u);
        const double sinphiv = std::sin(hit->phi_v), cosphiv = std::cos(hit->phi_v);
        const double vu = -(vpred * sinphiu + uwire * cosphiu);
        const double vv = -(vpred * sinphiv + uwire * cosphiv);
        const DMatrix2x1 Mdiff(hit->u - vu, hit->v - vv);
        const double dc = doca * cosalpha;
        const DMatrix2x4 H(sinphiu * -dvdx, sinphiu * -dvdy, sinphiu * dc * A, sinphiu * dc * B,
                           sinphiv * -dvdx, sinphiv * -dvdy, sinphiv * dc * A, sinphiv * dc * B);
        const DMatrix4x2 H_T = H.Transpose();
        const DMatrix2x2 Vtemp = V + H * C * H_T;
        const DMatrix2x2 InvV = Vtemp.Invert();
        const DMatrix4x2 K = C * H_T * InvV;
        S = S + K * Mdiff;
        C = C - K * (H * C);
        const DMatrix2x1 res = Mdiff - H * K * Mdiff;
        const DMatrix2x2 RC = V - H * C * H_T;
        chi2 += res.Transpose() * RC.Invert() * res;
        ndof += 2;
        used_hits[index] = 1;
        pulls[index].resi = res(1, 0);
        pulls[index].err = std::sqrt(RC(1, 1));
        pulls[index].d = doca;
        pulls[index].tdrift = hit->time - point.t;
        pulls[index].s = kSpeedOfLight * point.t;
      }
      return NOERROR;
    });
    if (status != NOERROR) return status;
  }
  ndof -= 4;
  return NOERROR;
}

namespace {

/// Distance d from a wire (origin o, direction w with w.z = 1) to the line through
/// pos0 = (x, y, z) along tdir = (tx, ty, 1), and its derivatives by (x, y, tx, ty).
/// With diff0 = pos0 - o, a = w.diff0, c = tdir.diff0, b = tdir.w, T2 = tdir.tdir, W2 = w.w,
/// D = W2 T2 - b^2: s = (a b - c W2) / D along the line, t = (a T2 - c b) / D along the wire,
/// diff = diff0 + s tdir - t w, d = |diff| + d_EPS.
struct WireDistance {
  double d;
  DMatrix1x4 H;

  WireDistance(const DMatrix4x1& S, double z, const DVector3& origin, const DVector3& wdir) {
    const DVector3 pos0(S(0), S(1), z);
    const DVector3 tdir(S(2), S(3), 1.0);
    const DVector3 diff0 = pos0 - origin;
    const double a = wdir.Dot(diff0);
    const double c = tdir.Dot(diff0);
    const double b = tdir.Dot(wdir);
    const double T2 = tdir.Dot(tdir);
    const double W2 = wdir.Dot(wdir);
    const double D = W2 * T2 - b * b;
    const double s_num = a * b - c * W2;
    const double t_num = a * T2 - c * b;
    const double s = s_num / D;
    const double t = t_num / D;
    const DVector3 diff = diff0 + s * tdir - t * wdir;
    d = diff.Mag() + d_EPS;

    const DVector3 unit[2] = {DVector3(1, 0, 0), DVector3(0, 1, 0)};
    // Position parameters move diff0 only.
    for (int i = 0; i < 2; ++i) {
      const double da = wdir.Dot(unit[i]);
      const double dc = tdir.Dot(unit[i]);
      const double ds = (da * b - dc * W2) / D;
      const double dt = (da * T2 - dc * b) / D;
      H(0, i) = diff.Dot(unit[i] + ds * tdir - dt * wdir) / d;
    }
    // Slopes move tdir, and with it c, b, T2 and D.
    for (int i = 0; i < 2; ++i) {
      const double dc = diff0.Dot(unit[i]);
      const double db = wdir.Dot(unit[i]);
      const double dT2 = 2.0 * tdir.Dot(unit[i]);
      const double dD = W2 * dT2 - 2.0 * b * db;
      const double ds = ((a * db - dc * W2) * D - s_num * dD) / (D * D);
      const double dt = ((a * dT2 - (dc * b + c * db)) * D - t_num * dD) / (D * D);
      H(0, 2 + i) = diff.Dot(s * unit[i] + ds * tdir - dt * wdir) / d;
    }
  }
};

}  // namespace

jerror_t DTrackCandidate_factory_StraightLine::KalmanFilter(
    DMatrix4x1& S, DMatrix4x4& C, std::vector<const DCDCTrackHit*>& hits,
    std::vector<int>& used_hits, std::deque<trajectory_t>& trajectory, std::vector<update_t>& pulls,
    double& chi2, unsigned int& ndof, bool timebased) {
  std::fill(used_hits.begin(), used_hits.end(), 0);
  chi2 = 0.0;
  ndof = 0;
  double V = kWireVariance;
  size_t cdc_index = hits.size() - 1;
  DVector3 origin, wdir;
  double z0 = 0.0;
  auto take_wire = [&] {
    origin = hits[cdc_index]->wire->origin;
    z0 = origin.Z();
    wdir = hits[cdc_index]->wire->udir * (1.0 / hits[cdc_index]->wire->udir.Z());
  };
  auto doca2_at = [&](double z) {
    const DVector3 wirepos = origin + (z - z0) * wdir;
    const double dx = S(0) - wirepos.X();
    const double dy = S(1) - wirepos.Y();
    return dx * dx + dy * dy;
  };
  take_wire();
  double old_doca2 = doca2_at(trajectory[0].z);
  bool more_hits = true;

  if (trajectory.size() >= 2) {
    if (!(C(0, 0) > 0.0) || !(C(1, 1) > 0.0)) return UNRECOVERABLE_ERROR;
    const jerror_t status = Propagate(S, C, trajectory, [&](size_t k) -> jerror_t {
      const trajectory_t& point = trajectory[k];
      double doca2 = doca2_at(point.z);
      if (doca2 > old_doca2 && more_hits) {
        const WireDistance distance(S, point.z, origin, wdir);
        const double tdrift = hits[cdc_index]->tdrift - point.t;
        double dmeas = kWireOnlyDistance;
        if (timebased) {
          dmeas = CDCDriftDistance(tdrift);
          V = kDriftVariance;
        }
        const DMatrix1x4& H = distance.H;
        const DMatrix4x1 H_T = H.Transpose();
        const double res = dmeas - distance.d;
        const double InvV = 1.0 / (V + H * C * H_T);
        if (res * res * InvV < CHI2CUT || DO_PRUNING == 0) {
          const DMatrix4x1 K = InvV * (C * H_T);
          const DMatrix4x4 Ctest = C - K * (H * C);
          if (!DiagonalPositive(Ctest)) return VALUE_OUT_OF_RANGE;
          C = Ctest;
          S = S + res * K;
          const double doca = finder->FindDoca(point.z, S, wdir, origin, nullptr);
          const double fit_V = V - H * C * H_T;
          chi2 += (dmeas - doca) * (dmeas - doca) / fit_V;
          ndof += 1;
          used_hits[cdc_index] = 1;
          pulls[cdc_index].resi = dmeas - doca;
          pulls[cdc_index].err = std::sqrt(fit_V);
          pulls[cdc_index].d = doca;
          pulls[cdc_index].tdrift = tdrift;
          pulls[cdc_index].s = kSpeedOfLight * point.t;
        }
        if (cdc_index == 0) {
          more_hits = false;
        } else {
          --cdc_index;
          take_wire();
          doca2 = doca2_at(point.z);
        }
      }
      old_doca2 = doca2;
      return NOERROR;
    });
    if (status != NOERROR) return status;
  }
  if (ndof > 4) {
    ndof -= 4;
    return NOERROR;
  }
  return VALUE_OUT_OF_RANGE;
}

jerror_t DTrackCandidate_factory_StraightLine::DoFilter(double t0, double start_z, DMatrix4x1& S,
                                                        std::vector<const DFDCPseudo*>& hits) {
  const size_t n = hits.size();
  std::vector<int> used(n, 0), used_best(n, 0);
  std::vector<update_t> pulls(n), best_pulls(n);
  const DMatrix4x4 C0(1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.01);
  double chi2 = kStartChi2, chi2_old = kStartChi2;
  unsigned int ndof = 0, ndof_old = 0;
  int iter = 0;
  DMatrix4x1 Sbest;
  std::deque<trajectory_t> trajectory;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    chi2_old = chi2;
    ndof_old = ndof;
    trajectory.clear();
    DMatrix4x4 C = C0;
    if (SetReferenceTrajectory(t0, start_z, S, trajectory, hits) != NOERROR) break;
    if (KalmanFilter(S, C, hits, used, trajectory, pulls, chi2, ndof) != NOERROR) break;
    if (chi2 > chi2_old || std::fabs(chi2_old - chi2) < kConvergence) break;
    Sbest = S;
    used_best = used;
    best_pulls = pulls;
    ++iter;
  }
  if (iter == 0) return NOERROR;
  MakeCandidate(t0, Sbest, trajectory, hits, used_best, best_pulls, chi2_old, ndof_old, true);
  return NOERROR;
}

jerror_t DTrackCandidate_factory_StraightLine::DoFilter(double t0, double OuterZ, DMatrix4x1& S,
                                                        std::vector<const DCDCTrackHit*>& hits,
                                                        double dzsign) {
  const size_t n = hits.size();
  if (n == 0) return NOERROR;
  std::vector<int> used(n, 0), used_best(n, 0);
  std::vector<update_t> pulls(n), best_pulls(n);
  const DMatrix4x4 C0(9.0, 0, 0, 0, 0, 9.0, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.01);
  std::deque<trajectory_t> trajectory;
  DMatrix4x1 Sbest;
  double chi2 = kStartChi2, chi2_old = kStartChi2;
  unsigned int ndof = 0, ndof_old = 0;
  auto pass = [&](bool timebased) {
    trajectory.clear();
    DMatrix4x4 C = C0;
    return SetReferenceTrajectory(t0, OuterZ, S, trajectory, hits[n - 1], dzsign) == NOERROR &&
           KalmanFilter(S, C, hits, used, trajectory, pulls, chi2, ndof, timebased) == NOERROR;
  };

  // Wire positions only.
  int iter = 0;
  for (int p = 0; p < kMaxPasses; ++p) {
    chi2_old = chi2;
    ndof_old = ndof;
    if (!pass(false)) break;
    if (chi2 > chi2_old || std::fabs(chi2_old - chi2) < kConvergence) break;
    Sbest = S;
    ++iter;
  }
  if (iter == 0) return NOERROR;
  S = Sbest;

  // Drift times.
  chi2 = kStartChi2;
  ndof = 0;
  ndof_old = 0;
  iter = 0;
  for (int p = 0; p < kMaxPasses; ++p) {
    chi2_old = chi2;
    if (!pass(true)) break;
    if (std::fabs(chi2 - chi2_old) < kConvergence ||
        TMath::Prob(chi2, static_cast<int>(ndof)) <
            TMath::Prob(chi2_old, static_cast<int>(ndof_old)))
      break;
    Sbest = S;
    used_best = used;
    best_pulls = pulls;
    ++iter;
    if (iter == kMaxPasses) break;
    ndof_old = ndof;
  }
  if (iter == 0) return NOERROR;
  MakeCandidate(t0, Sbest, trajectory, hits, used_best, best_pulls, chi2_old, ndof_old, false);
  return NOERROR;
}

template <class Hit>
void DTrackCandidate_factory_StraightLine::MakeCandidate(
    double t0, const DMatrix4x1& Sbest, const std::deque<trajectory_t>& trajectory,
    const std::vector<const Hit*>& hits, const std::vector<int>& used,
    const std::vector<update_t>& pulls, double chisq, unsigned int ndof, bool forward) {
  auto* can = new DTrackCandidate;
  const double tx = Sbest(state_tx), ty = Sbest(state_ty);
  DVector3 pos;
  finder->FindDoca(trajectory.back().z, Sbest, DVector3(0, 0, 1), DVector3(0, 0, 0), &pos);
  can->setPosition(pos);
  const double sign = forward || pos.Z() <= trajectory.front().z ? 1.0 : -1.0;
  const double phi = std::atan2(ty, tx) + (sign < 0.0 ? M_PI : 0.0);
  const double tanl = sign / std::sqrt(tx * tx + ty * ty);
  const double pt = kMomentum * std::cos(std::atan(tanl));
  can->setMomentum(DVector3(pt * std::cos(phi), pt * std::sin(phi), pt * tanl));
  for (size_t k = 0; k < hits.size(); ++k) {
    if (used[k] != 1) continue;
    can->AddAssociatedObject(hits[k]);
    const update_t& u = pulls[k];
    if constexpr (std::is_same_v<Hit, DCDCTrackHit>)
      can->pulls.emplace_back(u.resi, u.err, u.s, u.tdrift, u.d, hits[k], nullptr, 0.0);
    else
      can->pulls.emplace_back(u.resi, u.err, u.s, u.tdrift, u.d, nullptr, hits[k], 0.0);
  }
  if constexpr (std::is_same_v<Hit, DFDCPseudo>) {
    if (DEBUG_HISTS && Hvres) {
      std::lock_guard<std::mutex> guard(gHvresFillMutex);
      for (const DFDCPseudo* hit : hits) {
        DVector3 crossing;
        finder->FindIntersectionWithPlane(DVector3(0, 0, hit->wire->origin.Z()), DVector3(0, 0, 1),
                                          pos, can->momentum(), crossing);
        const double v = hit->wire->udir.X() * crossing.X() + hit->wire->udir.Y() * crossing.Y();
        Hvres->Fill(v - hit->s, hit->wire->layer);
      }
    }
  }
  can->chisq = static_cast<float>(chisq);
  can->Ndof = static_cast<int>(ndof);
  can->setCharge(forward ? -1.0 : 1.0);
  can->setPID(Unknown);
  can->setT0(t0, kStartTimeError, forward ? SYS_FDC : SYS_CDC);
  _data.push_back(can);
}
