#!/usr/bin/env python3
"""Nominal central-chamber tables: straw gains, time offsets and pedestals, and the drift table.

The drift table gives the drift time of the straws (Ar/CO2 50/50 in the solenoid's field) at
drift distances 0, 0.01, ... 0.78 cm, row i at distance 0.01 i:

    t = 1131 d^2 + 140.7 d^4    (t in ns, d in cm),

the relation the track fit also uses to estimate start times from its distances of closest
approach; the table holds microseconds."""
from nominal import output_folder, write, write_lists

STRAWS = 3522
LISTS = [
    ("CDC/wire_gains", STRAWS, "gain", 1.0, "relative gain of each straw"),
    ("CDC/timing_offsets", STRAWS, "offset", 0.0, "time offset of each straw, ns"),
    ("CDC/pedestals", STRAWS, "pedestal", 100.0,
     "pedestal of each straw, flash-125 counts per sample"),
]

DRIFT_STEP = 0.01  # cm
DRIFT_ROWS = 79  # 0 to 0.78 cm, the straw's inner radius


def drift_time_ns(d):
    return 1131.0 * d ** 2 + 140.7 * d ** 4


if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    write(folder, "CDC/cdc_drift_table",
          "Drift time of the central chamber, microseconds, at drift distances 0, 0.01, ... "
          "0.78 cm (row i: distance 0.01 i), t = 1131 d^2 + 140.7 d^4 ns",
          "%columns t",
          [("%.9f" % (drift_time_ns(i * DRIFT_STEP) / 1000.0),) for i in range(DRIFT_ROWS)])
