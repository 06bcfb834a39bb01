# The field stepper, the Runge-Kutta step, the reference and material trajectories.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/grkuta.cc
  ${CMAKE_CURRENT_LIST_DIR}/DMagneticFieldStepper.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReferenceTrajectory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReferenceTrajectory_DOCA.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReferenceTrajectory_crossings.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReferenceTrajectory_covariance.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrajectory.cc)
