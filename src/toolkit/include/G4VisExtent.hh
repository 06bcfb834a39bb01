#ifndef G4VISEXTENT_HH
#define G4VISEXTENT_HH

#include "G4ThreeVector.hh"
#include "globals.hh"

/// An axis-aligned box, in mm, that encloses what is drawn; its centre and its radius (half the
/// diagonal) place the camera.
class G4VisExtent {
 public:
  G4VisExtent(G4double xmin = 0., G4double xmax = 0., G4double ymin = 0., G4double ymax = 0.,
              G4double zmin = 0., G4double zmax = 0.)
      : fXmin(xmin), fXmax(xmax), fYmin(ymin), fYmax(ymax), fZmin(zmin), fZmax(zmax) {}
  /// The cube of half-side `radius` / sqrt(3) around `centre`, whose radius is `radius`.
  G4VisExtent(const G4ThreeVector& centre, G4double radius);

  G4ThreeVector GetExtentCentre() const {
    return G4ThreeVector((fXmin + fXmax) / 2, (fYmin + fYmax) / 2, (fZmin + fZmax) / 2);
  }
  G4double GetExtentRadius() const;
  G4double GetXmin() const { return fXmin; }
  G4double GetXmax() const { return fXmax; }
  G4double GetYmin() const { return fYmin; }
  G4double GetYmax() const { return fYmax; }
  G4double GetZmin() const { return fZmin; }
  G4double GetZmax() const { return fZmax; }

 private:
  G4double fXmin, fXmax, fYmin, fYmax, fZmin, fZmax;
};

std::ostream& operator<<(std::ostream& os, const G4VisExtent& extent);

#endif
