// GL drawing of the primitives, the pick-name map and the three passes of a scene.

#include "G4OpenGLSceneHandler.hh"

#include <algorithm>

#include "G4AttDef.hh"
#include "G4OpenGLViewer.hh"
#include "G4Polyhedron.hh"
#include "G4VViewer.hh"
#include "G4Visible.hh"

G4int G4OpenGLSceneHandler::fEventsDrawInterval = 1;

G4OpenGLSceneHandler::G4OpenGLSceneHandler(G4VGraphicsSystem& system, G4int id,
                                           const G4String& name)
    : G4VSceneHandler(system, id, name) {}

G4OpenGLSceneHandler::~G4OpenGLSceneHandler() {
  ClearAndDestroyAtts();
}

void G4OpenGLSceneHandler::ClearAndDestroyAtts() {
  for (auto& entry : fPickMap)
    delete entry.second;
  fPickMap.clear();
  fPickName = 0;
}

void G4OpenGLSceneHandler::ScaledFlush() {
  if (fEventsDrawInterval <= 1 || ++fFlushCount % fEventsDrawInterval == 0) glFlush();
}

void G4OpenGLSceneHandler::PreAddSolid(const G4Transform3D& objectTransformation,
                                       const G4VisAttributes& visAttribs) {
  G4VSceneHandler::PreAddSolid(objectTransformation, visAttribs);
}

G4bool G4OpenGLSceneHandler::IsModelInPass(const G4VModel* model) const {
  if (fSecondPassForTransparency) {
    return std::find(fModelsForSecondPass.begin(), fModelsForSecondPass.end(), model) !=
           fModelsForSecondPass.end();
  }
  if (fThirdPassForNonHiddenMarkers) {
    return std::find(fModelsForThirdPass.begin(), fModelsForThirdPass.end(), model) !=
           fModelsForThirdPass.end();
  }
  return true;
}

// A model that asked for no later pass in the first has nothing to draw there. The requests
// are gathered per model and summed up at the end of the first pass.
void G4OpenGLSceneHandler::ModelDescribed(const G4VModel* model) {
  if (fSecondPassForTransparency || fThirdPassForNonHiddenMarkers) return;
  if (fSecondPassForTransparencyRequested) fModelsForSecondPass.push_back(model);
  if (fThirdPassForNonHiddenMarkersRequested) fModelsForThirdPass.push_back(model);
  fSecondPassForTransparencyRequested = false;
  fThirdPassForNonHiddenMarkersRequested = false;
}

// Opaque objects first; translucent ones in a second pass, so that what lies behind them is
// already drawn; markers and lines that surfaces must not hide in a third.
void G4OpenGLSceneHandler::ProcessScene() {
  fThreePassCapable = true;
  fModelsForSecondPass.clear();
  fModelsForThirdPass.clear();
  fSecondPassForTransparencyRequested = fThirdPassForNonHiddenMarkersRequested = false;
  G4VSceneHandler::ProcessScene();
  fSecondPassForTransparencyRequested = !fModelsForSecondPass.empty();
  fThirdPassForNonHiddenMarkersRequested = !fModelsForThirdPass.empty();
  if (fSecondPassForTransparencyRequested) {
    fSecondPassForTransparency = true;
    G4VSceneHandler::ProcessScene();
    fSecondPassForTransparency = false;
    fSecondPassForTransparencyRequested = false;
  }
  if (fThirdPassForNonHiddenMarkersRequested) {
    fThirdPassForNonHiddenMarkers = true;
    G4VSceneHandler::ProcessScene();
    fThirdPassForNonHiddenMarkers = false;
    fThirdPassForNonHiddenMarkersRequested = false;
  }
  fThreePassCapable = false;
}

void G4OpenGLSceneHandler::AddPrimitive(const G4Polyline& line) {
  if (line.empty()) return;
  const G4VisAttributes* pVA = fpViewer->GetApplicableVisAttributes(line.GetVisAttributes());
  glDisable(GL_LIGHTING);
  glLineWidth(GLfloat(GetLineWidth(pVA)));
  glBegin(GL_LINE_STRIP);
  for (const G4Point3D& p : line)
    glVertex3d(p.x(), p.y(), p.z());
  glEnd();
}

void G4OpenGLSceneHandler::DrawMarkerPoints(const std::vector<G4Point3D>& points,
                                            const G4VMarker& marker) {
  MarkerSizeType sizeType;
  glDisable(GL_LIGHTING);
  glPointSize(GLfloat(std::max(1., GetMarkerSize(marker, sizeType))));
  glBegin(GL_POINTS);
  for (const G4Point3D& p : points)
    glVertex3d(p.x(), p.y(), p.z());
  glEnd();
}

void G4OpenGLSceneHandler::AddPrimitive(const G4Circle& circle) {
  DrawMarkerPoints({circle.GetPosition()}, circle);
}

void G4OpenGLSceneHandler::AddPrimitive(const G4Square& square) {
  DrawMarkerPoints({square.GetPosition()}, square);
}

void G4OpenGLSceneHandler::AddPrimitive(const G4Polymarker& polymarker) {
  DrawMarkerPoints(polymarker, polymarker);
}

// Text has a form only in vector files; the viewer writes it there.
void G4OpenGLSceneHandler::AddPrimitive(const G4Text& text) {
  if (auto* viewer = dynamic_cast<G4OpenGLViewer*>(fpViewer)) viewer->DrawText(text);
}

// Wireframe: the visible edges. Hidden-line: the faces filled with the background colour,
// pushed back, then the edges. Surfaces: the lit faces with their vertex normals, and for
// hidden-line-and-surface the edges over them. A translucent surface does not write depth,
// so that what lies behind it stays visible.
void G4OpenGLSceneHandler::AddPrimitive(const G4Polyhedron& polyhedron) {
  if (polyhedron.GetNoFacets() == 0) return;
  const G4VisAttributes* pVA = fpViewer->GetApplicableVisAttributes(polyhedron.GetVisAttributes());
  const G4ViewParameters::DrawingStyle style = GetDrawingStyle(pVA);
  const G4Colour& colour = pVA->GetColour();
  const G4bool surfaces = style == G4ViewParameters::hsr || style == G4ViewParameters::hlhsr;
  const G4bool edges = style != G4ViewParameters::hsr;

  // All faces in one batch of triangles (a quadrilateral is two): far cheaper to compile and
  // draw than a polygon each.
  const auto drawFaces = [&polyhedron](G4bool withNormals) {
    G4Point3D nodes[4];
    G4Normal3D normals[4];
    G4int edgeFlags[4];
    G4int nEdges;
    G4bool more;
    static const int kTriangleCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    glBegin(GL_TRIANGLES);
    do {
      // The normals come only with the edge flags.
      more = polyhedron.GetNextFacet(nEdges, nodes, edgeFlags, normals);
      for (G4int t = 0; t + 2 < nEdges; ++t) {
        for (const int i : kTriangleCorners[t]) {
          if (withNormals) glNormal3d(normals[i].x(), normals[i].y(), normals[i].z());
          glVertex3d(nodes[i].x(), nodes[i].y(), nodes[i].z());
        }
      }
    } while (more);
    glEnd();
  };
  const auto drawEdges = [&polyhedron]() {
    G4Point3D p1, p2;
    G4int edgeFlag;
    glBegin(GL_LINES);
    G4bool more;
    do {
      more = polyhedron.GetNextEdge(p1, p2, edgeFlag);
      if (edgeFlag > 0) {
        glVertex3d(p1.x(), p1.y(), p1.z());
        glVertex3d(p2.x(), p2.y(), p2.z());
      }
    } while (more);
    glEnd();
  };

  glLineWidth(GLfloat(GetLineWidth(pVA)));
  if (style == G4ViewParameters::hlr) {
    const G4Colour& bg = fpViewer->GetViewParameters().GetBackgroundColour();
    glDisable(GL_LIGHTING);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1., 1.);
    glColor4d(bg.GetRed(), bg.GetGreen(), bg.GetBlue(), 1.);
    drawFaces(false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColor4d(colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha());
  }
  if (surfaces) {
    const G4bool translucent = colour.GetAlpha() < 1.;
    glEnable(GL_LIGHTING);
    if (translucent) glDepthMask(GL_FALSE);
    if (style == G4ViewParameters::hlhsr) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1., 1.);
    }
    drawFaces(true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (translucent) glDepthMask(GL_TRUE);
  }
  if (edges) {
    glDisable(GL_LIGHTING);
    if (style == G4ViewParameters::hlhsr) glColor4d(0., 0., 0., 1.);
    drawEdges();
    if (style == G4ViewParameters::hlhsr) {
      glColor4d(colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha());
    }
  }
}
