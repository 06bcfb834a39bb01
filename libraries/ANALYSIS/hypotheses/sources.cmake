# The per-combination ("Combo") and fitted ("KinFit") particle objects and the truth matching.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DEventRFBunch_factory_Combo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DTrackTimeBased_factory_Combo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DDetectorMatches_factory_Combo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DChargedTrackHypothesis_factory_Combo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DNeutralParticleHypothesis_factory_Combo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DBeamPhoton_factory_KinFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DChargedTrackHypothesis_factory_KinFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DNeutralParticleHypothesis_factory_KinFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DMCThrownMatching.cc
  ${CMAKE_CURRENT_LIST_DIR}/DMCThrownMatching_factory.cc)
list(APPEND ANALYSIS_USES Vexmoor::TOF Vexmoor::RF)
