#!/usr/bin/env python3
"""Nominal pair-spectrometer tables: coarse-counter gains and ADC and TDC time offsets."""
from nominal import output_folder, write_lists

COARSE = "PHOTON_BEAM/pair_spectrometer/coarse/"
COUNTERS = 16
LISTS = [
    (COARSE + "adc_gain_factors", COUNTERS, "gain", 1.0, "relative gain of each coarse counter"),
    (COARSE + "adc_timing_offsets", COUNTERS, "offset", 0.0,
     "ADC time offset of each coarse counter, ns"),
    (COARSE + "tdc_timing_offsets", COUNTERS, "offset", 0.0,
     "TDC time offset of each coarse counter, ns"),
]

if __name__ == "__main__":
    write_lists(output_folder(), LISTS)
