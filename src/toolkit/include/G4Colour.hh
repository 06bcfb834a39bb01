#ifndef G4COLOUR_HH
#define G4COLOUR_HH

#include "G4Types.hh"

/// Red, green, blue and opacity, each in [0, 1].
class G4Colour {
 public:
  G4Colour(G4double r = 1., G4double g = 1., G4double b = 1., G4double a = 1.)
      : red(r), green(g), blue(b), alpha(a) {}
  G4double GetRed() const { return red; }
  G4double GetGreen() const { return green; }
  G4double GetBlue() const { return blue; }
  G4double GetAlpha() const { return alpha; }
  G4bool operator==(const G4Colour& c) const {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  G4bool operator!=(const G4Colour& c) const { return !(*this == c); }

 private:
  G4double red, green, blue, alpha;
};

#endif
