// Writes the default material maps from the compiled-in geometry: the detector's material
// averaged over the cells of regular (r, z) grids, as the track fits read them (DMaterialMap).
//
// Usage: material_map_writer <calibration folder>
//
// Each cell averages, over points spread through its ring (strata in r and z, each at its own
// azimuth, from a fixed seed), the quantities that add up along a path (DMaterialConstants):
//     rho_Z_over_A = <rho Z/A>,  K_rho_Z_over_A = 0.1535e-3 rho_Z_over_A (GeV/cm),
//     LnI = <rho Z/A ln I> / rho_Z_over_A (I in GeV),  1/X0 = <1/X0> (cm),
//     chi2c_factor = <0.157 rho Z(Z+1)/A>,
//     chi2a_factor = exp(<s ln(2.007e-5 Z^(2/3))> / <s>),  chi2a_corr = <s 3.34 (Z alpha)^2> / <s>,
// with s = rho Z(Z+1)/A. A point outside the world adds nothing. The maps are asked in the
// order of the list Material/material_maps; the last spans the hall and the services let it
// answer every point. Also written: a map of no material and the list of the tag "empty".
#include <ZTGEOMETRY/DMaterialConstants.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

const double kVacuumLnI = std::log(19e-9);  // ln(I / GeV) of Z = 1, I = 19 eV

/// One map: its table, its cells (cm, hall frame) and how many points a cell averages.
struct MapSpec {
  const char* name;
  double r0, r1, dr;
  double z0, z1, dz;
  int r_strata, z_strata;
  int turns;  // points per stratum, each at its own azimuth
};

// The straws of the central chamber fill about 2% of its cells and the wire planes of the
// forward chambers are thin in z: those maps take more points where the material is sparse.
constexpr MapSpec kMaps[] = {
    {"Material/material_map00_target", 0, 10, 0.1, 30, 100, 0.5, 2, 2, 4},
    {"Material/material_map01_central", 0, 90, 1, 0, 180, 1, 2, 2, 24},
    {"Material/material_map02_forward", 0, 90, 1, 180, 420, 1, 2, 4, 6},
    {"Material/material_map03_hall", 0, 400, 5, -1000, 1100, 10, 3, 3, 4},
};

const char* const kHeader =
    "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor chi2a_corr\n";

std::ofstream Open(const std::filesystem::path& folder, const std::string& name) {
  const auto path = folder / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return out;
}

void WriteMap(const DRootGeom& geometry, const std::filesystem::path& folder, const MapSpec& m,
              std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::ofstream out = Open(folder, m.name);
  char line[256];
  std::snprintf(line, sizeof line,
                "# Material of the compiled-in geometry averaged over cells of %g x %g cm "
                "(r x z);\n# cell centres in the first two columns.\n",
                m.dr, m.dz);
  out << line << kHeader;
  const int nr = static_cast<int>(std::lround((m.r1 - m.r0) / m.dr));
  const int nz = static_cast<int>(std::lround((m.z1 - m.z0) / m.dz));
  const int points = m.r_strata * m.z_strata * m.turns;
  for (int i = 0; i < nr; ++i) {
    const double r = m.r0 + (i + 0.5) * m.dr;
    for (int j = 0; j < nz; ++j) {
      const double z = m.z0 + (j + 0.5) * m.dz;
      DMaterialConstants sum;
      for (int a = 0; a < m.r_strata; ++a) {
        for (int b = 0; b < m.z_strata; ++b) {
          for (int t = 0; t < m.turns; ++t) {
            // area-weighted radius within the stratum, so that the ring is sampled evenly
            const double ra = m.r0 + i * m.dr + a * m.dr / m.r_strata;
            const double rb = ra + m.dr / m.r_strata;
            const double rs = std::sqrt(ra * ra + unit(random) * (rb * rb - ra * ra));
            const double zs = m.z0 + (j + (b + unit(random)) / m.z_strata) * m.dz;
            const double phi = 2 * M_PI * (t + unit(random)) / m.turns;
            DMaterialConstants c;
            if (!geometry.FindConstants({rs * std::cos(phi), rs * std::sin(phi), zs}, c)) continue;
            sum.rhoZ_overA += c.rhoZ_overA;
            sum.rhoZ_overA_logI += c.rhoZ_overA_logI;
            sum.inverse_X0 += c.inverse_X0;
            sum.chi2c_factor += c.chi2c_factor;
            sum.scatter_weight += c.scatter_weight;
            sum.scatter_log += c.scatter_log;
            sum.scatter_corr += c.scatter_corr;
          }
        }
      }
      const double rhoZ_overA = sum.rhoZ_overA / points;
      const double LnI = rhoZ_overA > 0 ? sum.rhoZ_overA_logI / sum.rhoZ_overA : kVacuumLnI;
      const double X0 = sum.inverse_X0 > 0 ? points / sum.inverse_X0 : 1e30;
      std::snprintf(line, sizeof line, "%g %g %.8g %.8g %.8g %.8g %.8g %.8g %.8g\n", r, z,
                    0.1535e-3 * rhoZ_overA, rhoZ_overA, LnI, X0, sum.chi2c_factor / points,
                    sum.chi2a_factor(), sum.chi2a_corr());
      out << line;
    }
  }
}

/// A map of nothing, for tests that want no material: four cells spanning the hall.
void WriteVacuumMap(const std::filesystem::path& folder, const char* name) {
  std::ofstream out = Open(folder, name);
  out << "# No material anywhere.\n" << kHeader;
  for (double r : {100.0, 300.0}) {
    for (double z : {-500.0, 500.0})
      out << r << " " << z << " 0 0 " << kVacuumLnI << " 1e30 0 0 0\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: material_map_writer <calibration folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    DRootGeom geometry;
    std::mt19937_64 random(20261228);
    for (const MapSpec& map : kMaps)
      WriteMap(geometry, folder, map, random);
    WriteVacuumMap(folder, "Material/material_map_vacuum");
    std::ofstream list = Open(folder, "Material/material_maps");
    list << "# The material maps in the order they are asked; the last answers every point.\n"
         << "%columns namepath\n";
    for (const MapSpec& map : kMaps)
      list << map.name << "\n";
    std::ofstream empty = Open(folder, "Material/material_maps@tag=empty");
    empty << "# No material: for tests of tracks in vacuum.\n%columns namepath\n"
          << "Material/material_map_vacuum\n";
  } catch (const std::exception& e) {
    std::cerr << "material_map_writer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
