#!/usr/bin/env python3
"""Nominal forward-chamber tables: strip gains, pedestals and time offsets and wire time offsets
of each package, cell shifts of each wire layer, and the gain of each strip number."""
from nominal import output_folder, write

LAYERS = 24
STRIPS = 192
PLANES_PER_PACKAGE = 12
WIRES = 96
WIRE_PLANES_PER_PACKAGE = 6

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
