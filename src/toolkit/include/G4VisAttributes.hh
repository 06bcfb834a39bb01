#ifndef G4VISATTRIBUTES_HH
#define G4VISATTRIBUTES_HH

#include "G4Colour.hh"

/// How a volume is drawn: visibility and colour.
class G4VisAttributes {
 public:
  G4VisAttributes() = default;
  explicit G4VisAttributes(G4bool visibility) : fVisible(visibility) {}
  explicit G4VisAttributes(const G4Colour& colour) : fColour(colour) {}
  G4VisAttributes(G4bool visibility, const G4Colour& colour)
      : fVisible(visibility), fColour(colour) {}

  static const G4VisAttributes& GetInvisible();
  void SetVisibility(G4bool visibility = true) { fVisible = visibility; }
  G4bool IsVisible() const { return fVisible; }
  void SetColour(const G4Colour& colour) { fColour = colour; }
  void SetColour(G4double red, G4double green, G4double blue, G4double alpha = 1.) {
    fColour = G4Colour(red, green, blue, alpha);
  }
  void SetColor(const G4Colour& colour) { fColour = colour; }
  const G4Colour& GetColour() const { return fColour; }
  const G4Colour& GetColor() const { return fColour; }
  void SetForceSolid(G4bool force = true) { fForceSolid = force; }
  G4bool IsForceDrawingStyle() const { return fForceSolid; }

 private:
  G4bool fVisible = true;
  G4Colour fColour;
  G4bool fForceSolid = false;
};

#endif
