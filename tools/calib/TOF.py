#!/usr/bin/env python3
"""Nominal time-of-flight tables: bar-end pedestals, gains, time offsets, time walk and time
resolution, light speed along each bar.

Time walk of a bar end, T -= C1 (A^C2 - A0^C2) with A the amplitude in ADC counts: C1 = 0 leaves
the times as they are; C2 and A0 give the curve's usual shape once C1 is measured."""
from nominal import output_folder, write, write_lists

ENDS = 176
BARS = 88
LISTS = [
    ("TOF/pedestals", ENDS, "pedestal", 0.0,
     "ADC pedestal of each bar end over the integration window, counts (used where the pulse "
     "carries none)"),
    ("TOF/gains", ENDS, "gain", 1.0,
     "relative gain of each bar end: plane 0 end 0 bars 1-44, end 1, then plane 1"),
    ("TOF/adc_timing_offsets", ENDS, "offset", 0.0, "ADC time offset of each bar end, ns"),
    ("TOF/timing_offsets", ENDS, "offset", 0.0, "TDC time offset of each bar end, ns"),
    ("TOF/propagation_speed", BARS, "speed", 15.0,
     "effective speed of light along each bar, cm/ns: plane 0 bars 1-44, then plane 1"),
    ("TOF/time_resolution", ENDS, "sigma", 0.1,
     "time resolution of each bar end, ns: the spread of its calibrated time about the arrival "
     "of the light"),
]

if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    write(folder, "TOF/timewalk_parms",
          "Time walk of each bar end, a row per end in the order of the lists",
          "%columns channel C1 C2 A0", [(k, 0.0, -0.5, 1000.0) for k in range(ENDS)])
