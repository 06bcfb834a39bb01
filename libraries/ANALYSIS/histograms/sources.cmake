# The reaction-independent and the reaction histogram actions, and the kinematics histograms that
# they share with the truth actions.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DKinematicsHistograms.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_InvariantMass.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_MissingMass.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_ParticleComboKinematics.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_PID.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_KinFitResults.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_TrackVertexComparison.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramActions_Particles.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramActions_Detectors.cc
  ${CMAKE_CURRENT_LIST_DIR}/DHistogramAction_ObjectMemory.cc)
list(APPEND ANALYSIS_USES Vexmoor::BCAL Vexmoor::FCAL Vexmoor::CDC Vexmoor::FDC Vexmoor::TOF
     Vexmoor::START_COUNTER Vexmoor::TAGGER Vexmoor::DAQ)
