#!/usr/bin/env python3
"""Nominal forward-chamber tables: strip gains, pedestals and time offsets and wire time offsets
of each package, cell shifts of each wire layer, the gain of each strip number, and the wires'
drift table.

The drift table gives the drift distance of the wires (Ar/CO2 40/60) at the track fit's corrected
drift times tt = 0, 2, ... 276 ns, row i at tt = 2 i. The fit shifts the measured time by 17.6 ns
before it looks the table up, so row i belongs to the drift time t = 2 i - 17.6 ns of the
relation

    t = 1279 d^2 - 1158 d^4    (t in ns, d in cm, rising up to 0.74 cm),

the one the track fit also uses to estimate start times from its distances of closest approach;
rows of negative t hold 0."""
import math

from nominal import output_folder, write

LAYERS = 24
STRIPS = 192
PLANES_PER_PACKAGE = 12
WIRES = 96
WIRE_PLANES_PER_PACKAGE = 6

DRIFT_TIME_STEP = 2.0  # ns
DRIFT_ROWS = 139  # corrected times 0 to 276 ns
DRIFT_TIME_SHIFT = 17.6  # ns, added to the drift time by the fit before the look-up


def drift_distance_cm(t):
    """The root of 1158 d^4 - 1279 d^2 + t = 0 on the rising branch, d^2 <= 1279 / 2316."""
    if t <= 0.0:
        return 0.0
    d2 = (1279.0 - math.sqrt(max(1279.0 ** 2 - 4.0 * 1158.0 * t, 0.0))) / (2.0 * 1158.0)
    return math.sqrt(d2)

if __name__ == "__main__":
    folder = output_folder()
    strips = " ".join("s%d" % (s + 1) for s in range(STRIPS))
    wires = " ".join("w%d" % (w + 1) for w in range(WIRES))
    for package in range(1, 5):
        prefix = "FDC/package%d/" % package
        for name, value, comment in (
                ("strip_gains", 1.0, "Relative gain of each strip"),
                ("strip_pedestals", 100.0, "Pedestal of each strip, flash-125 counts per sample"),
                ("strip_timing_offsets", 0.0, "Time offset of each strip, ns")):
            write(folder, prefix + name,
                  comment + " of the package's 12 cathode planes, a row per plane",
                  "%columns " + strips, [(value,) * STRIPS] * PLANES_PER_PACKAGE)
        write(folder, prefix + "wire_timing_offsets",
              "Time offset of each wire of the package's 6 wire planes, ns, a row per plane",
              "%columns " + wires, [(0.0,) * WIRES] * WIRE_PLANES_PER_PACKAGE)
    write(folder, "FDC/cell_offsets", "Shift of each forward wire layer's cells, cm, layer 1 first",
          "%columns xshift yshift", [(0.0, 0.0)] * LAYERS)
    write(folder, "FDC/strip_calib", "Gain of each cathode strip number of the U and V planes",
          "%columns qru qrv", [(1.0, 1.0)] * STRIPS)
    write(folder, "FDC/fdc_drift_table",
          "Drift distance of the forward wires, cm, at the fit's corrected drift times 0, 2, ... "
          "276 ns (row i: 2 i ns, the drift time 2 i - 17.6 ns of t = 1279 d^2 - 1158 d^4 ns)",
          "%columns d",
          [("%.9f" % drift_distance_cm(i * DRIFT_TIME_STEP - DRIFT_TIME_SHIFT),)
           for i in range(DRIFT_ROWS)])
