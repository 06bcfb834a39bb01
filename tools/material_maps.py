#!/usr/bin/env python3
"""Writes the default material maps: the detector's material averaged over (r, z) cells.

The materials (densities and compositions) are read from the detector description's
Materials.xml; where they sit comes from a coarse axially symmetric model of the detector below,
taken from the description's main volumes (target, start counter, central and forward chambers,
calorimeters, time of flight, yoke). The maps averaged from the compiled-in geometry itself are
written under the tag "geometry" by tools/geometry/material_map_writer.cc, on the same cells.

Each cell averages over 3 x 3 sample points the quantities that add up along a path:
    rho_Z_over_A = sum_m f_m rho_m (Z/A)_m            (f_m: fraction of the cell in material m)
    K_rho_Z_over_A = 0.1535e-3 rho_Z_over_A             (GeV/cm)
    LnI = sum f rho (Z/A) ln I / rho_Z_over_A            (I in GeV; per element 12 Z + 7 eV below
                                                          Z = 13, else 9.76 Z + 58.8 Z^-0.19 eV)
    1/X0 = sum f / X0_m                                  (X0_m from Tsai's formula, cm)
    chi2c_factor = sum f 0.157 rho Z(Z+1)/A              (Lynch and Dahl)
    chi2a_factor = exp(<ln(2.007e-5 Z^(2/3))>),  chi2a_corr = <3.34 (Z alpha)^2>,
where <> is the mean over the elements weighted by their share of rho Z(Z+1)/A.

The maps are asked in the order of the list table Material/material_maps; the last one spans
the whole hall, and the services let it answer every point.

Usage: material_maps.py <Materials.xml> <output folder>
"""
import math
import os
import sys
import xml.etree.ElementTree as ET

ALPHA = 1.0 / 137.035999
SAMPLES = 3

# (name, r range, dr, z range, dz): cm, hall frame.
MAPS = [
    ("Material/material_map00_target", (0.0, 10.0), 0.1, (30.0, 100.0), 0.5),
    ("Material/material_map01_central", (0.0, 90.0), 1.0, (0.0, 180.0), 1.0),
    ("Material/material_map02_forward", (0.0, 90.0), 1.0, (180.0, 420.0), 1.0),
    ("Material/material_map03_hall", (0.0, 400.0), 5.0, (-1000.0, 1100.0), 10.0),
]


def shell(r1, r2, z1, z2):
    return lambda r, z: r1 <= r < r2 and z1 <= z < z2


def cone_shell(ra, za, rb, zb, thickness):
    """A shell of the given thickness (cm, along r) on the line from (ra, za) to (rb, zb)."""
    def inside(r, z):
        if not za <= z < zb:
            return False
        r_inner = ra + (rb - ra) * (z - za) / (zb - za)
        return r_inner <= r < r_inner + thickness
    return inside


# The coarse model: the first region holding a point gives its material; volume fractions make
# mixtures of what the cells cannot resolve (straw walls in the chamber gas, wire planes and
# foils in the forward packages).
FDC_PACKAGES = [182.7514, 241.1838, 299.6162, 338.0486]
STRAW_WALL_FRACTION = 0.021   # 3522 straws of 0.78 radius, 0.0114 walls, over the gas annulus
FDC_PLANE_FRACTION = 0.006    # wire planes and cathode foils over a package's gas

REGIONS = [
    (shell(0.0, 0.8, 48.83, 78.80), {"LiqHydrogen": 1.0}),
    (shell(0.8, 0.83, 48.83, 78.80), {"Kapton": 1.0}),
    (shell(3.699, 4.699, 43.6, 83.7), {"HighDensityROHACELL": 1.0}),
    (shell(7.75, 8.05, 37.55, 77.0), {"Scintillator": 1.0}),
    (cone_shell(7.2, 80.6, 2.0, 96.1, 0.3), {"Scintillator": 1.0}),
    (shell(6.69, 6.81, 37.2, 75.3), {"CarbonFiberEpoxy": 1.0}),
    (shell(0.0, 7.6, -70.0, 83.7), {"Vacuum": 1.0}),
    (shell(8.75, 59.74, 16.60, 17.56), {"Aluminum": 1.0}),
    (shell(8.75, 59.74, 167.56, 168.16), {"CarbonFiberEpoxy": 1.0}),
    (shell(9.18, 9.24, 17.56, 167.56), {"E-fiberGlass": 1.0}),
    (shell(57.86, 57.94, 17.56, 167.56), {"Aluminum": 1.0}),
    (shell(9.93, 55.5, 17.56, 167.56),
     {"CDchamberGas": 1.0 - STRAW_WALL_FRACTION, "CDCStrawMaterial": STRAW_WALL_FRACTION}),
] + [
    (shell(3.0, 48.5, zc - 6.3762, zc + 6.3762),
     {"FDchamberGas": 1.0 - FDC_PLANE_FRACTION, "FDCwirePlaneComposite": FDC_PLANE_FRACTION})
    for zc in FDC_PACKAGES
] + [
    (shell(64.25, 86.2, 17.0, 407.0), {"leadScint": 1.0}),
    (shell(95.0, 188.0, 0.0, 377.8), {"Iron": 1.0}),
    (shell(92.71, 188.0, -50.8, 0.0), {"Iron": 1.0}),
    (shell(92.71, 188.0, 377.8, 443.8), {"Iron": 1.0}),
    (shell(6.0, 142.0, 606.3, 611.4), {"Scintillator": 1.0}),
    (shell(6.8, 133.0, 625.4, 670.4), {"leadGlassF800": 1.0}),
]
DEFAULT = {"Air": 1.0}


def read_materials(path):
    """name -> (density g/cm3, [(Z, A, mass fraction), ...])"""
    root = ET.parse(path).getroot()
    elements = {}
    composites = {}
    for node in root:
        if node.tag == "element":
            elements[node.get("name")] = (float(node.get("density")), float(node.get("z")),
                                          float(node.get("a")))
        elif node.tag == "composite":
            parts = []
            for add in node.findall("addmaterial"):
                mass = add.find("fractionmass")
                atoms = add.find("natoms")
                if mass is not None:
                    parts.append((add.get("material"), "mass", float(mass.get("fraction"))))
                else:
                    parts.append((add.get("material"), "atoms", float(atoms.get("n"))))
            composites[node.get("name")] = (float(node.get("density")), parts)

    def molar_mass(name):
        if name in elements:
            return elements[name][2]
        raise ValueError("atom counts of a composite (%s) are not supported" % name)

    def composition(name):
        if name in elements:
            _, z, a = elements[name]
            return [(z, a, 1.0)]
        _, parts = composites[name]
        if parts and parts[0][1] == "atoms":
            weights = [n * molar_mass(m) for m, _, n in parts]
        else:
            weights = [w for _, _, w in parts]
        total = sum(weights)
        out = []
        for (material, _, _), weight in zip(parts, weights):
            out += [(z, a, w * weight / total) for z, a, w in composition(material)]
        return out

    materials = {}
    for name, (density, _, _) in elements.items():
        materials[name] = (density, composition(name))
    for name, (density, _) in composites.items():
        materials[name] = (density, composition(name))
    return materials


def radiation_length_g(z, a):
    """Tsai's radiation length of an element, g/cm2."""
    if z < 5:
        l_rad, l_prime = [(5.31, 6.144), (4.79, 5.621), (4.74, 5.805), (4.71, 5.924)][int(z) - 1]
    else:
        l_rad = math.log(184.15 * z ** (-1.0 / 3.0))
        l_prime = math.log(1194.0 * z ** (-2.0 / 3.0))
    a2 = (ALPHA * z) ** 2
    f = a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 ** 3)
    return 716.408 * a / (z * z * (l_rad - f) + z * l_prime)


def mean_excitation_gev(z):
    return (12.0 * z + 7.0 if z < 13 else 9.76 * z + 58.8 * z ** -0.19) * 1e-9


class Properties:
    """The additive quantities of one material per unit of cell fraction."""

    def __init__(self, density, elements):
        self.rho_z_over_a = density * sum(w * z / a for z, a, w in elements)
        self.rho_z_over_a_ln_i = density * sum(
            w * z / a * math.log(mean_excitation_gev(z)) for z, a, w in elements)
        self.inverse_x0 = density * sum(w / radiation_length_g(z, a) for z, a, w in elements)
        self.chi2c = 0.157 * density * sum(w * z * (z + 1) / a for z, a, w in elements)
        scatter = [(density * w * z * (z + 1) / a, z) for z, a, w in elements]
        self.chi2a_weight = sum(s for s, _ in scatter)
        self.chi2a_log = sum(s * math.log(2.007e-5 * z ** (2.0 / 3.0)) for s, z in scatter)
        self.chi2a_corr = sum(s * 3.34 * (z * ALPHA) ** 2 for s, z in scatter)


def cell_row(r, z, sums):
    rho_z_over_a = sums["rho_z_over_a"]
    ln_i = sums["rho_z_over_a_ln_i"] / rho_z_over_a if rho_z_over_a > 0 else math.log(19e-9)
    x0 = 1.0 / sums["inverse_x0"] if sums["inverse_x0"] > 0 else 1e30
    weight = sums["chi2a_weight"]
    chi2a = math.exp(sums["chi2a_log"] / weight) if weight > 0 else 0.0
    chi2a_corr = sums["chi2a_corr"] / weight if weight > 0 else 0.0
    return "%g %g %.8g %.8g %.8g %.8g %.8g %.8g %.8g\n" % (
        r, z, 0.1535e-3 * rho_z_over_a, rho_z_over_a, ln_i, x0, sums["chi2c"], chi2a, chi2a_corr)


HEADER = ("%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor "
          "chi2a_corr\n")


def write_map(folder, name, r_range, dr, z_range, dz, properties):
    nr = int(round((r_range[1] - r_range[0]) / dr))
    nz = int(round((z_range[1] - z_range[0]) / dz))
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# Material averaged over cells of %g x %g cm (r x z); cell centres in the "
                  "first\n"
                  "# two columns (tools/material_maps.py).\n" % (dr, dz))
        out.write(HEADER)
        for i in range(nr):
            r = r_range[0] + (i + 0.5) * dr
            for j in range(nz):
                z = z_range[0] + (j + 0.5) * dz
                sums = dict(rho_z_over_a=0.0, rho_z_over_a_ln_i=0.0, inverse_x0=0.0, chi2c=0.0,
                            chi2a_weight=0.0, chi2a_log=0.0, chi2a_corr=0.0)
                for si in range(SAMPLES):
                    rs = r + ((si + 0.5) / SAMPLES - 0.5) * dr
                    for sj in range(SAMPLES):
                        zs = z + ((sj + 0.5) / SAMPLES - 0.5) * dz
                        mixture = DEFAULT
                        for inside, materials in REGIONS:
                            if inside(rs, zs):
                                mixture = materials
                                break
                        for material, fraction in mixture.items():
                            p = properties[material]
                            f = fraction / (SAMPLES * SAMPLES)
                            for key in sums:
                                sums[key] += f * getattr(p, key)
                out.write(cell_row(r, z, sums))


def write_vacuum_map(folder, name):
    """A map of nothing, for tests that want no material: two cells spanning the hall."""
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# No material anywhere (tools/material_maps.py).\n")
        out.write(HEADER)
        for r in (100.0, 300.0):
            for z in (-500.0, 500.0):
                out.write("%g %g 0 0 %.6g 1e30 0 0 0\n" % (r, z, math.log(19e-9)))


def main():
    materials_xml, folder = sys.argv[1], sys.argv[2]
    properties = {}
    for name, (density, elements) in read_materials(materials_xml).items():
        properties[name] = Properties(density, elements)
    for name, r_range, dr, z_range, dz in MAPS:
        write_map(folder, name, r_range, dr, z_range, dz, properties)
    write_vacuum_map(folder, "Material/material_map_vacuum")
    with open(os.path.join(folder, "Material", "material_maps"), "w") as out:
        out.write("# The material maps in the order they are asked; the last answers every "
                  "point.\n")
        out.write("%columns namepath\n")
        for name, *_ in MAPS:
            out.write(name + "\n")
    with open(os.path.join(folder, "Material", "material_maps@tag=empty"), "w") as out:
        out.write("# No material: for tests of tracks in vacuum.\n%columns namepath\n")
        out.write("Material/material_map_vacuum\n")


if __name__ == "__main__":
    main()
