#ifndef NERIS_REFSYS_H
#define NERIS_REFSYS_H

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

namespace neris {

/// The reference system of one placement during the walk: where the placed volume sits in
/// its mother and what it inherits (field region, geometry layer, the division it fills).
///
/// Positions are in cm, rotations are active: a point q of the daughter lies at
/// fOrigin + fRmatrix q in its mother, and fMOrigin + fMRmatrix p is the global point of a
/// point p of the mother.
class Refsys {
 public:
  /// The division a reference system describes: the division element (the dividing
  /// placement), its axis ("x", "y", "z", "rho" or "phi"), the number of cells, the cell
  /// width, where the first cell begins in the frame of the divided volume (`start`) and how
  /// far that is from the divided volume's lower edge along the axis (`offset`); cm or degrees.
  struct Partition {
    const xercesc::DOMElement* divEl = nullptr;
    std::string axis;
    int ncopy = 0;
    double offset = 0;
    double step = 0;
    double start = 0;
  };

  const xercesc::DOMElement* fMother = nullptr;     ///< the mother volume, or the division
  const xercesc::DOMElement* fRegion = nullptr;     ///< the region in force, or null
  const xercesc::DOMElement* fPlacement = nullptr;  ///< the placement element at hand
  double fOrigin[3] = {0, 0, 0};
  double fRmatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int fRotation = 0;      ///< rotation identifier of the placement, 0 for none
  bool fRotated = false;  ///< whether any rotation entered this placement
  int fRegionID = 0;
  int fRelativeLayer = 0;  ///< geometry layer of the daughter relative to its mother
  double fMOrigin[3] = {0, 0, 0};
  double fMRmatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Partition fPartition;
  /// Identifier values of this copy, in the order the placements give them.
  std::vector<std::pair<std::string, int>> fIdentifiers;

  /// Angles (a, b, c) in radians with fRmatrix = Rz(c) Ry(b) Rx(a): the daughter is turned
  /// about the fixed x axis by a, then about y by b, then about z by c.
  std::array<double, 3> getRotation() const;

  /// Sets fRmatrix from such angles (radians).
  void setRotation(double a, double b, double c);

  /// Number of volumes (shapes and divisions) the walk has numbered so far.
  static int fVolumes;
  /// Per volume identifier: identifier name to the values of its copies, one per copy; the
  /// list "copy counter" holds the copy numbers 1, 2, ...
  static std::map<int, std::map<std::string, std::vector<int>>> fIdentifierTable;
};

}  // namespace neris

#endif  // NERIS_REFSYS_H
