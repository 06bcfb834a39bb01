// The fitter tool factories: one fitter per tag and event loop; the empty tag stands for
// "KalmanSIMD_ALT1" unless the default tag of DTrackFitter is set.
#ifndef TRACKING_FITTING_DTRACKFITTER_FACTORY_H
#define TRACKING_FITTING_DTRACKFITTER_FACTORY_H

#include <TRACKING/fitting/DToolFactory.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackFitterALT1.h>
#include <TRACKING/fitting/DTrackFitterRiemann.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD_ALT1.h>

class DTrackFitter_factory : public DDefaultToolFactory<DTrackFitter> {
 public:
  DTrackFitter_factory() : DDefaultToolFactory<DTrackFitter>("KalmanSIMD_ALT1") {}
};

class DTrackFitter_factory_ALT1 : public DToolFactory<DTrackFitter, DTrackFitterALT1> {
 public:
  const char* Tag() override { return "ALT1"; }
};

class DTrackFitter_factory_Riemann : public DToolFactory<DTrackFitter, DTrackFitterRiemann> {
 public:
  const char* Tag() override { return "Riemann"; }
};

class DTrackFitter_factory_KalmanSIMD : public DToolFactory<DTrackFitter, DTrackFitterKalmanSIMD> {
 public:
  const char* Tag() override { return "KalmanSIMD"; }
};

class DTrackFitter_factory_KalmanSIMD_ALT1
    : public DToolFactory<DTrackFitter, DTrackFitterKalmanSIMD_ALT1> {
 public:
  const char* Tag() override { return "KalmanSIMD_ALT1"; }
};

#endif  // TRACKING_FITTING_DTRACKFITTER_FACTORY_H
