#!/usr/bin/env python3
"""Writes the default pair-spectrometer magnet map: the mid-plane field of a dipole.

The field is vertical, By(x, z) = B0 g(x; Wx, L) g(z; Wz, L), with the soft-edged profile
    g(s; W, L) = (tanh((s + W) / L) - tanh((s - W) / L)) / (2 tanh(W / L))
of a pole of half width W whose fringe field falls off over L (about the gap). On the mid plane
Bx = Bz = 0 by symmetry. x and z are in the magnet's frame (cm); the services place the map at
the magnet's position in the detector description.

Usage: ps_magnet_map.py <output folder> <map name>
"""
import math
import os
import sys

B0 = 1.64           # tesla at the centre
HALF_WIDTH_X = 45.0  # cm: pole half width across the beam
HALF_LENGTH_Z = 50.0  # cm: pole half length along the beam
FRINGE = 5.0         # cm: about the gap
GRID = dict(x=(-100.0, 100.0, 2.0), z=(-100.0, 100.0, 2.0))


def profile(s, half_width):
    return ((math.tanh((s + half_width) / FRINGE) - math.tanh((s - half_width) / FRINGE))
            / (2.0 * math.tanh(half_width / FRINGE)))


def axis(low, high, step):
    return [low + i * step for i in range(int(round((high - low) / step)) + 1)]


def main():
    folder, name = sys.argv[1], sys.argv[2]
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# Pair-spectrometer magnet, mid-plane field of a %g T dipole "
                  "(tools/ps_magnet_map.py);\n# x, z in cm in the magnet's frame, B in T.\n" % B0)
        out.write("%columns x z Bx By Bz\n")
        for x in axis(*GRID["x"]):
            for z in axis(*GRID["z"]):
                by = B0 * profile(x, HALF_WIDTH_X) * profile(z, HALF_LENGTH_Z)
                out.write("%g %g 0 %.9g 0\n" % (x, z, by))


if __name__ == "__main__":
    main()
