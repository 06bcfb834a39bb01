vexmoor_test(ANALYSIS NAME test_ANALYSIS_actions
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_utilities.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_cuts.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_truth_cuts.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_results.cc
  USES Vexmoor::ANALYSIS Vexmoor::PID Vexmoor::TRACKING Vexmoor::ZTGEOMETRY Vexmoor::MOTA
       Vexmoor::TTAB Vexmoor::DAQ Vexmoor::MCTRUTH Vexmoor::KINFITTER Vexmoor::FCAL Vexmoor::BCAL
       Vexmoor::TOF Vexmoor::START_COUNTER)
target_compile_definitions(test_ANALYSIS_actions PRIVATE VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
add_dependencies(test_ANALYSIS_actions vexmoor_calibration)
