// Writes material maps from the compiled-in geometry: the detector's material averaged over the
// cells of regular (r, z) grids, as the track fits read them (DMaterialMap).
//
// Usage: material_map_writer <calibration folder>
//
// A cell holds the volume average over its ring of the quantities that add up along a path
// (DMaterialConstants):
//     rho_Z_over_A = <rho Z/A>,  K_rho_Z_over_A = 0.1535e-3 rho_Z_over_A (GeV/cm),
//     LnI = <rho Z/A ln I> / rho_Z_over_A (I in GeV),  1/X0 = <1/X0> (cm),
//     chi2c_factor = <0.157 rho Z(Z+1)/A>,
//     chi2a_factor = exp(<s ln(2.007e-5 Z^(2/3))> / <s>),  chi2a_corr = <s 3.34 (Z alpha)^2> / <s>,
// with s = rho Z(Z+1)/A. The average is taken in two parts, so that thin walls and wires do not
// make cells flicker between empty and full:
//  - small volumes that fill less than a tenth of the cells their copies reach (walls, wires,
//    foils: shapes under kSmallVolume, copies under kSparseFill of those cells) deposit their
//    own material, the part of them that their daughters leave, as points spread evenly
//    through each placed copy, each point carrying its share of the copy's volume, about
//    kPointsPerCell points for every cell the copies reach;
//  - the rest is sampled at points spread through each cell's ring (strata in r and z, each
//    point at its own azimuth), a point that falls in a small volume adding nothing there.
// Random numbers come from a fixed seed. Where volumes overlap both parts count the overlap. A
// point outside the world adds nothing. The maps are the default calibration's, with the list
// Material/material_maps that gives the order in which they are asked; the last spans the hall.
#include <ZTGEOMETRY/DMaterialConstants.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <TGeoBBox.h>
#include <TGeoEltu.h>
#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoPgon.h>
#include <TGeoTube.h>
#include <TGeoVolume.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kSmallVolume = 5000;   // cm3: shapes below may deposit their material
constexpr double kSparseFill = 0.1;     // of the volume of the cells a copy reaches
constexpr int kPointsPerCell = 32;      // deposited points of a copy for each cell it reaches
constexpr int kFewestPoints = 64;       // of a copy that reaches fewer cells
constexpr int kMostPoints = 100000;     // of a copy
constexpr int kCapacityTrials = 20000;  // points in a bounding box that estimate its shape's volume
constexpr std::size_t kMostTrials = 4000000;  // points in a bounding box for a volume's own points
const double kVacuumLnI = std::log(19e-9);    // ln(I / GeV) of Z = 1, I = 19 eV

/// One map: its table, its cells (cm, hall frame) and how many points a cell samples.
struct MapSpec {
  const char* name;
  double r0, r1, dr;
  double z0, z1, dz;
  int r_strata, z_strata;
  int turns;  // points per stratum, each at its own azimuth
};

constexpr MapSpec kMaps[] = {
    {"Material/material_map00_target", 0, 10, 0.1, 30, 100, 0.5, 2, 2, 4},
    {"Material/material_map01_central", 0, 90, 1, 0, 180, 1, 2, 2, 8},
    {"Material/material_map02_forward", 0, 90, 1, 180, 420, 1, 2, 2, 8},
    {"Material/material_map03_hall", 0, 400, 5, -1000, 1100, 10, 2, 2, 4},
};

const char* const kHeader =
    "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor chi2a_corr\n";

using Vec = std::array<double, 3>;

/// Uniform numbers in [0, 1) from the xorshift128+ generator: fast, and the same sequence on
/// every machine for one seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : s0_(Mix(seed)), s1_(Mix(seed + 1)) {}
  double Uniform() {
    std::uint64_t x = s0_;
    const std::uint64_t y = s1_;
    s0_ = y;
    x ^= x << 23;
    s1_ = x ^ y ^ (x >> 17) ^ (y >> 26);
    return static_cast<double>((s1_ + y) >> 11) * 0x1.0p-53;
  }

 private:
  static std::uint64_t Mix(std::uint64_t z) {  // splitmix64: seeds with well-spread bits
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t s0_, s1_;
};

/// Where a shape's points are drawn from: the ring sector of z, radius and azimuth that holds
/// a tube or polycone, or else its bounding box.
struct SamplingRegion {
  bool ring = false;
  double rmin = 0, rmax = 0, zmin = 0, zmax = 0, phi1 = 0, dphi = 2 * M_PI;  // radians
  const TGeoBBox* box = nullptr;
  double volume = 0;  // cm3

  explicit SamplingRegion(const TGeoShape* shape) : box(static_cast<const TGeoBBox*>(shape)) {
    constexpr double kRad = M_PI / 180;
    if (dynamic_cast<const TGeoEltu*>(shape) != nullptr) {
      // an ellipse is drawn from its box
    } else if (const auto* tube = dynamic_cast<const TGeoTube*>(shape)) {
      ring = true;
      rmin = tube->GetRmin();
      rmax = tube->GetRmax();
      zmin = -tube->GetDz();
      zmax = tube->GetDz();
      if (const auto* seg = dynamic_cast<const TGeoTubeSeg*>(shape)) {
        phi1 = seg->GetPhi1() * kRad;
        dphi = std::fmod(seg->GetPhi2() - seg->GetPhi1() + 720, 360) * kRad;
        if (dphi == 0) dphi = 2 * M_PI;
      }
    } else if (const auto* pcon = dynamic_cast<const TGeoPcon*>(shape)) {
      ring = true;
      const int nz = pcon->GetNz();
      rmin = pcon->GetRmin(0);
      for (int i = 0; i < nz; ++i) {
        rmin = std::min(rmin, pcon->GetRmin(i));
        rmax = std::max(rmax, pcon->GetRmax(i));
      }
      if (const auto* pgon = dynamic_cast<const TGeoPgon*>(shape)) {
        // the corners of the sides lie beyond the flat faces that rmax measures
        rmax /= std::cos(pcon->GetDphi() * kRad / pgon->GetNedges() / 2);
      }
      zmin = pcon->GetZ(0);
      zmax = pcon->GetZ(nz - 1);
      phi1 = pcon->GetPhi1() * kRad;
      dphi = std::min(360.0, pcon->GetDphi()) * kRad;
    }
    const double box_volume = 8 * box->GetDX() * box->GetDY() * box->GetDZ();
    volume = ring ? dphi / 2 * (rmax * rmax - rmin * rmin) * (zmax - zmin) : box_volume;
    if (volume > box_volume) {  // a narrow piece of a wide ring: its box is tighter
      ring = false;
      volume = box_volume;
    }
  }

  template <class Uniform>
  Vec Point(Uniform&& u) const {
    if (ring) {
      const double r = std::sqrt(rmin * rmin + u() * (rmax * rmax - rmin * rmin));
      const double phi = phi1 + u() * dphi;
      return {r * std::cos(phi), r * std::sin(phi), zmin + u() * (zmax - zmin)};
    }
    const double* o = box->GetOrigin();
    return {o[0] + (2 * u() - 1) * box->GetDX(), o[1] + (2 * u() - 1) * box->GetDY(),
            o[2] + (2 * u() - 1) * box->GetDZ()};
  }
};

/// A placement's frame in the hall: global = R local + t.
struct Frame {
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec t = {0, 0, 0};

  Vec ToGlobal(const Vec& p) const {
    return {R[0] * p[0] + R[1] * p[1] + R[2] * p[2] + t[0],
            R[3] * p[0] + R[4] * p[1] + R[5] * p[2] + t[1],
            R[6] * p[0] + R[7] * p[1] + R[8] * p[2] + t[2]};
  }
  /// This frame followed by a daughter's matrix.
  Frame Then(const TGeoMatrix& m) const {
    const double* r = m.GetRotationMatrix();
    const double* d = m.GetTranslation();
    Frame out;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        out.R[3 * i + j] = R[3 * i] * r[j] + R[3 * i + 1] * r[3 + j] + R[3 * i + 2] * r[6 + j];
      }
    }
    out.t = ToGlobal({d[0], d[1], d[2]});
    return out;
  }
};

/// The sums of one cell: the sampled part (per point) and the deposited part (per cm3).
struct CellSums {
  DMaterialConstants sampled, deposited;
};

void Add(DMaterialConstants& sum, const DMaterialConstants& c, double w) {
  sum.rhoZ_overA += w * c.rhoZ_overA;
  sum.rhoZ_overA_logI += w * c.rhoZ_overA_logI;
  sum.inverse_X0 += w * c.inverse_X0;
  sum.chi2c_factor += w * c.chi2c_factor;
  sum.scatter_weight += w * c.scatter_weight;
  sum.scatter_log += w * c.scatter_log;
  sum.scatter_corr += w * c.scatter_corr;
}

class Map {
 public:
  explicit Map(const MapSpec& spec)
      : s(spec),
        nr(static_cast<int>(std::lround((spec.r1 - spec.r0) / spec.dr))),
        nz(static_cast<int>(std::lround((spec.z1 - spec.z0) / spec.dz))),
        cells(static_cast<std::size_t>(nr) * nz) {}

  /// The cell holding (r, z), or -1.
  long Cell(double r, double z) const {
    const int i = static_cast<int>(std::floor((r - s.r0) / s.dr));
    const int j = static_cast<int>(std::floor((z - s.z0) / s.dz));
    if (i < 0 || i >= nr || j < 0 || j >= nz) return -1;
    return static_cast<long>(i) * nz + j;
  }
  double CellVolume(int i) const {
    const double ra = s.r0 + i * s.dr, rb = ra + s.dr;
    return M_PI * (rb * rb - ra * ra) * s.dz;
  }
  /// Cells of this map that a box of r and z ranges reaches (0 when it misses the map).
  double CellsReached(double rmin, double rmax, double zmin, double zmax) const {
    const double r_lo = std::max(rmin, s.r0), r_hi = std::min(rmax, s.r1);
    const double z_lo = std::max(zmin, s.z0), z_hi = std::min(zmax, s.z1);
    if (r_lo > r_hi || z_lo > z_hi) return 0;
    return ((r_hi - r_lo) / s.dr + 1) * ((z_hi - z_lo) / s.dz + 1);
  }
  /// The volume of those cells, cm3.
  double VolumeReached(double rmin, double rmax, double zmin, double zmax) const {
    const double r_lo = std::max(rmin, s.r0), r_hi = std::min(rmax, s.r1);
    const double z_lo = std::max(zmin, s.z0), z_hi = std::min(zmax, s.z1);
    if (r_lo > r_hi || z_lo > z_hi) return 0;
    const double ra = s.r0 + std::floor((r_lo - s.r0) / s.dr) * s.dr;
    const double rb = std::min(s.r1, s.r0 + (std::floor((r_hi - s.r0) / s.dr) + 1) * s.dr);
    const double za = s.z0 + std::floor((z_lo - s.z0) / s.dz) * s.dz;
    const double zb = std::min(s.z1, s.z0 + (std::floor((z_hi - s.z0) / s.dz) + 1) * s.dz);
    return M_PI * (rb * rb - ra * ra) * (zb - za);
  }

  const MapSpec& s;
  int nr, nz;
  std::vector<CellSums> cells;
};

/// What the writer knows of a volume of the geometry.
struct VolumeInfo {
  explicit VolumeInfo(const TGeoShape* shape) : region(shape) {}
  SamplingRegion region;
  double capacity = 0;  // cm3, estimated
  bool sparse = false;  // small enough to be deposited where it fills its cells sparsely
  bool small = false;   // deposited: decided at its first copy
  bool decided = false;
  std::size_t points_needed = 0;
  double own_volume = 0;  // cm3 of its own material, estimated with its points
  std::vector<Vec> own_points;
  DMaterialConstants constants;
  bool has_material = false;
};

class Writer {
 public:
  Writer(const DRootGeom& service) : service_(service), random_(20261228) {
    for (const MapSpec& spec : kMaps)
      maps_.emplace_back(spec);
  }

  void Run(const std::filesystem::path& folder) {
    TGeoManager* geometry = service_.GetGeometry();
    const TGeoNode* top = geometry->GetTopNode();
    Collect(top->GetVolume(), Frame());
    SharePoints();
    for (const TGeoVolume* volume : order_) {
      VolumeInfo& info = volumes_.at(volume);
      if (info.small && info.points_needed > 0) SampleOwnPoints(volume, info);
    }
    for (const Copy& copy : copies_)
      Deposit(copy);
    for (Map& map : maps_) {
      Sample(map);
      Write(map, folder);
    }
    WriteList(folder);
  }

 private:
  /// The cells a copy's bounding box reaches in the map where it reaches most, and that box's
  /// r and z ranges in whole cm, which copies turned about the beam line share.
  struct Footprint {
    double cells = 0;
    double cell_volume = 0;  // of the cells reached
    std::array<long, 4> key{};
  };
  struct Copy {
    const TGeoVolume* volume;
    Frame frame;
    Footprint footprint;
    std::size_t npoints;
    std::size_t first;  // of the volume's points, taken cyclically
  };

  /// Copies of one volume with one footprint share its points: each deposits kPointsPerCell
  /// for each cell reached, divided among them (at least kFewestPoints, at most kMostPoints).
  void SharePoints() {
    std::map<std::pair<const TGeoVolume*, std::array<long, 4>>, int> sharing;
    for (const Copy& copy : copies_)
      ++sharing[{copy.volume, copy.footprint.key}];
    std::map<std::pair<const TGeoVolume*, std::array<long, 4>>, int> seen;
    for (Copy& copy : copies_) {
      const auto key = std::make_pair(copy.volume, copy.footprint.key);
      const int share = sharing[key];
      const double total = std::min<double>(
          kMostPoints, std::max<double>(kFewestPoints, kPointsPerCell * copy.footprint.cells));
      copy.npoints = static_cast<std::size_t>(std::max(1.0, total / share));
      // copies turned about the beam line fall on the same (r, z): each takes its own points
      copy.first = copy.npoints * seen[key]++;
      VolumeInfo& info = volumes_.at(copy.volume);
      info.points_needed = std::max(info.points_needed, static_cast<std::size_t>(total));
    }
  }

  double Uniform() { return random_.Uniform(); }

  static const TGeoBBox& Box(const TGeoVolume* v) {
    return *static_cast<const TGeoBBox*>(v->GetShape());
  }

  VolumeInfo& Info(const TGeoVolume* v) {
    auto it = volumes_.find(v);
    if (it != volumes_.end()) return it->second;
    VolumeInfo& info = volumes_.emplace(v, VolumeInfo(v->GetShape())).first->second;
    order_.push_back(v);
    int inside = 0;
    for (int k = 0; k < kCapacityTrials; ++k) {
      const Vec p = info.region.Point([this] { return Uniform(); });
      inside += v->Contains(p.data());
    }
    info.capacity = info.region.volume * inside / kCapacityTrials;
    info.sparse = info.capacity < kSmallVolume;
    if (const TGeoMedium* medium = v->GetMedium()) {
      if (const TGeoMaterial* material = medium->GetMaterial()) {
        info.constants = DMaterialConstants::Of(*material);
        info.has_material = true;
      }
    }
    return info;
  }

  /// Walks every copy of every volume; small copies are recorded with the number of points
  /// they deposit.
  void Collect(const TGeoVolume* volume, const Frame& frame) {
    VolumeInfo& info = Info(volume);
    Footprint footprint;
    const bool reaches = info.sparse && Reach(volume, frame, footprint);
    if (!info.decided) {
      // deposited when a copy fills less than a tenth of the cells it reaches: walls, wires,
      // foils; a volume that fills its cells is sampled like the rest
      info.small = reaches && info.capacity < kSparseFill * footprint.cell_volume;
      info.decided = true;
    }
    if (info.small && reaches) copies_.push_back({volume, frame, footprint, 0, 0});
    for (int i = 0; i < volume->GetNdaughters(); ++i) {
      const TGeoNode* node = volume->GetNode(i);
      Collect(node->GetVolume(), frame.Then(*node->GetMatrix()));
    }
  }

  /// The footprint of a copy from its bounding box carried into the hall; false when it
  /// reaches no map.
  bool Reach(const TGeoVolume* volume, const Frame& frame, Footprint& footprint) const {
    const TGeoBBox& box = Box(volume);
    const double* o = box.GetOrigin();
    double rmin = 1e30, rmax = 0, zmin = 1e30, zmax = -1e30, xmin = 1e30, xmax = -1e30, ymin = 1e30,
           ymax = -1e30;
    for (int corner = 0; corner < 8; ++corner) {
      const Vec local = {o[0] + (corner & 1 ? 1 : -1) * box.GetDX(),
                         o[1] + (corner & 2 ? 1 : -1) * box.GetDY(),
                         o[2] + (corner & 4 ? 1 : -1) * box.GetDZ()};
      const Vec g = frame.ToGlobal(local);
      const double r = std::hypot(g[0], g[1]);
      rmin = std::min(rmin, r);
      rmax = std::max(rmax, r);
      zmin = std::min(zmin, g[2]);
      zmax = std::max(zmax, g[2]);
      xmin = std::min(xmin, g[0]);
      xmax = std::max(xmax, g[0]);
      ymin = std::min(ymin, g[1]);
      ymax = std::max(ymax, g[1]);
    }
    if (xmin <= 0 && xmax >= 0 && ymin <= 0 && ymax >= 0) rmin = 0;  // around the axis
    footprint.cells = 0;
    for (const Map& map : maps_) {
      const double cells = map.CellsReached(rmin, rmax, zmin, zmax);
      if (cells <= footprint.cells) continue;
      footprint.cells = cells;
      footprint.cell_volume = map.VolumeReached(rmin, rmax, zmin, zmax);
    }
    footprint.key = {std::lround(rmin), std::lround(rmax), std::lround(zmin), std::lround(zmax)};
    return footprint.cells > 0;
  }

  /// Points spread evenly through the part of a volume that its daughters leave.
  void SampleOwnPoints(const TGeoVolume* volume, VolumeInfo& info) {
    std::size_t trials = 0;
    while (info.own_points.size() < info.points_needed && trials < kMostTrials) {
      // a volume its daughters fill has nothing of its own to spread points in
      if (trials == kCapacityTrials && info.own_points.empty()) break;
      ++trials;
      const Vec p = info.region.Point([this] { return Uniform(); });
      if (!volume->Contains(p.data()) || InDaughter(volume, p)) continue;
      info.own_points.push_back(p);
    }
    info.own_volume =
        info.region.volume * info.own_points.size() / std::max<std::size_t>(trials, 1);
  }

  static bool InDaughter(const TGeoVolume* volume, const Vec& p) {
    for (int i = 0; i < volume->GetNdaughters(); ++i) {
      const TGeoNode* node = volume->GetNode(i);
      Vec local;
      node->MasterToLocal(p.data(), local.data());
      if (node->GetVolume()->Contains(local.data())) return true;
    }
    return false;
  }

  void Deposit(const Copy& copy) {
    const VolumeInfo& info = volumes_.at(copy.volume);
    if (!info.has_material || info.own_points.empty()) return;
    const std::size_t pool = info.own_points.size();
    const std::size_t n = std::min(copy.npoints, pool);
    const double weight = info.own_volume / n;  // cm3 a point stands for
    for (std::size_t k = 0; k < n; ++k) {
      const Vec g = copy.frame.ToGlobal(info.own_points[(copy.first + k) % pool]);
      const double r = std::hypot(g[0], g[1]);
      for (Map& map : maps_) {
        const long cell = map.Cell(r, g[2]);
        if (cell < 0) continue;
        const double volume = map.CellVolume(static_cast<int>(cell / map.nz));
        Add(map.cells[cell].deposited, info.constants, weight / volume);
      }
    }
  }

  void Sample(Map& map) {
    const MapSpec& m = map.s;
    const int points = m.r_strata * m.z_strata * m.turns;
    for (int i = 0; i < map.nr; ++i) {
      for (int j = 0; j < map.nz; ++j) {
        DMaterialConstants& sum = map.cells[static_cast<std::size_t>(i) * map.nz + j].sampled;
        for (int a = 0; a < m.r_strata; ++a) {
          for (int b = 0; b < m.z_strata; ++b) {
            for (int t = 0; t < m.turns; ++t) {
              // area-weighted radius within the stratum, so that the ring is sampled evenly
              const double ra = m.r0 + i * m.dr + a * m.dr / m.r_strata;
              const double rb = ra + m.dr / m.r_strata;
              const double rs = std::sqrt(ra * ra + Uniform() * (rb * rb - ra * ra));
              const double zs = m.z0 + (j + (b + Uniform()) / m.z_strata) * m.dz;
              const double phi = 2 * M_PI * (t + Uniform()) / m.turns;
              const TGeoNode* node =
                  service_.FindNode({rs * std::cos(phi), rs * std::sin(phi), zs});
              if (node == nullptr) continue;
              const VolumeInfo& info = Info(node->GetVolume());
              if (info.small || !info.has_material) continue;  // deposited instead
              Add(sum, info.constants, 1.0 / points);
            }
          }
        }
      }
    }
  }

  static std::ofstream Open(const std::filesystem::path& folder, const std::string& name) {
    const auto path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return out;
  }

  /// The list of the maps in the order they are asked; the last answers every point.
  static void WriteList(const std::filesystem::path& folder) {
    std::ofstream out = Open(folder, "Material/material_maps");
    out << "# The material maps in the order they are asked; the last answers every point.\n"
        << "%columns namepath\n";
    for (const MapSpec& m : kMaps)
      out << m.name << "\n";
  }

  static void Write(const Map& map, const std::filesystem::path& folder) {
    const MapSpec& m = map.s;
    std::ofstream out = Open(folder, m.name);
    char line[256];
    std::snprintf(line, sizeof line,
                  "# Material of the compiled-in geometry averaged over cells of %g x %g cm "
                  "(r x z);\n# cell centres in the first two columns.\n",
                  m.dr, m.dz);
    out << line << kHeader;
    for (int i = 0; i < map.nr; ++i) {
      for (int j = 0; j < map.nz; ++j) {
        DMaterialConstants c = map.cells[static_cast<std::size_t>(i) * map.nz + j].sampled;
        Add(c, map.cells[static_cast<std::size_t>(i) * map.nz + j].deposited, 1.0);
        const double LnI = c.rhoZ_overA > 0 ? c.LnI() : kVacuumLnI;
        const double X0 = c.inverse_X0 > 0 ? c.RadLen() : 1e30;
        std::snprintf(line, sizeof line, "%g %g %.8g %.8g %.8g %.8g %.8g %.8g %.8g\n",
                      m.r0 + (i + 0.5) * m.dr, m.z0 + (j + 0.5) * m.dz, 0.1535e-3 * c.rhoZ_overA,
                      c.rhoZ_overA, LnI, X0, c.chi2c_factor, c.chi2a_factor(), c.chi2a_corr());
        out << line;
      }
    }
  }

 private:
  const DRootGeom& service_;
  Random random_;
  std::vector<Map> maps_;
  std::map<const TGeoVolume*, VolumeInfo> volumes_;
  std::vector<const TGeoVolume*> order_;  // in the order of the walk, never of addresses
  std::vector<Copy> copies_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: material_map_writer <calibration folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    DRootGeom geometry;
    Writer writer(geometry);
    writer.Run(folder);
  } catch (const std::exception& e) {
    std::cerr << "material_map_writer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
