# The truth histogram actions and the comparison and kinematics histograms they share.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DGenReconComparison.cc
  ${CMAKE_CURRENT_LIST_DIR}/DGenReconHistograms.cc
  ${CMAKE_CURRENT_LIST_DIR}/ThrownKinematics.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_ParticleComboGenReconComparison.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_GenReconTrackComparison.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_TruePID.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_ThrownParticleKinematics.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_ReconnedThrownKinematics.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_TOFHitStudy.cc)
