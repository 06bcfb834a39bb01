// DTrackFitterKalmanSIMD: the annealed Kalman fit of one charged track to central-chamber hits
// and forward-chamber pseudo-points, in the solenoid field with energy loss and multiple
// scattering.
//
// Two parametrisations are used: the forward one, S = (x, y, tx, ty, q/p) at a plane z, and the
// central one, S = (q/pt, phi, tanl, D, z) along the path length with a transverse point xy
// (D is the signed offset from xy along (-sin phi, cos phi)). A fit (FitTrack) builds the hit
// records, marks later hits on a wire as late, fixes the start time and the mass hypothesis, and
// runs KalmanLoop: the forward fit (forward-chamber hits, with central hits behind them), the
// forward-CDC fit (central hits of steep tracks in forward parameters) and the central fit, each
// an iteration of up to 20 annealed filter passes over a reference trajectory rebuilt from the
// last state, with broken-track recovery; the most probable result is reported at its point of
// closest approach to the beam line, with its 7x7 covariance, chi-square, degrees of freedom,
// pulls (time-based fits are smoothed), the hits used and a start-time estimate.
//
// The forward filter and forward smoother are virtual: DTrackFitterKalmanSIMD_ALT1 replaces
// them and inherits everything else. One fitter belongs to one event loop; it takes no lock
// while fitting. The whole fit works on fixed-size matrices: nothing is allocated per step.
//
// Units: cm, GeV, GeV/c, tesla, ns. Field x length x k_pt_per_tesla_cm (0.00299792458, units.h)
// is a transverse momentum (GeV/c).
// A trajectory record's `t` is the flight path over beta, cm; times 0.0333564095198152 ns/cm it
// is the flight time. Drift time = hit time - start time - flight time.
#ifndef TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_H
#define TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_H

#include <DMatrixDSym.h>
#include <DMatrixRC.h>
#include <DVector3.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/kalman/RecycledBlocks.h>
#include <TRACKING/swimming/DEnergyLoss.h>
#include <ZTGEOMETRY/DMaterialMap.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

class TH2F;
namespace mota {
class JCalibration;
}
class DCDCTrackHit;
class DFDCPseudo;

/// A point or direction of the transverse plane, cm: plain doubles for the inner loops (the
/// interface of the framework's two-vector that the fitter uses, without its object overhead).
struct KalmanVector2 {
  double x = 0.0, y = 0.0;
  constexpr KalmanVector2() = default;
  constexpr KalmanVector2(double x_, double y_) : x(x_), y(y_) {}
  constexpr double X() const { return x; }
  constexpr double Y() const { return y; }
  void Set(double x_, double y_) {
    x = x_;
    y = y_;
  }
  constexpr double Mod2() const { return x * x + y * y; }
  double Mod() const { return std::sqrt(x * x + y * y); }
  /// Azimuth in [0, 2 pi), as the framework's two-vector gives it.
  double Phi() const {
    const double phi = std::atan2(y, x);
    return phi < 0.0 ? phi + 2.0 * M_PI : phi;
  }
  KalmanVector2& operator+=(const KalmanVector2& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  KalmanVector2& operator-=(const KalmanVector2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
};
inline KalmanVector2 operator+(KalmanVector2 a, const KalmanVector2& b) {
  return a += b;
}
inline KalmanVector2 operator-(KalmanVector2 a, const KalmanVector2& b) {
  return a -= b;
}
inline KalmanVector2 operator*(double f, const KalmanVector2& a) {
  return {f * a.x, f * a.y};
}
inline KalmanVector2 operator*(const KalmanVector2& a, double f) {
  return {f * a.x, f * a.y};
}

/// Results of the filters, fit iterations and recoveries.
enum kalman_error_t {
  FIT_SUCCEEDED = 0,
  BREAK_POINT_FOUND,
  PRUNED_TOO_MANY_HITS,
  INVALID_FIT,
  BROKEN_COVARIANCE_MATRIX,
  MOMENTUM_OUT_OF_RANGE,
  POSITION_OUT_OF_RANGE,
  NEGATIVE_VARIANCE,
  LOW_CL_FIT,
  EXTRAPOLATION_FAILED,
  FIT_FAILED,
  FIT_NOT_DONE,
};

/// One central-chamber hit of the track: the wire as a line origin + (z - z0wire) dir in x-y.
struct DKalmanSIMDCDCHit_t {
  KalmanVector2 dir;     ///< (udir.x/udir.z, udir.y/udir.z) of the wire
  KalmanVector2 origin;  ///< x, y of the wire's centre
  double z0wire = 0.0;
  double residual = 1000.0;
  double sigma = 0.0;
  double tdrift = 0.0;  ///< hit time, ns
  double cosstereo = 1.0;
  const DCDCTrackHit* hit = nullptr;
  int status = 0;
};

/// One forward-chamber pseudo-point of the track, in its plane's frame rotated by the wire angle.
struct DKalmanSIMDFDCHit_t {
  double t = 0.0;     ///< hit time, ns
  double cosa = 0.0;  ///< y component of the wire direction
  double sina = 0.0;  ///< x component of the wire direction
  double uwire = 0.0;
  double vstrip = 0.0;
  double vvar = 0.0;
  double z = 0.0;
  double dE = 0.0;
  double xres = 1000.0, yres = 1000.0;
  double xsig = 0.0, ysig = 0.0;
  double nr = 0.0, nz = 0.0;  ///< Lorentz-deflection terms
  int package = 0;
  int status = 0;
  const DFDCPseudo* hit = nullptr;
};

/// The elements of a step Jacobian that its builder computes, as the bits 5 i + k of J(i, k);
/// every other element is that of the identity, exactly, so that products with J may pass by
/// its zeros and ones.
constexpr std::uint32_t JacobianElement(int i, int k) {
  return std::uint32_t{1} << (5 * i + k);
}
constexpr std::uint32_t JacobianRow(int i, std::initializer_list<int> columns) {
  std::uint32_t bits = 0;
  for (int k : columns)
    bits |= JacobianElement(i, k);
  return bits;
}
constexpr std::uint32_t kFullJacobian = (std::uint32_t{1} << 25) - 1;

/// One step of a reference trajectory: J, Q carry a state from the record before (in filter
/// order) to this one; Skk, Ckk are the filter's prediction here.
struct DKalmanCentralTrajectory_t {
  /// The D row of a central step lacks tanl and z, and z moves itself only by 1: the z row is
  /// (dz/d(q/pt), dz/dphi, dz/dtanl, dz/dD, 1).
  static constexpr std::uint32_t kJacobianShape =
      JacobianRow(0, {0, 1, 2, 3, 4}) | JacobianRow(1, {0, 1, 2, 3, 4}) |
      JacobianRow(2, {0, 1, 2, 3, 4}) | JacobianRow(3, {0, 1, 3}) | JacobianRow(4, {0, 1, 2, 3});
  DMatrix5x5 J, Q, Ckk;
  DMatrix5x1 S, Skk;
  KalmanVector2 xy;
  double s = 0.0, t = 0.0, B = 0.0;
  double rho_Z_over_A = 0.0, K_rho_Z_over_A = 0.0, LnI = 0.0;
  double chi2c_factor = 0.0, chi2a_factor = 0.0, chi2a_corr = 0.0;
  unsigned int h_id = 0;
};

struct DKalmanForwardTrajectory_t {
  /// Over a forward step the slopes turn, so x and y move with every element: no element of J
  /// is fixed.
  static constexpr std::uint32_t kJacobianShape = kFullJacobian;
  DMatrix5x5 J, Q, Ckk;
  DMatrix5x1 S, Skk;
  double z = 0.0, s = 0.0, t = 0.0, B = 0.0;
  double rho_Z_over_A = 0.0, K_rho_Z_over_A = 0.0, LnI = 0.0;
  double chi2c_factor = 0.0, chi2a_factor = 0.0, chi2a_corr = 0.0;
  unsigned int h_id = 0;
  unsigned int num_hits = 0;
};

/// The filter's state after its update with one hit.
struct DKalmanUpdate_t {
  DMatrix5x5 C;
  DMatrix5x1 S;
  KalmanVector2 xy;
  double doca = 0.0, z = 0.0, tdrift = 0.0, tflight = 0.0, s = 0.0, B = 0.0;
  double residual = 0.0, variance = 0.0;
  /// A forward hit whose own drift distance updated S: the state's distance from its wire
  /// before that update and its variance, cm and cm^2 (NaN otherwise), which the other
  /// measurements alone give.
  double doca_before_drift = std::numeric_limits<double>::quiet_NaN();
  double var_doca_before_drift = 0.0;
  bool used_in_fit = false;
};

/// cos and sin of a quantity's angle (the angle itself, or atan of a slope), kept for the value
/// last asked for: the steps of a central reference trajectory meet each state several times,
/// and a value equal bit for bit gives the same cos and sin without evaluating them again.
class CosSinMemo {
 public:
  template <class CosSin>
  void Of(double value, CosSin&& cos_sin, double& c, double& s) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits != bits_) {
      cos_sin(value, cos_, sin_);
      bits_ = bits;
    }
    c = cos_;
    s = sin_;
  }

 private:
  std::uint64_t bits_ = 0;  // of +0.0, whose angle has cos 1 and sin 0
  double cos_ = 1.0, sin_ = 0.0;
};

class DTrackFitterKalmanSIMD : public DTrackFitter {
 public:
  enum hit_status { good_hit = 0, bad_hit, late_hit };
  enum state_types_forward { state_x = 0, state_y, state_tx, state_ty, state_q_over_p };
  enum state_types_central { state_q_over_pt = 0, state_phi, state_tanl, state_D, state_z };
  enum state_cartesian { state_Px = 0, state_Py, state_Pz, state_X, state_Y, state_Z, state_T };
  /// Reference trajectories, front the outermost step, in storage that later fits reuse.
  using CentralTrajectory =
      std::deque<DKalmanCentralTrajectory_t, RecyclingAllocator<DKalmanCentralTrajectory_t>>;
  using ForwardTrajectory =
      std::deque<DKalmanForwardTrajectory_t, RecyclingAllocator<DKalmanForwardTrajectory_t>>;

  explicit DTrackFitterKalmanSIMD(mota::JEventLoop* loop);
  ~DTrackFitterKalmanSIMD() override;

  using DTrackFitter::FitTrack;
  std::string Name() const override { return "KalmanSIMD"; }
  fit_status_t FitTrack() override;
  /// chisq_ / ndf_ of the last fit; the pointers get chi-square, ndf and the pulls.
  double ChiSq(fit_type_t fit_type, DReferenceTrajectory* rt, double* chisq_ptr = nullptr,
               int* dof_ptr = nullptr, std::vector<pull_t>* pulls_ptr = nullptr) override;

  /// One pass of the forward filter over forward_traj (virtual: the default fitter has its own).
  virtual kalman_error_t KalmanForward(double anneal_factor, double cdc_anneal, DMatrix5x1& S,
                                       DMatrix5x5& C, double& chisq, unsigned int& numdof);
  /// The forward smoother of time-based forward fits: fills `pulls`.
  virtual jerror_t SmoothForward();
  /// Keeps the smoothed state (Ss, Cs) at z as the fit's measured end.
  void KeepMeasuredEnd(double z, const DMatrix5x1& Ss, const DMatrix5x5& Cs);

  void ResetKalmanSIMD();
  jerror_t KalmanLoop();
  jerror_t AddCDCHit(const DCDCTrackHit* cdchit);
  jerror_t AddFDCHit(const DFDCPseudo* fdchit);
  jerror_t SetSeed(double q, DVector3 pos, DVector3 mom);

  void GetPosition(DVector3& pos) const { pos.SetXYZ(x_, y_, z_); }
  void GetMomentum(DVector3& mom) const;
  double GetCharge() const { return q_over_pt_ > 0 ? 1.0 : -1.0; }
  double GetChiSq() const { return chisq_; }
  unsigned int GetNDF() const { return ndf_; }

  // Drift models and start-time estimates.
  static unsigned int locate(const std::vector<double>& xx, double x);
  static void locate(const double* xx, int n, double x, int* j);
  /// Drift distance d (cm) and its variance V (cm^2) of a central hit at drift time t (ns) in
  /// the field B (T); tcorr receives the corrected time. The resolution is taken where the track
  /// is predicted to pass the wire, `predicted` cm, when that is not negative.
  void ComputeCDCDrift(double t, double B, double& d, double& V, double& tcorr,
                       double predicted = -1.0) const;
  /// Corrected drift time (ns) of a central distance d (cm), from the drift table.
  double CDCTableTime(double d) const;
  double cdc_drift_distance(double t, double B) const;
  /// Resolution (cm) of a central drift distance at corrected drift time tcorr (ns).
  double CDCResolution(double tcorr) const;
  /// Whether a central hit whose track passes its wire at doca (cm) measures the start time.
  bool CDCDocaMeasuresStartTime(double doca) const;
  /// Adds the start time that a central hit of drift distance `measured` (cm, its variance in
  /// the fit `variance`, cm^2) measures, where the smoothed track passes its wire at `doca` (cm)
  /// with variance var_doca (cm^2); nothing unless the fit estimates start times and the hit
  /// lies where its distance measures the start time.
  void AddCDCStartTimeEstimate(double measured, double variance, double doca, double var_doca);
  /// Median drift time (ns) of the earliest of n central hits, their distances from the wires
  /// spread evenly over the straw; 0 without a drift table or hits.
  double MedianEarliestCDCDriftTime(size_t n) const;
  double cdc_variance(double B, double t) const;
  double fdc_drift_distance(double t, double Bz) const;
  /// Variance (cm^2) of a forward drift distance measured at drift time t (ns) in the field Bz
  /// (T) on a track that passes the wire at distance doca (cm) with variance var_doca (cm^2):
  /// the larger of the chamber's variance at the measured time and its mean over the track's
  /// distance, plus the start time's variance carried by the slope of the table.
  double ForwardDriftVariance(double t, double Bz, double doca, double var_doca) const;
  double ForwardDriftSlope(double t, double Bz) const;
  /// Whether the side of a forward wire that a track passes on is known: whether its predicted
  /// distance doca (cm) exceeds three of its standard deviations, sqrt(var_doca), so that the
  /// side is wrong in about 1 of 700 hits.
  static bool ForwardSideIsSure(double doca, double var_doca) {
    return std::fabs(doca) > 3.0 * std::sqrt(var_doca);
  }
  /// The forward state's distance from a hit's wire in the plane, (u - u_wire) cos(alpha) with
  /// tan(alpha) the slope across the wire, signed by the side the track passes on (cm); its
  /// gradient H_T in x, y, tx and ty; and its variance H C H^T (cm^2).
  struct ForwardWireDistance {
    double du = 0.0, doca = 0.0, var_doca = 0.0;
    DMatrix5x1 H_T;
  };
  static ForwardWireDistance DistanceFromForwardWire(const DMatrix5x1& S, const DMatrix5x5& C,
                                                     const DKalmanSIMDFDCHit_t& hit);
  jerror_t EstimateT0(const DKalmanUpdate_t& fdc_update, const DKalmanSIMDFDCHit_t* hit);

  // Central propagation.
  jerror_t CalcDeriv(KalmanVector2& dpos, const DMatrix5x1& S, double dEdx, DMatrix5x1& D1);
  jerror_t CalcDerivAndJacobian(const KalmanVector2& xy, KalmanVector2& dxy, const DMatrix5x1& S,
                                double dEdx, DMatrix5x5& J1, DMatrix5x1& D1);
  jerror_t Step(KalmanVector2& xy, double ds, DMatrix5x1& S, double dEdx);
  jerror_t FasterStep(KalmanVector2& xy, double ds, DMatrix5x1& S, double dEdx);
  jerror_t StepStateAndCovariance(KalmanVector2& xy, double ds, double dEdx, DMatrix5x1& S,
                                  DMatrix5x5& J, DMatrix5x5& C);
  jerror_t StepJacobian(const KalmanVector2& xy, const KalmanVector2& dxy, double ds,
                        const DMatrix5x1& S, double dEdx, DMatrix5x5& J);
  jerror_t StepJacobian(const KalmanVector2& xy, double ds, const DMatrix5x1& S, double dEdx,
                        DMatrix5x5& J);
  jerror_t GetProcessNoiseCentral(double ds, double chi2c_factor, double chi2a_factor,
                                  double chi2a_corr, const DMatrix5x1& Sc, DMatrix5x5& Q);

  // Forward propagation.
  jerror_t CalcDeriv(double z, const DMatrix5x1& S, double dEdx, DMatrix5x1& D);
  double Step(double oldz, double newz, double dEdx, DMatrix5x1& S);
  double FasterStep(double oldz, double newz, double dEdx, DMatrix5x1& S);
  jerror_t StepJacobian(double oldz, double newz, const DMatrix5x1& S, double dEdx, DMatrix5x5& J);
  /// d(dS/dz)/dS of the forward equations of motion at S, from the field members.
  void ForwardRateMatrix(const DMatrix5x1& S, double dEdx, DMatrix5x5& A) const;
  double GetdEdx(double q_over_p, double K_rho_Z_over_A, double rho_Z_over_A, double LnI) const;
  /// The terms of the loss rate that the momentum fixes, shared by every material at that
  /// momentum: beta gamma, beta^2 and ln(2 me (beta gamma)^2 Tmax).
  struct LossKinematics {
    double betagamma, beta2, log_energy_transfer;
  };
  LossKinematics LossKinematicsOf(double q_over_p) const;
  /// GetdEdx at the momentum of `kinematics`.
  double LossRate(const LossKinematics& kinematics, double K_rho_Z_over_A, double rho_Z_over_A,
                  double LnI) const;
  jerror_t GetProcessNoise(double ds, double chi2c_factor, double chi2a_factor, double chi2a_corr,
                           const DMatrix5x1& S, DMatrix5x5& Q);
  double GetEnergyVariance(double ds, double one_over_beta2, double K_rho_Z_over_A) const;

  // Reference trajectories.
  jerror_t SetCDCReferenceTrajectory(const KalmanVector2& xy, DMatrix5x1& Sc);
  jerror_t PropagateCentral(int length, int& index, KalmanVector2& my_xy, DMatrix5x1& Sc,
                            bool& stepped_to_boundary);
  jerror_t SetReferenceTrajectory(DMatrix5x1& S);
  jerror_t SwimThroughHitPlanes(DMatrix5x1& S, double& z, int& steps, unsigned int& m,
                                double& zhit);
  unsigned int EndBehindLastPlaneKept(unsigned int m, double zhit, double& z);
  void AssignHitsToForwardRecords(unsigned int my_id);
  void ForwardStartTimeFromEarliestHit();
  /// The forward trajectory at debug level above 20, each record closed by its field or its hit.
  void PrintForwardTrajectory(const char* title, bool with_field) const;
  jerror_t PropagateForward(int length, int& i, double& z, double zhit, DMatrix5x1& S, bool& done);
  jerror_t SetCDCForwardReferenceTrajectory(DMatrix5x1& S);
  jerror_t PropagateForwardCDC(int length, int& index, double& z, double& r2, DMatrix5x1& S);

  // Filters and recoveries.
  kalman_error_t KalmanCentral(double anneal_factor, DMatrix5x1& Sc, DMatrix5x5& Cc,
                               KalmanVector2& xy, double& chisq, unsigned int& my_ndf);
  kalman_error_t RecoverBrokenTracks(double anneal_factor, DMatrix5x1& S, DMatrix5x5& C,
                                     const DMatrix5x5& C0, KalmanVector2& xy, double& chisq,
                                     unsigned int& numdof);
  kalman_error_t KalmanForwardCDC(double anneal, DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                  unsigned int& numdof);
  kalman_error_t RecoverBrokenTracks(double anneal_factor, DMatrix5x1& S, DMatrix5x5& C,
                                     const DMatrix5x5& C0, double& chisq, unsigned int& numdof);
  kalman_error_t RecoverBrokenForwardTracks(double fdc_anneal, double cdc_anneal, DMatrix5x1& S,
                                            DMatrix5x5& C, const DMatrix5x5& C0, double& chisq,
                                            unsigned int& numdof);

  // Fit iterations.
  kalman_error_t CentralFit(const KalmanVector2& startpos, const DMatrix5x1& S0,
                            const DMatrix5x5& C0);
  struct CentralFitPass;
  /// Smooths the kept pass of a central fit, whose trajectory central_traj holds, with its
  /// `updates` (chi-square `chisq` of `ndf`), and lists its hits and start time.
  void ReportCentralPass(const std::vector<DKalmanUpdate_t>& updates, double chisq,
                         unsigned int ndf);
  /// The hits of the central pass with `updates` (chi-square `chisq` of `ndf`), which
  /// cdc_updates then holds.
  void ListCentralHitsUsed(const std::vector<DKalmanUpdate_t>& updates, double chisq,
                           unsigned int ndf);
  /// The pulls and start time of the central pass whose updates cdc_updates holds.
  void SmoothCentralPass();
  /// The kept pass of the last central fit at the beam line: its point, state and covariance.
  struct KeptCentralPass {
    KalmanVector2 pos;
    DMatrix5x1 S;
    DMatrix5x5 C;
  };
  /// The result of a central fit whose kept pass has been listed and set (SetCentralResult):
  /// its pulls, start time and covariance.
  void FinishCentralResult(const KeptCentralPass& kept);
  void FillCentralResidualHistograms(const DKalmanUpdate_t& update, const DKalmanSIMDCDCHit_t& hit);
  DMatrix5x5 DAboutBeamLineJacobian(const KalmanVector2& pos, const DMatrix5x1& S) const;
  bool SetCentralResult(const KalmanVector2& pos, const DMatrix5x1& S);
  /// One pass from the seed that leaves open the side of a wire it cannot tell; its track
  /// replaces the seed when it succeeds (true).
  bool SearchFromSeed(KalmanVector2& pos, DMatrix5x1& Sc, const DMatrix5x5& C0);
  /// The same pass for the forward-CDC fit: S at z_ is replaced by the pass's track.
  bool SearchForwardCDCFromSeed(DMatrix5x1& S, const DMatrix5x5& C0);
  /// What the steps of a trajectory, outer end first, do between its ends: M, the product of
  /// their Jacobians from the outer end inward (x_inner = M x_outer), and V, their process noise
  /// carried inward as the filter carries it.
  struct StepsTransport {
    DMatrix5x5 M, V;
  };
  /// The transport of the steps of `traj`, of Jacobian shape kShape.
  template <std::uint32_t kShape, class Traj>
  StepsTransport TransportOfSteps(const Traj& traj) const;
  /// The covariance C0 of the state at the inner end of central_traj, carried to its outer end,
  /// where the filter starts, by the product M of its steps' Jacobians.
  DMatrix5x5 CentralCovarianceAtOuterEnd(const DMatrix5x5& M, const DMatrix5x5& C0) const;
  /// The same along any trajectory, outer end first, whose curvature (q/pt or q/p) is element
  /// `curvature` of its states.
  template <class Traj>
  DMatrix5x5 CovarianceAtOuterEnd(const Traj& traj, const DMatrix5x5& M, const DMatrix5x5& C0,
                                  int curvature) const;
  /// C0 plus the process noise of a trajectory's steps carried to its outer end, where the
  /// filter starts on the reference state that the swim left there.
  DMatrix5x5 StartCovarianceWithReferenceNoise(const StepsTransport& steps,
                                               const DMatrix5x5& C0) const;
  kalman_error_t ForwardFit(const DMatrix5x1& S0, const DMatrix5x5& C0);
  struct ForwardFitPass;
  /// Smooths the kept pass `traj` of a forward fit, with its update records, and lists its hits
  /// and start time.
  void ReportForwardPass(ForwardTrajectory& traj, const std::vector<DKalmanUpdate_t>& fdc_kept,
                         const std::vector<DKalmanUpdate_t>& cdc_kept);
  kalman_error_t ForwardCDCFit(const DMatrix5x1& S0, const DMatrix5x5& C0);
  /// ForwardCDCFit without the pulls and start-time estimate of its smoother; `iterated`: a
  /// pass was kept, and ForwardCDCPulls, with the fit's trajectory and update records, then
  /// adds what ForwardCDCFit would have.
  kalman_error_t ForwardCDCFitWithoutPulls(const DMatrix5x1& S0, const DMatrix5x5& C0,
                                           bool& iterated);
  void ForwardCDCPulls();
  struct ForwardCDCFitPass;

  // Closest approach and extrapolation.
  jerror_t BrentsAlgorithm(double ds1, double ds2, double dedx, KalmanVector2& pos, double z0wire,
                           const KalmanVector2& origin, const KalmanVector2& dir, DMatrix5x1& Sc,
                           double& ds_out);
  jerror_t BrentsAlgorithm(double z, double dz, double dedx, double z0wire,
                           const KalmanVector2& origin, const KalmanVector2& dir, DMatrix5x1& S,
                           double& dz_out);
  kalman_error_t StepToWireApproach(double z, double two_step, double B, double dedx, double z0wire,
                                    const KalmanVector2& origin, const KalmanVector2& dir,
                                    double doca2, DMatrix5x1& S, double& newz);
  kalman_error_t WalkOnToWireApproach(double doca2, double dedx, double z0wire,
                                      const KalmanVector2& origin, const KalmanVector2& dir,
                                      DMatrix5x1& S, double& newz);
  jerror_t ExtrapolateToVertex(KalmanVector2& xy, DMatrix5x1& Sc);
  double ClampedSeedMomentum(double p) const;
  void SwimCentralSeedToBeamLine(const DVector3& momentum, KalmanVector2& xy, DMatrix5x1& S);
  jerror_t ExtrapolateToVertex(KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5& Cc);
  jerror_t ExtrapolateToVertex(DMatrix5x1& S);
  jerror_t ExtrapolateToVertex(DMatrix5x1& S, DMatrix5x5& C);
  /// The forward swim of a state and its covariance to the beam line; `through_outermost` goes
  /// on upstream while the distance from the beam line still grows. `found`: the swim met a
  /// closest approach after coming nearer the beam line.
  jerror_t SwimToBeamLine(DMatrix5x1& S, DMatrix5x5& C, bool through_outermost, bool& found);
  struct BeamLineSwim;
  /// What a step of the swim to the beam line ends in: the swim goes on, it has reached its
  /// closest approach (the result is in S, C, x_, y_, z_), it stops where it stands, or fails.
  enum swim_step_t { kSwimOn, kSwimAtBeamLine, kSwimStopped, kSwimFailed };
  /// Whether the swim of S gives up on a momentum below the fitter's range.
  bool SwimBailsOut(const DMatrix5x1& S) const;
  /// MaterialAt for a swim that runs back towards the beam line: the search starts at the first
  /// map, whichever map the fit's steps used last.
  jerror_t MaterialOnTheWayIn(const DVector3& pos, const DVector3* dir, double& K_rho_Z_over_A,
                              double& rho_Z_over_A, double& LnI, double& chi2c_factor,
                              double& chi2a_factor, double& chi2a_corr, double* s_to_boundary);
  jerror_t BeginBeamLineSwim(const DMatrix5x1& S, BeamLineSwim& swim);
  swim_step_t ChooseSwimDirection(DMatrix5x1& S, DMatrix5x5& C, BeamLineSwim& swim);
  swim_step_t SwimStepToBeamLine(DMatrix5x1& S, DMatrix5x5& C, bool through_outermost,
                                 BeamLineSwim& swim);
  jerror_t ConvertStateVectorAndCovariance(double z, const DMatrix5x1& S, DMatrix5x1& Sc,
                                           const DMatrix5x5& C, DMatrix5x5& Cc);

  // Smoothers and covariance.
  jerror_t SmoothForwardCDC();
  jerror_t SmoothCentral();
  void FillPullsVectorEntry(const DMatrix5x1& Ss, const DMatrix5x5& Cs,
                            const DKalmanForwardTrajectory_t& traj, const DKalmanSIMDCDCHit_t* hit,
                            const DKalmanUpdate_t& update);
  DMatrixDSym Get7x7ErrorMatrix(DMatrixDSym C);
  DMatrixDSym Get7x7ErrorMatrixForward(DMatrixDSym C);

  // Read-only views of the last fit, for diagnostics.
  const CentralTrajectory& GetCentralTrajectory() const { return central_traj; }
  const ForwardTrajectory& GetForwardTrajectory() const { return forward_traj; }
  /// Fits between two releases of the trajectory storage that none of them needed; a fitter
  /// keeps for later fits only what the fits of the last window used at the most.
  static constexpr int kReleaseFits = 50;
  /// Bytes of trajectory storage kept for later fits beyond what the last fit's records hold.
  std::size_t GetKeptTrajectoryBytes() const { return trajectory_blocks_.KeptBytes(); }
  const std::vector<DKalmanSIMDCDCHit_t*>& GetCDCHitRecords() const { return my_cdchits; }
  const std::vector<DKalmanSIMDFDCHit_t*>& GetFDCHitRecords() const { return my_fdchits; }
  const std::vector<DKalmanUpdate_t>& GetCDCUpdates() const { return cdc_updates; }
  const std::vector<DKalmanUpdate_t>& GetFDCUpdates() const { return fdc_updates; }
  double GetT0() const { return mT0; }
  double GetMass() const { return MASS; }

 protected:
  /// Everything one fit iteration reports, kept whole so that the result KalmanLoop chooses
  /// never mixes the covariance, pulls or hits of another iteration.
  struct FitResult {
    double x = 0, y = 0, z = 0, tx = 0, ty = 0, q_over_p = 0, phi = 0, tanl = 0, q_over_pt = 0,
           D = 0, chisq = 1e16;
    unsigned int ndf = 0;
    std::vector<std::vector<double>> cov, fcov;
    std::vector<pull_t> pulls;
    measured_end_t measured_end;
    std::vector<const DCDCTrackHit*> cdc_used;
    std::vector<const DFDCPseudo*> fdc_used;
    double t0_average = 0, inv_var_t0 = 0, t0_minimum_drift_time = 1e6;
    double latest_start_time = std::numeric_limits<double>::infinity();
    DetectorSystem_t t0_detector = SYS_CDC;
  };
  FitResult SaveResult() const;
  void RestoreResult(const FitResult& result);
  /// The seed of the fit iterations from the input parameters: its polar angle (degrees),
  /// tan(lambda), azimuth, relative momentum variance, q/p and q/pt within the seed's momentum
  /// bounds, position and forward slopes.
  struct KalmanSeed {
    double theta_deg = 0, tanl = 0, phi = 0, dp_over_p_sq = 0, q_over_p = 0, q_over_pt = 0;
    double x = 0, y = 0, z = 0, tx = 0, ty = 0;
  };
  bool SeedFromInput(KalmanSeed& seed);
  /// The forward fit from the seed, its state swum to the beam line first in wire-based fits.
  kalman_error_t FitForwardSeed(const KalmanSeed& seed);
  /// The forward-CDC fit from the seed; the pulls of a successful fit are left to the caller
  /// (ForwardCDCPulls), which may yet report another fit.
  kalman_error_t FitForwardCDCSeed(const KalmanSeed& seed);
  /// The central fit from the seed, its state swum to the beam line first in wire-based fits.
  kalman_error_t FitCentralSeed(const KalmanSeed& seed);
  /// Whether a central fit leaves its pulls, start time and covariance to FinishCentralResult,
  /// for a caller that may yet report another fit: it then keeps its pass in kept_central_.
  bool central_result_waits_ = false;
  KeptCentralPass kept_central_;
  static double ForwardSlopeVariance(const KalmanSeed& seed);
  double CentralStepSize(const KalmanSeed& seed) const;
  /// The forward seed's covariance, diagonal, with the variance `slope_var` of each slope.
  static DMatrix5x5 ForwardSeedCovariance(const KalmanSeed& seed, double slope_var);
  /// Reports a kept forward-CDC result with its pulls, made on its own update records `updates`.
  void ReportForwardCDCResult(const FitResult& result, std::vector<DKalmanUpdate_t>& updates);
  /// The chi-square of a fit over all good central hits, those it left out at the cut.
  double ChiSquareOfAllCDCHits(double chisq, size_t used) const;
  /// Whether a pass of the central hits alone that used other hits than the kept pass fits
  /// them all no better: compared over all hits, each left out at the cut (the degrees of
  /// freedom differ by the hits used).
  bool FitsCDCHitsWorse(double chisq, unsigned int ndf, double chisq_kept,
                        unsigned int ndf_kept) const {
    return ChiSquareOfAllCDCHits(chisq, ndf + 5) >= ChiSquareOfAllCDCHits(chisq_kept, ndf_kept + 5);
  }
  /// With DEBUG_LEVEL > 1, a chamber pass's chi-square, its degrees of freedom under the title
  /// `ndf_title` and its probability.
  void PrintPassChisq(const char* ndf_title, double chisq, unsigned int ndf) const;
  /// The start time and its variance for this fit from the input's start time.
  void ChooseStartTime();
  /// One fit of the input hits; with set_aside_earliest the earliest hit neither decides the
  /// start time nor enters the fit.
  fit_status_t FitInputHits(bool set_aside_earliest);
  /// The hit records of the input hits, in input order.
  void MakeHitRecords();
  /// Orders the central records (rings ascending, straws descending) and marks the later of
  /// two hits on one straw late; returns the number of records not so marked.
  unsigned int OrderCDCHits();
  /// Orders the forward records (planes ascending in z, hits of a plane in time) and marks the
  /// later of two hits on one wire late; returns the number of records not so marked.
  unsigned int OrderFDCHits();
  /// The earliest hit time of the records (mMinDriftTime), its record (mMinDriftID) and its
  /// lead over the next-earliest (mEarliestHitLead).
  void FindEarliestHit();
  void SetMassHypothesis(double mass);
  void PrintFitStart() const;
  /// The fitted position, momentum `mom`, charge and mass into fit_params.
  void SetFitParameters(const DVector3& mom);
  /// The start time of the result into fit_params; `mom` is the fitted momentum.
  void SetFitStartTime(const DVector3& mom);
  /// The tracking state and its error matrices into fit_params; returns the 5x5 matrix.
  DMatrixDSym SetFitErrorMatrices();
  /// The chi-square of the last fit over `hits` input hits, those it left out at the cut.
  double ChiSquareOfAllHits(size_t hits) const;
  /// The same of a fit of chi-square `chisq` that used `used` of the `hits` input hits.
  double ChiSquareOfAllHits(double chisq, size_t used, size_t hits) const;
  /// Whether a fit of the central hits alone (chi-square `chisq`, `cdc_used` hits) describes the
  /// `hits` input hits better than the fit of both chambers `forward`, if there is one.
  bool CentralAloneDescribesBetter(const std::optional<FitResult>& forward, double chisq,
                                   size_t cdc_used, size_t hits) const;
  /// One fit of the input hits, and in a time-based fit whose earliest hit leads the others far
  /// a second without it; set_aside says whether the earliest hit was left out of the result.
  fit_status_t FitJudgingTheEarliestHit(bool& set_aside);
  /// The number of hit records of the last fit that it was to describe (not left out as late).
  size_t HitsToDescribe() const;
  /// Whether the last fit describes its `hits` too badly to be at its minimum.
  bool MissedItsMinimum(size_t hits) const;
  /// The input hits fitted again from the last fit's own state; the fit that describes all
  /// `hits` better is the result.
  fit_status_t RefitFromItsOwnState(size_t hits, bool earliest_set_aside);
  /// The earliest hit time of the records other than the earliest one (mMinDriftID), ns.
  double NextEarliestHitTime() const;
  /// Takes the earliest hit out of the fit and makes the next-earliest one the earliest; a
  /// later hit on its wire, left out as its duplicate, comes back. mSetAsideLead receives how
  /// far the earliest time moved.
  void SetAsideEarliestHit();

  /// The outcome of one filter pass as the shared iteration skeleton sees it.
  enum pass_outcome_t { kPassUsable, kPassSkip, kPassLeave, kPassFail };
  /// The annealing loop common to the three fit iterations; see its definition.
  template <class Pass>
  kalman_error_t IterateFit(Pass& pass);
  /// The refit loop common to the central and forward-CDC recoveries; see its definition.
  template <class Traj, class Position, class ZOf, class Refit>
  kalman_error_t RefitFromBreakPoint(const Traj& traj, Position position_of, ZOf z_of, Refit refit);
  template <class Traj, class State, class Recover>
  pass_outcome_t RecoverBrokenPass(Traj& traj, kalman_error_t& error, unsigned int three_quarters,
                                   unsigned int one_half, unsigned int min_cdc_index_for_refit,
                                   const double& chisq, const unsigned int& ndf, State state,
                                   Recover recover);
  /// What a filter pass leaves for the smoother and the start-time estimate: the trajectory's
  /// predictions and hit marks and the update records. Saved before a recovery, so that a pass
  /// kept after its recovery failed is smoothed as it was filtered, not as the last refit left it.
  struct FilterPassRecord {
    std::vector<DMatrix5x1> Skk;
    std::vector<DMatrix5x5> Ckk;
    std::vector<unsigned int> h_id;
    std::vector<DKalmanUpdate_t> cdc_updates, fdc_updates;
  };
  template <class Traj>
  FilterPassRecord SaveFilterPass(const Traj& traj) const;
  template <class Traj>
  void RestoreFilterPass(const FilterPassRecord& saved, Traj& traj);
  /// The backward pass common to the smoothers; see its definition.
  template <class Traj, class HitUpdate, class AtHit>
  jerror_t SmoothBackward(const Traj& traj, int finite_index, HitUpdate hit_update, AtHit at_hit);

  /// The working values of one pass of a filter over the central chamber's wires, in either
  /// parametrisation: the measurement variance of the last hit, the outlier cut, the current hit
  /// and its wire, the squared distances to that wire at this and the step before, the reference
  /// state of the step before and the energy loss rate of the last hit.
  struct WirePass {
    double V = 0.0, chi2cut = 0.0;
    unsigned int cdc_index = 0;
    KalmanVector2 origin, dir;
    double z0w = 0.0;
    double doca2 = 0.0, old_doca2 = 0.0;
    DMatrix5x1 S0_;
    double dedx = 0.0;
    bool more_measurements = true;
    void SetWire(const DKalmanSIMDCDCHit_t& hit) {
      origin = hit.origin;
      z0w = hit.z0wire;
      dir = hit.dir;
    }
    KalmanVector2 WireAt(double z) const { return origin + (z - z0w) * dir; }
  };
  void BeginCentralPass(double anneal_factor, const DMatrix5x1& Sc, const DMatrix5x5& Cc,
                        KalmanVector2& xy, double& chisq, unsigned int& my_ndf, WirePass& pass);
  bool CentralMomentumInRange(const DMatrix5x1& Sc, unsigned int k) const;
  kalman_error_t PredictCentral(unsigned int k, WirePass& pass, DMatrix5x1& Sc, DMatrix5x5& Cc,
                                KalmanVector2& xy);
  /// What the energy loss at the own momentum of the state S at step k-1 adds to its q/pt at
  /// step k beyond the transport J about the reference state S_ref there; J becomes the
  /// transport of deviations about S, with the loss's derivatives at S.
  double CentralLossBeyondLinear(unsigned int k, const DMatrix5x1& S, const DMatrix5x1& S_ref,
                                 DMatrix5x5& J) const;
  /// Whether the energy loss rate of the central state S changes steeply with its momentum.
  bool SteepLoss(const DMatrix5x1& S) const;
  /// The same of a momentum q/p, 1/GeV.
  bool SteepLossAt(double q_over_p) const;
  /// Whether the energy loss, where the fit models it, is flat in momentum along a central or
  /// forward reference trajectory of the given outer and inner states.
  bool FlatLossAlong(const DMatrix5x1& outer, const DMatrix5x1& inner) const;
  bool FlatForwardLossAlong(const DMatrix5x1& outer, const DMatrix5x1& inner) const;
  /// q/pt of a central state after a path by its energy loss alone, and its derivatives by the
  /// state's q/pt and tanl.
  struct CentralLoss {
    double q_over_pt = 0.0, d_q_over_pt = 1.0, d_tanl = 0.0;
  };
  /// The loss of the central state S over a path ds at the rate dEdx of its own momentum there
  /// (GeV/cm, as GetdEdx gives it) in the material of `record`; the derivatives only when asked.
  CentralLoss CentralQOverPtAfterLoss(const DMatrix5x1& S, double ds,
                                      const DKalmanCentralTrajectory_t& record,
                                      bool with_derivatives) const;
  /// Adds to the tanl column of a central Jacobian the slide along the track that keeps the
  /// state at its transverse point: rates (per cm of path) times slide.
  static void SlideToTransversePoint(const DMatrix5x1& rates, double slide, DMatrix5x5& J);
  /// Adds to the q/pt, phi and D columns of a central step Jacobian of path ds the slide along
  /// the track that keeps the state at the foot of its end point: rates (per cm of path) times
  /// each column's slide on the circle that turns by (dphi/ds) ds.
  static void SlideToFootOfStep(const DMatrix5x1& rates, double ds, double cosl, double q_over_pt,
                                DMatrix5x5& J);
  /// The energy-loss terms of a central step Jacobian, d(q/pt)'/d(q/pt) - 1 and
  /// d(q/pt)'/dtanl, of a step ds at S with the loss rate dEdx held fixed.
  void CentralLossJacobianTerms(const DMatrix5x1& S, double dEdx, double ds, double& dqq,
                                double& dqt) const;
  kalman_error_t MeasureCentralHit(unsigned int k, WirePass& pass, DMatrix5x1& Sc, DMatrix5x5& Cc,
                                   KalmanVector2& xy, double& chisq, unsigned int& my_ndf);
  static double PathToLineApproach(const KalmanVector2& xy, double z, double cosl, double sinl,
                                   double cosphi, double sinphi, const KalmanVector2& origin,
                                   const KalmanVector2& dir, double z0);
  double WithinChamberEnds(double z, double sinl, double ds) const;
  kalman_error_t StepToCentralDoca(unsigned int k, const WirePass& pass, double cosl, double sinl,
                                   double sinphi, double cosphi, double qrc_old, DMatrix5x1& Sc,
                                   KalmanVector2& xy, double& ds2, bool* along_tangent = nullptr);
  /// The path from S and xy, a straight line's approach to `wire` on the track, to the track's
  /// own closest approach along the tangent there, S and xy moved there (0 where it is a step
  /// or more away).
  double RefineCentralDoca(const WirePass& wire, double dEdx, DMatrix5x1& S, KalmanVector2& xy);
  /// The closest approach to the wire of `pass` behind xy (pass.doca2 its squared distance at
  /// xy), Sc and xy moved there by the path ds2; k names the step in debug messages.
  kalman_error_t SearchCentralDoca(unsigned int k, const WirePass& pass, DMatrix5x1& Sc,
                                   KalmanVector2& xy, double& ds2);
  kalman_error_t UpdateWithCentralHit(unsigned int k, const KalmanVector2& xy0, double z0,
                                      WirePass& pass, DMatrix5x1& Sc, DMatrix5x5& Cc,
                                      const KalmanVector2& xy, double& chisq, unsigned int& my_ndf);
  /// Measured drift distance and variance of a central-chamber hit whose track is predicted to
  /// pass its wire at `predicted` cm; returns its drift time.
  double MeasureDrift(const DKalmanSIMDCDCHit_t& hit, double ct_cm, double B, double predicted,
                      double& doca, double& V) const;
  /// Gain and filtered covariance of a wire hit; false for an outlier.
  static bool WireGain(const DMatrix5x5& C, const DMatrix5x1& H_T, double InvV, double res,
                       double chi2cut, DMatrix5x1& K, DMatrix5x5& C_filtered);
  /// The next wire inward, or no more measurements after the innermost.
  void NextWire(WirePass& pass) const;
  void NextCentralWire(WirePass& pass, const DMatrix5x1& Sc, const KalmanVector2& xy) const;
  void BeginForwardCDCPass(double anneal, const DMatrix5x1& S, const DMatrix5x5& C, double& chisq,
                           unsigned int& numdof, WirePass& pass);
  static double ForwardWireDistance2(const WirePass& pass, const DMatrix5x1& S, double z);
  bool ForwardMomentumInRange(const DMatrix5x1& S) const;
  kalman_error_t PredictForwardCDC(unsigned int k, WirePass& pass, DMatrix5x1& S, DMatrix5x5& C);
  kalman_error_t MeasureForwardCDCHit(unsigned int k, WirePass& pass, DMatrix5x1& S, DMatrix5x5& C,
                                      double& chisq, unsigned int& numdof);
  kalman_error_t UpdateWithForwardCDCHit(unsigned int k, double newz, WirePass& pass, DMatrix5x1& S,
                                         DMatrix5x5& C, double& chisq, unsigned int& numdof);
  kalman_error_t EndForwardCDCPass(const DMatrix5x1& S, double& chisq, unsigned int& numdof);
  kalman_error_t EndCentralPass(const DMatrix5x1& Sc, const DMatrix5x5& Cc, double& chisq,
                                unsigned int& my_ndf);

  /// Moves a central state S at xy along its track to the foot of `point` on it.
  void SlideToFootOf(const KalmanVector2& point, double dEdx, DMatrix5x1& S, KalmanVector2& xy);
  /// D row of a central step Jacobian from the exact circle geometry.
  void SetCentralJacobianDRow(const KalmanVector2& dxy, const DMatrix5x1& S, double B,
                              DMatrix5x5& J) const;
  /// The field and gradient at a point into the field cache.
  void LookUpField(double x, double y, double z);
  /// cos and sin of the azimuth phi, from the last value when phi is the same.
  void CosSinPhi(double phi, double& cosphi, double& sinphi) const {
    phi_memo_.Of(
        phi,
        [](double a, double& c, double& s) {
          c = std::cos(a);
          s = std::sin(a);
        },
        cosphi, sinphi);
  }
  /// cos and sin of the dip angle atan(tanl), from the last value when tanl is the same.
  void CosSinDip(double tanl, double& cosl, double& sinl) const;
  /// d(q/p)/dz of the forward state S at (x, y, z) from the mean energy loss of the matter there.
  double MomentumRateAlongZ(double x, double y, double z, const DMatrix5x1& S);
  /// Material at a point; the boundary form when asked for and allowed.
  jerror_t MaterialAt(const DVector3& pos, const DVector3* dir, double& K_rho_Z_over_A,
                      double& rho_Z_over_A, double& LnI, double& chi2c_factor, double& chi2a_factor,
                      double& chi2a_corr, double* s_to_boundary);
  /// mT0MinimumDriftTime from the earliest of the central hits' times less their flight times,
  /// each taken along a trajectory (records from the front) at the record before the hit's
  /// closest approach.
  template <class Traj, class PositionOf>
  void StartTimeFromEarliestCDCHit(const Traj& traj, PositionOf position_of);
  /// Whether the forward drift table holds the 139 entries its model needs.
  static constexpr size_t kFDCDriftTableEntries = 139;
  bool HaveFDCDriftTable() const { return fdc_drift_table.size() >= kFDCDriftTableEntries; }
  /// One step of a forward reference trajectory, shared by both builders: with cdc_mode the
  /// forward-CDC rules (free steps, r2 of the start point), else landing on zhit.
  jerror_t PropagateForwardStep(int length, int& i, double& z, double zhit, DMatrix5x1& S,
                                bool& done, bool cdc_mode, double* r2);
  /// Number of forward hits on the planes a pass starting after break_point_step_index visits,
  /// up to the hit break_point_fdc_index.
  unsigned int ForwardHitsToVisit() const;
  /// Stages 2 to 4 of a central Runge-Kutta step from stage 1 (D[0], dxy[0], the field of the
  /// start point in the cache), and their combination into S and xy.
  void CentralStages(double ds, const DMatrix5x1& S, double dEdx, DMatrix5x1 D[4],
                     KalmanVector2 dxy[4]);
  static KalmanVector2 CentralDisplacement(double ds, const KalmanVector2 dxy[4]);
  static void CombineCentralStages(double ds, const DMatrix5x1 D[4], DMatrix5x1& S);
  /// The result's covariance rows: the central one always, the forward one when asked for.
  void StoreCovariances(const DMatrix5x5& central, const DMatrix5x5* forward);
  /// One start-time estimate t0 with variance var added to the weighted sums.
  void AddStartTimeEstimate(double t0, double var);
  /// The latest start time the hits used in the reported pass allow, from their update records
  /// `cdc` and `fdc` (indexed as my_cdchits and my_fdchits), into mLatestStartTime, and the
  /// weighted mean of the pass's start-time estimates, never later than it, into mT0Average.
  void FinishStartTimeEstimate(const std::vector<DKalmanUpdate_t>& cdc,
                               const std::vector<DKalmanUpdate_t>& fdc);
  /// Whether the start time given is the chambers' one that a fit of the track's own hits
  /// measured (it carries that fit's error), not the earliest hit's estimate (it carries none).
  bool GivenStartTimeMeasured() const {
    const DetectorSystem_t given = input_params.t0_detector();
    return (given == SYS_CDC || given == SYS_FDC) && input_params.t0_err() > 0.0;
  }
  /// Whether a time-based fit measures the start time from its own hits: when asked to, and
  /// whenever the start time it was given is the chambers' own, which the earliest hit gives
  /// late by that hit's unknown drift time.
  bool EstimatesStartTime() const {
    const DetectorSystem_t given = input_params.t0_detector();
    return ESTIMATE_T0_TB || (fit_type == kTimeBased && (given == SYS_CDC || given == SYS_FDC));
  }
  /// Whether the fit kept at least half of the good hits of the chambers it took hits from.
  bool KeptMostHits(unsigned int num_good_cdchits, unsigned int num_good_fdchits) const;
  /// Whether every variance on the diagonal of `errors` is finite and positive.
  static bool HasPositiveErrors(const DMatrixDSym& errors);
  /// Whether every pull the smoother left has a finite error.
  bool HasFinitePulls() const;
  /// How a move of the covariance from a plane to the plane of closest approach to a wire was
  /// cut into steps of at most mStepSizeZ, for the way back.
  struct ReferenceSteps {
    int num_steps = 0;
    double my_dz = 0.0, dz3 = 0.0;
  };
  /// Carries C from plane z to z + dz along the reference state S0 (moved with it), Jacobians
  /// taken on S0, without process noise.
  ReferenceSteps CarryToPlane(double z, double dz, double dedx, DMatrix5x1& S0, DMatrix5x5& C);
  /// The way back from newz to z with C, the track state S and the reference state S0.
  void CarryBack(double newz, double z, const ReferenceSteps& steps, double dedx, DMatrix5x1& S0,
                 DMatrix5x1& S, DMatrix5x5& C);
  /// The working values of one pass of the forward filter of pseudo-points: the forward hits
  /// still to visit, the central hits left and the one being approached with the squared
  /// distance to its wire at the step before, the reference state of the step before, the
  /// measurement covariance of the last pseudo-point, and whether drift distances count.
  struct PseudoPointPass {
    unsigned int num_fdc_hits = 0, num_cdc_hits = 0, cdc_index = 0;
    double old_doca2 = 1e6;
    DMatrix5x1 S0_;
    bool time_based = false, drift_model = false;
    DMatrix2x2 V;
  };
  /// The predicted geometry of a pseudo-point plane, defined with the filter.
  struct PseudoPointPlane;
  kalman_error_t BeginPseudoPointPass(const DMatrix5x1& S, const DMatrix5x5& C, double& chisq,
                                      unsigned int& numdof, PseudoPointPass& pass);
  bool PredictPseudoPointStep(unsigned int k, PseudoPointPass& pass, DMatrix5x1& S, DMatrix5x5& C);
  void MeasurePseudoPoints(unsigned int k, double anneal_factor, PseudoPointPass& pass,
                           DMatrix5x1& S, DMatrix5x5& C, double& chisq, unsigned int& numdof);
  void MeasureOnePseudoPoint(const PseudoPointPlane& plane, unsigned int id, double anneal_factor,
                             PseudoPointPass& pass, DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                             unsigned int& numdof);
  void MeasureCompetingPseudoPoints(const PseudoPointPlane& plane,
                                    const DKalmanForwardTrajectory_t& record, double anneal_factor,
                                    PseudoPointPass& pass, DMatrix5x1& S, DMatrix5x5& C,
                                    unsigned int& numdof);
  void KeepPseudoPointUpdate(unsigned int id, const DKalmanForwardTrajectory_t& record,
                             const DMatrix5x1& S, const DMatrix5x5& C);
  kalman_error_t MeasureCDCHitForward(unsigned int k, double anneal_factor, PseudoPointPass& pass,
                                      DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                      unsigned int& numdof);
  kalman_error_t UpdateWithCDCHitForward(unsigned int k, double anneal_factor,
                                         const PseudoPointPass& pass, double newz, double t,
                                         DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                         unsigned int& numdof);
  void NextCDCWireForward(double z, PseudoPointPass& pass, const DMatrix5x1& S) const;
  double ForwardDocaOffset(unsigned int k, const DKalmanSIMDCDCHit_t& hit, const DMatrix5x1& S,
                           double dedx);
  /// S, C and the reference state S0 from plane z by dz in steps of at most mStepSizeZ,
  /// Jacobians on S0; newz is the end and t gains the flight time of S, ns.
  ReferenceSteps StepToForwardDoca(double z, double dz, double dedx, DMatrix5x1& S, DMatrix5x1& S0,
                                   DMatrix5x5& C, double& newz, double& t);
  /// The way back from newz to z with S and C, Jacobians on S0.
  void StepBackFromForwardDoca(double newz, double z, const ReferenceSteps& steps, double dedx,
                               DMatrix5x1& S, DMatrix5x1& S0, DMatrix5x5& C);
  kalman_error_t EndPseudoPointPass(double anneal_factor, const DMatrix5x1& S, double& chisq,
                                    unsigned int& numdof);
  /// The two central extrapolations to the beam line: the state alone, or with Cc.
  jerror_t ExtrapolateCentralToBeamLine(KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5* Cc);
  struct CentralBeamLineSwim;
  bool CentralSwimBailsOut(const DMatrix5x1& S) const;
  jerror_t ChooseCentralSwimDirection(const KalmanVector2& xy, const DMatrix5x1& Sc,
                                      const DMatrix5x5* Cc, CentralBeamLineSwim& swim);
  swim_step_t CentralSwimStep(KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5* Cc,
                              CentralBeamLineSwim& swim);
  swim_step_t CloseInOnBeamLine(KalmanVector2& xy, DMatrix5x1& Sc, DMatrix5x5* Cc,
                                CentralBeamLineSwim& swim);
  /// The end of a central-hit filter pass over N hits that completed: a break point when the
  /// innermost hits were never used, pruning when fewer than half were, else success.
  kalman_error_t JudgeCentralPass(unsigned int N);
  /// Whether a diagonal element of C is negative (with the message).
  bool BrokenCovariance(const DMatrix5x5& C) const {
    for (int i = 0; i < 5; i++) {
      if (C(i, i) < 0.0) return ReportBrokenCovariance();
    }
    return false;
  }
  /// The message of a broken covariance; true.
  bool ReportBrokenCovariance() const;
  /// The central hits a kept forward-parametrised pass used, with their start-time estimates
  /// in time-based fits.
  void ListForwardCDCHitsUsed(const std::vector<DKalmanUpdate_t>& updates);
  /// The material a reference-trajectory step starts in, as its record keeps it.
  struct StepMaterial_t {
    double K_rho_Z_over_A = 0.0, rho_Z_over_A = 0.0, LnI = 0.0;
    double chi2c_factor = 0.0, chi2a_factor = 0.0, chi2a_corr = 0.0;
  };
  /// Material of a reference-trajectory step at (x, y, z). When the step rule needs it
  /// (`boundary_step`), in time-based fits with boundary checks on, also the distance to the next
  /// boundary along `dir` into s_to_boundary when it lies within `look_ahead`, and otherwise a
  /// distance of at least `look_ahead`; s_to_boundary is left alone without it.
  jerror_t StepMaterial(double x, double y, double z, const DMaterialMap::Direction& dir,
                        bool boundary_step, double look_ahead, StepMaterial_t& material,
                        double& s_to_boundary);
  /// The materials a straight reference step crosses: piece k spans [s[k], s[k + 1]) of the
  /// path from the step's start (cm) in material[k], which loses dEdx[k] (GeV/cm).
  struct StepPieces {
    static constexpr int kMostPieces = 16;
    int n = 0;
    double s[kMostPieces + 1] = {0.0};
    StepMaterial_t material[kMostPieces];
    double dEdx[kMostPieces] = {0.0};
  };
  /// What a step of length L takes from its pieces: the mean loss rate sum(l dEdx) / L, the
  /// variance of its straggling, the one material that scatters as its pieces do together
  /// (chi2a_factor with its speed's correction, chi2a_corr 0), the mean and mean square distance
  /// of its kicks from the step's start (cm, cm^2), and the material its record keeps: the rates
  /// averaged over the path, ln I weighted with K rho Z/A, which give the step's loss again at
  /// nearby momenta.
  struct StepTotals {
    double dEdx = 0.0, varE = 0.0;
    StepMaterial_t scattering;
    double kick_distance = 0.0, kick_distance_sq = 0.0;
    StepMaterial_t material;
  };
  /// The pieces of a step of at most `longest` (cm) from (x, y, z) along (dx, dy, dz) at q/p:
  /// the material `first_at` (cm) beyond the start and, when the step rule asks for it
  /// (`boundary_step`), that of each cell of another material that the line enters, taken
  /// kPastBoundary beyond its face. The step ends where its loss reaches 0.5 MeV, never below
  /// kShortestStep (or `longest`). A piece that ends beyond `needed` (cm) is the last: the
  /// caller ends the step before it ends.
  jerror_t StepMaterialPieces(double x, double y, double z, double dx, double dy, double dz,
                              double q_over_p, double longest, bool boundary_step, double first_at,
                              StepPieces& pieces, double needed = HUGE_VAL);
  /// The mean loss rate over `l` cm of `m` from energy E (GeV) whose rate there is dEdx_start
  /// (GeV/cm): the rate at the midpoint energy.
  double MidpointRate(const StepMaterial_t& m, double dEdx_start, double E, double l) const;
  /// The totals of the first `length` cm of `pieces` (the last piece taken up to `length`), for
  /// a track of 1/beta^2 one_over_beta2 and (q/p)^2 q_over_p_sq.
  StepTotals SumStepPieces(const StepPieces& pieces, double length, double one_over_beta2,
                           double q_over_p_sq) const;
  /// Scattering angle variance of a path `length` in `material`, rad^2 (see GetProcessNoise).
  double ScatteringVariance(double length, const StepMaterial_t& material, double one_over_beta2,
                            double q_over_p_sq) const;
  /// Lynch and Dahl's width is not additive: a path of many steps scatters as one layer whose
  /// chi2c and number of scatterings are the sums over its pieces, each piece at its own momentum
  /// and speed (see AddToPathScattering). The reference trajectory sums its path from its start;
  /// each step's scattering is what it adds to that path's width, so that the kicks of the steps
  /// from the start to any point add up to the width of that path, however finely it is stepped.
  struct PathScattering {
    double chi2c = 0.0;     ///< sum chi2c_i, in units of 1e-6 rad^2
    double nu = 0.0;        ///< sum of 0.5 Omega_i / (1 - F)
    double variance = 0.0;  ///< the path's width squared, rad^2
  };
  /// Adds `length` cm of `material` at 1/beta^2 one_over_beta2 and (q/p)^2 q_over_p_sq to the
  /// reference trajectory's path; the scattering variance that it adds to the path's, rad^2.
  double AddToPathScattering(double length, const StepMaterial_t& material, double one_over_beta2,
                             double q_over_p_sq);
  /// The noise of a central step from its scattering sums over the kicks along the step,
  /// w0 = sum sig2, w1 = sum sig2 d, w2 = sum sig2 d^2, with d the signed distance of the kick
  /// from the point the covariance is carried to.
  void CentralNoiseShape(const DMatrix5x1& Sc, double w0, double w1, double w2,
                         DMatrix5x5& Q) const;
  /// The same for a forward step.
  static void ForwardNoiseShape(const DMatrix5x1& S, double w0, double w1, double w2,
                                DMatrix5x5& Q);
  /// The noise of a forward step of signed length ds whose pieces, summed over `path` cm, give
  /// `totals`.
  void KeepForwardStepNoise(double ds, double path, const StepPieces& pieces,
                            const StepTotals& totals, double one_over_beta2,
                            DKalmanForwardTrajectory_t& record);
  template <class Record>
  static void KeepStepMaterial(const StepMaterial_t& material, Record& record) {
    record.K_rho_Z_over_A = material.K_rho_Z_over_A;
    record.rho_Z_over_A = material.rho_Z_over_A;
    record.LnI = material.LnI;
    record.chi2c_factor = material.chi2c_factor;
    record.chi2a_factor = material.chi2a_factor;
    record.chi2a_corr = material.chi2a_corr;
  }
  /// The kept forward state of a forward or forward-CDC fit carried to the beam line (when off
  /// it) and reported in central parameters; a failed extrapolation keeps the state at last_z
  /// when keep_at_last_plane, else fails the fit.
  kalman_error_t ForwardResultAtVertex(DMatrix5x1& Slast, DMatrix5x5& Clast, double last_z,
                                       bool keep_at_last_plane);
  void DeleteHitRecords();
  void CreateDebugHistograms();
  void ReadCalibration(mota::JEventLoop* loop);
  void ReadForwardDriftTable(mota::JCalibration& calibration);
  void ReadChamberGeometry();

  std::vector<DKalmanSIMDCDCHit_t*> my_cdchits;
  std::vector<DKalmanSIMDFDCHit_t*> my_fdchits;
  std::vector<unsigned int> used_fdc_indices, used_cdc_indices;

  /// Longest reference step of the central hits, cm, and the largest turn of the track over
  /// one, rad (CentralStepSize).
  static constexpr double kLongestCentralStep = 0.75;
  static constexpr double kTurnPerCentralStep = 0.01;
  double mStepSizeZ = 2.0, mStepSizeS = 2.0, mCentralStepSize = 0.5,
         mCDCInternalStepSize = kLongestCentralStep;

  double x_ = 0, y_ = 0, tx_ = 0, ty_ = 0, q_over_p_ = 0, z_ = 0, phi_ = 0, tanl_ = 0,
         q_over_pt_ = 0, D_ = 0;
  double chisq_ = 0;
  unsigned int ndf_ = 0;

  std::vector<std::vector<double>> cov, fcov;
  /// The trajectories' storage, kept from fit to fit: declared before the deques it serves.
  RecycledBlocks trajectory_blocks_;
  int fits_since_release_ = 0;
  CentralTrajectory central_traj{
      RecyclingAllocator<DKalmanCentralTrajectory_t>(&trajectory_blocks_)};
  ForwardTrajectory forward_traj{
      RecyclingAllocator<DKalmanForwardTrajectory_t>(&trajectory_blocks_)};
  std::vector<DKalmanUpdate_t> fdc_updates, cdc_updates;
  double ftime = 0.0, len = 0.0;
  /// Whether a central pass weighs each drift distance with its mirror image about the wire
  /// (the pass from the seed, which cannot tell on which side of a wire the track passes).
  bool weigh_mirror_sides_ = false;
  /// Whether a central pass measures each hit on the side of its wire that the reference
  /// trajectory passes (a reference swum from a fitted state), rather than on the side of the
  /// filtered state.
  bool reference_sides_ = false;
  /// The largest share of its outlier cut, chi-square over cut, that a hit accepted by the
  /// current filter pass took (NoteAcceptedHit); a filter without annealed cuts leaves it 0.
  double largest_cut_share_ = 0.0;
  void NoteAcceptedHit(double chi2_hit, double chi2cut) {
    largest_cut_share_ = std::max(largest_cut_share_, chi2_hit / chi2cut);
  }
  /// Whether the track is the curve a reference trajectory follows: a helix in the field that
  /// neither scatters nor loses energy in the fit's model, so that a reference swum from a
  /// fitted state passes each wire where the track does, within the fit's errors.
  bool ReferenceIsTheTrack() const { return !USE_MULS_COVARIANCE && !CORRECT_FOR_ELOSS; }

  mutable CosSinMemo phi_memo_, dip_memo_;

  double Bx = 0, By = 0, Bz = 2.0;
  double dBxdx = 0, dBxdy = 0, dBxdz = 0, dBydx = 0, dBydy = 0, dBydz = 0, dBzdx = 0, dBzdy = 0,
         dBzdz = 0;
  bool get_field = false;
  double FactorForSenseOfRotation = 1.0;

  double endplate_z = 0, endplate_dz = 0, endplate_r2min = 0, endplate_r2max = 0;
  std::vector<double> cdc_origin;
  double TARGET_Z = 65.0;

  double MASS = 0.13957, mass2 = 0.0194797849, m_ratio = 0, m_ratio_sq = 0, two_m_e = 0.001022;
  double mMinDriftTime = 1e6;
  unsigned int mMinDriftID = 2000;
  /// How far the earliest hit time of the last fit's input leads the next-earliest one, ns.
  double mEarliestHitLead = 0;
  /// How far the earliest hit that the last fit set aside moved the earliest hit time, ns.
  double mSetAsideLead = 0;

  double LORENTZ_NR_PAR1 = 0, LORENTZ_NR_PAR2 = 0, LORENTZ_NZ_PAR1 = 0, LORENTZ_NZ_PAR2 = 0;
  std::vector<double> cdc_drift_table;
  std::vector<double> fdc_drift_table;
  double CDC_DRIFT_BSCALE_PAR1 = 0, CDC_DRIFT_BSCALE_PAR2 = 0, CDC_RES_PAR1 = 0, CDC_RES_PAR2 = 0;
  double FDC_DRIFT_BSCALE_PAR1 = 0, FDC_DRIFT_BSCALE_PAR2 = 0, FDC_CATHODE_SIGMA = 0,
         MAX_SEED_P = 0;

  double mT0 = 0, mT0MinimumDriftTime = 1e6, mT0Average = 0, mVarT0 = 0, mInvVarT0 = 0;
  /// ns: see FinishStartTimeEstimate.
  double mLatestStartTime = std::numeric_limits<double>::infinity();
  DetectorSystem_t mT0Detector = SYS_CDC;

  unsigned int break_point_cdc_index = 0, break_point_step_index = 0, break_point_fdc_index = 0;

  bool DEBUG_HISTS = false, ENABLE_BOUNDARY_CHECK = true;
  int DEBUG_LEVEL = 0;
  bool USE_T0_FROM_WIRES = false, ESTIMATE_T0_TB = false, USE_MULS_COVARIANCE = true,
       RECOVER_BROKEN_TRACKS = true, FORWARD_PARMS_COV = false, ADD_VERTEX_POINT = false;
  unsigned int MIN_HITS_FOR_REFIT = 8;
  double THETA_CUT = 70.0;
  bool USE_PASS1_TIME_MODE = false;
  /// Whether the default fitter's forward filter uses the drift distances (with the drift table).
  bool USE_FDC_DRIFT_TIMES = false;
  int RING_TO_SKIP = 0, PLANE_TO_SKIP = 0;
  double NUM_CDC_SIGMA_CUT = 3.5, NUM_FDC_SIGMA_CUT = 3.5;
  double ANNEAL_POW_CONST = 20.0, ANNEAL_SCALE = 1.5, FORWARD_ANNEAL_POW_CONST = 20.0,
         FORWARD_ANNEAL_SCALE = 1.5;
  double MIN_FIT_P = 0.05;

  DMatrix5x5 I5x5, Zero5x5;
  DMatrix5x1 Zero5x1;
  unsigned int last_material_map = 0;
  /// Density-effect constants of the materials of the last energy-loss rates: the cells that a
  /// fit's passes cross again.
  mutable SternheimerParametersSlots<1024> density_memo_;
  /// The point of the material look-up of a reference-trajectory step, kept so that a step
  /// makes no three-vector objects of its own.
  DVector3 step_position_;
  /// The pieces of the reference-trajectory step being taken, kept so that a step does not clear
  /// room for every piece it might have: StepMaterialPieces fills those it makes.
  StepPieces step_pieces_;
  PathScattering path_scattering_;  ///< of the reference trajectory being made

  TH2F *fdc_dy_vs_d = nullptr, *fdc_time_vs_d = nullptr, *fdc_dy_vs_dE = nullptr,
       *Hstepsize = nullptr, *HstepsizeDenom = nullptr, *fdc_t0 = nullptr,
       *fdc_t0_vs_theta = nullptr, *fdc_t0_timebased = nullptr,
       *fdc_t0_timebased_vs_theta = nullptr, *cdc_drift = nullptr, *fdc_drift = nullptr,
       *fdc_yres_vs_dE = nullptr, *cdc_res = nullptr, *cdc_drift_vs_B = nullptr,
       *fdc_drift_vs_B = nullptr, *cdc_drift_forward = nullptr, *cdc_res_forward = nullptr,
       *cdc_res_vs_tanl = nullptr, *cdc_res_vs_B = nullptr, *cdc_res_vs_dE = nullptr,
       *cdc_time_vs_d = nullptr, *res_vs_s = nullptr, *norm_res_vs_s = nullptr;
};

/// fdc_drift_variance: variance (cm^2) of a forward-chamber drift distance at drift time t, ns.
double fdc_drift_variance(double t);

#endif  // TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_H
