#!/usr/bin/env python3
"""Nominal barrel-calorimeter tables: ADC gains, pedestals and time offsets, TDC time offsets,
per-cell light attenuation and velocity, TDC time walk, and the curvature tables that give the
z band of a shower's points in each layer by polar angle and energy."""
import math

from nominal import output_folder, write, write_lists

MODULES, SECTORS = 48, 4
ATTENUATION_LENGTH = 520.0  # cm
LIGHT_VELOCITY = 16.75  # cm/ns along the fibres
# Mean radius of the four fADC layers, cm.
LAYER_RADII = [65.3, 68.3, 73.3, 81.235]
# Polar angles (degrees) and energies of the curvature grid.
ANGLES = [10 * (a + 1) for a in range(11)] + [115]
ENERGIES = [50 * (e + 1) for e in range(32)]
# The curvature tables store z 48 cm downstream of the target centre.
CURVATURE_Z_OFFSET = 48.0
CENTRAL_WIDTH, SIDE_WIDTH = 5.0, 10.0  # cm

LISTS = [
    ("BCAL/ADC_gains", 1536, "gain", 1e-4,
     "energy of one ADC count of each channel, GeV (the scale of digi_scales is not applied)"),
    ("BCAL/ADC_pedestals", 1536, "pedestal", 100.0, "pedestal of each ADC channel, counts"),
    ("BCAL/ADC_timing_offsets", 1536, "offset", 0.0, "time offset of each ADC channel, ns"),
    ("BCAL/TDC_offsets", 1152, "offset", 0.0, "time offset of each TDC channel, ns"),
    ("BCAL/effective_velocities", 768, "velocity", LIGHT_VELOCITY,
     "light velocity along the fibres of each cell, cm/ns"),
]


def curvature_rows(width):
    """Points of a shower from the target centre lie near z = r / tan(theta) in each layer."""
    for layer, radius in enumerate(LAYER_RADII, start=1):
        for angle in ANGLES:
            z = radius / math.tan(math.radians(angle))
            for energy in ENERGIES:
                yield (layer, angle, energy, round(z + CURVATURE_Z_OFFSET, 4), width)


def timewalk_rows():
    """No walk: c0 = c1 = 0 for every TDC channel (module, layer, sector, end)."""
    for module in range(1, MODULES + 1):
        for layer in range(1, 4):
            for sector in range(1, SECTORS + 1):
                for end in (0, 1):
                    yield (module, layer, sector, end, 0.0, 0.0, 0.0, 1.0)


if __name__ == "__main__":
    folder = output_folder()
    write_lists(folder, LISTS)
    write(folder, "BCAL/attenuation_parameters",
          "Attenuation length of each cell and two further parameters, cm",
          "%columns length L1 L2", [(ATTENUATION_LENGTH, 0.0, 0.0)] * (MODULES * 4 * SECTORS))
    write(folder, "BCAL/curvature_central",
          "Expected point z (+48 cm) and band width near a shower's azimuth, cm",
          "%columns layer theta energy z width", curvature_rows(CENTRAL_WIDTH))
    write(folder, "BCAL/curvature_side",
          "Expected point z (+48 cm) and band width beside a shower's azimuth, cm",
          "%columns layer theta energy z width", curvature_rows(SIDE_WIDTH))
    write(folder, "BCAL/timewalk_tdc", "TDC time walk of each channel",
          "%columns module layer sector end c0 c1 c2 a_thresh", timewalk_rows())
