#!/usr/bin/env python3
"""Writes the material map of no material, for tests of tracks in vacuum, and the list that
serves it under the calibration tag "empty" (MOTA_CALIB_CONTEXT=variation=empty). The detector's
own maps are averaged from the compiled-in geometry by tools/geometry/material_map_writer.cc.

Usage: vacuum_material.py <output folder>
"""
import math
import os
import sys

HEADER = ("%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor "
          "chi2a_corr\n")
VACUUM_LN_I = math.log(19e-9)  # ln(I / GeV) of Z = 1, I = 19 eV


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: vacuum_material.py <output folder>")
    folder = os.path.join(sys.argv[1], "Material")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "material_map_vacuum"), "w") as out:
        out.write("# No material anywhere: two cells spanning the hall (tools/vacuum_material.py).\n")
        out.write(HEADER)
        for r in (100.0, 300.0):
            for z in (-500.0, 500.0):
                out.write("%g %g 0 0 %.6g 1e30 0 0 0\n" % (r, z, VACUUM_LN_I))
    with open(os.path.join(folder, "material_maps@tag=empty"), "w") as out:
        out.write("# No material: for tests of tracks in vacuum.\n%columns namepath\n")
        out.write("Material/material_map_vacuum\n")


if __name__ == "__main__":
    main()
