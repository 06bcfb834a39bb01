vexmoor_test(ANALYSIS NAME test_ANALYSIS_hypotheses
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_thrown_matching.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_combo_hypotheses.cc
  USES Vexmoor::ANALYSIS Vexmoor::PID Vexmoor::TRACKING Vexmoor::ZTGEOMETRY Vexmoor::MOTA
       Vexmoor::TTAB Vexmoor::DAQ Vexmoor::MCTRUTH Vexmoor::TOF Vexmoor::RF
       Vexmoor::START_COUNTER Vexmoor::BCAL Vexmoor::FCAL)
target_compile_definitions(test_ANALYSIS_hypotheses PRIVATE VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
add_dependencies(test_ANALYSIS_hypotheses vexmoor_calibration)
