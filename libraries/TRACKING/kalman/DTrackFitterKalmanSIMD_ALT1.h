// DTrackFitterKalmanSIMD_ALT1: the default Kalman fitter. It differs from DTrackFitterKalmanSIMD
// only in its forward filter, which measures each forward-chamber plane by the cathode
// coordinate along the wire (the wire coordinate enters through the Lorentz correction), with
// several hits of a plane weighted by their probabilities and an optional constraint at the
// target, and in the forward smoother, which adds a pull per forward-chamber plane.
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
};

#endif  // TRACKING_KALMAN_DTRACKFITTERKALMANSIMD_ALT1_H
