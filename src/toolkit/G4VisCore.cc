// The visualisation kernel: extents, view and modeling parameters, scenes, attribute stores,
// the pseudo scenes of the physical-volume model, the base scene handler and viewer, and the
// kept trajectories.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "G4AttDef.hh"
#include "G4BooleanSolid.hh"
#include "G4BoundingSphereScene.hh"
#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4LogicalVolume.hh"
#include "G4Orb.hh"
#include "G4Para.hh"
#include "G4PhysicalVolumeModel.hh"
#include "G4PhysicalVolumeSearchScene.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4Polyhedron.hh"
#include "G4Scene.hh"
#include "G4Sphere.hh"
#include "G4Step.hh"
#include "G4StepPoint.hh"
#include "G4TrajectoriesModel.hh"
#include "G4Trajectory.hh"
#include "G4Trap.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSceneHandler.hh"
#include "G4VViewer.hh"
#include "G4VisManager.hh"
#include "G4ios.hh"

G4VVisManager* G4VVisManager::fpConcreteInstance = nullptr;

// ---------------------------------------------------------------- extents and parameters

G4VisExtent::G4VisExtent(const G4ThreeVector& centre, G4double radius) {
  const G4double half = radius / std::sqrt(3.);
  fXmin = centre.x() - half;
  fXmax = centre.x() + half;
  fYmin = centre.y() - half;
  fYmax = centre.y() + half;
  fZmin = centre.z() - half;
  fZmax = centre.z() + half;
}

G4double G4VisExtent::GetExtentRadius() const {
  return std::sqrt((fXmax - fXmin) * (fXmax - fXmin) + (fYmax - fYmin) * (fYmax - fYmin) +
                   (fZmax - fZmin) * (fZmax - fZmin)) /
         2.;
}

std::ostream& operator<<(std::ostream& os, const G4VisExtent& e) {
  return os << "G4VisExtent (bounding box):\n  X limits: " << e.GetXmin() << ' ' << e.GetXmax()
            << "\n  Y limits: " << e.GetYmin() << ' ' << e.GetYmax()
            << "\n  Z limits: " << e.GetZmin() << ' ' << e.GetZmax();
}

G4ViewParameters::G4ViewParameters() : fVisibleDensity(0.01 * CLHEP::g / CLHEP::cm3) {
  SetViewAndLights(fViewpointDirection);
}

G4double G4ViewParameters::GetCameraDistance(G4double radius) const {
  if (fFieldHalfAngle == 0.) return radius;
  return radius / std::sin(fFieldHalfAngle) - fDolly;
}

G4double G4ViewParameters::GetNearDistance(G4double cameraDistance, G4double radius) const {
  const G4double small = 1.e-6 * radius;
  return std::max(cameraDistance - radius, small);
}

G4double G4ViewParameters::GetFarDistance(G4double cameraDistance, G4double nearDistance,
                                          G4double radius) const {
  return std::max(cameraDistance + radius, nearDistance);
}

G4double G4ViewParameters::GetFrontHalfHeight(G4double nearDistance, G4double radius) const {
  if (fFieldHalfAngle == 0.) return radius / fZoomFactor;
  return nearDistance * std::tan(fFieldHalfAngle) / fZoomFactor;
}

void G4ViewParameters::AddCutawayPlane(const G4Plane3D& plane) {
  fCutawayPlanes.push_back(plane);
}

// Fewer than 3 sides per circle make no solid; the smallest allowed number is used then.
G4int G4ViewParameters::SetNoOfSides(G4int nSides) {
  constexpr G4int kMinimumSides = 3;
  fNoOfSides = std::max(nSides, kMinimumSides);
  return fNoOfSides;
}

// The light keeps its direction relative to the camera: x' = up x z', y' = z' x x', with z'
// the viewpoint direction.
void G4ViewParameters::SetViewAndLights(const G4Vector3D& viewpointDirection) {
  fViewpointDirection = viewpointDirection;
  if (!fLightsMoveWithCamera) {
    fActualLightpointDirection = fRelativeLightpointDirection;
    return;
  }
  const G4Vector3D zprime = fViewpointDirection.unit();
  G4Vector3D xprime = fUpVector.cross(zprime);
  if (xprime.mag2() == 0.) xprime = G4Vector3D(1., 0., 0.).cross(zprime);
  xprime = xprime.unit();
  const G4Vector3D yprime = zprime.cross(xprime);
  fActualLightpointDirection = fRelativeLightpointDirection.x() * xprime +
                               fRelativeLightpointDirection.y() * yprime +
                               fRelativeLightpointDirection.z() * zprime;
}

void G4ViewParameters::SetLightpointDirection(const G4Vector3D& direction) {
  fRelativeLightpointDirection = direction;
  SetViewAndLights(fViewpointDirection);
}

void G4ViewParameters::SetLightsMoveWithCamera(G4bool moves) {
  fLightsMoveWithCamera = moves;
  SetViewAndLights(fViewpointDirection);
}

G4VModel::G4VModel(const G4Transform3D& modelTransformation, const G4ModelingParameters* pMP)
    : fType("Other"),
      fGlobalTag("Empty"),
      fGlobalDescription("Empty"),
      fTransform(modelTransformation),
      fpMP(pMP) {}

// ---------------------------------------------------------------- scenes

G4Scene::G4Scene(const G4String& name) : fName(name) {}

G4Scene::~G4Scene() {
  for (G4VModel* model : fRunDurationModels)
    delete model;
  for (G4VModel* model : fEndOfEventModels)
    delete model;
}

namespace {
G4bool AddModel(std::vector<G4VModel*>& list, G4VModel* model, G4bool warn) {
  for (const G4VModel* present : list) {
    if (present->GetGlobalDescription() == model->GetGlobalDescription()) {
      if (warn) {
        G4cout << "WARNING: G4Scene: model \"" << model->GetGlobalDescription()
               << "\" is already in the scene." << G4endl;
      }
      delete model;
      return false;
    }
  }
  list.push_back(model);
  return true;
}
}  // namespace

G4bool G4Scene::AddRunDurationModel(G4VModel* model, G4bool warn) {
  const G4bool added = AddModel(fRunDurationModels, model, warn);
  if (added) CalculateExtent();
  return added;
}

G4bool G4Scene::AddEndOfEventModel(G4VModel* model, G4bool warn) {
  return AddModel(fEndOfEventModels, model, warn);
}

void G4Scene::CalculateExtent() {
  G4double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
  G4double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  G4bool any = false;
  for (const G4VModel* model : fRunDurationModels) {
    const G4VisExtent& e = model->GetExtent();
    if (e.GetExtentRadius() <= 0.) continue;
    for (int corner = 0; corner < 8; ++corner) {
      const G4Point3D c((corner & 1) ? e.GetXmax() : e.GetXmin(),
                        (corner & 2) ? e.GetYmax() : e.GetYmin(),
                        (corner & 4) ? e.GetZmax() : e.GetZmin());
      const G4Point3D q = model->GetTransformation() * c;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], q[k]);
        hi[k] = std::max(hi[k], q[k]);
      }
    }
    any = true;
  }
  fExtent = any ? G4VisExtent(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]) : G4VisExtent();
  const G4ThreeVector centre = fExtent.GetExtentCentre();
  fStandardTargetPoint = G4Point3D(centre.x(), centre.y(), centre.z());
}

// ---------------------------------------------------------------- attributes

std::map<G4String, G4AttDef>* G4AttDefStore::GetInstance(const G4String& storeKey, G4bool& isNew) {
  static std::map<G4String, std::unique_ptr<std::map<G4String, G4AttDef>>> stores;
  auto& store = stores[storeKey];
  isNew = !store;
  if (isNew) store = std::make_unique<std::map<G4String, G4AttDef>>();
  return store.get();
}

G4AttHolder::~G4AttHolder() {
  for (const auto* values : fValues)
    delete values;
}

std::ostream& operator<<(std::ostream& os, const G4AttCheck& check) {
  if (check.fpValues == nullptr) return os;
  for (const G4AttValue& value : *check.fpValues) {
    G4String description = value.GetName();
    if (check.fpDefinitions != nullptr) {
      const auto def = check.fpDefinitions->find(value.GetName());
      if (def != check.fpDefinitions->end()) description = def->second.GetDesc();
    }
    os << description << " (" << value.GetName() << "): " << value.GetValue() << '\n';
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const G4Text& text) {
  return os << "G4Text: \"" << text.GetText() << "\" at " << text.GetPosition();
}

// ---------------------------------------------------------------- pseudo scenes

void G4PseudoScene::AddSolid(const G4Box& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Cons& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Tubs& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Trap& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Sphere& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Polycone& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Polyhedra& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Orb& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Trd& s) {
  ProcessVolume(s);
}
void G4PseudoScene::AddSolid(const G4Para& s) {
  ProcessVolume(s);
}

// The corners of each drawn solid's box, placed in the world, widen one box, whose centre and
// half-diagonal are the sphere's.
void G4BoundingSphereScene::ProcessVolume(const G4VSolid& solid) {
  const G4VisExtent e = solid.GetExtent();
  const G4Transform3D& toWorld = fpPVModel != nullptr && fpPVModel->GetFullPVPath().size() > 0
                                     ? fpPVModel->GetFullPVPath().back().GetTransform()
                                     : G4Transform3D();
  for (int corner = 0; corner < 8; ++corner) {
    const G4Point3D c((corner & 1) ? e.GetXmax() : e.GetXmin(),
                      (corner & 2) ? e.GetYmax() : e.GetYmin(),
                      (corner & 4) ? e.GetZmax() : e.GetZmin());
    const G4Point3D q = toWorld * c;
    fMin.set(std::min(fMin.x(), q.x()), std::min(fMin.y(), q.y()), std::min(fMin.z(), q.z()));
    fMax.set(std::max(fMax.x(), q.x()), std::max(fMax.y(), q.y()), std::max(fMax.z(), q.z()));
  }
  fAny = true;
}

G4ThreeVector G4BoundingSphereScene::GetCentre() const {
  return fAny ? (fMin + fMax) / 2. : G4ThreeVector();
}

G4double G4BoundingSphereScene::GetRadius() const {
  return fAny ? (fMax - fMin).mag() / 2. : -1.;
}

void G4PhysicalVolumeSearchScene::ProcessVolume(const G4VSolid&) {
  if (fpFoundPV != nullptr || fpPVModel == nullptr) return;
  G4VPhysicalVolume* current = fpPVModel->GetCurrentPV();
  if (current == nullptr || current->GetName() != fRequiredPhysicalVolumeName) return;
  if (fRequiredCopyNo >= 0 && current->GetCopyNo() != fRequiredCopyNo) return;
  fpFoundPV = current;
  fFoundDepth = fpPVModel->GetCurrentDepth();
  if (fVerbosity > 0) {
    G4cout << "G4PhysicalVolumeSearchScene: found " << current->GetName() << " copy "
           << current->GetCopyNo() << " at depth " << fFoundDepth << G4endl;
  }
  fpPVModel->Abort();
}

// ---------------------------------------------------------------- scene handler

G4VSceneHandler::G4VSceneHandler(G4VGraphicsSystem& system, G4int id, const G4String& name)
    : fSystem(system), fSceneHandlerId(id), fName(name) {}

G4VSceneHandler::~G4VSceneHandler() = default;

void G4VSceneHandler::AddViewerToList(G4VViewer* pViewer) {
  fViewerList.emplace_back(pViewer);
}

void G4VSceneHandler::PreAddSolid(const G4Transform3D& objectTransformation,
                                  const G4VisAttributes& visAttribs) {
  fObjectTransformation = objectTransformation;
  fpVisAttribs = &visAttribs;
  fProcessingSolid = true;
}

void G4VSceneHandler::PostAddSolid() {
  fpVisAttribs = nullptr;
  fProcessingSolid = false;
}

void G4VSceneHandler::AddSolid(const G4Box& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Cons& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Tubs& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Trap& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Sphere& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Polycone& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Polyhedra& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Orb& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Trd& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4Para& s) {
  RequestPrimitives(s);
}
void G4VSceneHandler::AddSolid(const G4VSolid& s) {
  RequestPrimitives(s);
}

void G4VSceneHandler::RequestPrimitives(const G4VSolid& solid) {
  BeginPrimitives(fObjectTransformation);
  const G4int nSides = fpVisAttribs != nullptr && fpVisAttribs->IsForceLineSegmentsPerCircle()
                           ? fpVisAttribs->GetForcedLineSegmentsPerCircle()
                       : fpViewer != nullptr ? fpViewer->GetViewParameters().GetNoOfSides()
                                             : 24;
  HepPolyhedron::SetNumberOfRotationSteps(nSides);
  G4Polyhedron* polyhedron = solid.GetPolyhedron();
  HepPolyhedron::ResetNumberOfRotationSteps();
  if (polyhedron != nullptr) {
    polyhedron->SetVisAttributes(fpVisAttribs);
    AddPrimitive(*polyhedron);
  } else {
    G4cerr << "ERROR: G4VSceneHandler::RequestPrimitives: polyhedron not available for \""
           << solid.GetName() << "\" (" << solid.GetEntityType() << ")." << G4endl;
  }
  EndPrimitives();
}

// Trajectories are drawn by charge: negative red, neutral green, positive blue.
void G4VSceneHandler::AddCompound(const G4VTrajectory& trajectory) {
  const G4double charge = trajectory.GetCharge();
  fTrajectoryVisAttributes.SetColour(charge < 0.   ? G4Colour(1., 0., 0.)
                                     : charge > 0. ? G4Colour(0., 0., 1.)
                                                   : G4Colour(0., 1., 0.));
  G4Polyline line;
  line.SetVisAttributes(&fTrajectoryVisAttributes);
  for (G4int i = 0; i < trajectory.GetPointEntries(); ++i) {
    const G4ThreeVector p = trajectory.GetPoint(i)->GetPosition();
    line.emplace_back(p.x(), p.y(), p.z());
  }
  if (line.size() < 2) return;
  BeginPrimitives(G4Transform3D());
  AddPrimitive(line);
  EndPrimitives();
}

void G4VSceneHandler::BeginPrimitives(const G4Transform3D& objectTransformation) {
  ++fNestingDepth;
  fObjectTransformation = objectTransformation;
}

void G4VSceneHandler::EndPrimitives() {
  if (fNestingDepth > 0) --fNestingDepth;
}

void G4VSceneHandler::BeginPrimitives2D(const G4Transform3D& objectTransformation) {
  ++fNestingDepth;
  fObjectTransformation = objectTransformation;
  fProcessing2D = true;
}

void G4VSceneHandler::EndPrimitives2D() {
  if (fNestingDepth > 0) --fNestingDepth;
  fProcessing2D = false;
}

void G4VSceneHandler::BeginModeling() {}
void G4VSceneHandler::EndModeling() {}
void G4VSceneHandler::ClearStore() {}
void G4VSceneHandler::ClearTransientStore() {}

std::unique_ptr<G4ModelingParameters> G4VSceneHandler::CreateModelingParameters() {
  auto mp = std::make_unique<G4ModelingParameters>();
  const G4ViewParameters& vp = fpViewer->GetViewParameters();
  static const G4ModelingParameters::DrawingStyle kStyles[] = {
      G4ModelingParameters::wf, G4ModelingParameters::hlr, G4ModelingParameters::hsr,
      G4ModelingParameters::hlhsr};
  mp->SetWarning(true);
  mp->SetDefaultVisAttributes(vp.GetDefaultVisAttributes());
  mp->SetDrawingStyle(kStyles[vp.GetDrawingStyle()]);
  mp->SetCulling(vp.IsCulling());
  mp->SetCullingInvisible(vp.IsCullingInvisible());
  mp->SetDensityCulling(vp.IsDensityCulling());
  mp->SetVisibleDensity(vp.GetVisibleDensity());
  mp->SetCullingCovered(vp.IsCullingCovered());
  mp->SetExplodeFactor(vp.GetExplodeFactor());
  mp->SetExplodeCentre(vp.GetExplodeCentre());
  mp->SetNoOfSides(vp.GetNoOfSides());
  mp->SetVisAttributesModifiers(vp.GetVisAttributesModifiers());
  fpSectionSolid.reset();
  fpCutawaySolid.reset();
  fCutawayParts.clear();
  fpSectionSolid.reset(CreateSectionSolid());
  fpCutawaySolid.reset(CreateCutawaySolid());
  mp->SetSectionSolid(fpSectionSolid.get());
  mp->SetCutawaySolid(fpCutawaySolid.get());
  return mp;
}

namespace {
/// The rotation that turns the z axis onto `normal`.
G4RotationMatrix RotationFromZ(const G4Vector3D& normal) {
  const G4ThreeVector z(0., 0., 1.);
  const G4ThreeVector n = G4ThreeVector(normal.x(), normal.y(), normal.z()).unit();
  G4RotationMatrix rotation;
  const G4ThreeVector axis = z.cross(n);
  if (axis.mag() > 1.e-12) {
    rotation.rotate(std::acos(std::max(-1., std::min(1., z.dot(n)))), axis);
  } else if (n.z() < 0.) {
    rotation.rotateX(CLHEP::pi);
  }
  return rotation;
}

/// Half the side of a box that holds the scene wherever the plane cuts it.
G4double SafeHalfSide(const G4Scene& scene) {
  const G4VisExtent& extent = scene.GetExtent();
  return extent.GetExtentRadius() + extent.GetExtentCentre().mag();
}
}  // namespace

// A section is the intersection with a slab of half-thickness 1e-5 R (R the scene's radius)
// through the section plane.
G4VSolid* G4VSceneHandler::CreateSectionSolid() {
  const G4ViewParameters& vp = fpViewer->GetViewParameters();
  if (!vp.IsSection() || fpScene == nullptr) return nullptr;
  const G4double radius = fpScene->GetExtent().GetExtentRadius();
  const G4double safe = SafeHalfSide(*fpScene);
  const G4Plane3D& plane = vp.GetSectionPlane();
  const G4Point3D point = plane.point();
  fCutawayParts.push_back(std::make_unique<G4Box>("_sectioner", safe, safe, 1.e-5 * radius));
  const G4Transform3D placement(RotationFromZ(plane.normal()),
                                G4ThreeVector(point.x(), point.y(), point.z()));
  return new G4DisplacedSolid("_displaced_sectioning_box", fCutawayParts.back().get(), placement);
}

// A union-mode cutaway removes what lies behind every plane (against its normal): the
// intersection of one half-space box per plane. Intersection mode is left to the viewer.
G4VSolid* G4VSceneHandler::CreateCutawaySolid() {
  const G4ViewParameters& vp = fpViewer->GetViewParameters();
  if (!vp.IsCutaway() || vp.GetCutawayMode() != G4ViewParameters::cutawayUnion ||
      fpScene == nullptr) {
    return nullptr;
  }
  const G4double safe = SafeHalfSide(*fpScene);
  G4VSolid* combined = nullptr;
  for (const G4Plane3D& plane : vp.GetCutawayPlanes()) {
    const G4Vector3D n = plane.normal().unit();
    const G4Point3D centre = plane.point() - safe * n;
    fCutawayParts.push_back(std::make_unique<G4Box>("_cutaway_box", safe, safe, safe));
    auto halfSpace = std::make_unique<G4DisplacedSolid>(
        "_displaced_cutaway_box", fCutawayParts.back().get(),
        G4Transform3D(RotationFromZ(n), G4ThreeVector(centre.x(), centre.y(), centre.z())));
    if (combined == nullptr) {
      combined = halfSpace.release();
      continue;
    }
    fCutawayParts.emplace_back(combined);
    fCutawayParts.push_back(std::move(halfSpace));
    combined =
        new G4IntersectionSolid("_cutaway_union", fCutawayParts[fCutawayParts.size() - 2].get(),
                                fCutawayParts.back().get());
  }
  return combined;
}

void G4VSceneHandler::DescribeModels(const std::vector<G4VModel*>& models,
                                     G4ModelingParameters* mp) {
  for (G4VModel* model : models) {
    if (!IsModelInPass(model)) continue;
    fpModel = model;
    model->SetModelingParameters(mp);
    model->DescribeYourselfTo(*this);
    model->SetModelingParameters(nullptr);
    ModelDescribed(model);
  }
  fpModel = nullptr;
}

void G4VSceneHandler::ProcessScene() {
  if (fpScene == nullptr || fpViewer == nullptr) return;
  std::unique_ptr<G4ModelingParameters> mp = CreateModelingParameters();
  fReadyForTransients = false;
  BeginModeling();
  DescribeModels(fpScene->GetRunDurationModelList(), mp.get());
  EndModeling();
  fReadyForTransients = true;
  DescribeModels(fpScene->GetEndOfEventModelList(), mp.get());
  fReadyForTransients = false;
  fTransientsDrawnThisRun = !fpScene->GetEndOfEventModelList().empty();
}

void G4VSceneHandler::DrawEndOfRunModels() {
  if (fpScene == nullptr || fpViewer == nullptr) return;
  std::unique_ptr<G4ModelingParameters> mp = CreateModelingParameters();
  fReadyForTransients = true;
  DescribeModels(fpScene->GetEndOfEventModelList(), mp.get());
  fReadyForTransients = false;
  fTransientsDrawnThisRun = !fpScene->GetEndOfEventModelList().empty();
}

const G4Colour& G4VSceneHandler::GetColour(const G4Visible& visible) {
  const G4VisAttributes* pVA = visible.GetVisAttributes();
  if (pVA == nullptr) pVA = fpViewer->GetViewParameters().GetDefaultVisAttributes();
  return pVA->GetColour();
}

const G4Colour& G4VSceneHandler::GetTextColour(const G4Text& text) {
  const G4VisAttributes* pVA = text.GetVisAttributes();
  if (pVA == nullptr) pVA = fpViewer->GetViewParameters().GetDefaultTextVisAttributes();
  return pVA->GetColour();
}

G4ViewParameters::DrawingStyle G4VSceneHandler::GetDrawingStyle(const G4VisAttributes* pVA) {
  G4ViewParameters::DrawingStyle style = fpViewer->GetViewParameters().GetDrawingStyle();
  if (pVA != nullptr && pVA->IsForceDrawingStyle()) {
    if (pVA->GetForcedDrawingStyle() == G4VisAttributes::wireframe) {
      style = G4ViewParameters::wireframe;
    } else if (style == G4ViewParameters::wireframe || style == G4ViewParameters::hlr) {
      style = G4ViewParameters::hsr;
    }
  }
  return style;
}

G4double G4VSceneHandler::GetLineWidth(const G4VisAttributes* pVA) {
  return pVA != nullptr ? std::max(pVA->GetLineWidth(), 1.) : 1.;
}

G4double G4VSceneHandler::GetMarkerSize(const G4VMarker& marker, MarkerSizeType& sizeType) {
  sizeType = screen;
  return marker.GetScreenSize();
}

void G4VSceneHandler::LoadAtts(const G4Visible& visible, G4AttHolder* holder) {
  const std::map<G4String, G4AttDef>* defs = visible.GetAttDefs();
  if (defs != nullptr) {
    if (std::vector<G4AttValue>* values = visible.CreateAttValues()) holder->AddAtts(values, defs);
  }
  if (const auto* pvModel = dynamic_cast<const G4PhysicalVolumeModel*>(fpModel)) {
    if (pvModel->GetCurrentLV() != nullptr) {
      holder->AddAtts(pvModel->CreateCurrentAttValues(), pvModel->GetAttDefs());
    }
  }
}

// ---------------------------------------------------------------- viewer

G4VViewer::G4VViewer(G4VSceneHandler& sceneHandler, G4int id, const G4String& name)
    : fSceneHandler(sceneHandler), fViewId(id), fName(name) {
  fShortName = fName.substr(0, fName.find(' '));
  if (G4VisManager* manager = G4VisManager::GetInstance()) {
    fVP = manager->GetDefaultViewParameters();
  }
  fDefaultVP = fVP;
}

G4VViewer::~G4VViewer() = default;

void G4VViewer::ResetView() {
  SetViewParameters(fDefaultVP);
}

G4bool G4VViewer::ProcessView() {
  if (!fNeedKernelVisit) return false;
  fNeedKernelVisit = false;
  fSceneHandler.ClearStore();
  fSceneHandler.ProcessScene();
  return true;
}

// What the scene handler stores depends on the style, culling, section, cutaway, explosion,
// sides per circle, picking, modifiers and hidden markers; a change of any of them means a new
// traversal. The camera alone does not.
void G4VViewer::SetViewParameters(const G4ViewParameters& vp) {
  const G4ViewParameters& old = fVP;
  const G4bool changed =
      vp.GetDrawingStyle() != old.GetDrawingStyle() || vp.IsCulling() != old.IsCulling() ||
      vp.IsCullingInvisible() != old.IsCullingInvisible() ||
      vp.IsDensityCulling() != old.IsDensityCulling() ||
      vp.GetVisibleDensity() != old.GetVisibleDensity() ||
      vp.IsCullingCovered() != old.IsCullingCovered() || vp.IsSection() != old.IsSection() ||
      (vp.IsSection() && !(vp.GetSectionPlane() == old.GetSectionPlane())) ||
      vp.GetCutawayMode() != old.GetCutawayMode() ||
      vp.GetCutawayPlanes() != old.GetCutawayPlanes() ||
      vp.GetExplodeFactor() != old.GetExplodeFactor() ||
      !(vp.GetExplodeCentre() == old.GetExplodeCentre()) ||
      vp.GetNoOfSides() != old.GetNoOfSides() || vp.IsPicking() != old.IsPicking() ||
      vp.IsMarkerNotHidden() != old.IsMarkerNotHidden() ||
      vp.GetVisAttributesModifiers().size() != old.GetVisAttributesModifiers().size();
  if (changed) fNeedKernelVisit = true;
  fVP = vp;
}

const G4VisAttributes* G4VViewer::GetApplicableVisAttributes(const G4VisAttributes* pVA) const {
  return pVA != nullptr ? pVA : fVP.GetDefaultVisAttributes();
}

// ---------------------------------------------------------------- trajectories

G4KeptTrajectory::G4KeptTrajectory(const G4VTrajectory& source)
    : fTrackID(source.GetTrackID()),
      fParentID(source.GetParentID()),
      fPDGEncoding(source.GetPDGEncoding()),
      fCharge(source.GetCharge()),
      fParticleName(source.GetParticleName()),
      fInitialMomentum(source.GetInitialMomentum()) {
  fPoints.reserve(source.GetPointEntries());
  for (G4int i = 0; i < source.GetPointEntries(); ++i) {
    fPoints.push_back(std::make_unique<G4TrajectoryPoint>(source.GetPoint(i)->GetPosition()));
  }
}

void G4KeptTrajectory::AppendStep(const G4Step* aStep) {
  fPoints.push_back(std::make_unique<G4TrajectoryPoint>(aStep->GetPostStepPoint()->GetPosition()));
}

void G4KeptTrajectory::MergeTrajectory(G4VTrajectory* secondTrajectory) {
  if (secondTrajectory == nullptr) return;
  for (G4int i = 1; i < secondTrajectory->GetPointEntries(); ++i) {
    fPoints.push_back(
        std::make_unique<G4TrajectoryPoint>(secondTrajectory->GetPoint(i)->GetPosition()));
  }
}

G4TrajectoriesModel::G4TrajectoriesModel() {
  fType = "G4TrajectoriesModel";
  fGlobalTag = "G4TrajectoriesModel for any trajectory";
  fGlobalDescription = fGlobalTag;
}

void G4TrajectoriesModel::DescribeYourselfTo(G4VGraphicsScene& scene) {
  G4VisManager* manager = G4VisManager::GetInstance();
  if (manager == nullptr) return;
  for (const auto& event : manager->GetKeptTrajectories()) {
    for (const auto& trajectory : event) {
      fpCurrentTrajectory = trajectory.get();
      scene.AddCompound(*trajectory);
    }
  }
  fpCurrentTrajectory = nullptr;
}
