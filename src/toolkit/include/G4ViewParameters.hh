#ifndef G4VIEWPARAMETERS_HH
#define G4VIEWPARAMETERS_HH

#include <vector>

#include "G4ModelingParameters.hh"
#include "G4Plane3D.hh"
#include "G4Point3D.hh"
#include "G4Vector3D.hh"
#include "G4VisAttributes.hh"

/// How a viewer looks at its scene: the camera (viewpoint direction, up vector, target point,
/// field half-angle, zoom, dolly), the light, the drawing style, culling, a section plane,
/// cutaway planes, picking, the window size hint and the vis-attribute modifiers of touched
/// volumes. Lengths in mm, angles in rad.
///
/// Camera, for a scene of radius R: the camera distance is R for an orthogonal view and
/// R / sin(half-angle) - dolly for a perspective one; near = max(distance - R, 1e-6 R),
/// far = max(distance + R, near); the front half-height is R / zoom (orthogonal) or
/// near tan(half-angle) / zoom.
class G4ViewParameters {
 public:
  enum DrawingStyle { wireframe, hlr, hsr, hlhsr };
  enum CutawayMode { cutawayUnion, cutawayIntersection };
  enum RotationStyle { constrainUpDirection, freeRotation };

  G4ViewParameters();

  DrawingStyle GetDrawingStyle() const { return fDrawingStyle; }
  G4bool IsCulling() const { return fCulling; }
  G4bool IsCullingInvisible() const { return fCullInvisible; }
  G4bool IsDensityCulling() const { return fDensityCulling; }
  G4double GetVisibleDensity() const { return fVisibleDensity; }
  G4bool IsCullingCovered() const { return fCullCovered; }
  G4bool IsSection() const { return fSection; }
  const G4Plane3D& GetSectionPlane() const { return fSectionPlane; }
  G4bool IsCutaway() const { return !fCutawayPlanes.empty(); }
  CutawayMode GetCutawayMode() const { return fCutawayMode; }
  const std::vector<G4Plane3D>& GetCutawayPlanes() const { return fCutawayPlanes; }
  G4bool IsExplode() const { return fExplodeFactor > 1.; }
  G4double GetExplodeFactor() const { return fExplodeFactor; }
  const G4Point3D& GetExplodeCentre() const { return fExplodeCentre; }
  G4int GetNoOfSides() const { return fNoOfSides; }
  const G4Vector3D& GetViewpointDirection() const { return fViewpointDirection; }
  const G4Vector3D& GetUpVector() const { return fUpVector; }
  G4double GetFieldHalfAngle() const { return fFieldHalfAngle; }
  G4double GetZoomFactor() const { return fZoomFactor; }
  const G4Vector3D& GetScaleFactor() const { return fScaleFactor; }
  const G4Point3D& GetCurrentTargetPoint() const { return fCurrentTargetPoint; }
  G4double GetDolly() const { return fDolly; }
  G4bool GetLightsMoveWithCamera() const { return fLightsMoveWithCamera; }
  const G4Vector3D& GetLightpointDirection() const { return fRelativeLightpointDirection; }
  const G4Vector3D& GetActualLightpointDirection() const { return fActualLightpointDirection; }
  const G4VisAttributes* GetDefaultVisAttributes() const { return &fDefaultVisAttributes; }
  const G4VisAttributes* GetDefaultTextVisAttributes() const { return &fDefaultTextVisAttributes; }
  G4bool IsMarkerNotHidden() const { return fMarkerNotHidden; }
  G4int GetWindowSizeHintX() const { return fWindowSizeHintX; }
  G4int GetWindowSizeHintY() const { return fWindowSizeHintY; }
  G4bool IsAutoRefresh() const { return fAutoRefresh; }
  const G4Colour& GetBackgroundColour() const { return fBackgroundColour; }
  G4bool IsPicking() const { return fPicking; }
  RotationStyle GetRotationStyle() const { return fRotationStyle; }
  const std::vector<G4ModelingParameters::VisAttributesModifier>& GetVisAttributesModifiers()
      const {
    return fVisAttributesModifiers;
  }

  G4double GetCameraDistance(G4double radius) const;
  G4double GetNearDistance(G4double cameraDistance, G4double radius) const;
  G4double GetFarDistance(G4double cameraDistance, G4double nearDistance, G4double radius) const;
  G4double GetFrontHalfHeight(G4double nearDistance, G4double radius) const;
  G4double GetFrontHalfWidth(G4double nearDistance, G4double radius) const {
    return GetFrontHalfHeight(nearDistance, radius);
  }

  void SetDrawingStyle(DrawingStyle style) { fDrawingStyle = style; }
  void SetCulling(G4bool value) { fCulling = value; }
  void SetCullingInvisible(G4bool value) { fCullInvisible = value; }
  void SetDensityCulling(G4bool value) { fDensityCulling = value; }
  void SetVisibleDensity(G4double density) { fVisibleDensity = density; }
  void SetCullingCovered(G4bool value) { fCullCovered = value; }
  void SetSectionPlane(const G4Plane3D& plane) {
    fSection = true;
    fSectionPlane = plane;
  }
  void UnsetSectionPlane() { fSection = false; }
  void SetCutawayMode(CutawayMode mode) { fCutawayMode = mode; }
  void AddCutawayPlane(const G4Plane3D& plane);
  void ClearCutawayPlanes() { fCutawayPlanes.clear(); }
  void SetExplodeFactor(G4double factor) { fExplodeFactor = factor < 1. ? 1. : factor; }
  void SetExplodeCentre(const G4Point3D& centre) { fExplodeCentre = centre; }
  G4int SetNoOfSides(G4int nSides);
  /// Sets the viewpoint direction and, when the lights move with the camera, turns the light
  /// with it.
  void SetViewAndLights(const G4Vector3D& viewpointDirection);
  void SetViewpointDirection(const G4Vector3D& direction) { SetViewAndLights(direction); }
  void SetUpVector(const G4Vector3D& upVector) { fUpVector = upVector; }
  void SetFieldHalfAngle(G4double angle) { fFieldHalfAngle = angle; }
  void SetZoomFactor(G4double zoomFactor) { fZoomFactor = zoomFactor; }
  void MultiplyZoomFactor(G4double factor) { fZoomFactor *= factor; }
  void SetScaleFactor(const G4Vector3D& scale) { fScaleFactor = scale; }
  void SetCurrentTargetPoint(const G4Point3D& point) { fCurrentTargetPoint = point; }
  void SetDolly(G4double dolly) { fDolly = dolly; }
  void SetLightpointDirection(const G4Vector3D& direction);
  void SetLightsMoveWithCamera(G4bool moves);
  void SetDefaultVisAttributes(const G4VisAttributes& attributes) {
    fDefaultVisAttributes = attributes;
  }
  void SetMarkerNotHidden() { fMarkerNotHidden = true; }
  void SetMarkerHidden() { fMarkerNotHidden = false; }
  void SetWindowSizeHint(G4int xHint, G4int yHint) {
    fWindowSizeHintX = xHint;
    fWindowSizeHintY = yHint;
  }
  void SetAutoRefresh(G4bool state) { fAutoRefresh = state; }
  void SetBackgroundColour(const G4Colour& colour) { fBackgroundColour = colour; }
  void SetPicking(G4bool picking) { fPicking = picking; }
  void SetRotationStyle(RotationStyle style) { fRotationStyle = style; }
  void AddVisAttributesModifier(const G4ModelingParameters::VisAttributesModifier& modifier) {
    fVisAttributesModifiers.push_back(modifier);
  }
  void ClearVisAttributesModifiers() { fVisAttributesModifiers.clear(); }

 private:
  DrawingStyle fDrawingStyle = wireframe;
  G4bool fCulling = true;
  G4bool fCullInvisible = true;
  G4bool fDensityCulling = false;
  G4double fVisibleDensity;
  G4bool fCullCovered = false;
  G4bool fSection = false;
  G4Plane3D fSectionPlane;
  CutawayMode fCutawayMode = cutawayUnion;
  std::vector<G4Plane3D> fCutawayPlanes;
  G4double fExplodeFactor = 1.;
  G4Point3D fExplodeCentre;
  G4int fNoOfSides = 24;
  G4Vector3D fViewpointDirection{0., 0., 1.};
  G4Vector3D fUpVector{0., 1., 0.};
  G4double fFieldHalfAngle = 0.;
  G4double fZoomFactor = 1.;
  G4Vector3D fScaleFactor{1., 1., 1.};
  G4Point3D fCurrentTargetPoint;
  G4double fDolly = 0.;
  G4bool fLightsMoveWithCamera = true;
  G4Vector3D fRelativeLightpointDirection{1., 1., 1.};
  G4Vector3D fActualLightpointDirection{1., 1., 1.};
  G4VisAttributes fDefaultVisAttributes;
  G4VisAttributes fDefaultTextVisAttributes{G4Colour(0., 0., 1.)};
  G4bool fMarkerNotHidden = true;
  G4int fWindowSizeHintX = 600;
  G4int fWindowSizeHintY = 600;
  G4bool fAutoRefresh = false;
  G4Colour fBackgroundColour{0., 0., 0., 1.};
  G4bool fPicking = false;
  RotationStyle fRotationStyle = constrainUpDirection;
  std::vector<G4ModelingParameters::VisAttributesModifier> fVisAttributesModifiers;
};

#endif
