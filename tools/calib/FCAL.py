#!/usr/bin/env python3
"""Nominal forward-calorimeter tables: block gains, pedestals, time offsets and qualities, the
digitisation scales, and the shower energy correction.

A pedestal of 0 per sample makes each pulse's own measured pedestal serve. The shower energy
solves E_cluster / A = E + E^(1 + D) / (C E + B); A = 1, B = 10^4, C = D = 0 leave a linear
response, the correction E / 10^4 finite and well inside the iteration's 0.1 % tolerance."""
from nominal import output_folder, write, write_lists

BLOCKS = 2800
LISTS = [
    ("FCAL/gains", BLOCKS, "gain", 1.0, "relative gain of each block"),
    ("FCAL/pedestals", BLOCKS, "pedestal", 0.0,
     "pedestal per sample of each block, counts (0: the pulse's own)"),
    ("FCAL/timing_offsets", BLOCKS, "offset", 0.0, "time offset of each block, ns"),
    ("FCAL/block_quality", BLOCKS, "quality", 0, "state of each block: 0 good, 1 bad, 2 noisy"),
]
KEYS = [
    ("FCAL/digi_scales", "Energy per ADC count, GeV, and time per flash-250 time count, ns",
     [("FCAL_ADC_ASCALE", 0.0002), ("FCAL_ADC_TSCALE", 0.0625)]),
    ("FCAL/shower_calib", "Non-linear response of the blocks, E_cluster / A = E + E^(1+D) / (C E + B)",
     [("FCAL_SHOWER_CALIB_A", 1.0), ("FCAL_SHOWER_CALIB_B", 10000.0),
      ("FCAL_SHOWER_CALIB_C", 0.0), ("FCAL_SHOWER_CALIB_D", 0.0)]),
]

if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    for name, comment, keys in KEYS:
        write(folder, name, comment, "%keyvalue", keys)
