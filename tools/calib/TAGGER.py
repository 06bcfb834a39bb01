#!/usr/bin/env python3
"""Nominal tagger tables: the energy bands of the hodoscope counters and microscope columns, and
their per-channel gains, pedestals, time offsets and qualities.

Bands are fractions of the endpoint energy, counter or column 1 highest. The 102 microscope
columns share 0.75 to 0.65 of the endpoint in equal bands; the hodoscope's counters 1 to 100
cover 0.97 to 0.75 above them and counters 101 to 274 cover 0.65 to 0.25 below. Pedestals of 0
over the integration window leave each pulse's own measured pedestal to serve."""
from nominal import output_folder, write

HODOSCOPE = "PHOTON_BEAM/hodoscope/"
MICROSCOPE = "PHOTON_BEAM/microscope/"
COUNTERS = 274
COLUMNS = 102
FIBRE_ROWS = range(0, 6)  # 0: the column's summed fibres, 1 to 5 its single fibres
CHANNEL_TABLES = [
    ("fadc_gains", "gain", 1.0, "relative gain"),
    ("fadc_pedestals", "pedestal", 0.0, "ADC pedestal over the integration window, counts"),
    ("fadc_time_offsets", "offset", 0.0, "ADC time offset, ns"),
    ("tdc_time_offsets", "offset", 0.0, "TDC time offset, ns"),
]


def bands(count, high, low):
    """`count` equal bands from `high` down to `low`, the first the highest."""
    width = (high - low) / count
    return [(high - (i + 1) * width, high - i * width) for i in range(count)]


def hodoscope_bands():
    return bands(100, 0.97, 0.75) + bands(COUNTERS - 100, 0.65, 0.25)


if __name__ == "__main__":
    folder = output_folder()
    write(folder, HODOSCOPE + "scaled_energy_range",
          "Energy band of each hodoscope counter, fractions of the endpoint energy",
          "%columns counter xlow xhigh",
          [(n + 1, "%.6f" % lo, "%.6f" % hi) for n, (lo, hi) in enumerate(hodoscope_bands())])
    write(folder, MICROSCOPE + "scaled_energy_range",
          "Energy band of each microscope column, fractions of the endpoint energy",
          "%columns column xlow xhigh",
          [(k + 1, "%.6f" % lo, "%.6f" % hi)
           for k, (lo, hi) in enumerate(bands(COLUMNS, 0.75, 0.65))])
    for name, column, value, comment in CHANNEL_TABLES + [("counter_quality", "code", 1,
                                                           "quality: 0 dead, 1 good, 2 bad, 3 noisy")]:
        write(folder, HODOSCOPE + name, "Hodoscope counters: " + comment, "%columns id " + column,
              [(n, value) for n in range(1, COUNTERS + 1)])
    for name, column, value, comment in CHANNEL_TABLES + [("fiber_quality", "code", 1,
                                                           "quality: 0 dead, 1 good, 2 bad, 3 noisy")]:
        write(folder, MICROSCOPE + name, "Microscope fibre channels: " + comment,
              "%columns row column " + column,
              [(r, k, value) for r in FIBRE_ROWS for k in range(1, COLUMNS + 1)])
