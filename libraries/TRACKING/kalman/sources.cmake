# The Kalman track fitters: the fitter object and fit entry, drift models, central and forward
# propagation, reference trajectories, filters with their recoveries, fit iterations,
# extrapolation to the beam line, smoothers, and the default fitter's forward filter.
set(_kalman_sources
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_drift.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_central_propagation.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_central.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_forward_propagation.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_forward.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_forward_cdc.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_extrapolation.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_smoothers.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterKalmanSIMD_ALT1.cc)
list(APPEND TRACKING_SOURCES ${_kalman_sources})
# The filters' fixed-size products and the steppers are vectorised and inlined further at -O3:
# 4% fewer instructions a fit. Without -ffast-math, either level evaluates the same arithmetic
# in the same order, so that the fits are the same bit for bit. Position-independent code lets
# the loader replace any exported function, so that a call from one of the fitter's functions to
# another of the same file stays a call; nothing replaces them, and with
# -fno-semantic-interposition such calls are inlined and propagated into (1.6% fewer
# instructions a fit, the same arithmetic).
set_source_files_properties(${_kalman_sources} PROPERTIES
  COMPILE_OPTIONS "$<$<CONFIG:Release,RelWithDebInfo>:-O3;-fno-semantic-interposition>")
list(APPEND TRACKING_PRIVATE_USES ROOT::Hist ROOT::MathCore ROOT::Core)
