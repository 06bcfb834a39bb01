# The four kinds of target: a folder's library, its tests, a plugin and a program.
#
# Each folder is one static library, compiled position-independent, so that its
# tests link it alone; libvexmoor is made of the objects of all of them.

set(VEXMOOR_INCLUDE_DIRS
    ${PROJECT_SOURCE_DIR}/libraries
    ${PROJECT_SOURCE_DIR}/libraries/include
    ${VEXMOOR_GENERATED_DIR})

# vexmoor_library(<name> SOURCES ... [USES ...] [PRIVATE_USES ...] [INCLUDES ...])
#   USES: targets whose headers this folder's headers include (Vexmoor::<folder>
#   or third-party); PRIVATE_USES: what only its sources need; INCLUDES: extra
#   public include folders.
function(vexmoor_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;USES;PRIVATE_USES;INCLUDES" ${ARGN})
  set(target vexmoor_${name})
  add_library(${target} STATIC ${arg_SOURCES})
  add_library(Vexmoor::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC
      "$<BUILD_INTERFACE:${VEXMOOR_INCLUDE_DIRS};${arg_INCLUDES}>")
  target_compile_options(${target} PRIVATE ${VEXMOOR_WARNINGS})
  target_link_libraries(${target} PUBLIC ${arg_USES} PRIVATE ${arg_PRIVATE_USES})
  set_property(GLOBAL APPEND PROPERTY VEXMOOR_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY VEXMOOR_PUBLIC_INCLUDES ${arg_INCLUDES})
  foreach(dep IN LISTS arg_USES arg_PRIVATE_USES)
    if(NOT dep MATCHES "^Vexmoor::")
      set_property(GLOBAL APPEND PROPERTY VEXMOOR_EXTERNAL_USES ${dep})
    endif()
  endforeach()
endfunction()

# vexmoor_test(<label> SOURCES ... USES ... [ENVIRONMENT var=value ...])
#   One GoogleTest program per folder, labelled with the folder's name. The
#   program exports its symbols, so that a test plugin resolves the framework
#   against it.
function(vexmoor_test label)
  cmake_parse_arguments(arg "" "NAME" "SOURCES;USES;ENVIRONMENT" ${ARGN})
  if(NOT arg_NAME)
    set(arg_NAME test_${label})
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_USES} GTest::gmock GTest::gtest_main)
  target_compile_options(${arg_NAME} PRIVATE ${VEXMOOR_WARNINGS})
  target_compile_definitions(${arg_NAME} PRIVATE
      VEXMOOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VEXMOOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      VEXMOOR_PLUGIN_DIR="${VEXMOOR_PLUGIN_OUTPUT_DIRECTORY}")
  set_target_properties(${arg_NAME} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${VEXMOOR_TEST_OUTPUT_DIRECTORY} ENABLE_EXPORTS ON)
  gtest_discover_tests(${arg_NAME} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()

# vexmoor_plugin(): the same function as the installed package gives its users.
include(${CMAKE_CURRENT_LIST_DIR}/VexmoorPlugin.cmake)

# vexmoor_program(<name> SOURCES ... [USES ...]): a program in build/bin over libvexmoor.
function(vexmoor_program name)
  cmake_parse_arguments(arg "" "" "SOURCES;USES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_compile_options(${name} PRIVATE ${VEXMOOR_WARNINGS})
  target_link_libraries(${name} PRIVATE vexmoor ${arg_USES})
  set_property(GLOBAL APPEND PROPERTY VEXMOOR_PROGRAMS ${name})
endfunction()

# libvexmoor: the objects of every folder's library in one shared library.
function(vexmoor_make_shared_library)
  get_property(libs GLOBAL PROPERTY VEXMOOR_LIBRARIES)
  get_property(externals GLOBAL PROPERTY VEXMOOR_EXTERNAL_USES)
  get_property(includes GLOBAL PROPERTY VEXMOOR_PUBLIC_INCLUDES)
  if(externals)
    list(REMOVE_DUPLICATES externals)
  endif()
  set(objects "")
  foreach(lib IN LISTS libs)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(vexmoor SHARED ${PROJECT_SOURCE_DIR}/cmake/vexmoor_version.cc ${objects})
  add_library(Vexmoor::vexmoor ALIAS vexmoor)
  target_include_directories(vexmoor PUBLIC "$<BUILD_INTERFACE:${VEXMOOR_INCLUDE_DIRS};${includes}>")
  target_link_libraries(vexmoor PUBLIC ${externals})
  target_compile_definitions(vexmoor PRIVATE VEXMOOR_VERSION="${PROJECT_VERSION}")
  foreach(lib IN LISTS libs)
    add_dependencies(vexmoor ${lib})
  endforeach()
endfunction()

# vexmoor_benchmark(<name> SOURCES ... USES ...): a program in build/benchmarks
#   that prints its figures as lines "name<TAB>value"; `make bench` runs them all.
#   benchmarks/support holds what several benchmarks share.
add_custom_target(benchmarks)
function(vexmoor_benchmark name)
  cmake_parse_arguments(arg "" "" "SOURCES;USES" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${arg_SOURCES})
  target_compile_options(${name} PRIVATE ${VEXMOOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${arg_USES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/benchmarks/support)
  target_compile_definitions(${name} PRIVATE VEXMOOR_PLUGIN_DIR="${VEXMOOR_PLUGIN_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
                                           ENABLE_EXPORTS ON)
  add_dependencies(benchmarks ${name})
endfunction()

# vexmoor_sample_benchmark(<name> SOURCES ... USES ...): a benchmark judged against the sample
# generator's truth: vexmoor_benchmark with the generator's sources and headers, and the default
# calibration it reconstructs with.
function(vexmoor_sample_benchmark name)
  cmake_parse_arguments(arg "" "" "SOURCES;USES" ${ARGN})
  set(sample ${PROJECT_SOURCE_DIR}/tests/support)
  vexmoor_benchmark(${name}
    SOURCES ${arg_SOURCES} ${sample}/SampleDetector.cc ${sample}/SampleKinematics.cc
            ${sample}/SampleRecord.cc
    USES ${arg_USES})
  target_include_directories(${name} PRIVATE ${sample})
  target_compile_definitions(${name} PRIVATE VEXMOOR_CALIB_DIR="${VEXMOOR_CALIB_DIR}")
  add_dependencies(${name} vexmoor_calibration)
endfunction()

# vexmoor_fuzzer(<name> SOURCES ... USES ...): a libFuzzer target, built by `make fuzz`.
add_custom_target(fuzzers)
function(vexmoor_fuzzer name)
  if(NOT VEXMOOR_SANITIZE STREQUAL "fuzzer")
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;USES" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
endfunction()
