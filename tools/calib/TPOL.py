#!/usr/bin/env python3
"""Nominal triplet-polarimeter tables: sector gains, pedestals and ADC time offsets."""
from nominal import output_folder, write_lists

SECTORS = 32
LISTS = [
    ("TPOL/gains", SECTORS, "gain", 1.0, "relative gain of each sector"),
    ("TPOL/pedestals", SECTORS, "pedestal", 0.0,
     "ADC pedestal of each sector, counts (used where the pulse carries none)"),
    ("TPOL/adc_timing_offsets", SECTORS, "offset", 0.0, "ADC time offset of each sector, ns"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
