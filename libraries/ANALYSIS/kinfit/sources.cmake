# The kinematic fits of the pre-fit combinations.
list(APPEND ANALYSIS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DKinFitResults_factory.cc)
