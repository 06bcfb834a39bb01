# The fitting framework: the fitter and hit-selector interfaces and the track records.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitter.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackHitSelector.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackWireBased.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackTimeBased.cc)
list(APPEND TRACKING_USES Vexmoor::CDC Vexmoor::FDC Vexmoor::MCTRUTH)
# The least-squares and Riemann fitters, the hit selectors, the track factories and the
# registration.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DFDCCovariance.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleID.cc
  ${CMAKE_CURRENT_LIST_DIR}/ThrownSeeding.cc
  ${CMAKE_CURRENT_LIST_DIR}/TrajectoryPool.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackWireBased_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackTimeBased_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackTimeBased_factory_hypotheses.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_THROWN.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackWireBased_factory_THROWN.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterALT1.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterALT1_fit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitterRiemann.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackHitSelectorALT1.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackHitSelectorALT2.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackHitSelectorTHROWN.cc)
list(APPEND TRACKING_PRIVATE_USES ROOT::Hist ROOT::Tree ROOT::Core Vexmoor::START_COUNTER Vexmoor::TOF
  Vexmoor::BCAL Vexmoor::FCAL)
