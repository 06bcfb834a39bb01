# The analysis tree writer: per-reaction trees of combinations and the tree of thrown particles.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DThrownBlock.cc
  ${CMAKE_CURRENT_LIST_DIR}/DEventWriterROOT.cc
  ${CMAKE_CURRENT_LIST_DIR}/DEventWriterROOT_DataTree.cc
  ${CMAKE_CURRENT_LIST_DIR}/DEventWriterROOT_Fill.cc
  ${CMAKE_CURRENT_LIST_DIR}/DEventWriterROOT_factory.cc)
list(APPEND ANALYSIS_PRIVATE_USES Vexmoor::BCAL Vexmoor::FCAL)
