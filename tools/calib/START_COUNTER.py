#!/usr/bin/env python3
"""Nominal start-counter tables: paddle gains, time offsets, light propagation and attenuation.

Light in the paddles: 16 cm/ns along the paddle (slope 1/16 ns/cm, no intercept) and an
attenuation length of 200 cm, the same exponential in the bend and nose. The reconstruction
restores the light of a crossing L cm from the upstream end by E -> E / exp(L B) on the
straight section and E -> E A0 / (A1 exp(L B1) + C1) on the bend and nose, so B is the slope of
ln E along the paddle: A = 1, B = -1/200 per cm, C = 0.

Time walk of a paddle, T -= c0 ((A / c2)^c1 - (c3 / c2)^c1) with A the pulse height in ADC
counts: c0 = 0 leaves the times as they are."""
from nominal import output_folder, write, write_lists

SECTORS = 30
LISTS = [
    ("START_COUNTER/gains", SECTORS, "gain", 1.0, "relative gain of each paddle"),
    ("START_COUNTER/pedestals", SECTORS, "pedestal", 0.0,
     "ADC pedestal of each paddle, counts"),
    ("START_COUNTER/adc_timing_offsets", SECTORS, "offset", 0.0,
     "ADC time offset of each paddle, ns"),
    ("START_COUNTER/tdc_timing_offsets", SECTORS, "offset", 0.0,
     "TDC time offset of each paddle, ns"),
]
PROPAGATION = [("SC_STRAIGHT_PROPAGATION_A", 0.0), ("SC_BEND_PROPAGATION_A", 0.0),
               ("SC_NOSE_PROPAGATION_A", 0.0), ("SC_STRAIGHT_PROPAGATION_B", 0.0625),
               ("SC_BEND_PROPAGATION_B", 0.0625), ("SC_NOSE_PROPAGATION_B", 0.0625)]
ATTENUATION = [("SC_STRAIGHT_ATTENUATION_A", 1.0), ("SC_BENDNOSE_ATTENUATION_A", 1.0),
               ("SC_STRAIGHT_ATTENUATION_B", -0.005), ("SC_BENDNOSE_ATTENUATION_B", -0.005),
               ("SC_STRAIGHT_ATTENUATION_C", 0.0), ("SC_BENDNOSE_ATTENUATION_C", 0.0)]
WALK = [("c0", 0.0), ("c1", -0.5), ("c2", 100.0), ("c3", 500.0)]

if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    for name, columns, comment in (
            ("START_COUNTER/propagation_speed", PROPAGATION,
             "Light propagation time along each paddle, t = L B + A (ns, L in cm), "
             "a row per sector"),
            ("START_COUNTER/attenuation_factor", ATTENUATION,
             "Light attenuation along each paddle, a row per sector"),
            ("START_COUNTER/timewalk_parms", WALK, "Time walk of each paddle, a row per sector")):
        write(folder, name, comment, "%columns " + " ".join(c for c, _ in columns),
              [tuple(v for _, v in columns)] * SECTORS)
