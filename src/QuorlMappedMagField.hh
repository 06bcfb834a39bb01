#ifndef QUORLMAPPEDMAGFIELD_HH
#define QUORLMAPPEDMAGFIELD_HH

#include <vector>

#include "G4AffineTransform.hh"
#include "G4MagneticField.hh"
#include "G4ThreeVector.hh"

/// A field tabulated on a regular grid of a region's local frame, cartesian (x, y, z) or
/// cylindrical (r, phi, z), read from a text file. The value at a point is a first-order
/// expansion about the nearest node, with gradients from its neighbours (central differences
/// inside the grid, one-sided at its edges).
///
/// Axes: 0 is x or r, 1 is y or phi, 2 is z; grid coordinates in cm and radians. The map lists
/// its nodes in the storage order `fOrder` (rank 0 varies slowest). Several grids share the
/// sample counts, the order and the map entries; the first grid that contains a point gives
/// its value. Each worker evaluates its own copy; nothing changes after set-up.
class QuorlMappedMagField : public G4MagneticField {
 public:
  struct field_map_grid_t {
    std::vector<int> sense;     ///< +1 or -1 per field component
    std::vector<double> lower;  ///< coordinate of the first sample per axis
    std::vector<double> upper;  ///< coordinate of the last sample per axis (may be below)
  };
  struct cartesian_map_entry_t {
    double x, y, z;
  };
  struct cylindrical_map_entry_t {
    double r, phi, z;  ///< transverse magnitude, its azimuth (rad), Bz
  };
  union field_map_entry_t {
    cartesian_map_entry_t cart;
    cylindrical_map_entry_t cyl;
    double value[3];
  };

  /// Bmax in the description's field unit, `unit` the toolkit units per that unit.
  QuorlMappedMagField(double Bmax, double unit, const G4AffineTransform& xform);
  QuorlMappedMagField(const QuorlMappedMagField& src) = default;
  QuorlMappedMagField& operator=(const QuorlMappedMagField& src) = default;
  ~QuorlMappedMagField() override = default;

  void GetFieldValue(const double point[4], double* Bfield) const override;
  virtual void SetMagFieldTransform(const G4AffineTransform& xform);
  virtual G4AffineTransform GetMagFieldTransform() const { return fXform; }
  /// Arrays of four entries, of which 1 to 3 are used by axis number (1 for axis 0): sample
  /// counts, the axis stored at each rank (`order`, axis numbers 0 to 2, rank 1 slowest),
  /// component senses, lower and upper bounds. Always 1.
  virtual int AddCartesianGrid(const int samples[4], const int order[4], const int sense[4],
                               const double lower[4], const double upper[4]);
  virtual int AddCylindricalGrid(const int samples[4], const int order[4], const int sense[4],
                                 const double lower[4], const double upper[4]);
  /// Appends the file's triplets; 1 on success, 0 when the file cannot be opened or holds fewer
  /// entries than the grid has nodes (the map is then left as it was).
  virtual int ReadMapFile(const char* mapfile);
  /// Field at a global point (mm), divided by `unit`.
  virtual G4ThreeVector GetMagField(const double point[3], double unit) const;

  /// 1 and the entry of the node (one index per axis), or 0 with `value` untouched.
  int lookup_field(int i0, int i1, int i2, double value[3]) const;
  double GetBmax() const { return fBmax; }
  std::size_t GetMapSize() const { return fFieldMap.size(); }

 protected:
  void AddGrid(const int samples[4], const int order[4], const int sense[4], const double lower[4],
               const double upper[4]);
  /// The expansion of one grid at grid coordinates u; false when u lies outside it.
  bool Interpolate(const field_map_grid_t& grid, const double u[3], double B[3]) const;

  double fUnit;
  double fBmax;
  G4AffineTransform fXform;
  G4AffineTransform fXfinv;
  int fGridtype = 0;
  int fDim[3] = {0, 0, 0};
  int fOrder[3] = {0, 1, 2};
  std::vector<field_map_grid_t> fGrid;
  std::vector<field_map_entry_t> fFieldMap;
};

#endif
