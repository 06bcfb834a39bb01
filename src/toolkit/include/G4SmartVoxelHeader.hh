#ifndef G4SMARTVOXELHEADER_HH
#define G4SMARTVOXELHEADER_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "geomdefs.hh"

class G4LogicalVolume;

/// Spatial index of a logical volume's placed daughters: a regular grid over
/// the mother's bounding box whose cells list the daughters whose bounding
/// boxes (in the mother's frame) reach into them. Immutable once built.
class G4SmartVoxelHeader {
 public:
  explicit G4SmartVoxelHeader(G4LogicalVolume* pVolume);

  G4int GetNumberOfCells() const { return fN[0] * fN[1] * fN[2]; }
  /// The cell holding a point (clamped to the grid), as three indexes.
  void CellOf(const G4ThreeVector& p, G4int cell[3]) const;
  G4int Flat(const G4int cell[3]) const { return (cell[2] * fN[1] + cell[1]) * fN[0] + cell[0]; }
  /// Daughter indexes of a cell: [begin, end).
  const G4int* Begin(G4int flat) const { return fIndex.data() + fStart[flat]; }
  const G4int* End(G4int flat) const { return fIndex.data() + fStart[flat + 1]; }
  /// Distance from p to the nearest wall of its cell (0 outside the grid).
  G4double DistanceToCellWalls(const G4ThreeVector& p, const G4int cell[3]) const;
  G4double Lower(G4int axis) const { return fLo[axis]; }
  G4double Width(G4int axis) const { return fW[axis]; }
  G4int Count(G4int axis) const { return fN[axis]; }
  /// Whether p (mother's frame) lies outside daughter i's bounding box: the daughter then
  /// cannot hold it, not even on its surface.
  G4bool OutsideBox(G4int daughter, const G4ThreeVector& p) const {
    const G4ThreeVector& lo = fBoxLo[daughter];
    const G4ThreeVector& hi = fBoxHi[daughter];
    return p.x() < lo.x() || p.x() > hi.x() || p.y() < lo.y() || p.y() > hi.y() || p.z() < lo.z() ||
           p.z() > hi.z();
  }
  /// Whether p (mother's frame) lies farther from the axis of daughter i's bounding cylinder
  /// than its radius, for a daughter whose cylinder is much tighter than its box (a long one
  /// turned across the mother's axes): it cannot hold p, not even on its surface.
  G4bool OutsideCylinder(G4int daughter, const G4ThreeVector& p) const {
    const Cylinder& c = fCylinders[daughter];
    return c.tight && (p - c.point).cross(c.axis).mag2() > c.radius2;
  }
  /// Whether the line through p along v (mother's frame) passes the axis line of such a
  /// daughter's bounding cylinder farther off than its radius: no ray along it meets the daughter.
  /// |(p - a) . (v x u)| / |v x u| is the distance of the two lines.
  G4bool LineMissesCylinder(G4int daughter, const G4ThreeVector& p, const G4ThreeVector& v) const {
    const Cylinder& c = fCylinders[daughter];
    if (!c.tight) return false;
    const G4ThreeVector normal = v.cross(c.axis);
    const G4double offset = (p - c.point).dot(normal);
    return offset * offset > c.radius2 * normal.mag2();
  }

 private:
  /// Sets the cell counts and widths of the grid over extent from the daughters' boxes.
  void ChooseCellCounts(const std::vector<G4ThreeVector>& boxLo,
                        const std::vector<G4ThreeVector>& boxHi, const G4ThreeVector& extent,
                        G4double cellBudget);

  G4double fLo[3], fW[3];
  G4int fN[3];
  std::vector<G4int> fStart;  // per cell, into fIndex (one extra at the end)
  std::vector<G4int> fIndex;
  std::vector<G4ThreeVector> fBoxLo, fBoxHi;  // per daughter, mother's frame, with kMargin
  /// A cylinder about the daughter's own z axis through the centre of its box, holding the
  /// box, with kMargin; in the mother's frame.
  struct Cylinder {
    G4ThreeVector point, axis;  // on the axis, and its unit direction
    G4double radius2;
    G4bool tight;  // its volume is far below that of the daughter's box in the mother's frame
  };
  std::vector<Cylinder> fCylinders;
};

#endif
