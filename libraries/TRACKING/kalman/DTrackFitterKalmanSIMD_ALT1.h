// DTrackFitterKalmanSIMD_ALT1: the default Kalman fitter. It differs from DTrackFitterKalmanSIMD
// only in its forward filter, which measures each forward-chamber plane by the cathode
// coordinate along the wire (the wire coordinate enters through the Lorentz correction), with
// several hits of a plane weighted by their probabilities and an optional constraint at the
// target, and in the forward smoother, which adds a pull per forward-chamber plane. With
// "KALMAN:USE_FDC_DRIFT_TIMES" and the calibration's forward drift table, a plane of one hit is
// measured in time-based fits across its wire too, by the drift distance, once the track knows
// the side it passes on.
#ifndef TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_ALT1_H
#define TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_ALT1_H

#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>

class DTrackFitterKalmanSIMD_ALT1 : public DTrackFitterKalmanSIMD {
 public:
  explicit DTrackFitterKalmanSIMD_ALT1(mota::JEventLoop* loop) : DTrackFitterKalmanSIMD(loop) {}
  ~DTrackFitterKalmanSIMD_ALT1() override = default;

  std::string Name() const override { return "KalmanSIMD_ALT1"; }
  kalman_error_t KalmanForward(double fdc_anneal_factor, double cdc_anneal_factor, DMatrix5x1& S,
                               DMatrix5x5& C, double& chisq, unsigned int& numdof) override;
  jerror_t SmoothForward() override;

 private:
  /// The working values of one pass of this forward filter: the hit counts it started with,
  /// the forward hits still to visit, the central hit being approached with its wire and the
  /// squared distance to it at the step before, the outlier cuts, the variance of the last
  /// central measurement, and the reference state and plane of the step before.
  struct ForwardPass {
    unsigned int num_cdc = 0, num_fdc = 0, max_num_fdc_used_in_fit = 0;
    unsigned int num_fdc_hits = 0, num_cdc_hits = 0, cdc_index = 0;
    bool more_cdc_measurements = false;
    bool drift_model = false;  ///< forward hits measured across the wire by their drift times
    double fdc_chi2cut = 0.0, cdc_chi2cut = 0.0;
    KalmanVector2 origin, dir;
    double z0wire = 0.0;
    double Vc = 0.0, old_doca2 = 1e6;
    DMatrix5x1 S0;
    double z = 0.0;
    void SetWire(const DKalmanSIMDCDCHit_t& hit) {
      origin = hit.origin;
      dir = hit.dir;
      z0wire = hit.z0wire;
    }
    double Doca2(const DMatrix5x1& T, double my_z) const {
      return (KalmanVector2(T(state_x), T(state_y)) - (origin + (my_z - z0wire) * dir)).Mod2();
    }
  };
  bool BeginForwardPass(double fdc_anneal_factor, double cdc_anneal_factor, const DMatrix5x1& S,
                        const DMatrix5x5& C, double& chisq, unsigned int& numdof,
                        ForwardPass& pass);
  bool PredictForward(unsigned int k, ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C);
  kalman_error_t ForwardMomentumFailure(const ForwardPass& pass, const DMatrix5x1& S);
  void MeasureForwardPlane(unsigned int k, ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C,
                           double& chisq, unsigned int& numdof);
  void MeasurePlaneCandidates(const DKalmanForwardTrajectory_t& record, const ForwardPass& pass,
                              DMatrix5x1& S, DMatrix5x5& C, double& chisq, unsigned int& numdof);
  void MeasurePlaneHit(unsigned int k, const ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C,
                       double& chisq, unsigned int& numdof);
  bool MeasureWireDrift(const DKalmanForwardTrajectory_t& record, const DKalmanSIMDFDCHit_t& hit,
                        const ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                        DKalmanUpdate_t& update);
  void RecordForwardUpdate(unsigned int id, const DKalmanForwardTrajectory_t& record,
                           const DMatrix5x1& S, const DMatrix5x5& C, double residual,
                           double variance, double doca);
  kalman_error_t MeasureCentralWire(unsigned int k, ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C,
                                    double& chisq, unsigned int& numdof);
  kalman_error_t MeasurePassedWire(unsigned int k, double doca2, ForwardPass& pass, DMatrix5x1& S,
                                   DMatrix5x5& C, double& chisq, unsigned int& numdof);
  kalman_error_t UpdateWithCentralWire(unsigned int k, double newz, ForwardPass& pass,
                                       DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                       unsigned int& numdof);
  void NextCentralWireForward(ForwardPass& pass, const DMatrix5x1& S) const;
  kalman_error_t AddTargetConstraint(ForwardPass& pass, DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                     unsigned int& numdof);
  kalman_error_t JudgeForwardPass(const ForwardPass& pass);
};

#endif  // TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_ALT1_H
