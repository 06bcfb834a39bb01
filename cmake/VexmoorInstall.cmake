# What `cmake --install` puts where (the layout is set in VexmoorBuild.cmake):
#   bin/                       the programs
#   lib/                       libvexmoor, libG4fixes
#   lib/vexmoor/plugins/       the plugins, found by the installed library without a variable
#   lib/vexmoor/python/        the Python modules
#   lib/cmake/Vexmoor/         the CMake package: find_package(Vexmoor)
#   include/vexmoor/           the headers, included as in the source tree (<PID/DChargedTrack.h>)
#   share/vexmoor/             the detector description, the default calibration directory
#                              with its field and material maps, the simulation's cards
#   lib/vexmoor/mock_site_packages/   ROOT's wheel, when the build used the one in the
#                              dependency folder: the installed tree needs nothing of the
#                              builder's account, and may be moved or copied to another machine
#                              of the same system
#   bin/vexmoor-env            prints the shell commands that put the programs, ROOT's programs
#                              (root, hadd) and the Python modules on the paths
include(CMakePackageConfigHelpers)

# ROOT's wheel is known by its layout (ROOT/cmake and root.libs in mock_site_packages), also when
# a configuration run again found it through the cached ROOT_DIR.
if(NOT VEXMOOR_ROOT_WHEEL)
  get_filename_component(_root_site ${ROOT_DIR}/../.. ABSOLUTE)
  if(_root_site MATCHES "/mock_site_packages$" AND IS_DIRECTORY ${_root_site}/root.libs)
    set(VEXMOOR_ROOT_WHEEL ${_root_site})
  endif()
endif()

# Where the installed binaries find the libraries they need: libvexmoor's folder and, for a
# bundled wheel, ROOT's two library folders, all relative to the binary; a ROOT of the user's
# own is found where the build found it.
set(_installed_library_dirs ${CMAKE_INSTALL_LIBDIR})
if(VEXMOOR_ROOT_WHEEL)
  set(VEXMOOR_INSTALL_ROOTDIR ${CMAKE_INSTALL_LIBDIR}/vexmoor/mock_site_packages)
  list(APPEND _installed_library_dirs ${VEXMOOR_INSTALL_ROOTDIR}/ROOT/lib
       ${VEXMOOR_INSTALL_ROOTDIR}/root.libs)
endif()
function(vexmoor_set_install_rpath folder)
  set(paths "")
  foreach(to IN LISTS _installed_library_dirs)
    vexmoor_install_path(path ${folder} ${to})
    if(path STREQUAL "")
      list(APPEND paths "$ORIGIN")
    else()
      list(APPEND paths "$ORIGIN/${path}")
    endif()
  endforeach()
  if(VEXMOOR_ROOT_WHEEL)
    set(use_link_path OFF)
  else()
    set(use_link_path ON)
  endif()
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "${paths}"
                        INSTALL_RPATH_USE_LINK_PATH ${use_link_path})
endfunction()

# The installed folder of each public include folder of the build: those below libraries/ and
# the generated ones keep their path below it, the others their path below the source tree.
function(vexmoor_installed_include_dir var dir)
  foreach(root IN ITEMS ${PROJECT_SOURCE_DIR}/libraries ${VEXMOOR_GENERATED_DIR} ${PROJECT_SOURCE_DIR})
    file(RELATIVE_PATH below ${root} ${dir})
    if(NOT below MATCHES "^\\.\\.")
      string(REGEX REPLACE "/$" "" installed "${VEXMOOR_INSTALL_INCLUDEDIR}/${below}")
      set(${var} ${installed} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR
          "The public include folder ${dir} lies outside the source tree and the generated folder")
endfunction()

# libvexmoor, the package's target Vexmoor::vexmoor, with the headers of every public include
# folder. nerisroot.h is the compiled-in geometry, read by one source of the library alone.
get_property(_public_includes GLOBAL PROPERTY VEXMOOR_PUBLIC_INCLUDES)
set(_installed_includes "")
foreach(dir IN LISTS VEXMOOR_INCLUDE_DIRS _public_includes)
  vexmoor_installed_include_dir(installed ${dir})
  list(APPEND _installed_includes ${installed})
  install(DIRECTORY ${dir}/ DESTINATION ${installed}
          FILES_MATCHING PATTERN "*.h" PATTERN "*.hh" PATTERN "*.hpp" PATTERN "*.icc"
          PATTERN "nerisroot.h" EXCLUDE)
endforeach()
list(REMOVE_DUPLICATES _installed_includes)
target_include_directories(vexmoor INTERFACE "$<INSTALL_INTERFACE:${_installed_includes}>")
target_compile_features(vexmoor INTERFACE cxx_std_${CMAKE_CXX_STANDARD})
# A sanitized library needs the sanitizers' runtime in the programs that link it.
if(VEXMOOR_SANITIZE)
  list(JOIN VEXMOOR_SANITIZE "," _sanitizer_runtime)
  if(_sanitizer_runtime STREQUAL "fuzzer")
    set(_sanitizer_runtime "address,undefined")
  endif()
  target_link_options(vexmoor INTERFACE "$<INSTALL_INTERFACE:-fsanitize=${_sanitizer_runtime}>")
endif()
vexmoor_set_install_rpath(${CMAKE_INSTALL_LIBDIR} vexmoor)
install(TARGETS vexmoor EXPORT VexmoorTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET G4fixes)
  vexmoor_set_install_rpath(${CMAKE_INSTALL_LIBDIR} G4fixes)
  install(TARGETS G4fixes LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Programs (with the reader of an analysis tree's metadata), plugins and Python modules.
get_property(_programs GLOBAL PROPERTY VEXMOOR_PROGRAMS)
if(TARGET tree_metadata)
  list(APPEND _programs tree_metadata)
endif()
vexmoor_set_install_rpath(${CMAKE_INSTALL_BINDIR} ${_programs})
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(_plugins GLOBAL PROPERTY VEXMOOR_PLUGINS)
vexmoor_set_install_rpath(${VEXMOOR_INSTALL_PLUGINDIR} ${_plugins})
install(TARGETS ${_plugins} LIBRARY DESTINATION ${VEXMOOR_INSTALL_PLUGINDIR})
get_property(_modules GLOBAL PROPERTY VEXMOOR_PYTHON_MODULES)
if(_modules)
  vexmoor_set_install_rpath(${VEXMOOR_INSTALL_PYTHONDIR} ${_modules})
  install(TARGETS ${_modules} LIBRARY DESTINATION ${VEXMOOR_INSTALL_PYTHONDIR})
endif()

# ROOT's wheel goes with the tree, without what only its own set-up used: the console script
# of the builder's virtual environment, the compiled Python caches and the tutorials.
if(VEXMOOR_ROOT_WHEEL)
  install(DIRECTORY ${VEXMOOR_ROOT_WHEEL}/ DESTINATION ${VEXMOOR_INSTALL_ROOTDIR}
          USE_SOURCE_PERMISSIONS
          REGEX "mock_site_packages/bin$" EXCLUDE
          PATTERN "__pycache__" EXCLUDE
          PATTERN "*.pyc" EXCLUDE
          REGEX "ROOT/tutorials$" EXCLUDE)
endif()

# The environment of the programs, in the build tree and installed.
if(VEXMOOR_ROOT_WHEEL)
  set(VEXMOOR_ENV_ROOT_PYTHON ${VEXMOOR_ROOT_WHEEL})
  set(VEXMOOR_ENV_ROOT_BIN ${VEXMOOR_ROOT_WHEEL}/ROOT/bin)
else()
  set(VEXMOOR_ENV_ROOT_PYTHON ${ROOT_LIBRARY_DIR})
  set(VEXMOOR_ENV_ROOT_BIN ${ROOT_BINDIR})
endif()
set(VEXMOOR_ENV_ROOT_FROM_PREFIX "")
if(VEXMOOR_ROOT_WHEEL)
  vexmoor_install_path(VEXMOOR_ENV_ROOT_FROM_PREFIX . ${VEXMOOR_INSTALL_ROOTDIR})
endif()
vexmoor_install_path(VEXMOOR_ENV_PYTHON_FROM_PREFIX . ${VEXMOOR_INSTALL_PYTHONDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/vexmoor-env.in ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vexmoor-env
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The installed one names no folder of the builder's: it finds the wheel installed beside it.
if(VEXMOOR_ROOT_WHEEL)
  set(VEXMOOR_ENV_ROOT_PYTHON "")
  set(VEXMOOR_ENV_ROOT_BIN "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vexmoor-env.in ${CMAKE_BINARY_DIR}/cmake/vexmoor-env @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/cmake/vexmoor-env DESTINATION ${CMAKE_INSTALL_BINDIR})

# Data the programs look up at run time (DApplication finds them beside the library).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/detector DESTINATION ${VEXMOOR_INSTALL_DATADIR})
install(DIRECTORY ${VEXMOOR_CALIB_DIR}/ DESTINATION ${VEXMOOR_INSTALL_DATADIR}/calib
        PATTERN ".generated" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/simulation ${PROJECT_SOURCE_DIR}/examples/scripting
        DESTINATION ${VEXMOOR_INSTALL_DATADIR}/examples)

# The CMake package. Its dependencies are found again where the build found them, but ROOT: the
# one libvexmoor was built against, the installed wheel or the user's own. ROOT's wheel keeps the
# libraries its own need in root.libs, beside its folder ROOT.
if(VEXMOOR_ROOT_WHEEL)
  set(VEXMOOR_PACKAGE_ROOT_DIR "\${PACKAGE_PREFIX_DIR}/${VEXMOOR_INSTALL_ROOTDIR}/ROOT/cmake")
  set(VEXMOOR_ROOT_LIBS_DIR "\${PACKAGE_PREFIX_DIR}/${VEXMOOR_INSTALL_ROOTDIR}/root.libs")
else()
  set(VEXMOOR_PACKAGE_ROOT_DIR ${ROOT_DIR})
  get_filename_component(VEXMOOR_ROOT_LIBS_DIR ${ROOT_DIR}/../../root.libs ABSOLUTE)
  if(NOT IS_DIRECTORY ${VEXMOOR_ROOT_LIBS_DIR})
    set(VEXMOOR_ROOT_LIBS_DIR "")
  endif()
endif()
install(EXPORT VexmoorTargets NAMESPACE Vexmoor:: DESTINATION ${VEXMOOR_INSTALL_CMAKEDIR})
get_property(_folder_libraries GLOBAL PROPERTY VEXMOOR_LIBRARIES)
list(TRANSFORM _folder_libraries REPLACE "^vexmoor_" "" OUTPUT_VARIABLE VEXMOOR_FOLDER_TARGETS)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VexmoorConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/VexmoorConfig.cmake
    INSTALL_DESTINATION ${VEXMOOR_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_BINDIR VEXMOOR_INSTALL_PLUGINDIR VEXMOOR_INSTALL_PYTHONDIR
              VEXMOOR_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VexmoorConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/VexmoorConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/VexmoorConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/VexmoorPlugin.cmake
        DESTINATION ${VEXMOOR_INSTALL_CMAKEDIR})
