#!/usr/bin/env python3
"""Nominal pair-spectrometer tables: the energy range of each fine column, and the fine and coarse
counters' pedestals, gains and time offsets.

The 145 fine columns of each arm cover 3.0 to 6.0 GeV in equal steps, column 1 lowest. A
pedestal of 0 over the integration window leaves each pulse's own measured pedestal to serve."""
from nominal import output_folder, write, write_lists

PS = "PHOTON_BEAM/pair_spectrometer/"
FINE_COLUMNS = 145
COUNTERS = 16
ELOW, EHIGH = 3.0, 6.0  # GeV
LISTS = [
    (PS + "coarse/adc_pedestals", COUNTERS, "pedestal", 0.0,
     "ADC pedestal of each coarse counter over the integration window, counts"),
    (PS + "coarse/adc_gain_factors", COUNTERS, "gain", 1.0, "relative gain of each coarse counter"),
    (PS + "coarse/adc_timing_offsets", COUNTERS, "offset", 0.0,
     "ADC time offset of each coarse counter, ns"),
    (PS + "coarse/tdc_timing_offsets", COUNTERS, "offset", 0.0,
     "TDC time offset of each coarse counter, ns"),
]
FINE = [
    ("adc_pedestals", 0.0, "ADC pedestal over the integration window, counts"),
    ("adc_gain_factors", 1.0, "relative gain"),
    ("adc_timing_offsets", 0.0, "ADC time offset, ns"),
]

if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    step = (EHIGH - ELOW) / FINE_COLUMNS
    ranges = [("%.6f" % (ELOW + i * step), "%.6f" % (ELOW + (i + 1) * step))
              for i in range(FINE_COLUMNS)]
    write(folder, PS + "fine/energy_range",
          "Energy range of each fine column of both arms, GeV, a row per column from column 1",
          "%columns Elow_north Ehigh_north Elow_south Ehigh_south",
          [(lo, hi, lo, hi) for lo, hi in ranges])
    for name, value, comment in FINE:
        write(folder, PS + "fine/" + name,
              "Fine columns: " + comment + ", a row per column (north, south)",
              "%columns north south", [(value, value)] * FINE_COLUMNS)
