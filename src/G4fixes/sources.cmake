# The corrected toolkit classes: compiled into the toolkit's own target (src/toolkit), whose
# classes they are, and once more into the shared library libG4fixes.
set(G4FIXES_SOURCES "")
foreach(source IN ITEMS G4IntersectingCone.cc G4Tubs.cc G4VDivisionParameterisation.cc
                        HepPolyhedron.cc HepPolyhedronShapes.cc BooleanProcessor.cc
                        HepPolyhedronProcessor.cc G4OpenGLViewerPickMap.cc)
  list(APPEND G4FIXES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
set(G4FIXES_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/include)
