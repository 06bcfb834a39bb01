#!/usr/bin/env python3
"""Nominal central-chamber tables: straw gains, time offsets and pedestals."""
from nominal import output_folder, write_lists

STRAWS = 3522
LISTS = [
    ("CDC/wire_gains", STRAWS, "gain", 1.0, "relative gain of each straw"),
    ("CDC/timing_offsets", STRAWS, "offset", 0.0, "time offset of each straw, ns"),
    ("CDC/pedestals", STRAWS, "pedestal", 100.0,
     "pedestal of each straw, flash-125 counts per sample"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
