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

# A Geant4 11 that CMake finds (Geant4_DIR, or CMAKE_PREFIX_PATH naming its installation) carries
# the simulation in place of our transport layer in src/toolkit; -DVEXMOOR_USE_GEANT4=OFF keeps
# the layer. It is looked for here, at the top, so that its imported targets are seen by every
# target that links them, libvexmoor among them.
option(VEXMOOR_USE_GEANT4 "Build the simulation on a Geant4 11 that CMake finds" ON)
set(Geant4_FOUND FALSE)
if(VEXMOOR_USE_GEANT4)
  find_package(Geant4 11 QUIET)
endif()
set(VEXMOOR_WITH_GEANT4 ${Geant4_FOUND} CACHE INTERNAL "the simulation links a real Geant4")

# One CLHEP in a process: Geant4's own where Geant4 is used (its targets bring the CLHEP it was
# built with, often its internal G4clhep), else Debian's, which has no CMake package: it is taken
# from the library and its headers.
if(NOT VEXMOOR_WITH_GEANT4)
  find_library(CLHEP_LIBRARY NAMES CLHEP REQUIRED)
  find_path(CLHEP_INCLUDE_DIR CLHEP/Vector/ThreeVector.h REQUIRED)
  if(NOT TARGET CLHEP::CLHEP)
    add_library(CLHEP::CLHEP UNKNOWN IMPORTED)
    set_target_properties(CLHEP::CLHEP PROPERTIES IMPORTED_LOCATION ${CLHEP_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${CLHEP_INCLUDE_DIR})
  endif()
endif()

include(GoogleTest)
