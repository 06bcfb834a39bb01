// The stored scene handler: display lists for persistent and transient objects, re-use of a
// solid's list, picking names and the fall-back to immediate drawing.

#include "G4OpenGLStoredSceneHandler.hh"

#include <memory>

#include "G4AttDef.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeModel.hh"
#include "G4OpenGLTransform3D.hh"
#include "G4OpenGLViewer.hh"
#include "G4PhysicalVolumeModel.hh"
#include "G4Polyhedron.hh"
#include "G4VPhysicalVolume.hh"
#include "G4ios.hh"

G4int G4OpenGLStoredSceneHandler::fSceneIdCount = 0;
G4int G4OpenGLStoredSceneHandler::fDisplayListId = 0;
G4bool G4OpenGLStoredSceneHandler::fMemoryForDisplayLists = true;
G4int G4OpenGLStoredSceneHandler::fDisplayListLimit = 50000;

G4OpenGLStoredSceneHandler::PO::PO(G4int id, const G4Transform3D& tr)
    : fDisplayListId(id),
      fTransform(tr),
      fPickName(0),
      fColour(1., 1., 1., 1.),
      fpG4TextPlus(nullptr),
      fMarkerOrPolyline(false) {}

G4OpenGLStoredSceneHandler::PO::PO(const PO& po)
    : fDisplayListId(po.fDisplayListId),
      fTransform(po.fTransform),
      fPickName(po.fPickName),
      fColour(po.fColour),
      fpG4TextPlus(po.fpG4TextPlus != nullptr ? new G4TextPlus(*po.fpG4TextPlus) : nullptr),
      fMarkerOrPolyline(po.fMarkerOrPolyline) {}

G4OpenGLStoredSceneHandler::PO& G4OpenGLStoredSceneHandler::PO::operator=(const PO& rhs) {
  if (&rhs == this) return *this;
  fDisplayListId = rhs.fDisplayListId;
  fTransform = rhs.fTransform;
  fPickName = rhs.fPickName;
  fColour = rhs.fColour;
  delete fpG4TextPlus;
  fpG4TextPlus = rhs.fpG4TextPlus != nullptr ? new G4TextPlus(*rhs.fpG4TextPlus) : nullptr;
  fMarkerOrPolyline = rhs.fMarkerOrPolyline;
  return *this;
}

G4OpenGLStoredSceneHandler::PO::~PO() {
  delete fpG4TextPlus;
}

G4OpenGLStoredSceneHandler::TO::TO(G4int id, const G4Transform3D& tr)
    : fDisplayListId(id),
      fTransform(tr),
      fPickName(0),
      fStartTime(-DBL_MAX),
      fEndTime(DBL_MAX),
      fColour(1., 1., 1., 1.),
      fpG4TextPlus(nullptr),
      fMarkerOrPolyline(false) {}

G4OpenGLStoredSceneHandler::TO::TO(const TO& to)
    : fDisplayListId(to.fDisplayListId),
      fTransform(to.fTransform),
      fPickName(to.fPickName),
      fStartTime(to.fStartTime),
      fEndTime(to.fEndTime),
      fColour(to.fColour),
      fpG4TextPlus(to.fpG4TextPlus != nullptr ? new G4TextPlus(*to.fpG4TextPlus) : nullptr),
      fMarkerOrPolyline(to.fMarkerOrPolyline) {}

G4OpenGLStoredSceneHandler::TO& G4OpenGLStoredSceneHandler::TO::operator=(const TO& rhs) {
  if (&rhs == this) return *this;
  fDisplayListId = rhs.fDisplayListId;
  fTransform = rhs.fTransform;
  fPickName = rhs.fPickName;
  fStartTime = rhs.fStartTime;
  fEndTime = rhs.fEndTime;
  fColour = rhs.fColour;
  delete fpG4TextPlus;
  fpG4TextPlus = rhs.fpG4TextPlus != nullptr ? new G4TextPlus(*rhs.fpG4TextPlus) : nullptr;
  fMarkerOrPolyline = rhs.fMarkerOrPolyline;
  return *this;
}

G4OpenGLStoredSceneHandler::TO::~TO() {
  delete fpG4TextPlus;
}

G4OpenGLStoredSceneHandler::G4OpenGLStoredSceneHandler(G4VGraphicsSystem& system,
                                                       const G4String& name)
    : G4OpenGLSceneHandler(system, fSceneIdCount++, name) {}

G4OpenGLStoredSceneHandler::~G4OpenGLStoredSceneHandler() = default;

void G4OpenGLStoredSceneHandler::SetGLColour(const G4Colour& c, G4bool withAlpha) {
  if (withAlpha) {
    glColor4d(c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha());
  } else {
    glColor3d(c.GetRed(), c.GetGreen(), c.GetBlue());
  }
}

G4bool G4OpenGLStoredSceneHandler::AddPrimitivePreamble(const G4VMarker& visible) {
  return AddPrimitivePreambleInternal(visible, true, false);
}

G4bool G4OpenGLStoredSceneHandler::AddPrimitivePreamble(const G4Polyline& visible) {
  return AddPrimitivePreambleInternal(visible, false, true);
}

G4bool G4OpenGLStoredSceneHandler::AddPrimitivePreamble(const G4Polyhedron& visible) {
  return AddPrimitivePreambleInternal(visible, false, false);
}

G4bool G4OpenGLStoredSceneHandler::AddPrimitivePreambleInternal(const G4Visible& visible,
                                                                bool isMarker, bool isPolyline) {
  const G4Colour& c = GetColour(visible);
  const G4double opacity = c.GetAlpha();

  G4bool transparency_enabled = true;
  G4bool isMarkerNotHidden = true;
  auto* pOGLViewer = dynamic_cast<G4OpenGLViewer*>(fpViewer);
  if (pOGLViewer != nullptr) {
    transparency_enabled = pOGLViewer->transparency_enabled;
    isMarkerNotHidden = pOGLViewer->GetViewParameters().IsMarkerNotHidden();
  }
  const G4bool isTransparent = opacity < 1.;
  const G4bool isMarkerOrPolyline = isMarker || isPolyline;
  const G4bool treatAsTransparent = transparency_enabled && isTransparent;
  const G4bool treatAsNotHidden = isMarkerNotHidden && isMarkerOrPolyline;

  if (fProcessing2D || (isMarkerOrPolyline && isMarkerNotHidden)) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }

  if (fThreePassCapable) {
    if (!(fSecondPassForTransparency || fThirdPassForNonHiddenMarkers)) {
      if (treatAsTransparent) fSecondPassForTransparencyRequested = true;
      if (treatAsNotHidden) fThirdPassForNonHiddenMarkersRequested = true;
      if (treatAsTransparent || treatAsNotHidden) return false;
    }
    if (fSecondPassForTransparency && !treatAsTransparent) return false;
    if (fThirdPassForNonHiddenMarkers && !treatAsNotHidden) return false;
  }

  const G4bool picking = fpViewer->GetViewParameters().IsPicking();
  if (picking) {
    glLoadName(++fPickName);
    auto holder = std::make_unique<G4AttHolder>();
    LoadAtts(visible, holder.get());
    delete fPickMap[fPickName];
    fPickMap[fPickName] = holder.release();
  }

  // A solid's list serves its other placements when nothing makes them differ: no modifiers,
  // sections or cutaways, no parameterisation and no radial replication.
  const G4VSolid* pSolid = nullptr;
  const G4ViewParameters& vp = fpViewer->GetViewParameters();
  const auto* pvModel = dynamic_cast<const G4PhysicalVolumeModel*>(fpModel);
  const G4bool reusable = vp.GetVisAttributesModifiers().empty() && pvModel != nullptr &&
                          dynamic_cast<const G4LogicalVolumeModel*>(fpModel) == nullptr &&
                          !vp.IsSection() && !vp.IsCutaway() &&
                          pvModel->GetCurrentPV() != nullptr &&
                          pvModel->GetCurrentPV()->GetLogicalVolume() != nullptr;
  if (reusable) {
    const G4VPhysicalVolume* pPV = pvModel->GetCurrentPV();
    pSolid = pPV->GetLogicalVolume()->GetSolid();
    EAxis axis = kRho;
    if (pPV->IsReplicated()) {
      G4int nReplicas;
      G4double width, offset;
      G4bool consuming;
      pPV->GetReplicationData(axis, nReplicas, width, offset, consuming);
    }
    if (!pPV->IsParameterised() && !(pPV->IsReplicated() && axis == kRho) &&
        fSolidMap.find(pSolid) != fSolidMap.end()) {
      fDisplayListId = fSolidMap[pSolid];
      PO po(fDisplayListId, fObjectTransformation);
      if (picking) po.fPickName = fPickName;
      po.fColour = c;
      po.fMarkerOrPolyline = isMarkerOrPolyline;
      fPOList.push_back(po);
      ExtraPOProcessing(G4Visible(), fPOList.size() - 1);
      return false;
    }
  }

  G4bool allocated = false;
  if (fMemoryForDisplayLists) {
    fDisplayListId = glGenLists(1);
    if (glGetError() == GL_OUT_OF_MEMORY || fDisplayListId > fDisplayListLimit) {
      G4cout << "********************* WARNING! ********************\n"
                "*  Display list limit reached in OpenGL.\n"
                "*  Continuing drawing WITHOUT STORING. Scene only partially refreshable.\n"
                "*  Current limit: "
             << fDisplayListLimit << ".  Change with \"/vis/ogl/set/displayListLimit\""
             << ".\n***************************************************" << G4endl;
      fMemoryForDisplayLists = false;
    } else {
      allocated = fDisplayListId != 0;
    }
  }
  // Only a list that was allocated, and is about to be compiled, may serve later placements.
  if (pSolid != nullptr && allocated) fSolidMap[pSolid] = fDisplayListId;

  if (fMemoryForDisplayLists) {
    if (fReadyForTransients) {
      TO to(fDisplayListId, fObjectTransformation);
      if (picking) to.fPickName = fPickName;
      to.fColour = c;
      const G4VisAttributes* pVA = fpViewer->GetApplicableVisAttributes(visible.GetVisAttributes());
      to.fStartTime = pVA->GetStartTime();
      to.fEndTime = pVA->GetEndTime();
      to.fMarkerOrPolyline = isMarkerOrPolyline;
      fTOList.push_back(to);
      glPushMatrix();
      G4OpenGLTransform3D oglt(fObjectTransformation);
      glMultMatrixd(oglt.GetGLMatrix());
      SetGLColour(c, transparency_enabled);
      ExtraTOProcessing(visible, fTOList.size() - 1);
      glNewList(fDisplayListId, GL_COMPILE_AND_EXECUTE);
    } else {
      PO po(fDisplayListId, fObjectTransformation);
      if (picking) po.fPickName = fPickName;
      po.fColour = c;
      po.fMarkerOrPolyline = isMarkerOrPolyline;
      fPOList.push_back(po);
      SetGLColour(c, transparency_enabled);
      if (!ExtraPOProcessing(visible, fPOList.size() - 1)) return false;
      glNewList(fDisplayListId, GL_COMPILE);
    }
  } else {
    glDrawBuffer(GL_FRONT);
    glPushMatrix();
    G4OpenGLTransform3D oglt(fObjectTransformation);
    glMultMatrixd(oglt.GetGLMatrix());
    SetGLColour(c, transparency_enabled);
  }

  if (fProcessing2D) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1., 1., -1., 1., -1.e20, 1.e20);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    G4OpenGLTransform3D oglt(fObjectTransformation);
    glMultMatrixd(oglt.GetGLMatrix());
    glDisable(GL_LIGHTING);
  } else {
    glEnable(GL_LIGHTING);
  }
  return true;
}

void G4OpenGLStoredSceneHandler::AddPrimitivePostamble() {
  static const char* const kNoListMessage =
      "ERROR: G4OpenGLStoredSceneHandler::AddPrimitivePostamble: Failure  to allocate display "
      "List for fTopPODL - try OpenGL Immediated mode.";
  if (fProcessing2D) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  if (glGetError() == GL_OUT_OF_MEMORY) G4cerr << kNoListMessage << G4endl;
  if (fMemoryForDisplayLists) {
    glEndList();
    if (glGetError() == GL_OUT_OF_MEMORY) G4cerr << kNoListMessage << G4endl;
  }
  if (fReadyForTransients || !fMemoryForDisplayLists) glPopMatrix();
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Polyline& polyline) {
  if (AddPrimitivePreamble(polyline)) {
    G4OpenGLSceneHandler::AddPrimitive(polyline);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Polymarker& polymarker) {
  if (AddPrimitivePreamble(polymarker)) {
    G4OpenGLSceneHandler::AddPrimitive(polymarker);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Text& text) {
  if (AddPrimitivePreamble(text)) {
    G4OpenGLSceneHandler::AddPrimitive(text);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Circle& circle) {
  if (AddPrimitivePreamble(circle)) {
    G4OpenGLSceneHandler::AddPrimitive(circle);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Square& square) {
  if (AddPrimitivePreamble(square)) {
    G4OpenGLSceneHandler::AddPrimitive(square);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::AddPrimitive(const G4Polyhedron& polyhedron) {
  if (AddPrimitivePreamble(polyhedron)) {
    G4OpenGLSceneHandler::AddPrimitive(polyhedron);
    AddPrimitivePostamble();
  }
}

void G4OpenGLStoredSceneHandler::BeginPrimitives(const G4Transform3D& objectTransformation) {
  G4OpenGLSceneHandler::BeginPrimitives(objectTransformation);
  if (fReadyForTransients) glDrawBuffer(GL_FRONT);
}

void G4OpenGLStoredSceneHandler::BeginPrimitives2D(const G4Transform3D& objectTransformation) {
  G4OpenGLSceneHandler::BeginPrimitives2D(objectTransformation);
  if (fReadyForTransients) glDrawBuffer(GL_FRONT);
}

void G4OpenGLStoredSceneHandler::EndPrimitives() {
  ScaledFlush();
  glDrawBuffer(GL_BACK);
  G4OpenGLSceneHandler::EndPrimitives();
}

void G4OpenGLStoredSceneHandler::EndPrimitives2D() {
  ScaledFlush();
  glDrawBuffer(GL_BACK);
  G4OpenGLSceneHandler::EndPrimitives2D();
}

void G4OpenGLStoredSceneHandler::BeginModeling() {
  G4VSceneHandler::BeginModeling();
}

void G4OpenGLStoredSceneHandler::EndModeling() {
  static const char* const kNoTopListMessage =
      "ERROR: G4OpenGLStoredSceneHandler::EndModeling: Failure to allocate  display List for "
      "fTopPODL - try OpenGL Immediated mode.";
  fTopPODL = glGenLists(1);
  if (glGetError() == GL_OUT_OF_MEMORY) {
    G4cerr << kNoTopListMessage << G4endl;
  } else {
    const G4bool picking = fpViewer != nullptr && fpViewer->GetViewParameters().IsPicking();
    glNewList(fTopPODL, GL_COMPILE);
    for (const PO& po : fPOList) {
      glPushMatrix();
      G4OpenGLTransform3D oglt(po.fTransform);
      glMultMatrixd(oglt.GetGLMatrix());
      if (picking) glLoadName(po.fPickName);
      glCallList(po.fDisplayListId);
      glPopMatrix();
    }
    glEndList();
    if (glGetError() == GL_OUT_OF_MEMORY) G4cerr << kNoTopListMessage << G4endl;
  }
  G4VSceneHandler::EndModeling();
}

void G4OpenGLStoredSceneHandler::ClearStore() {
  G4VSceneHandler::ClearStore();
  for (const PO& po : fPOList)
    glDeleteLists(po.fDisplayListId, 1);
  if (fTopPODL != 0) glDeleteLists(fTopPODL, 1);
  fTopPODL = 0;
  fPOList.clear();
  fSolidMap.clear();
  ClearAndDestroyAtts();
  for (const TO& to : fTOList)
    glDeleteLists(to.fDisplayListId, 1);
  fTOList.clear();
  fMemoryForDisplayLists = true;
}

void G4OpenGLStoredSceneHandler::ClearTransientStore() {
  for (const TO& to : fTOList)
    glDeleteLists(to.fDisplayListId, 1);
  fTOList.clear();
  fMemoryForDisplayLists = true;
  if (fpViewer != nullptr) {
    fpViewer->SetView();
    fpViewer->ClearView();
    fpViewer->DrawView();
  }
}
