#ifndef G4VISATTRIBUTES_HH
#define G4VISATTRIBUTES_HH

#include <cfloat>

#include "G4Colour.hh"

/// How a volume or a primitive is drawn: visibility, colour, line style and width, a drawing
/// style forced on it, the number of line segments per circle forced on it, and the time window
/// of a transient object. A default object is visible, white, unbroken, one pixel wide and
/// forces nothing.
class G4VisAttributes {
 public:
  enum LineStyle { unbroken, dashed, dotted };
  enum ForcedDrawingStyle { wireframe, solid };

  G4VisAttributes() = default;
  explicit G4VisAttributes(G4bool visibility) : fVisible(visibility) {}
  explicit G4VisAttributes(const G4Colour& colour) : fColour(colour) {}
  G4VisAttributes(G4bool visibility, const G4Colour& colour)
      : fVisible(visibility), fColour(colour) {}

  static const G4VisAttributes& GetInvisible();

  void SetVisibility(G4bool visibility = true) { fVisible = visibility; }
  void SetDaughtersInvisible(G4bool invisible = true) { fDaughtersInvisible = invisible; }
  void SetColour(const G4Colour& colour) { fColour = colour; }
  void SetColour(G4double red, G4double green, G4double blue, G4double alpha = 1.) {
    fColour = G4Colour(red, green, blue, alpha);
  }
  void SetColor(const G4Colour& colour) { fColour = colour; }
  void SetLineStyle(LineStyle style) { fLineStyle = style; }
  void SetLineWidth(G4double width) { fLineWidth = width; }
  void SetForceWireframe(G4bool force = true) {
    fForceDrawingStyle = force;
    if (force) fForcedStyle = wireframe;
  }
  void SetForceSolid(G4bool force = true) {
    fForceDrawingStyle = force;
    if (force) fForcedStyle = solid;
  }
  void SetForceAuxEdgeVisible(G4bool visible = true) { fForceAuxEdgeVisible = visible; }
  void SetForceLineSegmentsPerCircle(G4int nSegments) {
    fForceLineSegmentsPerCircle = nSegments > 0;
    fForcedLineSegmentsPerCircle = nSegments;
  }
  void SetStartTime(G4double time) { fStartTime = time; }
  void SetEndTime(G4double time) { fEndTime = time; }

  G4bool IsVisible() const { return fVisible; }
  G4bool IsDaughtersInvisible() const { return fDaughtersInvisible; }
  const G4Colour& GetColour() const { return fColour; }
  const G4Colour& GetColor() const { return fColour; }
  LineStyle GetLineStyle() const { return fLineStyle; }
  G4double GetLineWidth() const { return fLineWidth; }
  G4bool IsForceDrawingStyle() const { return fForceDrawingStyle; }
  ForcedDrawingStyle GetForcedDrawingStyle() const { return fForcedStyle; }
  G4bool IsForceAuxEdgeVisible() const { return fForceAuxEdgeVisible; }
  G4bool IsForceLineSegmentsPerCircle() const { return fForceLineSegmentsPerCircle; }
  G4int GetForcedLineSegmentsPerCircle() const { return fForcedLineSegmentsPerCircle; }
  G4double GetStartTime() const { return fStartTime; }
  G4double GetEndTime() const { return fEndTime; }

 private:
  G4bool fVisible = true;
  G4bool fDaughtersInvisible = false;
  G4Colour fColour;
  LineStyle fLineStyle = unbroken;
  G4double fLineWidth = 1.;
  G4bool fForceDrawingStyle = false;
  ForcedDrawingStyle fForcedStyle = wireframe;
  G4bool fForceAuxEdgeVisible = false;
  G4bool fForceLineSegmentsPerCircle = false;
  G4int fForcedLineSegmentsPerCircle = 0;
  G4double fStartTime = -DBL_MAX;
  G4double fEndTime = DBL_MAX;
};

#endif
