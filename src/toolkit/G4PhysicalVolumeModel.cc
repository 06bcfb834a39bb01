// The physical-volume model: traversal with replicas and parameterisations, culling, explosion,
// sections, cutaways and clipping, validation, and the attributes of the volume described.

#include "G4PhysicalVolumeModel.hh"

#include <iomanip>
#include <memory>
#include <sstream>

#include "G4BooleanSolid.hh"
#include "G4BoundingSphereScene.hh"
#include "G4Exception.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4ModelingParameters.hh"
#include "G4PhysicalVolumeSearchScene.hh"
#include "G4Polyhedron.hh"
#include "G4Region.hh"
#include "G4Scale3D.hh"
#include "G4TransportationManager.hh"
#include "G4Tubs.hh"
#include "G4UnitsTable.hh"
#include "G4VGraphicsScene.hh"
#include "G4VPVParameterisation.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VisAttributes.hh"
#include "G4ios.hh"

namespace {

constexpr const char* kTraversal = "G4PhysicalVolumeModel::DescribeYourselfTo";

/// Whether the modifier's path of (name, copy number) pairs names the open volumes.
G4bool ModifierMatches(const G4ModelingParameters::VisAttributesModifier& modifier,
                       const std::vector<G4PhysicalVolumeModel::G4PhysicalVolumeNodeID>& path) {
  const auto& wanted = modifier.GetPVNameCopyNoPath();
  if (wanted.size() != path.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const G4VPhysicalVolume* volume = path[i].GetPhysicalVolume();
    if (wanted[i].GetName() != volume->GetName() || wanted[i].GetCopyNo() != volume->GetCopyNo())
      return false;
  }
  return true;
}

/// Moves one attribute, named by the modifier's signifier, onto `target`.
void ApplyModifier(const G4ModelingParameters::VisAttributesModifier& modifier,
                   G4VisAttributes& target) {
  const G4VisAttributes& source = modifier.GetVisAttributes();
  switch (modifier.GetVisAttributesSignifier()) {
    case G4ModelingParameters::VASVisibility:
      target.SetVisibility(source.IsVisible());
      break;
    case G4ModelingParameters::VASDaughtersInvisible:
      target.SetDaughtersInvisible(source.IsDaughtersInvisible());
      break;
    case G4ModelingParameters::VASColour:
      target.SetColour(source.GetColour());
      break;
    case G4ModelingParameters::VASLineStyle:
      target.SetLineStyle(source.GetLineStyle());
      break;
    case G4ModelingParameters::VASLineWidth:
      target.SetLineWidth(source.GetLineWidth());
      break;
    case G4ModelingParameters::VASForceWireframe:
      if (source.GetForcedDrawingStyle() == G4VisAttributes::wireframe)
        target.SetForceWireframe(source.IsForceDrawingStyle());
      break;
    case G4ModelingParameters::VASForceSolid:
      if (source.GetForcedDrawingStyle() == G4VisAttributes::solid)
        target.SetForceSolid(source.IsForceDrawingStyle());
      break;
    case G4ModelingParameters::VASForceAuxEdgeVisible:
      target.SetForceAuxEdgeVisible(source.IsForceAuxEdgeVisible());
      break;
    case G4ModelingParameters::VASForceLineSegmentsPerCircle:
      target.SetForceLineSegmentsPerCircle(source.GetForcedLineSegmentsPerCircle());
      break;
  }
}

/// The box of `solid`, placed by `toWorld`, in the frame of the clipper's constituent.
G4VisExtent ExtentInClipperFrame(const G4VSolid& solid, const G4Transform3D& toWorld,
                                 const G4DisplacedSolid& clipper) {
  const G4AffineTransform localToWorld(toWorld.getRotation().inverse(), toWorld.getTranslation());
  G4AffineTransform localToClipper;
  localToClipper.Product(localToWorld, clipper.GetTransform());
  const G4DisplacedSolid placed("temporary_to_clip", const_cast<G4VSolid*>(&solid), localToClipper);
  return placed.GetExtent();
}

}  // namespace

G4bool G4PhysicalVolumeModel::G4PhysicalVolumeNodeID::operator<(
    const G4PhysicalVolumeNodeID& right) const {
  if (fpPV != right.fpPV) return fpPV < right.fpPV;
  if (fCopyNo != right.fCopyNo) return fCopyNo < right.fCopyNo;
  return fNonCulledDepth < right.fNonCulledDepth;
}

G4PhysicalVolumeModel::G4PhysicalVolumeModel(G4VPhysicalVolume* pVPV, G4int requestedDepth,
                                             const G4Transform3D& modelTransformation,
                                             const G4ModelingParameters* pMP, G4bool useFullExtent)
    : G4VModel(modelTransformation, pMP),
      fpTopPV(pVPV),
      fTopPVCopyNo(0),
      fRequestedDepth(requestedDepth),
      fUseFullExtent(useFullExtent),
      fCurrentDepth(0),
      fpCurrentPV(nullptr),
      fpCurrentLV(nullptr),
      fpCurrentMaterial(nullptr),
      fpCurrentTransform(nullptr),
      fAbort(false),
      fCurtailDescent(false),
      fpClippingSolid(nullptr),
      fClippingMode(subtraction),
      fInitialTransform(modelTransformation) {
  fType = "G4PhysicalVolumeModel";
  if (fpTopPV == nullptr) {
    fTopPVName = "NULL";
    fGlobalTag = "Empty";
    fGlobalDescription = "G4PhysicalVolumeModel " + fGlobalTag;
    return;
  }
  fTopPVName = fpTopPV->GetName();
  fTopPVCopyNo = fpTopPV->GetCopyNo();
  std::ostringstream tag;
  tag << fTopPVName << '.' << fTopPVCopyNo;
  fGlobalTag = tag.str();
  fGlobalDescription = "G4PhysicalVolumeModel " + fGlobalTag;
  fpCurrentPV = fpTopPV;
  fpCurrentLV = fpTopPV->GetLogicalVolume();
  if (fpCurrentLV != nullptr) fpCurrentMaterial = fpCurrentLV->GetMaterial();
  fpCurrentTransform = &fInitialTransform;
  CalculateExtent();
}

G4PhysicalVolumeModel::~G4PhysicalVolumeModel() {
  delete fpClippingSolid;
}

void G4PhysicalVolumeModel::SetClippingSolid(G4VSolid* pClippingSolid) {
  delete fpClippingSolid;
  fpClippingSolid = pClippingSolid;
}

void G4PhysicalVolumeModel::CalculateExtent() {
  const G4VSolid* topSolid = fpTopPV->GetLogicalVolume()->GetSolid();
  if (fUseFullExtent) {
    fExtent = topSolid->GetExtent();
    return;
  }
  G4BoundingSphereScene bsScene(this);
  const G4int savedDepth = fRequestedDepth;
  fRequestedDepth = UNLIMITED;
  const G4ModelingParameters* savedMP = fpMP;
  G4ModelingParameters mParams;
  mParams.SetDefaultVisAttributes(nullptr);
  mParams.SetDrawingStyle(G4ModelingParameters::wf);
  mParams.SetCulling(true);
  mParams.SetCullingInvisible(true);
  mParams.SetDensityCulling(false);
  mParams.SetVisibleDensity(0.);
  mParams.SetCullingCovered(true);
  mParams.SetNoOfSides(24);
  fpMP = &mParams;
  DescribeYourselfTo(bsScene);
  const G4double radius = bsScene.GetRadius();
  if (radius < 0.) {
    fExtent = topSolid->GetExtent();
  } else {
    const G4Point3D centre = fTransform.inverse() * G4Point3D(bsScene.GetCentre());
    fExtent = G4VisExtent(G4ThreeVector(centre.x(), centre.y(), centre.z()), radius);
  }
  fpMP = savedMP;
  fRequestedDepth = savedDepth;
}

void G4PhysicalVolumeModel::DescribeYourselfTo(G4VGraphicsScene& sceneHandler) {
  if (fpTopPV == nullptr) {
    G4Exception(kTraversal, "modeling0012", FatalException, "No model.");
    return;
  }
  if (fpMP == nullptr) {
    G4Exception(kTraversal, "modeling0003", FatalException, "No modeling parameters.");
    return;
  }
  fCurrentDepth = 0;
  VisitGeometryAndGetVisReps(fpTopPV, fRequestedDepth, fTransform, sceneHandler);
  fCurrentDepth = 0;
  fpCurrentPV = nullptr;
  fpCurrentLV = nullptr;
  fpCurrentMaterial = nullptr;
  if (fFullPVPath.size() != fBaseFullPVPath.size()) {
    G4Exception(kTraversal, "modeling0013", FatalException,
                "Path at start of modeling not equal to base path.  Something badly\n"
                "wrong.  Please contact visualisation coordinator.");
  }
  fDrawnPVPath.clear();
  fAbort = false;
  fCurtailDescent = false;
}

G4String G4PhysicalVolumeModel::GetCurrentTag() const {
  if (fpCurrentPV == nullptr) return "WARNING: NO CURRENT VOLUME - global tag is " + fGlobalTag;
  std::ostringstream tag;
  tag << fpCurrentPV->GetName() << '.' << fpCurrentPV->GetCopyNo();
  return tag.str();
}

G4String G4PhysicalVolumeModel::GetCurrentDescription() const {
  return "G4PhysicalVolumeModel " + GetCurrentTag();
}

void G4PhysicalVolumeModel::VisitGeometryAndGetVisReps(G4VPhysicalVolume* pVPV,
                                                       G4int requestedDepth,
                                                       const G4Transform3D& theAT,
                                                       G4VGraphicsScene& sceneHandler) {
  G4LogicalVolume* pLV = pVPV->GetLogicalVolume();
  if (!pVPV->IsReplicated()) {
    DescribeAndDescend(pVPV, requestedDepth, pLV, pLV->GetSolid(), pLV->GetMaterial(), theAT,
                       sceneHandler);
    return;
  }

  EAxis axis;
  G4int nReplicas;
  G4double width, offset;
  G4bool consuming;
  pVPV->GetReplicationData(axis, nReplicas, width, offset, consuming);
  if (fCurrentDepth == 0) nReplicas = 1;  // a replicated top volume shows copy 0 alone

  if (G4VPVParameterisation* pP = pVPV->GetParameterisation()) {
    for (G4int n = 0; n < nReplicas; ++n) {
      G4VSolid* pSol = pP->ComputeSolid(n, pVPV);
      pP->ComputeTransformation(n, pVPV);
      pSol->ComputeDimensions(pP, n, pVPV);
      pVPV->SetCopyNo(n);
      const G4PhysicalVolumeModelTouchable parentTouchable(fFullPVPath);
      G4Material* pMaterial = pP->ComputeMaterial(n, pVPV, &parentTouchable);
      DescribeAndDescend(pVPV, requestedDepth, pLV, pSol, pMaterial, theAT, sceneHandler);
    }
    return;
  }

  // A plain replica: each copy is placed by hand, then the volume gets its placement back.
  G4VSolid* pSol = pLV->GetSolid();
  G4Material* pMaterial = pLV->GetMaterial();
  const G4ThreeVector originalTranslation = pVPV->GetTranslation();
  G4RotationMatrix* pOriginalRotation = pVPV->GetRotation();
  G4Tubs* tubs = nullptr;
  G4double originalRMin = 0., originalRMax = 0.;
  if (axis == kRho && pSol->GetEntityType() == "G4Tubs") {
    tubs = static_cast<G4Tubs*>(pSol);
    originalRMin = tubs->GetInnerRadius();
    originalRMax = tubs->GetOuterRadius();
  }
  G4bool visualisable = true;
  for (G4int n = 0; n < nReplicas; ++n) {
    G4ThreeVector translation;
    G4RotationMatrix rotation;
    G4RotationMatrix* pRotation = nullptr;
    const G4double centred = n * width - (nReplicas - 1) * width * 0.5;
    switch (axis) {
      case kYAxis:
        translation = G4ThreeVector(0., centred, 0.);
        break;
      case kZAxis:
        translation = G4ThreeVector(0., 0., centred);
        break;
      case kRho:
        if (tubs != nullptr) {
          tubs->SetInnerRadius(width * n + offset);
          tubs->SetOuterRadius(width * (n + 1) + offset);
        } else {
          if (fpMP->IsWarning()) {
            G4cout << "G4PhysicalVolumeModel::VisitGeometryAndGetVisReps: WARNING:\n"
                      "  built-in replicated volumes replicated in radius for "
                   << pSol->GetEntityType() << "-type\n  solids (your solid \"" << pSol->GetName()
                   << "\") are not visualisable." << G4endl;
          }
          visualisable = false;
        }
        break;
      case kPhi:
        rotation.rotateZ(-(offset + (n + 0.5) * width));
        pRotation = &rotation;
        break;
      default:
        translation = G4ThreeVector(centred, 0., 0.);
        break;
    }
    pVPV->SetTranslation(translation);
    pVPV->SetRotation(pRotation);
    pVPV->SetCopyNo(n);
    if (visualisable) {
      DescribeAndDescend(pVPV, requestedDepth, pLV, pSol, pMaterial, theAT, sceneHandler);
    }
  }
  pVPV->SetTranslation(originalTranslation);
  pVPV->SetRotation(pOriginalRotation);
  if (tubs != nullptr) {
    tubs->SetInnerRadius(originalRMin);
    tubs->SetOuterRadius(originalRMax);
  }
}

void G4PhysicalVolumeModel::DescribeAndDescend(G4VPhysicalVolume* pVPV, G4int requestedDepth,
                                               G4LogicalVolume* pLV, G4VSolid* pSol,
                                               G4Material* pMaterial, const G4Transform3D& theAT,
                                               G4VGraphicsScene& sceneHandler) {
  fpCurrentPV = pVPV;
  fpCurrentLV = pLV;
  fpCurrentMaterial = pMaterial;

  // The top volume's own placement is not applied: the model transformation places it.
  const G4Transform3D theLT(pVPV->GetObjectRotationValue(), pVPV->GetTranslation());
  G4Transform3D theNewAT = fCurrentDepth != 0 ? theAT * theLT : theAT;
  fpCurrentTransform = &theNewAT;

  const G4VisAttributes* pVisAttribs = pLV->GetVisAttributes();
  if (pVisAttribs == nullptr) pVisAttribs = fpMP->GetDefaultVisAttributes();
  std::unique_ptr<G4VisAttributes> createdVisAtts;
  if (pVisAttribs == nullptr) {
    createdVisAtts = std::make_unique<G4VisAttributes>();
    pVisAttribs = createdVisAtts.get();
  }

  G4bool thisToBeDrawn = true;
  const G4int copyNo = fpCurrentPV->GetCopyNo();
  fFullPVPath.emplace_back(fpCurrentPV, copyNo, fCurrentDepth, theNewAT, thisToBeDrawn);

  std::unique_ptr<G4VisAttributes> copyForVAM;
  for (const auto& modifier : fpMP->GetVisAttributesModifiers()) {
    if (!ModifierMatches(modifier, fFullPVPath)) continue;
    if (!copyForVAM) {
      copyForVAM = std::make_unique<G4VisAttributes>(*pVisAttribs);
      pVisAttribs = copyForVAM.get();
    }
    ApplyModifier(modifier, *copyForVAM);
  }

  const G4bool culling = fpMP->IsCulling();
  const G4bool cullingInvisible = fpMP->IsCullingInvisible();
  const G4bool markedVisible = pVisAttribs->IsVisible();
  const G4bool cullingLowDensity = fpMP->IsDensityCulling();
  const G4double density = pMaterial != nullptr ? pMaterial->GetDensity() : 0.;
  const G4double densityCut = fpMP->GetVisibleDensity();
  if (culling) {
    if (cullingInvisible && !markedVisible) thisToBeDrawn = false;
    if (cullingLowDensity && density < densityCut) thisToBeDrawn = false;
  }
  if (fAbort) thisToBeDrawn = false;

  const G4bool thisToBeBypassed = IsBypassedByClipping(*pSol);
  thisToBeDrawn = thisToBeDrawn && !thisToBeBypassed;
  fFullPVPath.back().SetDrawn(thisToBeDrawn);

  // Only the first drawn volume of a path is exploded; its daughters move with it.
  G4Transform3D drawnAT = theNewAT;
  if (thisToBeDrawn) {
    fDrawnPVPath.emplace_back(fpCurrentPV, copyNo, fCurrentDepth, theNewAT, true);
    if (fpMP->IsExplode() && fDrawnPVPath.size() == 1) {
      const G4Translate3D centring(fpMP->GetExplodeCentre().x(), fpMP->GetExplodeCentre().y(),
                                   fpMP->GetExplodeCentre().z());
      G4Scale3D oldScale;
      G4Rotate3D oldRotation;
      G4Translate3D oldTranslation;
      (centring.inverse() * theNewAT).getDecomposition(oldScale, oldRotation, oldTranslation);
      const G4double f = fpMP->GetExplodeFactor();
      const G4Translate3D newTranslation(f * oldTranslation.dx(), f * oldTranslation.dy(),
                                         f * oldTranslation.dz());
      drawnAT = centring * newTranslation * oldRotation * oldScale;
    }
    DescribeSolid(drawnAT, pSol, pVisAttribs, sceneHandler);
  }

  const G4int nDaughters = G4int(pLV->GetNoDaughters());
  G4bool daughtersToBeDrawn = !thisToBeBypassed;
  if (nDaughters == 0 || requestedDepth == 0 || fAbort || fCurtailDescent) {
    daughtersToBeDrawn = false;
  } else if (culling) {
    const G4bool daughtersInvisible = pVisAttribs->IsDaughtersInvisible();
    G4bool surfaceDrawing = fpMP->GetDrawingStyle() == G4ModelingParameters::hsr ||
                            fpMP->GetDrawingStyle() == G4ModelingParameters::hlhsr;
    if (pVisAttribs->IsForceDrawingStyle()) {
      surfaceDrawing = pVisAttribs->GetForcedDrawingStyle() == G4VisAttributes::solid;
    }
    const G4bool opaque = pVisAttribs->GetColour().GetAlpha() >= 1.;
    if (cullingInvisible && daughtersInvisible) daughtersToBeDrawn = false;
    if (fpMP->IsCullingCovered() && surfaceDrawing && thisToBeDrawn && opaque)
      daughtersToBeDrawn = false;
  }
  copyForVAM.reset();
  createdVisAtts.reset();

  if (daughtersToBeDrawn) {
    for (G4int i = 0; i < nDaughters; ++i) {
      ++fCurrentDepth;
      VisitGeometryAndGetVisReps(pLV->GetDaughter(i), requestedDepth - 1, drawnAT, sceneHandler);
      --fCurrentDepth;
    }
  }

  fCurtailDescent = false;
  fFullPVPath.pop_back();
  if (thisToBeDrawn) fDrawnPVPath.pop_back();
}

G4bool G4PhysicalVolumeModel::IsBypassedByClipping(const G4VSolid& solid) const {
  G4VSolid* section = fpMP->GetSectionSolid();
  G4VSolid* cutaway = fpMP->GetCutawaySolid();
  if (fpClippingSolid != nullptr) {
    if (fClippingMode == subtraction) {
      cutaway = fpClippingSolid;
    } else {
      section = fpClippingSolid;
    }
  }
  G4bool bypassed = false;
  if (const auto* clipper = dynamic_cast<const G4DisplacedSolid*>(section)) {
    const G4VisExtent a = clipper->GetConstituentMovedSolid()->GetExtent();
    const G4VisExtent b = ExtentInClipperFrame(solid, *fpCurrentTransform, *clipper);
    bypassed = b.GetXmin() > a.GetXmax() || b.GetXmax() < a.GetXmin() ||
               b.GetYmin() > a.GetYmax() || b.GetYmax() < a.GetYmin() ||
               b.GetZmin() > a.GetZmax() || b.GetZmax() < a.GetZmin();
  }
  if (const auto* clipper = dynamic_cast<const G4DisplacedSolid*>(cutaway)) {
    const G4VisExtent a = clipper->GetConstituentMovedSolid()->GetExtent();
    const G4VisExtent b = ExtentInClipperFrame(solid, *fpCurrentTransform, *clipper);
    bypassed = b.GetXmax() < a.GetXmax() && b.GetXmin() > a.GetXmin() &&
               b.GetYmax() < a.GetYmax() && b.GetYmin() > a.GetYmin() &&
               b.GetZmax() < a.GetZmax() && b.GetZmin() > a.GetZmin();
  }
  return bypassed;
}

void G4PhysicalVolumeModel::DescribeSolid(const G4Transform3D& theAT, G4VSolid* pSol,
                                          const G4VisAttributes* pVisAttribs,
                                          G4VGraphicsScene& sceneHandler) {
  sceneHandler.PreAddSolid(theAT, *pVisAttribs);
  G4VSolid* pSectionSolid = fpMP->GetSectionSolid();
  G4VSolid* pCutawaySolid = fpMP->GetCutawaySolid();
  if (fpClippingSolid == nullptr && pSectionSolid == nullptr && pCutawaySolid == nullptr) {
    pSol->DescribeYourselfTo(sceneHandler);
    sceneHandler.PostAddSolid();
    return;
  }

  HepPolyhedron::SetNumberOfRotationSteps(pVisAttribs->IsForceLineSegmentsPerCircle()
                                              ? pVisAttribs->GetForcedLineSegmentsPerCircle()
                                              : fpMP->GetNoOfSides());
  const G4Polyhedron* pOriginal = pSol->GetPolyhedron();
  if (pOriginal == nullptr) {
    if (fpMP->IsWarning()) {
      G4cout << "WARNING: G4PhysicalVolumeModel::DescribeSolid: solid\n  \"" << pSol->GetName()
             << "\" has no polyhedron.  Cannot by clipped." << G4endl;
    }
    pSol->DescribeYourselfTo(sceneHandler);
    sceneHandler.PostAddSolid();
    return;
  }

  // The clipping, section and cutaway solids are given in world coordinates: the inverse of
  // the copy's transformation places them in the frame of its solid. Each later one replaces
  // the earlier, so a cutaway overrides a section.
  G4Polyhedron resultant(*pOriginal);
  G4VisAttributes resultantVisAttribs(*pVisAttribs);
  const G4Transform3D toSolidFrame = theAT.inverse();
  std::unique_ptr<G4VSolid> resultantSolid;
  if (fpClippingSolid != nullptr) {
    if (fClippingMode == intersection) {
      resultantSolid = std::make_unique<G4IntersectionSolid>("resultant_solid", pSol,
                                                             fpClippingSolid, toSolidFrame);
    } else {
      resultantSolid = std::make_unique<G4SubtractionSolid>("resultant_solid", pSol,
                                                            fpClippingSolid, toSolidFrame);
    }
  }
  if (pSectionSolid != nullptr) {
    resultantSolid =
        std::make_unique<G4IntersectionSolid>("sectioned_solid", pSol, pSectionSolid, toSolidFrame);
  }
  if (pCutawaySolid != nullptr) {
    resultantSolid =
        std::make_unique<G4SubtractionSolid>("cutaway_solid", pSol, pCutawaySolid, toSolidFrame);
  }
  if (const G4Polyhedron* combined = resultantSolid->GetPolyhedron()) {
    resultant = *combined;
  } else {
    if (fpMP->IsWarning()) {
      G4cout << "WARNING: G4PhysicalVolumeModel::DescribeSolid: resultant polyhedron for\n"
                "  solid \""
             << pSol->GetName()
             << "\" not defined due to error during Boolean processing.\n"
                "  Original will be drawn in red."
             << G4endl;
    }
    resultantVisAttribs.SetColour(G4Colour(1., 0., 0., 1.));
  }
  resultantSolid.reset();
  resultant.SetVisAttributes(resultantVisAttribs);
  sceneHandler.BeginPrimitives(theAT);
  sceneHandler.AddPrimitive(resultant);
  sceneHandler.EndPrimitives();
  sceneHandler.PostAddSolid();
}

G4bool G4PhysicalVolumeModel::Validate(G4bool warn) {
  G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
  const std::size_t nWorlds = transport->GetNoWorlds();
  G4bool found = false;
  auto world = transport->GetWorldsIterator();
  for (std::size_t i = 0; i < nWorlds; ++i, ++world) {
    G4PhysicalVolumeModel searchModel(*world, UNLIMITED, G4Transform3D(), nullptr, false);
    G4PhysicalVolumeSearchScene searchScene(&searchModel, fTopPVName, fTopPVCopyNo, 0);
    G4ModelingParameters mp;
    mp.SetDefaultVisAttributes(fpMP != nullptr ? fpMP->GetDefaultVisAttributes() : nullptr);
    searchModel.SetModelingParameters(&mp);
    searchModel.DescribeYourselfTo(searchScene);
    G4VPhysicalVolume* foundVolume = searchScene.GetFoundVolume();
    if (foundVolume == nullptr) continue;
    if (foundVolume != fpTopPV && warn) {
      G4cout << "G4PhysicalVolumeModel::Validate(): A volume of the same name and\n  copy number"
                " (\""
             << fTopPVName << "\", copy " << fTopPVCopyNo
             << ") still exists and is being used.\n  But it is not the same volume you "
                "originally specified\n  in /vis/scene/add/."
             << G4endl;
    }
    fpTopPV = foundVolume;
    CalculateExtent();
    found = true;
  }
  if (found) return true;
  if (warn) {
    G4cout << "G4PhysicalVolumeModel::Validate(): No volume of name and\n  copy number (\""
           << fTopPVName << "\", copy " << fTopPVCopyNo << ") exists." << G4endl;
  }
  return false;
}

namespace {
/// The node of a touchable depth, counted from the end of the path; null when out of range.
template <typename Path>
const G4PhysicalVolumeModel::G4PhysicalVolumeNodeID* NodeAt(const Path& path, G4int depth,
                                                            const char* origin, const char* code) {
  const std::size_t index = path.size() - std::size_t(depth) - 1;
  if (index >= path.size()) {
    G4Exception(origin, code, FatalErrorInArgument,
                "Index out of range. Asking for non-existent depth");
    return nullptr;
  }
  return &path[index];
}
}  // namespace

const G4ThreeVector& G4PhysicalVolumeModel::G4PhysicalVolumeModelTouchable::GetTranslation(
    G4int depth) const {
  static G4ThreeVector translation;
  const auto* node =
      NodeAt(fFullPVPath, depth, "G4PhysicalVolumeModelTouchable::GetTranslation", "modeling0005");
  if (node != nullptr) translation = node->GetTransform().getTranslation();
  return translation;
}

const G4RotationMatrix* G4PhysicalVolumeModel::G4PhysicalVolumeModelTouchable::GetRotation(
    G4int depth) const {
  static G4RotationMatrix rotation;
  const auto* node =
      NodeAt(fFullPVPath, depth, "G4PhysicalVolumeModelTouchable::GetRotation", "modeling0006");
  if (node != nullptr) rotation = node->GetTransform().getRotation();
  return &rotation;
}

G4VPhysicalVolume* G4PhysicalVolumeModel::G4PhysicalVolumeModelTouchable::GetVolume(
    G4int depth) const {
  const auto* node =
      NodeAt(fFullPVPath, depth, "G4PhysicalVolumeModelTouchable::GetVolume", "modeling0007");
  return node != nullptr ? node->GetPhysicalVolume() : nullptr;
}

G4VSolid* G4PhysicalVolumeModel::G4PhysicalVolumeModelTouchable::GetSolid(G4int depth) const {
  const auto* node =
      NodeAt(fFullPVPath, depth, "G4PhysicalVolumeModelTouchable::GetSolid", "modeling0008");
  return node != nullptr ? node->GetPhysicalVolume()->GetLogicalVolume()->GetSolid() : nullptr;
}

G4int G4PhysicalVolumeModel::G4PhysicalVolumeModelTouchable::GetReplicaNumber(G4int depth) const {
  const auto* node = NodeAt(fFullPVPath, depth, "G4PhysicalVolumeModelTouchable::GetReplicaNumber",
                            "modeling0009");
  return node != nullptr ? node->GetCopyNo() : 0;
}

const std::map<G4String, G4AttDef>* G4PhysicalVolumeModel::GetAttDefs() const {
  struct Definition {
    const char* name;
    const char* description;
    const char* extra;
    const char* valueType;
  };
  static const Definition kDefinitions[] = {
      {"PVPath", "Physical Volume Path", "", "G4String"},
      {"LVol", "Logical Volume", "", "G4String"},
      {"Solid", "Solid Name", "", "G4String"},
      {"EType", "Entity Type", "", "G4String"},
      {"DmpSol", "Dump of Solid properties", "", "G4String"},
      {"Trans", "Transformation of volume", "", "G4String"},
      {"Material", "Material Name", "", "G4String"},
      {"Density", "Material Density", "G4BestUnit", "G4double"},
      {"State", "Material State (enum undefined,solid,liquid,gas)", "", "G4String"},
      {"Radlen", "Material Radiation Length", "G4BestUnit", "G4double"},
      {"Region", "Cuts Region", "", "G4String"},
      {"RootRegion", "Root Region (0/1 = false/true)", "", "G4bool"},
  };
  G4bool isNew;
  std::map<G4String, G4AttDef>* store = G4AttDefStore::GetInstance("G4PhysicalVolumeModel", isNew);
  if (isNew) {
    for (const Definition& d : kDefinitions) {
      (*store)[d.name] = G4AttDef(d.name, d.description, "Physics", d.extra, d.valueType);
    }
  }
  return store;
}

std::vector<G4AttValue>* G4PhysicalVolumeModel::CreateCurrentAttValues() const {
  auto* values = new std::vector<G4AttValue>;
  std::ostringstream path;
  for (std::size_t i = 0; i < fFullPVPath.size(); ++i) {
    if (i > 0) path << '/';
    path << fFullPVPath[i].GetPhysicalVolume()->GetName() << ':' << fFullPVPath[i].GetCopyNo();
  }
  if (fpCurrentLV == nullptr) {
    G4Exception("G4PhysicalVolumeModel::CreateCurrentAttValues", "modeling0004", JustWarning,
                "Current logical volume not defined.");
    return values;
  }
  const G4VSolid* solid = fpCurrentLV->GetSolid();
  std::ostringstream dump, transform, density, state, radlen;
  dump << '\n' << *solid;
  transform << '\n' << *fpCurrentTransform;
  const G4Material* material = fpCurrentMaterial;
  density << G4BestUnit(material != nullptr ? material->GetDensity() : 0., "Volumic Mass");
  state << (material != nullptr ? G4int(material->GetState()) : 0);
  radlen << G4BestUnit(material != nullptr ? material->GetRadlen() : 0., "Length");
  const G4Region* region = fpCurrentLV->GetRegion();
  const std::pair<const char*, G4String> entries[] = {
      {"PVPath", path.str()},
      {"LVol", fpCurrentLV->GetName()},
      {"Solid", solid->GetName()},
      {"EType", solid->GetEntityType()},
      {"DmpSol", dump.str()},
      {"Trans", transform.str()},
      {"Material", material != nullptr ? material->GetName() : G4String("No material")},
      {"Density", density.str()},
      {"State", state.str()},
      {"Radlen", radlen.str()},
      {"Region", region != nullptr ? region->GetName() : G4String("No region")},
      {"RootRegion", fpCurrentLV->IsRootRegion() ? "1" : "0"},
  };
  for (const auto& entry : entries)
    values->emplace_back(entry.first, entry.second, "");
  return values;
}

std::ostream& operator<<(std::ostream& os, const G4Transform3D transformation) {
  constexpr int kWidth = 10;
  const auto row = [&os](double a, double b, double c) {
    os << std::setw(kWidth) << a << std::setw(kWidth) << b << std::setw(kWidth) << c;
  };
  const G4Transform3D& t = transformation;
  row(t.xx(), t.xy(), t.xz());
  os << std::setw(kWidth) << t.dx() << '\n';
  row(t.yx(), t.yy(), t.yz());
  os << std::setw(kWidth) << t.dy() << '\n';
  row(t.zx(), t.zy(), t.zz());
  os << std::setw(kWidth) << t.dz() << '\n';

  G4Scale3D scale;
  G4Rotate3D rotation;
  G4Translate3D translation;
  t.getDecomposition(scale, rotation, translation);
  os << "= translation:\n";
  row(translation.dx(), translation.dy(), translation.dz());
  os << "\n* rotation:\n";
  row(rotation.xx(), rotation.xy(), rotation.xz());
  os << '\n';
  row(rotation.yx(), rotation.yy(), rotation.yz());
  os << '\n';
  row(rotation.zx(), rotation.zy(), rotation.zz());
  os << "\n* scale:\n";
  row(scale.xx(), scale.yy(), scale.zz());
  os << "\nTransformed axes:\n";
  os << "x': " << rotation * G4Vector3D(1., 0., 0.) << '\n';
  os << "y': " << rotation * G4Vector3D(0., 1., 0.) << '\n';
  os << "z': " << rotation * G4Vector3D(0., 0., 1.) << '\n';
  return os;
}

std::ostream& operator<<(std::ostream& os,
                         const G4PhysicalVolumeModel::G4PhysicalVolumeNodeID node) {
  const G4VPhysicalVolume* volume = node.GetPhysicalVolume();
  if (volume == nullptr) return os << "Null node";
  os << volume->GetName() << ':' << node.GetCopyNo() << '[' << node.GetNonCulledDepth() << ']'
     << ':' << node.GetTransform();
  if (!node.GetDrawn()) os << "  Not ";
  return os << "drawn";
}
