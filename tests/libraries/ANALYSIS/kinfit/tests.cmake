vexmoor_test(ANALYSIS NAME test_ANALYSIS_kinfit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_kinfit_results.cc
  USES Vexmoor::ANALYSIS Vexmoor::KINFITTER Vexmoor::PID Vexmoor::TRACKING Vexmoor::ZTGEOMETRY
       Vexmoor::MOTA Vexmoor::TTAB Vexmoor::DAQ Vexmoor::MCTRUTH ROOT::Physics)
target_compile_definitions(test_ANALYSIS_kinfit PRIVATE VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
add_dependencies(test_ANALYSIS_kinfit vexmoor_calibration)
