# The tree writer: primitives, reaction and thrown trees, and trees read back by other processes.
add_executable(tree_metadata ${CMAKE_CURRENT_LIST_DIR}/readers/tree_metadata.cc)
target_link_libraries(tree_metadata PRIVATE ROOT::Core ROOT::RIO ROOT::Tree)
target_compile_options(tree_metadata PRIVATE ${VEXMOOR_WARNINGS})

vexmoor_test(ANALYSIS NAME test_ANALYSIS_tree
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_branches.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_thrown_tree.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_reaction_tree.cc
    ${CMAKE_CURRENT_LIST_DIR}/test_read_back.cc
  USES Vexmoor::ANALYSIS Vexmoor::BCAL Vexmoor::FCAL)
add_dependencies(test_ANALYSIS_tree tree_metadata)
target_compile_definitions(test_ANALYSIS_tree PRIVATE
    TREE_METADATA_PROGRAM="$<TARGET_FILE:tree_metadata>"
    UPROOT_PYTHON="${VEXMOOR_UPROOT_PYTHON}"
    READ_TREE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/readers/read_tree.py"
    VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
