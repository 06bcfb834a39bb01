#!/usr/bin/env python3
"""Writes the default solenoid field map: the field of a finite solenoid in the (r, z) half plane.

The coil is a cylindrical current sheet of radius a from z1 to z2 with mu0 n I tesla (n turns per
unit length carrying I). Its field is, with half length b, centre zc, zeta_pm = z - zc +- b and
Bulirsch's complete elliptic integral cel(kc, p, c, s) (Derby and Olbert, Am. J. Phys. 78 (2010)
229),
    alpha = a / sqrt(zeta^2 + (r + a)^2),  beta = zeta / sqrt(zeta^2 + (r + a)^2),
    gamma = (a - r) / (a + r),              k = sqrt((zeta^2 + (a - r)^2) / (zeta^2 + (a + r)^2)),
    Br = mu0 n I / pi [alpha+ cel(k+, 1, 1, -1) - alpha- cel(k-, 1, 1, -1)],
    Bz = mu0 n I / pi  a / (a + r) [beta+ cel(k+, g^2, 1, g) - beta- cel(k-, g^2, 1, g)],
which on the axis is Bz = mu0 n I / 2 [zeta+ / sqrt(zeta+^2 + a^2) - zeta- / sqrt(zeta-^2 + a^2)].

Usage: solenoid_map.py <output folder> <map name>
Writes <name> (coarse, the whole magnet), <name>_fine_mesh (the tracking volume) and
<name>_coil (the coil's parameters), as tables of the calibration directory.
"""
import math
import os
import sys

COIL_RADIUS = 91.0    # cm, between the barrel calorimeter and the yoke
COIL_Z_BEGIN = -20.0  # cm, hall frame
COIL_Z_END = 400.0    # cm
MU0_N_I = 2.2         # tesla: 2.02 T at the coil's centre, 1.81 T at the target

COARSE = dict(r=(0.0, 300.0, 5.0), z=(-400.0, 800.0, 5.0))
FINE = dict(r=(0.0, 90.0, 1.0), z=(-50.0, 450.0, 1.0))


def cel(kc, p, c, s):
    """Bulirsch's complete elliptic integral
    int_0^{pi/2} (c cos^2 + s sin^2) / ((cos^2 + p sin^2) sqrt(cos^2 + kc^2 sin^2)) dphi."""
    if kc == 0.0:
        return float("inf")
    errtol = 1e-12
    qc = abs(kc)
    e = qc
    em = 1.0
    a = c
    b = s
    if p > 0.0:
        p = math.sqrt(p)
        b = b / p
    else:
        f = qc * qc
        q = 1.0 - f
        g = 1.0 - p
        f = f - p
        q = q * (b - a * p)
        p = math.sqrt(f / g)
        a = (a - b) / g
        b = -q / (g * g * p) + a * p
    while True:
        f = a
        a = a + b / p
        g = e / p
        b = 2.0 * (b + f * g)
        p = g + p
        g = em
        em = em + qc
        if abs(g - qc) <= g * errtol:
            break
        qc = 2.0 * math.sqrt(e)
        e = qc * em
    return math.pi / 2.0 * (b + a * em) / (em * (em + p))


def field(r, z):
    """(Br, Bz) in tesla at radius r and z (cm) of the hall frame."""
    a = COIL_RADIUS
    b = 0.5 * (COIL_Z_END - COIL_Z_BEGIN)
    zc = 0.5 * (COIL_Z_END + COIL_Z_BEGIN)
    b0 = MU0_N_I / math.pi
    gamma = (a - r) / (a + r)
    br = 0.0
    bz = 0.0
    for sign, zeta in ((1.0, z - zc + b), (-1.0, z - zc - b)):
        d_plus = math.sqrt(zeta * zeta + (r + a) ** 2)
        k = math.sqrt((zeta * zeta + (a - r) ** 2)) / d_plus
        br += sign * b0 * (a / d_plus) * cel(k, 1.0, 1.0, -1.0)
        bz += sign * b0 * a / (a + r) * (zeta / d_plus) * cel(k, gamma * gamma, 1.0, gamma)
    return br, bz


def axis(low, high, step):
    n = int(round((high - low) / step))
    return [low + i * step for i in range(n + 1)]


def write_map(path, grid, title):
    with open(path, "w") as out:
        out.write("# %s\n" % title)
        out.write("# Field of a finite solenoid (tools/solenoid_map.py); r, z in cm, "
                  "Br, Bz in T.\n")
        out.write("%columns r z Br Bz\n")
        for r in axis(*grid["r"]):
            for z in axis(*grid["z"]):
                br, bz = field(r, z)
                out.write("%g %g %.9g %.9g\n" % (r, z, br, bz))


def main():
    folder, name = sys.argv[1], sys.argv[2]
    base = os.path.join(folder, name)
    os.makedirs(os.path.dirname(base), exist_ok=True)
    write_map(base, COARSE, "Solenoid map, coarse grid over the whole magnet.")
    write_map(base + "_fine_mesh", FINE, "Solenoid map, fine grid over the tracking volume.")
    with open(base + "_coil", "w") as out:
        out.write("# The coil of the solenoid map %s: a current sheet (cm, tesla).\n" % name)
        out.write("%keyvalue\n")
        out.write("radius %g\nz_begin %g\nz_end %g\nmu0_n_I %g\n"
                  % (COIL_RADIUS, COIL_Z_BEGIN, COIL_Z_END, MU0_N_I))


if __name__ == "__main__":
    main()
