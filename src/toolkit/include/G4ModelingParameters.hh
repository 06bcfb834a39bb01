#ifndef G4MODELINGPARAMETERS_HH
#define G4MODELINGPARAMETERS_HH

#include <utility>
#include <vector>

#include "G4Point3D.hh"
#include "G4VisAttributes.hh"
#include "globals.hh"

class G4VSolid;

/// What a model is asked to describe: default vis attributes, the drawing style, culling of
/// invisible, low-density and covered volumes, explosion, the number of sides per circle, the
/// section and cutaway solids (not owned; the scene handler keeps them) and the modifiers that
/// change the vis attributes of touched volumes.
class G4ModelingParameters {
 public:
  enum DrawingStyle { wf, hlr, hsr, hlhsr };
  enum VisAttributesSignifier {
    VASVisibility,
    VASDaughtersInvisible,
    VASColour,
    VASLineStyle,
    VASLineWidth,
    VASForceWireframe,
    VASForceSolid,
    VASForceAuxEdgeVisible,
    VASForceLineSegmentsPerCircle
  };

  /// A (volume name, copy number) pair of a touchable's path.
  class PVNameCopyNo {
   public:
    PVNameCopyNo(const G4String& name, G4int copyNo) : fName(name), fCopyNo(copyNo) {}
    const G4String& GetName() const { return fName; }
    G4int GetCopyNo() const { return fCopyNo; }

   private:
    G4String fName;
    G4int fCopyNo;
  };
  using PVNameCopyNoPath = std::vector<PVNameCopyNo>;

  /// Changes one attribute, named by the signifier, of the volume at the end of a path.
  class VisAttributesModifier {
   public:
    VisAttributesModifier(const G4VisAttributes& attributes, VisAttributesSignifier signifier,
                          const PVNameCopyNoPath& path)
        : fVisAtts(attributes), fSignifier(signifier), fPVNameCopyNoPath(path) {}
    const G4VisAttributes& GetVisAttributes() const { return fVisAtts; }
    VisAttributesSignifier GetVisAttributesSignifier() const { return fSignifier; }
    const PVNameCopyNoPath& GetPVNameCopyNoPath() const { return fPVNameCopyNoPath; }

   private:
    G4VisAttributes fVisAtts;
    VisAttributesSignifier fSignifier;
    PVNameCopyNoPath fPVNameCopyNoPath;
  };

  G4ModelingParameters() = default;

  G4bool IsWarning() const { return fWarning; }
  const G4VisAttributes* GetDefaultVisAttributes() const { return fpDefaultVisAttributes; }
  DrawingStyle GetDrawingStyle() const { return fDrawingStyle; }
  G4bool IsCulling() const { return fCulling; }
  G4bool IsCullingInvisible() const { return fCullInvisible; }
  G4bool IsDensityCulling() const { return fDensityCulling; }
  G4double GetVisibleDensity() const { return fVisibleDensity; }
  G4bool IsCullingCovered() const { return fCullCovered; }
  G4bool IsExplode() const { return fExplodeFactor > 1.; }
  G4double GetExplodeFactor() const { return fExplodeFactor; }
  const G4Point3D& GetExplodeCentre() const { return fExplodeCentre; }
  G4int GetNoOfSides() const { return fNoOfSides; }
  G4VSolid* GetSectionSolid() const { return fpSectionSolid; }
  G4VSolid* GetCutawaySolid() const { return fpCutawaySolid; }
  const std::vector<VisAttributesModifier>& GetVisAttributesModifiers() const {
    return fVisAttributesModifiers;
  }

  void SetWarning(G4bool warning) { fWarning = warning; }
  void SetDefaultVisAttributes(const G4VisAttributes* attributes) {
    fpDefaultVisAttributes = attributes;
  }
  void SetDrawingStyle(DrawingStyle style) { fDrawingStyle = style; }
  void SetCulling(G4bool value) { fCulling = value; }
  void SetCullingInvisible(G4bool value) { fCullInvisible = value; }
  void SetDensityCulling(G4bool value) { fDensityCulling = value; }
  void SetVisibleDensity(G4double density) { fVisibleDensity = density; }
  void SetCullingCovered(G4bool value) { fCullCovered = value; }
  void SetExplodeFactor(G4double factor) { fExplodeFactor = factor; }
  void SetExplodeCentre(const G4Point3D& centre) { fExplodeCentre = centre; }
  void SetNoOfSides(G4int nSides) { fNoOfSides = nSides; }
  void SetSectionSolid(G4VSolid* solid) { fpSectionSolid = solid; }
  void SetCutawaySolid(G4VSolid* solid) { fpCutawaySolid = solid; }
  void SetVisAttributesModifiers(const std::vector<VisAttributesModifier>& modifiers) {
    fVisAttributesModifiers = modifiers;
  }

 private:
  G4bool fWarning = true;
  const G4VisAttributes* fpDefaultVisAttributes = nullptr;
  DrawingStyle fDrawingStyle = wf;
  G4bool fCulling = false;
  G4bool fCullInvisible = false;
  G4bool fDensityCulling = false;
  G4double fVisibleDensity = 0.;
  G4bool fCullCovered = false;
  G4double fExplodeFactor = 1.;
  G4Point3D fExplodeCentre;
  G4int fNoOfSides = 24;
  G4VSolid* fpSectionSolid = nullptr;
  G4VSolid* fpCutawaySolid = nullptr;
  std::vector<VisAttributesModifier> fVisAttributesModifiers;
};

#endif
