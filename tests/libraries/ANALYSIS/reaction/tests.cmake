vexmoor_test(ANALYSIS NAME test_ANALYSIS_reaction
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_reaction.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_combos.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_thrown.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_registration.cc
  USES Vexmoor::ANALYSIS)
