vexmoor_test(ANALYSIS NAME test_ANALYSIS_truth
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TruthTestKit.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_truth_actions.cc
  USES Vexmoor::ANALYSIS Vexmoor::TOF Vexmoor::ZTGEOMETRY Vexmoor::MOTA)
add_dependencies(test_ANALYSIS_truth vexmoor_calibration)
