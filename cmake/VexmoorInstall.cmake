# What `cmake --install` puts where (the layout is set in VexmoorBuild.cmake):
#   bin/                       the programs
#   lib/                       libvexmoor, libG4fixes
#   lib/vexmoor/plugins/       the plugins, found by the installed library without a variable
#   lib/vexmoor/python/        the Python modules
#   lib/cmake/Vexmoor/         the CMake package: find_package(Vexmoor)
#   include/vexmoor/           the headers, included as in the source tree (<PID/DChargedTrack.h>)
#   share/vexmoor/             the detector description, the default calibration directory
#                              with its field and material maps, the simulation's cards
include(CMakePackageConfigHelpers)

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
set_target_properties(vexmoor PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS vexmoor EXPORT VexmoorTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET G4fixes)
  set_target_properties(G4fixes PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS G4fixes LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Programs, plugins and Python modules.
get_property(_programs GLOBAL PROPERTY VEXMOOR_PROGRAMS)
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
vexmoor_install_path(_libdir_from_plugins ${VEXMOOR_INSTALL_PLUGINDIR} ${CMAKE_INSTALL_LIBDIR})
get_property(_plugins GLOBAL PROPERTY VEXMOOR_PLUGINS)
set_target_properties(${_plugins} PROPERTIES INSTALL_RPATH "$ORIGIN/${_libdir_from_plugins}")
install(TARGETS ${_plugins} LIBRARY DESTINATION ${VEXMOOR_INSTALL_PLUGINDIR})
get_property(_modules GLOBAL PROPERTY VEXMOOR_PYTHON_MODULES)
if(_modules)
  vexmoor_install_path(_libdir_from_python ${VEXMOOR_INSTALL_PYTHONDIR} ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${_modules} PROPERTIES INSTALL_RPATH "$ORIGIN/${_libdir_from_python}")
  install(TARGETS ${_modules} LIBRARY DESTINATION ${VEXMOOR_INSTALL_PYTHONDIR})
endif()

# Data the programs look up at run time (DApplication finds them beside the library).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/detector DESTINATION ${VEXMOOR_INSTALL_DATADIR})
install(DIRECTORY ${VEXMOOR_CALIB_DIR}/ DESTINATION ${VEXMOOR_INSTALL_DATADIR}/calib
        PATTERN ".generated" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/simulation ${PROJECT_SOURCE_DIR}/examples/scripting
        DESTINATION ${VEXMOOR_INSTALL_DATADIR}/examples)

# The CMake package. Its dependencies are found again where the build found them: ROOT is the
# one libvexmoor was built against, and ROOT's wheel keeps the libraries its own need in
# root.libs, beside its folder ROOT.
get_filename_component(VEXMOOR_ROOT_LIBS_DIR ${ROOT_DIR}/../../root.libs ABSOLUTE)
if(NOT IS_DIRECTORY ${VEXMOOR_ROOT_LIBS_DIR})
  set(VEXMOOR_ROOT_LIBS_DIR "")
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
