# The analysis utilities, the per-reaction results and their factories, and the cut actions.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DAnalysisUtilities.cc
  ${CMAKE_CURRENT_LIST_DIR}/DAnalysisUtilities_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/AnalysisResultsKit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DAnalysisResults_factory_PreKinFit.cc
  ${CMAKE_CURRENT_LIST_DIR}/DAnalysisResults_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DetectedParticles.cc
  ${CMAKE_CURRENT_LIST_DIR}/DCutActions.cc
  ${CMAKE_CURRENT_LIST_DIR}/DCutAction_TrueCombo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DCutAction_TrackHitPattern.cc
  ${CMAKE_CURRENT_LIST_DIR}/DCutAction_OneVertexKinFit.cc)
