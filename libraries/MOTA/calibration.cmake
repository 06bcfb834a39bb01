# Calibration access and geometry queries of the framework.
set(MOTA_CALIBRATION_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/JCalibration.cc
    ${CMAKE_CURRENT_LIST_DIR}/JCalibrationFile.cc
    ${CMAKE_CURRENT_LIST_DIR}/JCalibrationNamepath.cc
    ${CMAKE_CURRENT_LIST_DIR}/JCalibrationTableText.cc
    ${CMAKE_CURRENT_LIST_DIR}/JGeometry.cc
    ${CMAKE_CURRENT_LIST_DIR}/JGeometryQuery.cc
    ${CMAKE_CURRENT_LIST_DIR}/JGeometryXML.cc
    ${CMAKE_CURRENT_LIST_DIR}/JXmlMemoryBound.cc)
