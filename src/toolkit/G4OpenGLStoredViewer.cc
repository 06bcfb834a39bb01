#include "G4OpenGLStoredViewer.hh"

#include "G4OpenGLStoredSceneHandler.hh"
#include "G4OpenGLTransform3D.hh"

G4OpenGLStoredViewer::G4OpenGLStoredViewer(G4OpenGLStoredSceneHandler& sceneHandler)
    : G4VViewer(sceneHandler, -1),
      G4OpenGLViewer(sceneHandler),
      fG4OpenGLStoredSceneHandler(sceneHandler) {}

G4OpenGLStoredViewer::~G4OpenGLStoredViewer() = default;

// A scene handler that holds no lists yet must traverse the scene; changes of view that need
// a traversal have marked it already.
void G4OpenGLStoredViewer::KernelVisitDecision() {
  if (fG4OpenGLStoredSceneHandler.fTopPODL == 0) NeedKernelVisit();
}

// Persistent objects in the order they were stored (opaque, translucent, then markers and
// lines that surfaces do not hide), then the transient objects inside the time window.
void G4OpenGLStoredViewer::DrawDisplayLists() {
  const G4bool picking = fVP.IsPicking();
  const G4bool markersNotHidden = fVP.IsMarkerNotHidden();
  const auto draw = [&](GLuint listId, const G4Transform3D& transform, GLuint pickName,
                        const G4Colour& c, G4bool markerOrPolyline) {
    if (markerOrPolyline && markersNotHidden) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
    }
    glPushMatrix();
    const G4OpenGLTransform3D oglt(transform);
    glMultMatrixd(oglt.GetGLMatrix());
    if (picking) glLoadName(pickName);
    if (transparency_enabled) {
      glColor4d(c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha());
    } else {
      glColor3d(c.GetRed(), c.GetGreen(), c.GetBlue());
    }
    glCallList(listId);
    glPopMatrix();
  };
  for (const auto& po : fG4OpenGLStoredSceneHandler.fPOList) {
    draw(GLuint(po.fDisplayListId), po.fTransform, po.fPickName, po.fColour, po.fMarkerOrPolyline);
  }
  for (const auto& to : fG4OpenGLStoredSceneHandler.fTOList) {
    if (to.fEndTime < fStartTime || to.fStartTime > fEndTime) continue;
    draw(GLuint(to.fDisplayListId), to.fTransform, to.fPickName, to.fColour, to.fMarkerOrPolyline);
  }
  glEnable(GL_DEPTH_TEST);
}
