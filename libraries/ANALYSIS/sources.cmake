# The registration of the analysis library's factories.
list(APPEND ANALYSIS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ANALYSIS_init.cc)
