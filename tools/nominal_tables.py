#!/usr/bin/env python3
"""Writes the nominal per-channel calibration tables: unit gains, zero time offsets and shifts,
good channels. These are the values of a perfectly calibrated detector; measured constants
replace them per run.

Usage: nominal_tables.py <output folder>
"""
import os
import sys

# (table, number of channels, column, nominal value, what the value means)
LISTS = [
    ("CDC/wire_gains", 3522, "gain", 1.0, "relative gain of each straw"),
    ("CDC/timing_offsets", 3522, "offset", 0.0, "time offset of each straw, ns"),
    ("CDC/pedestals", 3522, "pedestal", 100.0,
     "pedestal of each straw, flash-125 counts per sample"),
    ("BCAL/ADC_gains", 1536, "gain", 1.0, "relative gain of each ADC channel"),
    ("BCAL/ADC_timing_offsets", 1536, "offset", 0.0, "time offset of each ADC channel, ns"),
    ("BCAL/TDC_offsets", 1152, "offset", 0.0, "time offset of each TDC channel, ns"),
    ("FCAL/gains", 2800, "gain", 1.0, "relative gain of each block"),
    ("FCAL/timing_offsets", 2800, "offset", 0.0, "time offset of each block, ns"),
    ("FCAL/block_quality", 2800, "quality", 0, "state of each block: 0 good, 1 bad, 2 noisy"),
    ("START_COUNTER/gains", 30, "gain", 1.0, "relative gain of each paddle"),
    ("START_COUNTER/adc_timing_offsets", 30, "offset", 0.0, "ADC time offset of each paddle, ns"),
    ("START_COUNTER/tdc_timing_offsets", 30, "offset", 0.0, "TDC time offset of each paddle, ns"),
    ("TOF/gains", 176, "gain", 1.0,
     "relative gain of each bar end: plane 0 end 0 bars 1-44, end 1, then plane 1"),
    ("TOF/adc_timing_offsets", 176, "offset", 0.0, "ADC time offset of each bar end, ns"),
    ("TOF/timing_offsets", 176, "offset", 0.0, "TDC time offset of each bar end, ns"),
    ("TOF/propagation_speed", 88, "speed", 15.0,
     "effective speed of light along each bar, cm/ns: plane 0 bars 1-44, then plane 1"),
    ("PHOTON_BEAM/pair_spectrometer/coarse/adc_gain_factors", 16, "gain", 1.0,
     "relative gain of each coarse counter"),
    ("PHOTON_BEAM/pair_spectrometer/coarse/adc_timing_offsets", 16, "offset", 0.0,
     "ADC time offset of each coarse counter, ns"),
    ("PHOTON_BEAM/pair_spectrometer/coarse/tdc_timing_offsets", 16, "offset", 0.0,
     "TDC time offset of each coarse counter, ns"),
]
FDC_LAYERS = 24
SC_SECTORS = 30
# Light in the start-counter paddles: 16 cm/ns along the paddle (slope 1/16 ns/cm, no intercept)
# and an attenuation length of 200 cm, the same exponential in the bend and nose,
# E -> E A0 / (A1 exp(L B1) + C1) with A = 1, B = 1/200 cm, C = 0.
SC_PROPAGATION = [("SC_STRAIGHT_PROPAGATION_A", 0.0), ("SC_BEND_PROPAGATION_A", 0.0),
                  ("SC_NOSE_PROPAGATION_A", 0.0), ("SC_STRAIGHT_PROPAGATION_B", 0.0625),
                  ("SC_BEND_PROPAGATION_B", 0.0625), ("SC_NOSE_PROPAGATION_B", 0.0625)]
SC_ATTENUATION = [("SC_STRAIGHT_ATTENUATION_A", 1.0), ("SC_BENDNOSE_ATTENUATION_A", 1.0),
                  ("SC_STRAIGHT_ATTENUATION_B", 0.005), ("SC_BENDNOSE_ATTENUATION_B", 0.005),
                  ("SC_STRAIGHT_ATTENUATION_C", 0.0), ("SC_BENDNOSE_ATTENUATION_C", 0.0)]
FDC_STRIPS = 192
FDC_PLANES_PER_PACKAGE = 12
FDC_WIRES = 96
FDC_WIRE_PLANES_PER_PACKAGE = 6


def write(folder, name, comment, header, rows):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# %s (nominal; tools/nominal_tables.py).\n" % comment)
        out.write(header + "\n")
        for row in rows:
            out.write(" ".join(str(v) for v in row) + "\n")


def main():
    folder = sys.argv[1]
    for name, channels, column, value, comment in LISTS:
        write(folder, name, comment.capitalize(), "%columns " + column,
              [(value,)] * channels)
    strips = " ".join("s%d" % (s + 1) for s in range(FDC_STRIPS))
    wires = " ".join("w%d" % (w + 1) for w in range(FDC_WIRES))
    for package in range(1, 5):
        prefix = "FDC/package%d/" % package
        for name, value, comment in (
                ("strip_gains", 1.0, "Relative gain of each strip"),
                ("strip_pedestals", 100.0, "Pedestal of each strip, flash-125 counts per sample"),
                ("strip_timing_offsets", 0.0, "Time offset of each strip, ns")):
            write(folder, prefix + name,
                  comment + " of the package's 12 cathode planes, a row per plane",
                  "%columns " + strips, [(value,) * FDC_STRIPS] * FDC_PLANES_PER_PACKAGE)
        write(folder, prefix + "wire_timing_offsets",
              "Time offset of each wire of the package's 6 wire planes, ns, a row per plane",
              "%columns " + wires, [(0.0,) * FDC_WIRES] * FDC_WIRE_PLANES_PER_PACKAGE)
    write(folder, "FDC/cell_offsets", "Shift of each forward wire layer's cells, cm, layer 1 first",
          "%columns xshift yshift", [(0.0, 0.0)] * FDC_LAYERS)
    for name, columns, comment in (
            ("START_COUNTER/propagation_speed", SC_PROPAGATION,
             "Light propagation time along each paddle, t = L B + A (ns, L in cm), "
             "a row per sector"),
            ("START_COUNTER/attenuation_factor", SC_ATTENUATION,
             "Light attenuation along each paddle, a row per sector")):
        write(folder, name, comment, "%columns " + " ".join(c for c, _ in columns),
              [tuple(v for _, v in columns)] * SC_SECTORS)
    write(folder, "FDC/strip_calib", "Gain of each cathode strip number of the U and V planes",
          "%columns qru qrv", [(1.0, 1.0)] * FDC_STRIPS)


if __name__ == "__main__":
    main()
