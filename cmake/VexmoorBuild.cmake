# Language standard, compiler flags, compiler cache, linker and output folders.

if(NOT CMAKE_CXX_STANDARD)
  set(CMAKE_CXX_STANDARD 17) # raised below to ROOT's own standard when it is newer
endif()
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
# Optimised, without debug information; assertions stay on, since they guard
# preconditions that physics results depend on. No -ffast-math: NaN has meaning.
set(CMAKE_CXX_FLAGS_RELEASE "-O2" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2" CACHE STRING "" FORCE)

option(VEXMOOR_WERROR "Treat warnings as errors" OFF)
set(VEXMOOR_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined, thread or fuzzer")

set(VEXMOOR_WARNINGS -Wall -Wextra)
if(VEXMOOR_WERROR)
  list(APPEND VEXMOOR_WARNINGS -Werror)
endif()

if(VEXMOOR_SANITIZE)
  list(JOIN VEXMOOR_SANITIZE "," _sanitizers)
  if(_sanitizers STREQUAL "fuzzer")
    set(_sanitizers "fuzzer-no-link,address,undefined")
  endif()
  add_compile_options(-fsanitize=${_sanitizers} -fno-omit-frame-pointer -g1)
  if(NOT _sanitizers MATCHES "fuzzer")
    add_link_options(-fsanitize=${_sanitizers})
  else()
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# ccache with base_dir set to this checkout: another clone hits the same cache.
find_program(VEXMOOR_CCACHE ccache)
if(VEXMOOR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
                CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                ${VEXMOOR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# mold links ROOT's wheel as it is; GNU ld is the fallback.
find_program(VEXMOOR_MOLD mold)
if(VEXMOOR_MOLD AND NOT VEXMOOR_SANITIZE STREQUAL "fuzzer")
  add_link_options(-fuse-ld=mold)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)
set(VEXMOOR_PLUGIN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/plugins)
set(VEXMOOR_TEST_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set(VEXMOOR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# Programs find libvexmoor and ROOT's libraries without an environment variable.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")
