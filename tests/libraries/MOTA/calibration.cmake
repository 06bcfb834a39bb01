# Tests of the calibration access and the geometry queries.
vexmoor_test(MOTA NAME test_MOTA_calibration
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_JCalibration.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_JGeometry.cc
  USES Vexmoor::MOTA Threads::Threads)

vexmoor_fuzzer(fuzz_calibration_table
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JCalibrationTableText_fuzz.cc
  USES Vexmoor::MOTA)
vexmoor_fuzzer(fuzz_geometry_query
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JGeometryQuery_fuzz.cc
  USES Vexmoor::MOTA)
