#!/usr/bin/env python3
"""Nominal barrel-calorimeter tables: ADC gains and time offsets, TDC time offsets."""
from nominal import output_folder, write_lists

LISTS = [
    ("BCAL/ADC_gains", 1536, "gain", 1.0, "relative gain of each ADC channel"),
    ("BCAL/ADC_timing_offsets", 1536, "offset", 0.0, "time offset of each ADC channel, ns"),
    ("BCAL/TDC_offsets", 1152, "offset", 0.0, "time offset of each TDC channel, ns"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
