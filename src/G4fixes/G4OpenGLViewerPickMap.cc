#include "G4OpenGLViewerPickMap.hh"

#include "QuorlPointReport.hh"

G4String G4OpenGLViewerPickMap::print() const {
  return QuorlPointReport(fCoordinates);
}
