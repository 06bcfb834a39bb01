// The OpenGL viewer's window-system independent part: GL set-up, camera, picking, rotation,
// text and export.

#include "G4OpenGLViewer.hh"

#include <CLHEP/Units/PhysicalConstants.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

#include <gl2ps.h>

#include "G4AttDef.hh"
#include "G4Normal3D.hh"
#include "G4OpenGL2PSAction.hh"
#include "G4OpenGLSceneHandler.hh"
#include "G4Scene.hh"
#include "G4VSceneHandler.hh"
#include "G4Visible.hh"
#include "G4ios.hh"

namespace {
/// The view volume of a scene: radius (1 for an empty scene), camera distance, near and far.
struct ViewVolume {
  G4double radius, cameraDistance, pnear, pfar;
};
ViewVolume MakeViewVolume(const G4ViewParameters& vp, const G4Scene& scene) {
  ViewVolume v;
  v.radius = scene.GetExtent().GetExtentRadius();
  if (v.radius <= 0.) v.radius = 1.;
  v.cameraDistance = vp.GetCameraDistance(v.radius);
  v.pnear = vp.GetNearDistance(v.cameraDistance, v.radius);
  v.pfar = vp.GetFarDistance(v.cameraDistance, v.pnear, v.radius);
  return v;
}
}  // namespace

G4OpenGLViewer::G4OpenGLViewer(G4OpenGLSceneHandler& scene)
    : G4VViewer(scene, -1),
      fPrintColour(true),
      fVectoredPs(true),
      fOpenGLSceneHandler(scene),
      background(G4Colour(0., 0., 0.)),
      transparency_enabled(true),
      antialiasing_enabled(false),
      haloing_enabled(false),
      fStartTime(-DBL_MAX),
      fEndTime(DBL_MAX),
      fFadeFactor(0.),
      fDisplayHeadTime(false),
      fDisplayHeadTimeX(-0.9),
      fDisplayHeadTimeY(-0.9),
      fDisplayHeadTimeSize(24.),
      fDisplayHeadTimeRed(0.),
      fDisplayHeadTimeGreen(1.),
      fDisplayHeadTimeBlue(1.),
      fDisplayLightFront(false),
      fDisplayLightFrontX(0.),
      fDisplayLightFrontY(0.),
      fDisplayLightFrontZ(0.),
      fDisplayLightFrontT(0.),
      fDisplayLightFrontRed(0.),
      fDisplayLightFrontGreen(1.),
      fDisplayLightFrontBlue(0.),
      fGL2PSAction(new G4OpenGL2PSAction()),
      fRot_sens(1.),
      fPan_sens(0.01),
      fWinSize_x(0),
      fWinSize_y(0),
      fDefaultExportImageFormat("pdf"),
      fExportImageFormat("pdf"),
      fExportFilenameIndex(0),
      fPrintSizeX(-1),
      fPrintSizeY(-1),
      fPointSize(0),
      fDefaultExportFilename("G4OpenGL"),
      fSizeHasChanged(false),
      fGl2psDefaultLineWith(1),
      fGl2psDefaultPointSize(2),
      fGlViewInitialized(false),
      fIsGettingPickInfos(false) {
  fVP.SetAutoRefresh(true);
  fDefaultVP.SetAutoRefresh(true);
  for (const char* format : {"eps", "ps", "pdf", "svg"})
    addExportImageFormat(format);
  fExportFilename = fDefaultExportFilename + "_" + GetShortName();
}

G4OpenGLViewer::~G4OpenGLViewer() {
  delete fGL2PSAction;
}

void G4OpenGLViewer::InitializeGLView() {
  fWinSize_x = fVP.GetWindowSizeHintX();
  fWinSize_y = fVP.GetWindowSizeHintY();
  glClearColor(0., 0., 0., 0.);
  glClearDepth(1.);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  ClearView();
  FinishView();
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void G4OpenGLViewer::ClearView() {
  ClearViewWithoutFlush();
  glFlush();
}

void G4OpenGLViewer::ClearViewWithoutFlush() {
  glClearColor(GLclampf(background.GetRed()), GLclampf(background.GetGreen()),
               GLclampf(background.GetBlue()), 1.);
  glClearDepth(1.);
  glClear(GL_COLOR_BUFFER_BIT);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClear(GL_STENCIL_BUFFER_BIT);
}

void G4OpenGLViewer::ResizeWindow(unsigned int width, unsigned int height) {
  if (fWinSize_x != width || fWinSize_y != height) {
    fWinSize_x = width;
    fWinSize_y = height;
    fSizeHasChanged = true;
  } else {
    fSizeHasChanged = false;
  }
}

void G4OpenGLViewer::MaxViewportDims(GLint dims[2]) const {
  dims[0] = dims[1] = 0;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
}

void G4OpenGLViewer::ResizeGLView() {
  GLint dims[2];
  MaxViewportDims(dims);
  if (dims[0] != 0 && dims[1] != 0) {
    if (fWinSize_x > unsigned(dims[0])) {
      G4cerr << "Try to resize view greater than max X viewport dimension. Desired size "
             << fWinSize_x << " is resize to " << dims[0] << G4endl;
      fWinSize_x = dims[0];
    }
    if (fWinSize_y > unsigned(dims[1])) {
      G4cerr << "Try to resize view greater than max Y viewport dimension. Desired size "
             << fWinSize_y << " is resize to " << dims[1] << G4endl;
      fWinSize_y = dims[1];
    }
  }
  glViewport(0, 0, GLsizei(fWinSize_x), GLsizei(fWinSize_y));
}

void G4OpenGLViewer::SetView() {
  if (fIsGettingPickInfos) return;
  const G4Scene* scene = fSceneHandler.GetScene();
  if (scene == nullptr) return;

  // A directional light (fourth component 0), fixed in scene coordinates below.
  const G4Vector3D lightDirection = fVP.GetActualLightpointDirection();
  const GLfloat lightPosition[4] = {GLfloat(lightDirection.x()), GLfloat(lightDirection.y()),
                                    GLfloat(lightDirection.z()), 0.};
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.f};
  const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.f};
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);

  G4double ratioX = 1., ratioY = 1.;
  if (fWinSize_y > fWinSize_x) ratioX = G4double(fWinSize_y) / G4double(fWinSize_x);
  if (fWinSize_x > fWinSize_y) ratioY = G4double(fWinSize_x) / G4double(fWinSize_y);

  const G4Point3D targetPoint = scene->GetStandardTargetPoint() + fVP.GetCurrentTargetPoint();
  const ViewVolume volume = MakeViewVolume(fVP, *scene);
  const G4double radius = volume.radius;
  const G4double cameraDistance = volume.cameraDistance;
  const G4Vector3D viewpoint = fVP.GetViewpointDirection().unit();
  const G4Point3D cameraPosition = targetPoint + cameraDistance * viewpoint;
  const GLdouble pnear = volume.pnear;
  const GLdouble pfar = volume.pfar;
  const GLdouble frontHalfHeight = fVP.GetFrontHalfHeight(pnear, radius);
  const GLdouble right = frontHalfHeight * ratioY;
  const GLdouble left = -right;
  const GLdouble top = frontHalfHeight * ratioX;
  const GLdouble bottom = -top;

  ResizeGLView();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const G4Vector3D scale = fVP.GetScaleFactor();
  glScaled(scale.x(), scale.y(), scale.z());
  if (fVP.GetFieldHalfAngle() == 0.) {
    glOrtho(left, right, bottom, top, pnear, pfar);
  } else {
    glFrustum(left, right, bottom, top, pnear, pfar);
  }

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const G4Normal3D upVector = fVP.GetUpVector();
  G4Point3D gltarget = targetPoint;
  if (!(cameraDistance > 1.e-6 * radius)) gltarget = targetPoint - radius * viewpoint;
  g4GluLookAt(cameraPosition.x(), cameraPosition.y(), cameraPosition.z(), gltarget.x(),
              gltarget.y(), gltarget.z(), upVector.x(), upVector.y(), upVector.z());
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

  // Sections are drawn by the scene handler; only an intersection-mode cutaway uses clip
  // planes, at most three.
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CLIP_PLANE1);
  const GLenum cutawayPlanes[3] = {GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4};
  const std::vector<G4Plane3D>& cutaways = fVP.GetCutawayPlanes();
  const std::size_t nPlanes = std::min<std::size_t>(
      fVP.IsCutaway() && fVP.GetCutawayMode() == G4ViewParameters::cutawayIntersection
          ? cutaways.size()
          : 0,
      3);
  for (std::size_t i = 0; i < 3; ++i) {
    if (i < nPlanes) {
      const GLdouble plane[4] = {cutaways[i].a(), cutaways[i].b(), cutaways[i].c(),
                                 cutaways[i].d()};
      glClipPlane(cutawayPlanes[i], plane);
      glEnable(cutawayPlanes[i]);
    } else {
      glDisable(cutawayPlanes[i]);
    }
  }

  background = fVP.GetBackgroundColour();
}

void G4OpenGLViewer::ResetView() {
  G4VViewer::ResetView();
  fRot_sens = 1.;
  fPan_sens = 0.01;
}

void G4OpenGLViewer::HaloingFirstPass() {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glClearDepth(1.);
  ChangeLineWidth(3.);
}

void G4OpenGLViewer::HaloingSecondPass() {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  ChangeLineWidth(1.);
}

// The rows s, u, f of the look-at matrix, in single precision: f = unit(eye - centre),
// s = unit(up x f), u = f x s; then the translation by -eye.
void G4OpenGLViewer::g4GluLookAt(GLdouble eyex, GLdouble eyey, GLdouble eyez, GLdouble centerx,
                                 GLdouble centery, GLdouble centerz, GLdouble upx, GLdouble upy,
                                 GLdouble upz) {
  const auto normalise = [](GLfloat v[3]) {
    const GLfloat length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.f) return;
    for (int i = 0; i < 3; ++i)
      v[i] /= length;
  };
  const auto cross = [](const GLfloat a[3], const GLfloat b[3], GLfloat r[3]) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  GLfloat f[3] = {GLfloat(eyex - centerx), GLfloat(eyey - centery), GLfloat(eyez - centerz)};
  normalise(f);
  const GLfloat up[3] = {GLfloat(upx), GLfloat(upy), GLfloat(upz)};
  GLfloat s[3], u[3];
  cross(up, f, s);
  cross(f, s, u);
  normalise(s);
  normalise(u);
  GLfloat m[16] = {0};
  m[0] = s[0];
  m[4] = s[1];
  m[8] = s[2];
  m[1] = u[0];
  m[5] = u[1];
  m[9] = u[2];
  m[2] = f[0];
  m[6] = f[1];
  m[10] = f[2];
  m[15] = 1.f;
  glMultMatrixf(m);
  glTranslated(-eyex, -eyey, -eyez);
}

// Scale by (vp[2]/w, vp[3]/h) and translate by ((vp[2] + 2(vp[0] - x))/w,
// (vp[3] + 2(vp[1] - y))/h): the w x h pixels around (x, y) fill the viewport.
void G4OpenGLViewer::g4GluPickMatrix(GLdouble x, GLdouble y, GLdouble width, GLdouble height,
                                     GLint viewport[4]) {
  GLfloat m[16] = {0};
  const GLdouble sx = viewport[2] / width;
  const GLdouble sy = viewport[3] / height;
  const GLdouble tx = (viewport[2] + 2. * (viewport[0] - x)) / width;
  const GLdouble ty = (viewport[3] + 2. * (viewport[1] - y)) / height;
  m[0] = GLfloat(sx);
  m[5] = GLfloat(sy);
  m[10] = 1.f;
  m[15] = 1.f;
  m[12] = GLfloat(tx);
  m[13] = GLfloat(ty);
  glMultMatrixf(m);
}

std::vector<G4OpenGLViewerPickMap*> G4OpenGLViewer::GetPickDetails(GLdouble x, GLdouble y) {
  constexpr int kBufferSize = 512;
  constexpr GLdouble kDepthScale = 4294967295.0;  // 2^32 - 1
  constexpr GLdouble kAperture = 5.;
  std::vector<G4OpenGLViewerPickMap*> records;
  GLuint selectBuffer[kBufferSize];
  glSelectBuffer(kBufferSize, selectBuffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);

  glMatrixMode(GL_PROJECTION);
  GLdouble currentProjectionMatrix[16];
  glGetDoublev(GL_PROJECTION_MATRIX, currentProjectionMatrix);
  glPushMatrix();
  glLoadIdentity();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  fIsGettingPickInfos = true;
  g4GluPickMatrix(x, viewport[3] - y, kAperture, kAperture, viewport);
  glMultMatrixd(currentProjectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  DrawView();
  const GLint hits = glRenderMode(GL_RENDER);
  fIsGettingPickInfos = false;

  if (hits > 0) {
    const auto& pickMap = fOpenGLSceneHandler.GetPickMap();
    GLuint* p = selectBuffer;
    for (GLint i = 0; i < hits; ++i) {
      auto* record = new G4OpenGLViewerPickMap;
      const GLuint nnames = *p++;
      const GLdouble zmin = GLdouble(*p++) / kDepthScale;
      const GLdouble zmax = GLdouble(*p++) / kDepthScale;
      GLdouble modelview[16], projection[16];
      GLint view[4];
      glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
      glGetDoublev(GL_PROJECTION_MATRIX, projection);
      glGetIntegerv(GL_VIEWPORT, view);
      GLdouble wx, wy, wz;
      gluUnProject(x, y, (zmin + zmax) / 2., modelview, projection, view, &wx, &wy, &wz);
      record->setPickCoordinates3D(G4ThreeVector(wx, wy, wz));
      for (GLuint j = 0; j < nnames; ++j) {
        const GLuint name = *p++;
        record->setHitNumber(i);
        record->setSubHitNumber(G4int(j));
        record->setPickName(G4int(name));
        const auto found = pickMap.find(name);
        if (found == pickMap.end() || found->second == nullptr) continue;
        const G4AttHolder* holder = found->second;
        const auto& values = holder->GetAttValues();
        const auto& defs = holder->GetAttDefs();
        for (std::size_t k = 0; k < defs.size(); ++k) {
          std::ostringstream text;
          text << G4AttCheck(values[k], defs[k]);
          record->addAttributes(text.str());
        }
      }
      records.push_back(record);
    }
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return records;
}

G4String G4OpenGLViewer::Pick(GLdouble x, GLdouble y) {
  return ReportPicks(GetPickDetails(x, y));
}

// Every record is reported unless its point is near the last one reported; the first is
// always reported, whatever its point (the origin included).
G4String G4OpenGLViewer::ReportPicks(const std::vector<G4OpenGLViewerPickMap*>& records) {
  if (records.empty()) return "Too many hits.  Zoom in to reduce overlaps.";
  constexpr G4double kNearness = 0.01;
  G4String report;
  G4ThreeVector last;
  G4bool anyReported = false;
  for (G4OpenGLViewerPickMap* record : records) {
    const G4ThreeVector point = record->getPickCoordinates3D();
    if (!anyReported || !point.isNear(last, kNearness)) {
      report += record->print();
      last = point;
      anyReported = true;
    }
    delete record;
  }
  return report;
}

void G4OpenGLViewer::rotateScene(G4double dx, G4double dy) {
  if (fVP.GetRotationStyle() == G4ViewParameters::freeRotation) {
    rotateSceneInViewDirection(dx, dy);
    return;
  }
  if (dx != 0.) rotateSceneThetaPhi(dx, 0.);
  if (dy != 0.) rotateSceneThetaPhi(0., dy);
}

void G4OpenGLViewer::rotateSceneToggle(G4double dx, G4double dy) {
  if (fVP.GetRotationStyle() != G4ViewParameters::freeRotation) {
    rotateSceneInViewDirection(dx, dy);
    return;
  }
  if (dx != 0.) rotateSceneThetaPhi(dx, 0.);
  if (dy != 0.) rotateSceneThetaPhi(0., dy);
}

namespace {
G4ThreeVector Three(const G4Vector3D& v) {
  return G4ThreeVector(v.x(), v.y(), v.z());
}
G4Vector3D Vector(const G4ThreeVector& v) {
  return G4Vector3D(v.x(), v.y(), v.z());
}
}  // namespace

// dy tilts the viewpoint about the screen's horizontal axis x' = unit(up x vp); dx turns it
// about the up vector. Angles in degrees times fRot_sens.
void G4OpenGLViewer::rotateSceneThetaPhi(G4double dx, G4double dy) {
  if (fSceneHandler.GetScene() == nullptr) return;
  const G4ThreeVector vp = Three(fVP.GetViewpointDirection()).unit();
  const G4ThreeVector up = Three(fVP.GetUpVector()).unit();
  G4ThreeVector xprime = up.cross(vp).unit();
  const G4ThreeVector yprime = vp.cross(xprime).unit();
  constexpr G4double kDegree = 0.017453292519943295;
  G4double delta_alpha, delta_theta;
  if (fVP.GetLightsMoveWithCamera()) {
    delta_alpha = fRot_sens * dy;
    delta_theta = -fRot_sens * dx;
  } else {
    delta_alpha = -fRot_sens * dy;
    delta_theta = fRot_sens * dx;
  }
  delta_alpha *= kDegree;
  delta_theta *= kDegree;
  const G4ThreeVector new_vp = std::cos(delta_alpha) * vp + std::sin(delta_alpha) * yprime;
  G4ThreeVector new_up = fVP.GetLightsMoveWithCamera() ? new_vp.cross(xprime).unit() : up;
  if (new_vp.z() * vp.z() < 0.) new_up.setY(-new_up.y());
  fVP.SetUpVector(Vector(new_up));

  const G4double cosalpha = new_up.dot(new_vp.unit());
  const G4double sinalpha = std::sqrt(std::max(0., 1. - cosalpha * cosalpha));
  xprime = new_up.cross(new_vp.unit()).unit();
  const G4ThreeVector zprime = xprime.cross(new_up);
  const G4ThreeVector a1 = sinalpha * zprime;
  const G4ThreeVector a2 =
      sinalpha * (std::cos(delta_theta) * zprime + std::sin(delta_theta) * xprime);
  const G4ThreeVector delta = a2 - a1;
  fVP.SetViewAndLights(Vector(new_vp.unit() + delta));
}

void G4OpenGLViewer::rotateSceneInViewDirection(G4double dx, G4double dy) {
  if (fSceneHandler.GetScene() == nullptr) return;
  dx /= 100.;
  dy /= 100.;
  const G4ThreeVector vp = Three(fVP.GetViewpointDirection()).unit();
  const G4ThreeVector up = Three(fVP.GetUpVector()).unit();
  const G4ThreeVector xprime = up.cross(vp);
  const G4ThreeVector viewPoint = vp / fRot_sens + (xprime * dx - up * dy);
  fVP.SetUpVector(Vector(viewPoint.cross(xprime).unit()));
  fVP.SetViewAndLights(Vector(viewPoint));
}

GLdouble G4OpenGLViewer::getSceneNearWidth() {
  const G4Scene* scene = fSceneHandler.GetScene();
  if (scene == nullptr) return 0.;
  const ViewVolume v = MakeViewVolume(fVP, *scene);
  return 2. * fVP.GetFrontHalfHeight(v.pnear, v.radius);
}

GLdouble G4OpenGLViewer::getSceneFarWidth() {
  const G4Scene* scene = fSceneHandler.GetScene();
  if (scene == nullptr) return 0.;
  const ViewVolume v = MakeViewVolume(fVP, *scene);
  return 2. * fVP.GetFrontHalfHeight(v.pfar, v.radius);
}

GLdouble G4OpenGLViewer::getSceneDepth() {
  const G4Scene* scene = fSceneHandler.GetScene();
  if (scene == nullptr) return 0.;
  const ViewVolume v = MakeViewVolume(fVP, *scene);
  return v.pfar - v.pnear;
}

G4bool G4OpenGLViewer::isGl2psWriting() {
  return fGL2PSAction != nullptr && fGL2PSAction->fileWritingEnabled();
}

void G4OpenGLViewer::DrawText(const G4Text& g4text) {
  if (isGl2psWriting()) {
    G4VSceneHandler::MarkerSizeType sizeType;
    const G4double size = fSceneHandler.GetMarkerSize(g4text, sizeType);
    const G4Point3D& position = g4text.GetPosition();
    glRasterPos3d(position.x(), position.y(), position.z());
    GLint align = GL2PS_TEXT_B;
    if (g4text.GetLayout() == G4Text::left) align = GL2PS_TEXT_BL;
    if (g4text.GetLayout() == G4Text::right) align = GL2PS_TEXT_BR;
    Geant4_gl2psTextOpt(g4text.GetText().c_str(), "Times-Roman", GLshort(G4int(size)), align, 0.);
    return;
  }
  static G4int callCount = 0;
  if (callCount++ == 0) {
    G4cout << "G4OpenGLViewer::DrawText: Not implemented for \"" << fName << "\"\n  Called with "
           << g4text << G4endl;
  }
}

void G4OpenGLViewer::ChangePointSize(G4double size) {
  if (isGl2psWriting()) {
    fGL2PSAction->setPointSize(int(size));
  } else {
    glPointSize(GLfloat(size));
  }
}

void G4OpenGLViewer::ChangeLineWidth(G4double width) {
  if (isGl2psWriting()) {
    fGL2PSAction->setLineWidth(int(width));
  } else {
    glLineWidth(GLfloat(width));
  }
}

// ---------------------------------------------------------------- export

void G4OpenGLViewer::addExportImageFormat(std::string format) {
  fExportImageFormatVector.push_back(format);
}

bool G4OpenGLViewer::setExportImageFormat(std::string format, bool quiet) {
  std::string list;
  for (const std::string& candidate : fExportImageFormatVector) {
    list += candidate + " ";
    if (candidate != format) continue;
    if (!quiet) G4cout << " Changing export format to \"" << format << "\"" << G4endl;
    if (format != fExportImageFormat) {
      fExportFilenameIndex = 0;
      fExportImageFormat = format;
    }
    return true;
  }
  if (format.empty()) {
    G4cout << " Current formats availables are : " << list << G4endl;
  } else {
    G4cerr << " Format \"" << format
           << "\" is not available for the selected viewer. Current formats availables are : "
           << list << G4endl;
  }
  return false;
}

bool G4OpenGLViewer::setExportFilename(G4String name, G4bool inc) {
  if (name == "!") name = "";
  if (inc) {
    if (!name.empty() && name != fExportFilename) fExportFilenameIndex = 0;
  } else {
    fExportFilenameIndex = -1;
  }
  if (name.empty()) return true;
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) {
    if (!setExportImageFormat(name.substr(dot + 1), false)) return false;
    fExportFilename = name.substr(0, dot);
  } else {
    fExportFilename = name;
  }
  return true;
}

std::string G4OpenGLViewer::getRealPrintFilename() {
  std::string name = fExportFilename;
  if (fExportFilenameIndex != -1) name += "_" + std::to_string(fExportFilenameIndex);
  return name + "." + fExportImageFormat;
}

void G4OpenGLViewer::setExportSize(G4int X, G4int Y) {
  fPrintSizeX = X;
  fPrintSizeY = Y;
}

G4int G4OpenGLViewer::getRealExportWidth() {
  if (fPrintSizeX == -1) return G4int(fWinSize_x);
  GLint dims[2];
  MaxViewportDims(dims);
  if (dims[0] != 0 && dims[1] != 0 && fPrintSizeX > dims[0]) return dims[0];
  return fPrintSizeX < -1 ? 0 : fPrintSizeX;
}

G4int G4OpenGLViewer::getRealExportHeight() {
  if (fPrintSizeY == -1) return G4int(fWinSize_y);
  GLint dims[2];
  MaxViewportDims(dims);
  if (dims[0] != 0 && dims[1] != 0 && fPrintSizeY > dims[1]) return dims[1];
  return fPrintSizeY < -1 ? 0 : fPrintSizeY;
}

bool G4OpenGLViewer::exportImage(std::string name, int width, int height) {
  if (!setExportFilename(name)) return false;
  if (width != -1 && height != -1) setExportSize(width, height);
  struct Format {
    const char* name;
    unsigned int code;
  };
  static const Format kGl2psFormats[] = {
      {"eps", GL2PS_EPS}, {"ps", GL2PS_PS}, {"svg", GL2PS_SVG}, {"pdf", GL2PS_PDF}};
  for (const Format& format : kGl2psFormats) {
    if (fExportImageFormat == format.name) {
      fGL2PSAction->setExportImageFormat(format.code);
      return printEPS();
    }
  }
  setExportImageFormat(fExportImageFormat, true);
  return false;
}

bool G4OpenGLViewer::printEPS() {
  const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "C");
  bool res;
  if ((fExportImageFormat == "eps" || fExportImageFormat == "ps") && !fVectoredPs) {
    res = printNonVectoredEPS();
  } else {
    res = printVectoredEPS();
  }
  std::setlocale(LC_NUMERIC, savedLocale.c_str());
  if (!res) {
    G4cerr << "Error saving file... " << getRealPrintFilename() << G4endl;
  } else {
    G4cout << "File " << getRealPrintFilename() << " size: " << getRealExportWidth() << "x"
           << getRealExportHeight() << " has been saved " << G4endl;
    if (fExportFilenameIndex != -1) ++fExportFilenameIndex;
  }
  return res;
}

bool G4OpenGLViewer::printVectoredEPS() {
  return printGl2PS();
}

bool G4OpenGLViewer::printGl2PS() {
  const G4int width = getRealExportWidth();
  const G4int height = getRealExportHeight();
  auto& handler = dynamic_cast<G4OpenGLSceneHandler&>(fSceneHandler);
  const G4int savedDrawInterval = handler.GetEventsDrawInterval();
  handler.SetEventsDrawInterval(1000);
  if (fGL2PSAction == nullptr) {
    handler.SetEventsDrawInterval(savedDrawInterval);
    return false;
  }
  fGL2PSAction->setFileName(getRealPrintFilename().c_str());
  const unsigned int savedX = fWinSize_x, savedY = fWinSize_y;
  fWinSize_x = unsigned(width);
  fWinSize_y = unsigned(height);
  ResizeGLView();

  G4bool extend = true, end = false, begin = true, fileOk = true;
  while (extend && !end && fileOk) {
    begin = fGL2PSAction->enableFileWriting();
    fileOk = fGL2PSAction->fileWritingEnabled();
    if (begin) {
      fGL2PSAction->setLineWidth(fGl2psDefaultLineWith);
      fGL2PSAction->setPointSize(fGl2psDefaultPointSize);
      // The back faces of closed solids are never seen; a file need not hold them, unless
      // clip planes open the solids up.
      const G4bool clipped =
          fVP.IsCutaway() && fVP.GetCutawayMode() == G4ViewParameters::cutawayIntersection;
      if (!clipped) glEnable(GL_CULL_FACE);
      DrawView();
      glDisable(GL_CULL_FACE);
      end = fGL2PSAction->disableFileWriting();
    }
    if (fileOk && (!end || !begin)) extend = fGL2PSAction->extendBufferSize();
  }
  fGL2PSAction->resetBufferSizeParameters();

  bool res = true;
  if (!extend) {
    G4cerr << "ERROR: gl2ps buffer size is not big enough to print this geometry. Try to extend "
              "it. No output produced"
           << G4endl;
    res = false;
  }
  if (!begin) {
    G4cerr << "ERROR: saving file " << getRealPrintFilename()
           << ". Check read/write access. No output produced" << G4endl;
    res = false;
  }
  if (!end) {
    G4cerr << "gl2ps error. No output produced" << G4endl;
    res = false;
  }
  fWinSize_x = savedX;
  fWinSize_y = savedY;
  handler.SetEventsDrawInterval(savedDrawInterval);
  return res;
}

GLubyte* G4OpenGLViewer::grabPixels(int inColor, unsigned int width, unsigned int height) {
  const GLenum format = inColor ? GL_RGB : GL_LUMINANCE;
  const std::size_t bytesPerPixel = inColor ? 3 : 1;
  const std::size_t size = std::size_t(width) * height * bytesPerPixel;
  GLubyte* buffer = new (std::nothrow) GLubyte[size > 0 ? size : 1];
  if (buffer == nullptr) return nullptr;
  // Rows follow each other without gaps, whatever pixel-pack state the caller left.
  constexpr GLenum kPackParameters[6] = {GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST,
                                         GL_PACK_ROW_LENGTH,  GL_PACK_SKIP_ROWS,
                                         GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
  constexpr GLint kGaplessRows[6] = {GL_FALSE, GL_FALSE, 0, 0, 0, 1};
  GLint saved[6];
  for (int i = 0; i < 6; ++i) {
    glGetIntegerv(kPackParameters[i], &saved[i]);
    glPixelStorei(kPackParameters[i], kGaplessRows[i]);
  }
  glReadBuffer(fGrabBuffer);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, buffer);
  for (int i = 0; i < 6; ++i)
    glPixelStorei(kPackParameters[i], saved[i]);
  return buffer;
}

namespace {

/// std::fprintf that clears `ok` when the write fails.
__attribute__((format(printf, 3, 4))) void Put(FILE* fp, G4bool& ok, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vfprintf(fp, format, args) < 0) ok = false;
  va_end(args);
}

}  // namespace

// A write that fails on the way (a full disk, a closed pipe) is a failed export: every
// output call and the closing of the file are checked.
bool G4OpenGLViewer::printNonVectoredEPS() {
  const G4int width = getRealExportWidth();
  const G4int height = getRealExportHeight();
  const std::unique_ptr<GLubyte[]> pixels(grabPixels(fPrintColour, width, height));
  if (!pixels) {
    G4cerr << "Failed to get pixels from OpenGl viewport" << G4endl;
    return false;
  }
  const int components = fPrintColour ? 3 : 1;
  const std::string name = getRealPrintFilename();
  FILE* fp = std::fopen(name.c_str(), "w");
  if (fp == nullptr) {
    G4cerr << "Can't open filename " << name << G4endl;
    return false;
  }
  G4bool ok = true;
  Put(fp, ok, "%%!PS-Adobe-2.0 EPSF-1.2\n");
  Put(fp, ok, "%%%%Title: %s\n", name.c_str());
  Put(fp, ok, "%%%%Creator: OpenGL pixmap render output\n");
  Put(fp, ok, "%%%%BoundingBox: 0 0 %d %d\n", width, height);
  Put(fp, ok, "%%%%EndComments\n");
  Put(fp, ok, "gsave\n");
  Put(fp, ok, "/bwproc {\n");
  Put(fp, ok, "    rgbproc\n");
  Put(fp, ok, "    dup length 3 idiv string 0 3 0 \n");
  Put(fp, ok, "    5 -1 roll {\n");
  Put(fp, ok, "    add 2 1 roll 1 sub dup 0 eq\n");
  Put(fp, ok, "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n");
  Put(fp, ok, "       3 1 roll 5 -1 roll } put 1 add 3 0 \n");
  Put(fp, ok, "    { 2 1 roll } ifelse\n");
  Put(fp, ok, "    }forall\n");
  Put(fp, ok, "    pop pop pop\n");
  Put(fp, ok, "} def\n");
  Put(fp, ok, "systemdict /colorimage known not {\n");
  Put(fp, ok, "   /colorimage {\n");
  Put(fp, ok, "       pop\n");
  Put(fp, ok, "       pop\n");
  Put(fp, ok, "       /rgbproc exch def\n");
  Put(fp, ok, "       { bwproc } image\n");
  Put(fp, ok, "   }  def\n");
  Put(fp, ok, "} if\n");
  Put(fp, ok, "/picstr %d string def\n", width * components);
  Put(fp, ok, "%d %d scale\n", width, height);
  Put(fp, ok, "%d %d %d\n", width, height, 8);
  Put(fp, ok, "[%d 0 0 %d 0 0]\n", width, height);
  Put(fp, ok, "{currentfile picstr readhexstring pop}\n");
  Put(fp, ok, "false %d\n", components);
  Put(fp, ok, "colorimage\n");
  constexpr int kBytesPerLine = 32;
  const std::size_t size = std::size_t(width) * height * components;
  for (std::size_t i = 0; i < size && ok; ++i) {
    Put(fp, ok, "%02hx ", static_cast<unsigned short>(pixels[i]));
    if ((i + 1) % kBytesPerLine == 0) Put(fp, ok, "\n");
  }
  if (size % kBytesPerLine != 0) Put(fp, ok, "\n");
  Put(fp, ok, "grestore\n");
  Put(fp, ok, "showpage\n");
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) std::remove(name.c_str());
  return ok;
}
