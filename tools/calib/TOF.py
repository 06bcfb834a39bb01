#!/usr/bin/env python3
"""Nominal time-of-flight tables: bar-end gains and time offsets, light speed along each bar."""
from nominal import output_folder, write_lists

ENDS = 176
BARS = 88
LISTS = [
    ("TOF/gains", ENDS, "gain", 1.0,
     "relative gain of each bar end: plane 0 end 0 bars 1-44, end 1, then plane 1"),
    ("TOF/adc_timing_offsets", ENDS, "offset", 0.0, "ADC time offset of each bar end, ns"),
    ("TOF/timing_offsets", ENDS, "offset", 0.0, "TDC time offset of each bar end, ns"),
    ("TOF/propagation_speed", BARS, "speed", 15.0,
     "effective speed of light along each bar, cm/ns: plane 0 bars 1-44, then plane 1"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
