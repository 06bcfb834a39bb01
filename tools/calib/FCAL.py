#!/usr/bin/env python3
"""Nominal forward-calorimeter tables: block gains, time offsets and qualities."""
from nominal import output_folder, write_lists

BLOCKS = 2800
LISTS = [
    ("FCAL/gains", BLOCKS, "gain", 1.0, "relative gain of each block"),
    ("FCAL/timing_offsets", BLOCKS, "offset", 0.0, "time offset of each block, ns"),
    ("FCAL/block_quality", BLOCKS, "quality", 0, "state of each block: 0 good, 1 bad, 2 noisy"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
