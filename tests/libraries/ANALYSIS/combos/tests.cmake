vexmoor_test(ANALYSIS NAME test_ANALYSIS_combos
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_blueprints.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_prefit_combos.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_fitted_combos.cc
  USES Vexmoor::ANALYSIS Vexmoor::PID Vexmoor::TRACKING Vexmoor::ZTGEOMETRY Vexmoor::MOTA
       Vexmoor::TTAB Vexmoor::DAQ Vexmoor::MCTRUTH)
target_compile_definitions(test_ANALYSIS_combos PRIVATE VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
add_dependencies(test_ANALYSIS_combos vexmoor_calibration)
