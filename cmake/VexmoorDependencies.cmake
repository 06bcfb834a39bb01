# The libraries Vexmoor calls. Debian provides all but ROOT; ROOT is the user's
# own where CMake finds one, else the wheel that cmake/install-deps.sh put in the
# shared dependency folder.

set(VEXMOOR_ROOT_COMPONENTS Core RIO Hist Tree MathCore Matrix Physics Minuit2 Gpad Graf)
if(DEFINED ENV{VEXMOOR_DEPS})
  set(_deps $ENV{VEXMOOR_DEPS})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_deps $ENV{XDG_CACHE_HOME}/vexmoor)
else()
  set(_deps $ENV{HOME}/.cache/vexmoor)
endif()
find_package(ROOT 6 QUIET COMPONENTS ${VEXMOOR_ROOT_COMPONENTS})
if(NOT ROOT_FOUND)
  set(VEXMOOR_ROOT_WHEEL ${_deps}/mock_site_packages)
  find_package(ROOT 6 REQUIRED COMPONENTS ${VEXMOOR_ROOT_COMPONENTS}
               PATHS ${VEXMOOR_ROOT_WHEEL}/ROOT/cmake NO_DEFAULT_PATH)
  if(NOT VEXMOOR_MOLD)
    add_link_options(-Wl,-rpath-link,${VEXMOOR_ROOT_WHEEL}/root.libs)
  endif()
endif()
if(ROOT_CXX_STANDARD AND ROOT_CXX_STANDARD GREATER CMAKE_CXX_STANDARD)
  set(CMAKE_CXX_STANDARD ${ROOT_CXX_STANDARD})
endif()
message(STATUS "ROOT ${ROOT_VERSION} (C++${CMAKE_CXX_STANDARD}) from ${ROOT_DIR}")

find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter) # build-time generators in tools/
# The Python with uproot, for the tests that read our trees back without ROOT.
find_program(VEXMOOR_UPROOT_PYTHON python PATHS ${_deps}/venv/bin NO_DEFAULT_PATH)
find_package(XercesC REQUIRED)
find_package(EXPAT REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(Boost 1.74 REQUIRED)
# The viewer draws with OpenGL in an X11 window; found here so that every target sees them.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(X11 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# Debian's CLHEP has no CMake package: take it from the library and its headers.
find_library(CLHEP_LIBRARY NAMES CLHEP REQUIRED)
find_path(CLHEP_INCLUDE_DIR CLHEP/Vector/ThreeVector.h REQUIRED)
if(NOT TARGET CLHEP::CLHEP)
  add_library(CLHEP::CLHEP UNKNOWN IMPORTED)
  set_target_properties(CLHEP::CLHEP PROPERTIES IMPORTED_LOCATION ${CLHEP_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${CLHEP_INCLUDE_DIR})
endif()

include(GoogleTest)
