vexmoor_test(ANALYSIS NAME test_ANALYSIS_histograms
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HistogramTestKit.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_mass_actions.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_combination_actions.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_reaction_histograms.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_independent_actions.cc
  USES Vexmoor::ANALYSIS Vexmoor::PID Vexmoor::TRACKING Vexmoor::ZTGEOMETRY Vexmoor::MOTA
       Vexmoor::TTAB Vexmoor::DAQ Vexmoor::MCTRUTH Vexmoor::KINFITTER Vexmoor::FCAL Vexmoor::BCAL
       Vexmoor::TOF Vexmoor::START_COUNTER Vexmoor::CDC Vexmoor::FDC Vexmoor::TAGGER)
target_compile_definitions(test_ANALYSIS_histograms PRIVATE
    VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
add_dependencies(test_ANALYSIS_histograms vexmoor_calibration)
