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
# The central-chamber candidate finder, a file a stage.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_pools.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_hits.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_seeds.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_density.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_spiral.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_linking.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_circles.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_stereo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_thetaz.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_filter.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_truncation.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_unused.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_candidates.cc)
list(APPEND TRACKING_PRIVATE_USES ROOT::Hist)
# Forward candidates from chamber segments.
list(APPEND TRACKING_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_FDCCathodes.cc)
# The default candidates: central and forward candidates merged.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_helix.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_match.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_stray.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_returns.cc
  ${CMAKE_CURRENT_LIST_DIR}/DFinderServices.cc)
list(APPEND TRACKING_PRIVATE_USES Vexmoor::START_COUNTER)
# Straight tracks, field off and cosmic rays.
list(APPEND TRACKING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFinder.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackFinder_link.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_StraightLine.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_StraightLine_filter.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDCCOSMIC.cc
  ${CMAKE_CURRENT_LIST_DIR}/DForwardSeedFactory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackCandidate_factory_CDC_or_FDCpseudo.cc)
list(APPEND TRACKING_PRIVATE_USES Vexmoor::BCAL ROOT::MathCore ROOT::Minuit2)
