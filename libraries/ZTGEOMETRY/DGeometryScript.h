// DGeometryScript: the compiled-in geometry as a recorded sequence of calls of the geometry
// package, replayed in order.
//
// The generator of nerisroot.h walks the detector description once and records every call the
// builder makes, in the order it makes them: materials and mixtures with their unique ids, one
// tracking medium per shape volume, the shape volumes with their sections, the divisions, the
// rotations and placements, the top volume and the close. Replaying the record makes exactly
// those calls, with the recorded literals, in that order; the record is constant data, so the
// generated file compiles quickly. Lengths are cm, angles degrees, densities g/cm3, A g/mole.
#ifndef ZTGEOMETRY_DGEOMETRYSCRIPT_H
#define ZTGEOMETRY_DGEOMETRYSCRIPT_H

#include <cstddef>

class TGeoManager;

namespace geometry_script {

/// One call of the builder; each kind takes the next row of its own table.
enum Step : unsigned char {
  kMaterial,   // TGeoMaterial, SetUniqueID (its lengths computed from A, Z and density)
  kMixture,    // TGeoMixture, SetUniqueID, AddElement per entry
  kMedium,     // TGeoMedium
  kVolume,     // a shape maker of the manager
  kSection,    // DefineSection on the last polycone or polygon made
  kTopVolume,  // SetTopVolume of the first volume
  kPlacement,  // the placement's matrix, then AddNode on the mother
  kDivision,   // Divide on a volume
  kClose,      // CloseGeometry("d"), SetTopVolume of the first volume
};

struct Material {
  const char* name;
  double a, z, density;
  int id;
  bool has_radlen;  // the description gives radlen (g/cm2) and intlen
  double radlen, intlen;
};

struct Mixture {
  const char* name;
  int nentries;  // entries first_entry ... first_entry + nentries - 1 of the entry table
  double density;
  int id;
  int first_entry;
};

/// One AddElement of a mixture: A, Z and weight fraction.
struct Entry {
  double a, z, weight;
};

struct Medium {
  const char* name;
  int number;
  int material_id;
  int isvol, ifield;
  double fieldm, tmaxfd, stemax, deemax, epsil, stmin;
};

enum Shape : unsigned char { kBox, kTube, kTubs, kEltu, kPcon, kPgon, kTrap };

/// A shape volume: the maker's parameters after name and medium, in the maker's order (box
/// dx dy dz; tube rmin rmax dz; tubs rmin rmax dz phi1 phi2; eltu a b dz; pcon phi dphi nz;
/// pgon phi dphi nedges nz; trap dz theta phi h1 bl1 tl1 alpha1 h2 bl2 tl2 alpha2).
struct Volume {
  const char* name;
  Shape shape;
  int medium;  // medium number
  double p[11];
};

struct Section {
  double z, rmin, rmax;
};

/// Divide(name, axis, ndiv, start, step, 0, "") on volume `divided` (an index into the
/// volumes in order of creation, shape volumes and division volumes alike).
struct Division {
  int divided;
  const char* name;
  int axis, ndiv;
  double start, step;
};

enum Matrix : unsigned char { kIdentity, kTranslation, kRotation };

/// AddNode(daughter, copy, matrix, "") on `mother` (volume indices as for Division). A rotated
/// placement makes the next rotation "rot<N>" from the six GEANT3 angles (theta, phi of each
/// daughter axis in the mother frame), then a combined transformation of it and the offset.
struct Placement {
  int mother, daughter, copy;
  Matrix matrix;
  double t[3];
  double angles[6];
};

struct Script {
  const Step* steps;
  std::size_t nsteps;
  const Material* materials;
  const Mixture* mixtures;
  const Entry* entries;
  const Medium* media;
  const Volume* volumes;
  const Section* sections;
  const Division* divisions;
  const Placement* placements;
};

/// Makes the recorded calls in the current geometry manager, which must exist, and returns
/// the current manager after the last call. Exceptions of the calls pass on; what was built
/// before stays in the manager.
TGeoManager* Replay(const Script& script);

}  // namespace geometry_script

#endif  // ZTGEOMETRY_DGEOMETRYSCRIPT_H
