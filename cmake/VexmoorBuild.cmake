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

# The installed layout: plugins and Python modules in folders of their own under the library
# folder, data under share/vexmoor. An installed program or library finds the others, the
# plugins and the data relative to where it stands, so that an installed tree may be moved.
include(GNUInstallDirs)
set(VEXMOOR_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/vexmoor/plugins)
set(VEXMOOR_INSTALL_PYTHONDIR ${CMAKE_INSTALL_LIBDIR}/vexmoor/python)
set(VEXMOOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vexmoor)
set(VEXMOOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vexmoor)
set(VEXMOOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vexmoor)
# vexmoor_install_path(<var> <from> <to>): the path from one installed folder to another.
function(vexmoor_install_path var from to)
  file(RELATIVE_PATH path /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/$" "" path "${path}")
  set(${var} ${path} PARENT_SCOPE)
endfunction()
vexmoor_install_path(VEXMOOR_DATA_FROM_LIBDIR ${CMAKE_INSTALL_LIBDIR} ${VEXMOOR_INSTALL_DATADIR})
vexmoor_install_path(VEXMOOR_PLUGINS_FROM_LIBDIR ${CMAKE_INSTALL_LIBDIR} ${VEXMOOR_INSTALL_PLUGINDIR})

# Programs find libvexmoor and ROOT's libraries without an environment variable, in the build
# tree and installed; libraries, plugins and modules set their own installed search path.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
vexmoor_install_path(_libdir_from_bindir ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${_libdir_from_bindir}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
