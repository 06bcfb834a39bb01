#include "QuorlMappedMagField.hh"

#include <cmath>
#include <fstream>

#include "G4SystemOfUnits.hh"
#include "G4ios.hh"
#include "QuorlFieldConventions.hh"

namespace {
/// Guards the gradient step of an axis with a single sample (its d becomes 0).
constexpr double kSingleSampleGuard = 1e-20;
enum GridType { kNoGrid = 0, kCartesian = 1, kCylindrical = 2 };
}  // namespace

QuorlMappedMagField::QuorlMappedMagField(double Bmax, double unit, const G4AffineTransform& xform)
    : fUnit(unit), fBmax(Bmax), fXform(xform), fXfinv(xform.Inverse()) {}

void QuorlMappedMagField::SetMagFieldTransform(const G4AffineTransform& xform) {
  fXform = xform;
  fXfinv = xform.Inverse();
}

void QuorlMappedMagField::AddGrid(const int samples[4], const int order[4], const int sense[4],
                                  const double lower[4], const double upper[4]) {
  field_map_grid_t grid;
  for (int a = 1; a <= 3; ++a) {
    fDim[a - 1] = samples[a];
    fOrder[a - 1] = order[a];
    grid.sense.push_back(sense[a]);
    grid.lower.push_back(lower[a]);
    grid.upper.push_back(upper[a]);
  }
  fGrid.push_back(grid);
}

int QuorlMappedMagField::AddCartesianGrid(const int samples[4], const int order[4],
                                          const int sense[4], const double lower[4],
                                          const double upper[4]) {
  fGridtype = kCartesian;
  AddGrid(samples, order, sense, lower, upper);
  return 1;
}

int QuorlMappedMagField::AddCylindricalGrid(const int samples[4], const int order[4],
                                            const int sense[4], const double lower[4],
                                            const double upper[4]) {
  fGridtype = kCylindrical;
  AddGrid(samples, order, sense, lower, upper);
  return 1;
}

int QuorlMappedMagField::ReadMapFile(const char* mapfile) {
  std::ifstream input(mapfile);
  if (!input.is_open()) {
    G4cerr << "QuorlMappedMagField::ReadMapFile error - "
           << "open failed on input map file " << mapfile << G4endl;
    return 0;
  }
  std::vector<field_map_entry_t> entries;
  field_map_entry_t entry;
  while (input >> entry.value[0] >> entry.value[1] >> entry.value[2])
    entries.push_back(entry);
  const std::size_t nodes = std::size_t(std::max(fDim[0], 0)) * std::size_t(std::max(fDim[1], 0)) *
                            std::size_t(std::max(fDim[2], 0));
  if (fFieldMap.size() + entries.size() < nodes) {
    G4cerr << "QuorlMappedMagField::ReadMapFile error - "
           << "input map file " << mapfile << " holds " << entries.size()
           << " field values, fewer than the " << nodes << " nodes of its grid" << G4endl;
    return 0;
  }
  fFieldMap.insert(fFieldMap.end(), entries.begin(), entries.end());
  return 1;
}

int QuorlMappedMagField::lookup_field(int i0, int i1, int i2, double value[3]) const {
  const int node[3] = {i0, i1, i2};
  std::size_t flat = 0;
  for (int rank = 0; rank < 3; ++rank) {
    const int axis = fOrder[rank];
    flat = flat * std::size_t(fDim[axis]) + std::size_t(node[axis]);
  }
  if (flat >= fFieldMap.size()) return 0;
  for (int c = 0; c < 3; ++c)
    value[c] = fFieldMap[flat].value[c];
  return 1;
}

// x_a = (n_a - 1) f_a in node units, nearest node i_a, and
//   B = F(i) + sum_a [F(i + e_a hi) - F(i - e_a lo)] (x_a - i_a) / (hi_a - lo_a).
bool QuorlMappedMagField::Interpolate(const field_map_grid_t& grid, const double u[3],
                                      double B[3]) const {
  int node[3], lo[3], hi[3];
  double d[3];
  for (int a = 0; a < 3; ++a) {
    const double f = (u[a] - grid.lower[a]) / (grid.upper[a] - grid.lower[a]);
    if (!(f >= 0 && f <= 1)) return false;
    const double x = (fDim[a] - 1) * f;
    node[a] = int(std::ceil(x - 0.5));
    lo[a] = node[a] > 0 ? node[a] - 1 : node[a];
    hi[a] = node[a] < fDim[a] - 1 ? node[a] + 1 : node[a];
    d[a] = (x - node[a]) / (hi[a] - lo[a] + kSingleSampleGuard);
  }
  double centre[3] = {0, 0, 0};
  lookup_field(node[0], node[1], node[2], centre);
  for (int c = 0; c < 3; ++c)
    B[c] = centre[c];
  for (int a = 0; a < 3; ++a) {
    int up[3] = {node[0], node[1], node[2]};
    int down[3] = {node[0], node[1], node[2]};
    up[a] = hi[a];
    down[a] = lo[a];
    double Fup[3] = {0, 0, 0}, Fdown[3] = {0, 0, 0};
    lookup_field(up[0], up[1], up[2], Fup);
    lookup_field(down[0], down[1], down[2], Fdown);
    for (int c = 0; c < 3; ++c)
      B[c] += (Fup[c] - Fdown[c]) * d[a];
  }
  for (int c = 0; c < 3; ++c)
    B[c] *= grid.sense[c];
  return true;
}

G4ThreeVector QuorlMappedMagField::GetMagField(const double point[3], double unit) const {
  if (fGridtype == kNoGrid) return G4ThreeVector(0, 0, quorl::kZeroBz);
  const G4ThreeVector q = fXfinv.TransformPoint(G4ThreeVector(point[0], point[1], point[2]));
  double u[3];
  if (fGridtype == kCartesian) {
    u[0] = q.x() / cm;
    u[1] = q.y() / cm;
  } else {
    u[0] = std::sqrt(q.x() * q.x() + q.y() * q.y()) / cm;
    u[1] = std::atan2(q.y(), q.x());
  }
  u[2] = q.z() / cm;
  double B[3] = {0, 0, 0};
  for (const field_map_grid_t& grid : fGrid) {
    if (Interpolate(grid, u, B)) break;
  }
  G4ThreeVector field(B[0], B[1], B[2]);
  if (fGridtype == kCylindrical) {
    field.set(B[0] * std::cos(B[1]), B[0] * std::sin(B[1]), B[2]);
  }
  return quorl::FlagZeroBz(fXform.TransformAxis(field)) * (fUnit / unit);
}

void QuorlMappedMagField::GetFieldValue(const double point[4], double* Bfield) const {
  const G4ThreeVector B = GetMagField(point, 1.0);
  Bfield[0] = B.x();
  Bfield[1] = B.y();
  Bfield[2] = B.z();
}
