# Track finding: the helix fit of every finder, the central-chamber candidate finder, the Hough
# histogram and the older helix fitters.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DHelicalFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHelicalFit_track.cc)
list(APPEND TRACKING_USES Vexmoor::CDC Vexmoor::FDC)
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DHoughFind.cc
  ${CMAKE_CURRENT_LIST_DIR}/DQuickFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DRiemannFit.cc)
list(APPEND TRACKING_PRIVATE_USES ROOT::Hist)
# Forward candidates from chamber segments.
list(APPEND TRACKING_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_FDCCathodes.cc)
