# The fitting framework: the fitter and hit-selector interfaces and the track records.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFitter.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackHitSelector.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackWireBased.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackTimeBased.cc)
list(APPEND TRACKING_USES Vexmoor::CDC Vexmoor::FDC Vexmoor::MCTRUTH)
