// DTrackFitterALT1: the least-squares track fitter (tag "ALT1").
//
// The fit swims a reference trajectory from the input parameters and builds one measurement per
// chamber wire along it: a drift distance for every central straw and forward anode wire, a
// position along the wire for every forward cathode pair, and optionally the target line. It
// then improves five parameters of the trajectory's first swim step,
//   state = (p.sdir, p.tdir, p.udir, dx along sdir, dv along sdir x p),
// by Gauss-Newton steps with one-sided numerical derivatives and a line search on the step
// length, until the chi-square per degree of freedom changes by less than MAX_CHISQ_DIFF. The
// chi-square carries the measurement errors and, on the diagonal, the multiple-scattering
// variance accumulated along the trajectory since the first hit.
//
// A caller may rely on: FitTrack leaves the fitted parameters at the point of closest approach
// to the target line when it can be found, otherwise at the first swim step; every input hit is
// listed as used; the pulls are those of the last chi-square evaluated. Units: cm, GeV/c, ns.
#ifndef TRACKING_FITTING_DTRACKFITTERALT1_H
#define TRACKING_FITTING_DTRACKFITTERALT1_H

#include <DMatrix.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <string>
#include <vector>

class DCoordinateSystem;
class TH1F;
class TH2F;
class TH3F;

class DTrackFitterALT1 : public DTrackFitter {
 public:
  enum state_types { state_px = 0, state_py, state_pz, state_x, state_v };
  enum resi_types {
    resi_type_cdc_anode = 0,
    resi_type_fdc_anode,
    resi_type_fdc_cathode,
    resi_type_other
  };

  /// One wire that can give a measurement (or the target line).
  struct hitInfo {
    const DCoordinateSystem* wire = nullptr;
    double dist = 0.0;       ///< measured drift distance, cm; its sign carries the side
    double err = 0.0;        ///< error of dist, cm
    double u_dist = 0.0;     ///< position along the wire from the cathodes, cm
    double u_lorentz = 0.0;  ///< Lorentz correction of u_dist, with its side sign, cm
    double u_err = 0.0;      ///< error of u_dist; 0: no along-wire measurement
    bool good = false;
    bool good_u = false;
  };
  using hitsInfo = std::vector<hitInfo>;

  /// One finite residual.
  struct resiInfo {
    hitInfo* hit = nullptr;
    int layer = 0;  ///< central ring or forward layer; 0 for anything else
    int resi_type = resi_type_other;
    double resi = 0.0;  ///< measured minus predicted, cm
    double err = 0.0;
    const DReferenceTrajectory::swim_step_t* step = nullptr;
  };

  explicit DTrackFitterALT1(mota::JEventLoop* loop);
  ~DTrackFitterALT1() override;
  DTrackFitterALT1(const DTrackFitterALT1&) = delete;
  DTrackFitterALT1& operator=(const DTrackFitterALT1&) = delete;

  using DTrackFitter::FitTrack;
  std::string Name() const override { return "ALT1"; }
  fit_status_t FitTrack() override;
  /// Chi-square per degree of freedom of the current hits against rt.
  double ChiSq(fit_type_t fit_type, DReferenceTrajectory* rt, double* chisq_ptr = nullptr,
               int* dof_ptr = nullptr, std::vector<pull_t>* pulls_ptr = nullptr) override;
  /// Chi-square per degree of freedom of these residuals; fills resiv, the covariances, the
  /// weights and the pulls. 1e6 for no residuals or fewer than two degrees of freedom.
  double ChiSq(std::vector<resiInfo>& residuals, double* chisq_ptr = nullptr,
               int* dof_ptr = nullptr);

  void GetHits(fit_type_t fit_type, DReferenceTrajectory* rt, hitsInfo& hinfo);
  /// Residuals of every hit against rt; one flag per attempted measurement, true where the
  /// residual is finite (and then listed in `residuals`, in the same order).
  std::vector<bool> GetResiInfo(DReferenceTrajectory* rt, hitsInfo& hinfo,
                                std::vector<resiInfo>& residuals);
  /// The same after swimming rt from `state` in the frame of start_step.
  std::vector<bool> GetResiInfo(DMatrix& state, const DReferenceTrajectory::swim_step_t* start_step,
                                DReferenceTrajectory* rt, hitsInfo& hinfo,
                                std::vector<resiInfo>& residuals);
  void ForceLRTruth(mota::JEventLoop* loop, DReferenceTrajectory* rt, hitsInfo& hinfo);
  void FillDebugHists(DReferenceTrajectory* rt, DVector3& vertex_pos, DVector3& vertex_mom);

  /// One Gauss-Newton step from the current rt.
  fit_status_t LeastSquaresB(hitsInfo& hinfo, DReferenceTrajectory* rt);
  /// Keeps the rows (and columns) of my_resiv whose measurements are flagged in good_all.
  void FilterGood(DMatrix& my_resiv, std::vector<bool>& my_good, std::vector<bool>& good_all);
  void PrintChisqElements(DMatrix& resiv, DMatrix& cov_meas, DMatrix& cov_muls, DMatrix& weights);

  DReferenceTrajectory* GetReferenceTrajectory() const { return rt; }

 protected:
  DMatrix resiv;
  DMatrix cov_meas;
  DMatrix cov_muls;
  DMatrix weights;
  DCoordinateSystem* target = nullptr;
  int eventnumber = 0;
  DReferenceTrajectory* rt = nullptr;
  DReferenceTrajectory* tmprt = nullptr;

  bool DEBUG_HISTS = false;
  int DEBUG_LEVEL = 0;
  double MAX_CHISQ_DIFF = 0.01;
  int MAX_FIT_ITERATIONS = 50;
  double SIGMA_CDC = 0.015;
  bool CDC_USE_PARAMETERIZED_SIGMA = true;
  double SIGMA_FDC_ANODE = 0.02;
  double SIGMA_FDC_CATHODE = 0.02;
  double CHISQ_GOOD_LIMIT = 2.0;
  double LEAST_SQUARES_DP = 0.0001;
  double LEAST_SQUARES_DX = 0.01;
  unsigned int LEAST_SQUARES_MIN_HITS = 3;
  double LEAST_SQUARES_MAX_E2NORM = 1.0e20;
  double DEFAULT_MASS = 0.13957;
  bool TARGET_CONSTRAINT = false;
  bool LR_FORCE_TRUTH = false;
  bool USE_MULS_COVARIANCE = true;
  bool USE_FDC = true;
  bool USE_FDC_CATHODE = true;
  bool USE_CDC = true;
  std::string MATERIAL_MAP_MODEL = "DGeometry";

  TH3F* cdcdoca_vs_dist_vs_ring = nullptr;
  TH2F* cdcdoca_vs_dist = nullptr;
  TH2F* fdcdoca_vs_dist = nullptr;
  TH2F* fdcu_vs_s = nullptr;
  TH1F* dist_stereo = nullptr;
  TH1F* dist_axial = nullptr;
  TH1F* doca_stereo = nullptr;
  TH1F* doca_axial = nullptr;
  TH2F* chisq_final_vs_initial = nullptr;
  TH2F* nhits_final_vs_initial = nullptr;
  TH1F* Npasses = nullptr;
  TH1F* ptotal = nullptr;
  TH2F* residuals_cdc = nullptr;
  TH2F* residuals_fdc_anode = nullptr;
  TH2F* residuals_fdc_cathode = nullptr;
  TH2F* initial_chisq_vs_Npasses = nullptr;
  TH2F* chisq_vs_pass = nullptr;
  TH2F* dchisq_vs_pass = nullptr;
  TH3F* residuals_cdc_vs_s = nullptr;
  TH3F* residuals_fdc_anode_vs_s = nullptr;
  TH3F* residuals_fdc_cathode_vs_s = nullptr;
  TH1F* cdc_single_hit_prob = nullptr;
  TH1F* cdc_double_hit_prob = nullptr;
  TH1F* fdc_single_hit_prob = nullptr;
  TH1F* fdc_double_hit_prob = nullptr;
  TH1F* cdc_can_resi = nullptr;
  TH1F* fdc_can_resi = nullptr;
  TH1F* fdc_can_resi_cath = nullptr;
  TH1F* lambda = nullptr;

 private:
  void RegisterParameters();
  void BookDebugHists();
  /// Time of flight (ns) to the closest approach of rt to `wire`, with that point and momentum.
  double FlightTimeToWire(DReferenceTrajectory* rt, const DCoordinateSystem* wire,
                          DVector3& pos_doca, DVector3& mom_doca) const;
  /// The state of a step: its momentum in its own frame and no displacement.
  static DMatrix StepState(const DReferenceTrajectory::swim_step_t& step);
  /// The Gauss-Newton step of residuals r with derivatives F and weights W; false, with a
  /// report, when F or (F^T W F)^-1 is out of range.
  bool SolveStep(const DMatrix& F, const DMatrix& W, const DMatrix& r, DMatrix& delta_state) const;
  /// The best length of that step from `state` along `delta_state`, swum on tmprt.
  double SearchStepLength(const DMatrix& state, const DMatrix& delta_state,
                          const DReferenceTrajectory::swim_step_t* start_step, hitsInfo& hinfo,
                          double initial_chisq_per_dof, std::vector<resiInfo>& residuals);
  /// Least-squares steps until the chi-square settles; false when the fit fails.
  bool IterateLeastSquares(int& Niterations);
  /// Prints a point and momentum of the track, then its chi-square against rt (kept).
  /// The debug lines of one closest-approach report.
  struct POCALabels {
    const char* position;
    const char* momentum;
    const char* chisq;
  };
  static constexpr POCALabels kStartPOCA{
      "start POCA pos: ", "start POCA mom: ", "start POCA chisq="};
  static constexpr POCALabels kEndPOCA{"end POCA pos: ", "end POCA mom: ", "end POCA chisq="};
  void PrintPOCA(const POCALabels& labels, const DVector3& pos, const DVector3& mom);
  /// Moves the vertex to the closest approach of the track to the target line.
  void AdjustVertexToTarget(DVector3& vertex_pos, DVector3& vertex_mom);
  /// Prints `lead`, then the chi-square, its degrees of freedom and the first step's momentum.
  void PrintFitSummary(const std::string& lead) const;
};

#endif  // TRACKING_FITTING_DTRACKFITTERALT1_H
